#include "extract/pagerender.h"

#include "extract/converter.h"
#include "extract/process.h"
#include "extract/reasons.h"

#include <QStandardPaths>

namespace tessaly {

QString PreviewRendererPath() {
    return QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
}

std::optional<QByteArray> RenderPage(const QString& renderer, const QString& path, int page,
                                     const QByteArray& pdf, QString* reason,
                                     const PageRenderOptions& options) {
    const QString program = QString::fromUtf16(Reason::kRenderer);
    if (renderer.isEmpty()) {
        *reason = QString::fromUtf16(Reason::kNotFound).arg(program);
        return std::nullopt;
    }
    ShellOptions shell;
    shell.timeout = options.timeout;
    shell.cancel = options.stop;
    shell.maxOutput = kMaxPreviewPictureBytes;
    shell.input = pdf;
    const QString n = QString::number(page);
    // Without an output root pdftoppm writes the picture to standard output;
    // "-" reads the PDF from standard input. JPEG, not PNG: it takes a fifth
    // of the time to make, and at this quality text stays sharp.
    const ShellOutcome o = ShellAndWait(
        renderer,
        {QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-scale-to"),
         QString::number(kPreviewLongSide), QStringLiteral("-jpeg"), QStringLiteral("-jpegopt"),
         QStringLiteral("quality=90"), pdf.isEmpty() ? path : QStringLiteral("-")},
        shell);
    if (!o.Succeeded()) {
        *reason = DescribeFailure(o, program);
        return std::nullopt;
    }
    if (!o.output.startsWith("\xFF\xD8\xFF")) {
        *reason = QString::fromUtf16(Reason::kRenderFailed).arg(page);
        return std::nullopt;
    }
    return o.output;
}

}  // namespace tessaly
