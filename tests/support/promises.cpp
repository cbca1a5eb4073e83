#include "promises.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

using namespace tessaly;

namespace {

QByteArray HashFd(int fd) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            return QByteArrayLiteral("unreadable");
        }
        if (n == 0) {
            break;
        }
        hash.addData(QByteArrayView(buf, n));
    }
    return hash.result().toHex();
}

void Walk(const QByteArray& root, const QByteArray& relative,
          std::map<QByteArray, QByteArray>& out) {
    const QByteArray here = relative.isEmpty() ? root : root + '/' + relative;
    DIR* dir = ::opendir(here.constData());
    if (!dir) {
        out[relative.isEmpty() ? QByteArrayLiteral(".") : relative] =
            QByteArrayLiteral("unlistable");
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const QByteArray rel = relative.isEmpty() ? name : relative + '/' + name;
        const QByteArray full = root + '/' + rel;
        struct stat st {};
        if (::lstat(full.constData(), &st) != 0) {
            out[rel] = QByteArrayLiteral("vanished");
        } else if (S_ISDIR(st.st_mode)) {
            out[rel] = QByteArrayLiteral("dir");
            Walk(root, rel, out);
        } else if (S_ISREG(st.st_mode)) {
            const int fd = ::open(full.constData(), O_RDONLY | O_CLOEXEC);
            out[rel] = fd < 0 ? QByteArrayLiteral("unopenable") : HashFd(fd);
            if (fd >= 0) {
                ::close(fd);
            }
        } else {
            out[rel] = QByteArrayLiteral("special");
        }
    }
    ::closedir(dir);
}

}  // namespace

std::map<QByteArray, QByteArray> TreeHashes(const QByteArray& folder) {
    std::map<QByteArray, QByteArray> out;
    Walk(folder, QByteArray(), out);
    return out;
}

QStringList Leftovers(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

void RemoveTree(const QByteArray& folder) {
    ::nftw(
        folder.constData(),
        [](const char* path, const struct stat*, int, FTW*) {
            ::remove(path);
            return 0;  // go on: remove what can be removed
        },
        16, FTW_DEPTH | FTW_PHYS);
}

bool WriteRaw(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const ssize_t n = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    return ::close(fd) == 0 && n == bytes.size();
}

QList<int> ReadPids(const QString& file) {
    QFile f(file);
    QList<int> pids;
    if (!f.open(QIODevice::ReadOnly)) {
        return pids;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int pid = line.trimmed().toInt();
        if (pid > 0) {
            pids.append(pid);
        }
    }
    return pids;
}

bool ProcessAlive(int pid) {
    if (::kill(pid, 0) != 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray s = stat.readAll();
    const qsizetype paren = s.lastIndexOf(')');
    return paren < 0 || s.mid(paren + 2, 1) != "Z";
}

QList<int> StillRunning(const QList<int>& pids) {
    // A process sent SIGKILL a moment ago may not have been scheduled to die
    // yet on a loaded machine: it gets two seconds before it counts.
    QElapsedTimer grace;
    grace.start();
    const auto anyAlive = [&] {
        return std::any_of(pids.begin(), pids.end(), [](int pid) { return ProcessAlive(pid); });
    };
    while (anyAlive() && grace.elapsed() < 2000) {
        QThread::msleep(10);
    }
    QList<int> alive;
    for (int pid : pids) {
        if (ProcessAlive(pid)) {
            alive.append(pid);
            ::kill(pid, SIGKILL);
        }
    }
    return alive;
}

void ResetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

qint64 PeakMemoryKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

Rerun RerunSelf(bool asNobody, QString* output) {
    if (qEnvironmentVariableIsSet("TESSALY_CHILD") || (asNobody && ::geteuid() != 0)) {
        return Rerun::NotNeeded;
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (asNobody && setpriv.isEmpty()) {
        *output = QStringLiteral("setpriv is not installed");
        return Rerun::Unavailable;
    }
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag()) {
        function += u':' + QString::fromUtf8(tag);
    }
    // The child's temporary folders go in here, so that they go even when the
    // child does not get to remove them itself.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *output = scratch.errorString();
        return Rerun::Unavailable;
    }
    if (asNobody) {
        QFile::setPermissions(scratch.path(), QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                  QFileDevice::ExeOther | QFileDevice::ReadOwner |
                                                  QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSALY_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), scratch.path());
    env.remove(QStringLiteral("TEMP"));
    if (asNobody) {
        env.insert(QStringLiteral("HOME"), scratch.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (asNobody) {
        child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"),
                              QCoreApplication::applicationFilePath(), function});
    } else {
        child.start(QCoreApplication::applicationFilePath(), {function});
    }
    if (!child.waitForFinished(110000)) {
        child.kill();
        child.waitForFinished();
        *output = QStringLiteral("the run as nobody did not end: ") +
                  QString::fromLocal8Bit(child.readAll());
        return Rerun::Failed;
    }
    *output = QString::fromLocal8Bit(child.readAll());
    if (asNobody && child.exitStatus() == QProcess::NormalExit &&
        (child.exitCode() == 126 || child.exitCode() == 127)) {
        return Rerun::Unavailable;  // nobody may not reach the test program
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? Rerun::Passed
                                                                               : Rerun::Failed;
}

QString Marker(int n) {
    return QStringLiteral("mk%1x").arg(n);
}

QStringList MarkersIn(const QString& text) {
    static const QRegularExpression re(QStringLiteral("mk\\d+x"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        found.append(it.next().captured());
    }
    return found;
}

RunOutcome RunSearch(const QStringList& paths, const SearchOptions& options, int waitMs,
                     const std::function<void(SearchRun&)>& during) {
    RunOutcome out;
    QElapsedTimer timer;
    timer.start();
    SearchRun run(paths, options);
    QObject::connect(&run, &SearchRun::fileFinished,
                     [&](const FileResult& r) { out.files.append(r); });
    QObject::connect(&run, &SearchRun::completed, [&](bool stopped) {
        out.completed = true;
        out.stopped = stopped;
    });
    QString error;
    if (!run.Start(&error)) {
        qWarning("the run did not start: %s", qPrintable(error));
        return out;
    }
    if (during) {
        during(run);
    }
    (void)QTest::qWaitFor([&] { return out.completed; }, waitMs);
    out.elapsedMs = timer.elapsed();
    if (!out.completed) {
        // The destructor below waits for the workers; a worker that never
        // returns would hang the test instead of failing it.
        run.Stop();
    }
    return out;
}
