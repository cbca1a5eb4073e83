/*
 * Finds the pdftotext converter, builds an identity that changes whenever its output may change,
 * and turns a finished converter run into either its whole text or a Failure. ConverterPath picks
 * the program. ConverterIdentity joins ProgramIdentity of it with a hash of poppler's data folder.
 * After a run, WholeConverterText checks success, the closing form feed and the watched error
 * lines, and hands any failed run to ProgramFailure.
 */
#include "extract/converter.h"

#include "core/system.h"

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
    // With programFolder "/opt/t" on a 64-bit system the file checked is "/opt/t/pdftotext64".
    // Only when that is not an executable file is PATH searched. When PATH has none either, the
    // path beside the program comes back, so ConverterAvailable is false and
    // MissingConverterMessage names where it looked.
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

namespace {
// When the file's content last changed, in ms since 1970, without turning it
// into local time and back (which costs a look at the time zone each).
qint64 ModifiedMs(const QString& path) {
    // Whole nanoseconds divided down: 1'500'000'999 ns gives 1500 ms, and the remainder is
    // dropped.
    return StatFile(path).mtimeNs / 1'000'000;
}
}  // namespace

QByteArray ProgramIdentity(const QString& programPath) {
    const QFileInfo fi(programPath);
    // The canonical path makes a program reached through a link identify as the file it leads to.
    // It is empty when the file cannot be resolved, and then the path as given stands.
    const QString canonical = fi.canonicalFilePath();
    return (canonical.isEmpty() ? programPath : canonical).toUtf8() + '\n' +
           QByteArray::number(fi.size()) + '\n' + QByteArray::number(ModifiedMs(programPath));
}

QByteArray ConverterDataIdentity(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi = it.nextFileInfo();
        // Each entry holds the path below folder, the size and the change time, so the hash
        // changes when any file is added, removed, resized or touched.
        files.append(fi.filePath().mid(folder.size()) + u'\n' + QString::number(fi.size()) + u'\n' +
                     QString::number(ModifiedMs(fi.filePath())));
    }
    if (files.isEmpty()) {
        return {};
    }
    // Sorted so that the same files give the same hash whatever order the iterator listed them in.
    files.sort();
    return QCryptographicHash::hash(files.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex();
}

QByteArray ConverterIdentity(const QString& converterPath) {
    QByteArray id = ProgramIdentity(converterPath);
    // A missing or empty data folder adds nothing, which leaves the program's identity alone.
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
    // For "Missing language pack for 'Adobe-Japan1' mapping" the marker is 27 bytes long, so from
    // points at the A and to at the closing quote, giving Adobe-Japan1. With no closing quote the
    // rest of the line is taken, at most 80 bytes. An empty name becomes "?" so the caller still
    // sees missing data.
    const qsizetype from =
        line.indexOf(kConverterMissingLanguage) + kConverterMissingLanguage.size();
    const qsizetype to = line.indexOf('\'', from);
    const QByteArray name = line.mid(from, to < 0 ? -1 : to - from).left(kMaxLanguageName);
    return name.isEmpty() ? QStringLiteral("?") : QString::fromUtf8(name);
}

Failure ProgramFailure(const ShellOutcome& o, Program program) {
    using Kind = Failure::Kind;
    // A program that never started has no exit status of its own; exitCode then carries why it
    // could not start.
    if (!o.started) {
        return Failure(o.exitCode == kStartFailedDenied ? Kind::Denied : Kind::NotFound, program);
    }
    // What a stopped program wrote before is not why it was stopped.
    if (o.timedOut) {
        return Failure(Kind::TookTooLong, program);
    }
    if (o.cancelled) {
        return Failure(Kind::Stopped, program);
    }
    if (o.tooMuchOutput) {
        Failure f(Kind::TooMuchOutput, program);
        // 64 MB: kMaxTextBytes is 64 << 20 bytes, shifted back down to megabytes.
        f.count = kMaxTextBytes >> 20;
        return f;
    }
    // The converter's own words add nothing to a wrong password.
    if (ConverterWantsPassword(o)) {
        return Failure(Kind::Password, program);
    }
    Failure f(Kind::Failed, program);
    if (o.crashed) {
        f.kind = Kind::Crashed;
    } else if (o.exitCode == kConverterNotAllowed) {
        f.kind = Kind::CopyForbidden;
    } else if (o.exitCode == kConverterCannotOpenPdf) {
        f.kind = Kind::Damaged;
    } else {
        f.exitCode = o.exitCode;
    }
    f.errorLine = o.errorLine;
    return f;
}

std::optional<QByteArray> WholeConverterText(const ShellOutcome& o, Failure* reason) {
    if (!o.Succeeded()) {
        *reason = ProgramFailure(o);
        return std::nullopt;
    }
    const QByteArray& t = o.output;
    if (t.isEmpty()) {
        *reason = Failure(Failure::Kind::WroteNoText);
        return std::nullopt;
    }
    // The last unit of the text, in UTF-16 when it begins with a mark.
    const bool utf16Le = t.startsWith("\xFF\xFE");
    const bool utf16Be = t.startsWith("\xFE\xFF");
    // In UTF-16 the form feed is the two-byte unit 0C 00 (little-endian) or 00 0C (big-endian),
    // and an odd size means the output stopped inside a unit. For example, FF FE 41 00 0C 00 is
    // six bytes and counts as whole.
    const bool pageEnd = utf16Le   ? t.endsWith(QByteArrayView("\f\0", 2)) && t.size() % 2 == 0
                         : utf16Be ? t.endsWith(QByteArrayView("\0\f", 2)) && t.size() % 2 == 0
                                   : t.endsWith('\f');
    if (!pageEnd) {
        *reason = Failure(Failure::Kind::CutShort);
        return std::nullopt;
    }
    // Not whole either: installing the data changes the text, and a text
    // kept now would hide what the data adds.
    if (const QString missing = MissingLanguageData(o); !missing.isEmpty()) {
        *reason = Failure::WithDetail(Failure::Kind::MissingLanguageData, missing);
        return std::nullopt;
    }
    return t;
}

}  // namespace tessaly
