#include "extract/converter.h"

#include "extract/reasons.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace tessaly {

bool Is64BitSystem() {
    // The kernel's architecture, not the build's: a 32-bit build on a 64-bit
    // system still answers true.
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

QString ConverterPath(const QString& programFolder, bool is64Bit) {
    QString besideProgram =
        programFolder + QDir::separator() +
        (is64Bit ? QStringLiteral("pdftotext64") : QStringLiteral("pdftotext32"));
#ifdef Q_OS_WIN
    besideProgram += QStringLiteral(".exe");
#endif
    const QFileInfo fi(besideProgram);
    if (fi.isFile() && fi.isExecutable()) {
        return besideProgram;
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    return onPath.isEmpty() ? besideProgram : onPath;
}

QString ConverterPath() {
    return ConverterPath(ProgramFolder(), Is64BitSystem());
}

bool ConverterAvailable(const QString& converterPath) {
    const QFileInfo fi(converterPath);
    return fi.isFile() && fi.isExecutable();
}

QString MissingConverterMessage(const QString& converterPath) {
    return QStringLiteral(
               "The PDF text converter was not found, so no file can be searched.\n\n"
               "Tessaly looked for %1 and for pdftotext on the PATH.\n\n"
               "Install it with:\nsudo apt-get install poppler-utils")
        .arg(QDir::toNativeSeparators(converterPath));
}

QByteArray ProgramIdentity(const QString& programPath) {
    const QFileInfo fi(programPath);
    const QString canonical = fi.canonicalFilePath();
    return (canonical.isEmpty() ? programPath : canonical).toUtf8() + '\n' +
           QByteArray::number(fi.size()) + '\n' +
           QByteArray::number(fi.lastModified().toMSecsSinceEpoch());
}

QByteArray ConverterDataIdentity(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi = it.nextFileInfo();
        files.append(fi.filePath().mid(folder.size()) + u'\n' + QString::number(fi.size()) + u'\n' +
                     QString::number(fi.lastModified().toMSecsSinceEpoch()));
    }
    if (files.isEmpty()) {
        return {};
    }
    files.sort();
    return QCryptographicHash::hash(files.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex();
}

QByteArray ConverterIdentity(const QString& converterPath) {
    QByteArray id = ProgramIdentity(converterPath);
    if (const QByteArray data = ConverterDataIdentity(QString::fromUtf16(kPopplerDataFolder));
        !data.isEmpty()) {
        id += "\npoppler-data " + data;
    }
    return id;
}

QString BuildCommandLine(const QString& converter, const QString& pdfPath,
                         const QString& textPath) {
    const QChar q = u'"';
    return q + converter + q + u' ' + q + pdfPath + q + u' ' + q + textPath + q;
}

namespace {
QString Text(const char16_t* t) {
    return QString::fromUtf16(t);
}
}  // namespace

QList<QByteArray> ConverterWatchedErrors() {
    return {kConverterWrongPassword.toByteArray(), kConverterMissingLanguage.toByteArray()};
}

bool ConverterWantsPassword(const ShellOutcome& o) {
    return !o.crashed && !o.watchedLines.isEmpty() && !o.watchedLines.at(0).isEmpty();
}

QString MissingLanguageData(const ShellOutcome& o) {
    constexpr qsizetype kMaxLanguageName = 80;
    if (o.watchedLines.size() < 2 || o.watchedLines.at(1).isEmpty()) {
        return {};
    }
    const QByteArray& line = o.watchedLines.at(1);
    const qsizetype from =
        line.indexOf(kConverterMissingLanguage) + kConverterMissingLanguage.size();
    const qsizetype to = line.indexOf('\'', from);
    const QByteArray name = line.mid(from, to < 0 ? -1 : to - from).left(kMaxLanguageName);
    return name.isEmpty() ? QStringLiteral("?") : QString::fromUtf8(name);
}

QString DescribeFailure(const ShellOutcome& o) {
    return DescribeFailure(o, Text(Reason::kTheConverter));
}

QString DescribeFailure(const ShellOutcome& o, const QString& program) {
    if (!o.started) {
        return Text(o.exitCode == kStartFailedDenied ? Reason::kDenied : Reason::kNotFound)
            .arg(program);
    }
    // What a stopped program wrote before is not why it was stopped.
    if (o.timedOut) {
        return Text(Reason::kTookTooLong).arg(program);
    }
    if (o.cancelled) {
        return Text(Reason::kStoppedFile);
    }
    if (o.tooMuchOutput) {
        return Text(Reason::kTooMuchText).arg(program).arg(kMaxTextBytes >> 20);
    }
    // The converter's own words add nothing to a wrong password.
    if (ConverterWantsPassword(o)) {
        return Text(Reason::kPassword);
    }
    QString r;
    if (o.crashed) {
        r = Text(Reason::kCrashed).arg(program);
    } else if (o.exitCode == kConverterNotAllowed) {
        r = Text(Reason::kCopyForbidden);
    } else if (o.exitCode == kConverterCannotOpenPdf) {
        r = Text(Reason::kDamaged);
    } else {
        r = Text(Reason::kFailed).arg(program).arg(o.exitCode);
    }
    if (!o.errorLine.isEmpty()) {
        r += QStringLiteral(": ") + o.errorLine;
    }
    return r;
}

std::optional<QByteArray> WholeConverterText(const ShellOutcome& o, QString* reason) {
    if (!o.Succeeded()) {
        *reason = DescribeFailure(o);
        return std::nullopt;
    }
    const QByteArray& t = o.output;
    if (t.isEmpty()) {
        *reason = Text(Reason::kWroteNoText);
        return std::nullopt;
    }
    // The last unit of the text, in UTF-16 when it begins with a mark.
    const bool utf16Le = t.startsWith("\xFF\xFE");
    const bool utf16Be = t.startsWith("\xFE\xFF");
    const bool pageEnd = utf16Le   ? t.endsWith(QByteArrayView("\f\0", 2)) && t.size() % 2 == 0
                         : utf16Be ? t.endsWith(QByteArrayView("\0\f", 2)) && t.size() % 2 == 0
                                   : t.endsWith('\f');
    if (!pageEnd) {
        *reason = Text(Reason::kCutShort);
        return std::nullopt;
    }
    // Not whole either: installing the data changes the text, and a text
    // kept now would hide what the data adds.
    if (const QString missing = MissingLanguageData(o); !missing.isEmpty()) {
        *reason = Text(Reason::kMissingLanguageData).arg(missing);
        return std::nullopt;
    }
    return t;
}

}  // namespace tessaly
