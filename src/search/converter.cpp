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

bool Is64BitWindows() {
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
    return ConverterPath(ProgramFolder(), Is64BitWindows());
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
};
}  // namespace

ShellOutcome ShellAndWait(const QString& program, const QStringList& arguments,
                          const ShellOptions& options) {
    ShellOutcome out;
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardInputFile(QProcess::nullDevice());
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
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(-1)) {
        const QFileInfo fi(program);
        out.exitCode = fi.exists() ? kStartFailedDenied : kStartFailedNotFound;
        return out;
    }
    out.started = true;
    const qint64 pid = p.processId();

    // Drained all along, so that a chatty converter never blocks on a full pipe.
    ErrorLines err;
    const auto drain = [&] {
        err.Add(p.readAllStandardError());
    };
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    while (!p.waitForFinished(50)) {
        if (p.state() == QProcess::NotRunning) {
            break;
        }
        drain();
        if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
            out.cancelled = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            out.timedOut = true;
        }
        if (out.cancelled || out.timedOut) {
            KillProcessGroup(pid);
            p.kill();
            p.waitForFinished(-1);
            break;
        }
    }
    // Whatever the converter left running in its group goes with it, also
    // after a normal end.
    KillProcessGroup(pid);
    drain();
    err.Finish();
    out.errorLine = err.Decisive();
    out.wrongPassword = err.WrongPassword();
    out.crashed = p.exitStatus() == QProcess::CrashExit && !out.cancelled && !out.timedOut;
    out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return out;
}

QString DescribeFailure(const ShellOutcome& o) {
    const auto text = [](const char16_t* t) {
        return QString::fromUtf16(t);
    };
    if (!o.started) {
        return text(o.exitCode == kStartFailedDenied ? SearchText::kDenied : SearchText::kNotFound);
    }
    // What a stopped converter wrote before is not why it was stopped.
    if (o.timedOut) {
        return text(SearchText::kTookTooLong);
    }
    if (o.cancelled) {
        return text(SearchText::kStoppedFile);
    }
    QString r;
    if (o.crashed) {
        r = text(SearchText::kCrashed);
    } else if (o.wrongPassword) {
        r = text(SearchText::kPassword);
    } else if (o.exitCode == kConverterNotAllowed) {
        r = text(SearchText::kCopyForbidden);
    } else if (o.exitCode == kConverterCannotOpenPdf) {
        r = text(SearchText::kDamaged);
    } else {
        r = text(SearchText::kFailed).arg(o.exitCode);
    }
    if (!o.errorLine.isEmpty()) {
        r += QStringLiteral(": ") + o.errorLine;
    }
    return r;
}

}  // namespace search
