#include "search/converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

bool Is64BitWindows() {
    // The kernel's architecture, not the build's: a 32-bit build on a 64-bit
    // system still answers true.
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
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
               "Install it with: sudo apt-get install poppler-utils")
        .arg(QDir::toNativeSeparators(converterPath));
}

QString TempFolder() {
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

QString BuildCommandLine(const QString& converter, const QString& pdfPath,
                         const QString& textPath) {
    const QChar q = u'"';
    return q + converter + q + u' ' + q + pdfPath + q + u' ' + q + textPath + q;
}

namespace {
constexpr qsizetype kMaxErrorLine = 500;
constexpr qsizetype kMaxErrorBytes = 64 * 1024;

void KillGroup(qint64 pid) {
#ifdef Q_OS_UNIX
    if (pid > 0) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
#else
    Q_UNUSED(pid);
#endif
}

QString FirstLine(const QByteArray& bytes) {
    QString s = QString::fromLocal8Bit(bytes).trimmed();
    const qsizetype nl = s.indexOf(u'\n');
    if (nl >= 0) {
        s.truncate(nl);
    }
    s = s.trimmed();
    if (s.size() > kMaxErrorLine) {
        s = s.left(kMaxErrorLine) + QStringLiteral("...");
    }
    return s;
}
}  // namespace

ShellOutcome ShellAndWait(const QString& program, const QStringList& arguments,
                          const ShellOptions& options) {
    ShellOutcome out;
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // A group of its own: Ctrl+C in a terminal reaches us, not the converter,
    // and a stop or time-out can end whatever the converter started too.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(-1)) {
        const QFileInfo fi(program);
        out.exitCode = fi.exists() ? kStartFailedDenied : kStartFailedNotFound;
        return out;
    }
    out.started = true;
    const qint64 pid = p.processId();

    // Keep the first part of standard error for the reason; drain the rest so
    // that a chatty converter never blocks on a full pipe.
    QByteArray err;
    const auto drain = [&] {
        const QByteArray chunk = p.readAllStandardError();
        if (err.size() < kMaxErrorBytes) {
            err.append(chunk.left(kMaxErrorBytes - err.size()));
        }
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
            KillGroup(pid);
            p.kill();
            p.waitForFinished(-1);
            break;
        }
    }
    // Whatever the converter left running in its group goes with it, also
    // after a normal end.
    KillGroup(pid);
    drain();
    out.firstErrorLine = FirstLine(err);
    out.crashed = p.exitStatus() == QProcess::CrashExit && !out.cancelled && !out.timedOut;
    out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return out;
}

QString DescribeFailure(const ShellOutcome& o) {
    if (!o.started) {
        return o.exitCode == kStartFailedDenied
                   ? QStringLiteral("the converter could not be started (permission denied)")
                   : QStringLiteral("the converter could not be started (not found)");
    }
    if (o.timedOut) {
        return QStringLiteral("the converter did not finish within the time limit and was stopped");
    }
    if (o.cancelled) {
        return QStringLiteral("stopped");
    }
    QString r = o.crashed ? QStringLiteral("the converter crashed")
                          : QStringLiteral("exit code %1").arg(o.exitCode);
    if (!o.firstErrorLine.isEmpty()) {
        r += QStringLiteral(": ") + o.firstErrorLine;
    }
    return r;
}
