#include "search/converter.h"

#include "core/system.h"
#include "search/searchtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <algorithm>

namespace search {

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

QString BuildCommandLine(const QString& converter, const QString& pdfPath,
                         const QString& textPath) {
    const QChar q = u'"';
    return q + converter + q + u' ' + q + pdfPath + q + u' ' + q + textPath + q;
}

namespace {
constexpr qsizetype kMaxErrorLine = 500;   // characters of the line the user sees
constexpr qsizetype kMaxLineBytes = 4096;  // a longer line is cut here while reading
constexpr qsizetype kMaxLanguageName = 80;

// Standard error, read line by line as it comes. pdftotext often begins with
// a harmless warning and says what went wrong last, so only the lines that
// can give the reason are kept: megabytes of warnings cost no memory, and the
// last error is found however much came before it.
class ErrorLines {
  public:
    void Add(QByteArrayView chunk) {
        for (;;) {
            const qsizetype nl = chunk.indexOf('\n');
            const QByteArrayView part = nl < 0 ? chunk : chunk.first(nl);
            line_.append(part.first(std::min(part.size(), kMaxLineBytes - line_.size())));
            if (nl < 0) {
                return;
            }
            EndLine();
            chunk = chunk.sliced(nl + 1);
        }
    }
    void Finish() { EndLine(); }
    bool WrongPassword() const { return wrongPassword_; }
    QString MissingLanguageData() const { return QString::fromUtf8(missingLanguage_); }
    QString Decisive() const {
        QString s = QString::fromLocal8Bit(error_.isEmpty() ? other_ : error_);
        if (s.size() > kMaxErrorLine) {
            s = s.left(kMaxErrorLine) + QStringLiteral("...");
        }
        return s;
    }

  private:
    void EndLine() {
        const QByteArray line = line_.trimmed();
        line_.clear();
        if (line.isEmpty()) {
            return;
        }
        if (line.contains("Incorrect password")) {
            wrongPassword_ = true;
        }
        // poppler: "Missing language pack for 'Adobe-Japan1' mapping".
        static constexpr QByteArrayView kMissingPack("Missing language pack for '");
        if (const qsizetype at = line.indexOf(kMissingPack); at >= 0 && missingLanguage_.isEmpty()) {
            const qsizetype from = at + kMissingPack.size();
            const qsizetype to = line.indexOf('\'', from);
            missingLanguage_ = line.mid(from, to < 0 ? -1 : to - from).left(kMaxLanguageName);
            if (missingLanguage_.isEmpty()) {
                missingLanguage_ = "?";
            }
        }
        // poppler writes "Syntax Error (1234): ...", "Command Line Error: ...",
        // "Syntax Warning: ..."; the kind stands before the first colon.
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView kind = QByteArrayView(line).first(colon < 0 ? line.size() : colon);
        if (kind.contains("Error")) {
            error_ = line;
        } else if (!kind.contains("Warning")) {
            other_ = line;
        }
    }

    QByteArray line_;
    QByteArray error_;  // the last line that reports an error
    QByteArray other_;  // the last line that is neither an error nor a warning
    bool wrongPassword_ = false;
    QByteArray missingLanguage_;
};
}  // namespace

namespace {
constexpr int kPollMs = 50;

QString Text(const char16_t* t) {
    return QString::fromUtf16(t);
}

void Prepare(QProcess& p, const QString& program, const QStringList& arguments,
             const ShellOptions& options) {
    p.setProgram(program);
    p.setArguments(arguments);
    if (options.maxOutput <= 0) {
        p.setStandardOutputFile(QProcess::nullDevice());
    }
    if (options.input.isNull()) {
        p.setStandardInputFile(QProcess::nullDevice());
    }
    if (!options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : options.environment) {
            const qsizetype eq = pair.indexOf(u'=');
            env.insert(pair.left(eq), pair.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
    }
    // A group of its own: Ctrl+C in a terminal reaches us, not the converter,
    // and a stop or time-out can end whatever the converter started too.
    UseOwnProcessGroup(p);
}

// Starts the program and hands it its input; false (with why in out) when it
// could not start.
bool Start(QProcess& p, const QString& program, const QByteArray& input, ShellOutcome& out) {
    p.start(input.isNull() ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    if (!p.waitForStarted(-1)) {
        const QFileInfo fi(program);
        out.exitCode = fi.exists() ? kStartFailedDenied : kStartFailedNotFound;
        return false;
    }
    out.started = true;
    if (!input.isNull()) {
        // A few bytes: the pipe takes them whether or not the program reads.
        p.write(input);
        p.closeWriteChannel();
        p.waitForBytesWritten(kPollMs);
    }
    return true;
}
}  // namespace

ShellOutcome ShellAndWait(const QString& program, const QStringList& arguments,
                          const ShellOptions& options) {
    ShellOutcome out;
    QProcess p;
    Prepare(p, program, arguments, options);
    if (!Start(p, program, options.input, out)) {
        return out;
    }
    const qint64 pid = p.processId();

    // Both streams are drained all along, so that a chatty program never
    // blocks on a full pipe; standard output is taken a pipe's worth at a
    // time, so that a runaway program is stopped soon after the limit.
    ErrorLines err;
    const auto drain = [&] {
        err.Add(p.readAllStandardError());
        if (options.maxOutput > 0 && !out.tooMuchOutput) {
            out.output += p.readAllStandardOutput();
            out.tooMuchOutput = out.output.size() > options.maxOutput;
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    while (p.state() != QProcess::NotRunning) {
        // waitForReadyRead() also returns at once when standard output is
        // closed or thrown away; then the end is waited for instead.
        if (!p.waitForReadyRead(kPollMs) && p.state() != QProcess::NotRunning) {
            p.waitForFinished(kPollMs);
        }
        drain();
        if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
            out.cancelled = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            out.timedOut = true;
        }
        if (out.cancelled || out.timedOut || out.tooMuchOutput) {
            KillProcessGroup(pid);
            p.kill();
            p.waitForFinished(-1);
            break;
        }
    }
    // Whatever the program left running in its group goes with it, also
    // after a normal end. What it wrote before it ended is in the pipe and
    // has been read with its end.
    KillProcessGroup(pid);
    drain();
    err.Finish();
    if (out.tooMuchOutput) {
        out.output.clear();
    }
    out.errorLine = err.Decisive();
    out.wrongPassword = err.WrongPassword();
    out.missingLanguageData = err.MissingLanguageData();
    const bool killed = out.cancelled || out.timedOut || out.tooMuchOutput;
    out.crashed = p.exitStatus() == QProcess::CrashExit && !killed;
    out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return out;
}

QString DescribeFailure(const ShellOutcome& o) {
    return DescribeFailure(o, Text(SearchText::kTheConverter));
}

QString DescribeFailure(const ShellOutcome& o, const QString& program) {
    if (!o.started) {
        return Text(o.exitCode == kStartFailedDenied ? SearchText::kDenied : SearchText::kNotFound)
            .arg(program);
    }
    // What a stopped program wrote before is not why it was stopped.
    if (o.timedOut) {
        return Text(SearchText::kTookTooLong).arg(program);
    }
    if (o.cancelled) {
        return Text(SearchText::kStoppedFile);
    }
    if (o.tooMuchOutput) {
        return Text(SearchText::kTooMuchText).arg(program).arg(kMaxTextBytes >> 20);
    }
    // The converter's own words add nothing to a wrong password.
    if (o.wrongPassword && !o.crashed) {
        return Text(SearchText::kPassword);
    }
    QString r;
    if (o.crashed) {
        r = Text(SearchText::kCrashed).arg(program);
    } else if (o.exitCode == kConverterNotAllowed) {
        r = Text(SearchText::kCopyForbidden);
    } else if (o.exitCode == kConverterCannotOpenPdf) {
        r = Text(SearchText::kDamaged);
    } else {
        r = Text(SearchText::kFailed).arg(program).arg(o.exitCode);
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
        *reason = Text(SearchText::kWroteNoText);
        return std::nullopt;
    }
    // The last unit of the text, in UTF-16 when it begins with a mark.
    const bool utf16Le = t.startsWith("\xFF\xFE");
    const bool utf16Be = t.startsWith("\xFE\xFF");
    const bool pageEnd = utf16Le   ? t.endsWith(QByteArrayView("\f\0", 2)) && t.size() % 2 == 0
                         : utf16Be ? t.endsWith(QByteArrayView("\0\f", 2)) && t.size() % 2 == 0
                                   : t.endsWith('\f');
    if (!pageEnd) {
        *reason = Text(SearchText::kCutShort);
        return std::nullopt;
    }
    // Not whole either: installing the data changes the text, and a text
    // kept now would hide what the data adds.
    if (!o.missingLanguageData.isEmpty()) {
        *reason = Text(SearchText::kMissingLanguageData).arg(o.missingLanguageData);
        return std::nullopt;
    }
    return t;
}

}  // namespace search
