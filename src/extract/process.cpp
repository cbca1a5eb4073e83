#include "extract/process.h"

#include "core/system.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace tessaly {

namespace {
constexpr qsizetype kMaxErrorLine = 500;   // characters of the line the user sees
constexpr qsizetype kMaxLineBytes = 4096;  // a longer line is cut here while reading

// Standard error, read line by line as it comes. pdftotext often begins with
// a harmless warning and says what went wrong last, so only the lines that
// can give the reason are kept: megabytes of warnings cost no memory, and the
// last error is found however much came before it.
class ErrorLines {
  public:
    explicit ErrorLines(const QList<QByteArray>& watchFor)
        : watchFor_(watchFor), watched_(watchFor.size()) {}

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
    const QList<QByteArray>& Watched() const { return watched_; }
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
        for (qsizetype i = 0; i < watchFor_.size(); ++i) {
            if (watched_[i].isEmpty() && line.contains(watchFor_[i])) {
                watched_[i] = line;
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
    const QList<QByteArray>& watchFor_;
    QList<QByteArray> watched_;
};
}  // namespace

namespace {
constexpr int kPollMs = 50;

void Prepare(QProcess& p, const QString& program, const QStringList& arguments,
             const ShellOptions& options) {
    // A program named by a relative path is found from our working folder.
    p.setProgram(options.workingFolder.isEmpty() || !program.contains(u'/')
                     ? program
                     : QFileInfo(program).absoluteFilePath());
    p.setArguments(arguments);
    if (!options.workingFolder.isEmpty()) {
        p.setWorkingDirectory(options.workingFolder);
    }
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
    ErrorLines err(options.watchFor);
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
    out.watchedLines = err.Watched();
    const bool killed = out.cancelled || out.timedOut || out.tooMuchOutput;
    out.crashed = p.exitStatus() == QProcess::CrashExit && !killed;
    out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return out;
}

}  // namespace tessaly
