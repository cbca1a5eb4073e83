// Which pages of a PDF hold pictures, as pdfimages lists them: what tells a
// scan from drawings.
#include "extract/converter.h"
#include "extract/pagepicture.h"
#include "extract/recognizer.h"

namespace tessaly {

namespace {
// What `pdfimages -list` with the range given says of the PDF; nothing when
// pdfimages is not found.
std::optional<ShellOutcome> ListImages(const QString& pdf, const QString& converter,
                                       const std::atomic<bool>* cancel, const QStringList& range,
                                       qint64 maxOutput) {
    const QString lister = RunnableProgram(QStringLiteral("pdfimages"), converter);
    if (lister.isEmpty()) {
        return std::nullopt;
    }
    ShellOptions shell;
    shell.timeout = std::chrono::minutes(1);
    shell.cancel = cancel;
    shell.maxOutput = maxOutput;
    return ShellAndWait(lister, QStringList{QStringLiteral("-list")} + range + QStringList{pdf},
                        shell);
}
}  // namespace

std::optional<bool> HoldsPictures(const QString& pdf, const QString& converter,
                                  const std::atomic<bool>* cancel) {
    // A line a picture: the first screenful says enough.
    const std::optional<ShellOutcome> o = ListImages(pdf, converter, cancel, {}, qint64(64) * 1024);
    if (o && o->tooMuchOutput) {
        return true;
    }
    if (!o || !o->Succeeded()) {
        return std::nullopt;
    }
    return !ListsNoPictures(o->output);
}

std::optional<QByteArray> ListPictures(const QString& pdf, const QString& converter,
                                       const std::atomic<bool>* cancel, int first, int last) {
    // A line of about a hundred bytes a picture.
    std::optional<ShellOutcome> o = ListImages(
        pdf, converter, cancel,
        {QStringLiteral("-f"), QString::number(first), QStringLiteral("-l"), QString::number(last)},
        qint64(4) << 20);
    if (!o || !o->Succeeded()) {
        return std::nullopt;
    }
    return std::move(o->output);
}

}  // namespace tessaly
