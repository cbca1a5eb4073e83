#include "core/filename.h"
#include "core/system.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {
FileStatus StatusOf(const struct stat& st) {
    FileStatus s;
    s.exists = true;
    s.isFile = S_ISREG(st.st_mode);
    s.isDir = S_ISDIR(st.st_mode);
    s.isLink = S_ISLNK(st.st_mode);
    s.size = st.st_size;
    s.usedBytes = qint64(st.st_blocks) * 512;  // POSIX's unit, whatever the file system's
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Why what st describes could be changed by someone else; "" when it cannot.
QString ForeignAccess(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        return QStringLiteral("a symbolic link");
    }
    if (st.st_uid != ::geteuid()) {
        return QStringLiteral("owned by another user");
    }
    if ((st.st_mode & S_IWOTH) != 0) {
        return QStringLiteral("writable by others");
    }
    if ((st.st_mode & S_IWGRP) != 0) {
        return QStringLiteral("writable by its group");
    }
    return {};
}

int OpenNoFollow(const QByteArray& raw, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(raw.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
}  // namespace

FileStatus StatFile(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(EncodeFileName(path).constData(), &st) != 0) {
        FileStatus s;
        s.missing = !path.isEmpty() && (errno == ENOENT || errno == ENOTDIR);
        return s;
    }
    return StatusOf(st);
}

FileStatus StatLink(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(EncodeFileName(path).constData(), &st) != 0) {
        return {};
    }
    return StatusOf(st);
}

bool IsUsersAlone(const QString& path, QString* reason) {
    struct stat st {};
    if (::lstat(EncodeFileName(path).constData(), &st) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        *reason = qt_error_string(errno);
        return false;
    }
    *reason = ForeignAccess(st);
    return reason->isEmpty();
}

bool MakePrivateFolder(const QString& path, QString* reason) {
    const QByteArray raw = EncodeFileName(path);
    if (::mkdir(raw.constData(), 0700) != 0) {
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::lstat(raw.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return true;
        }
        *reason = error == EEXIST ? QStringLiteral("not a folder") : qt_error_string(error);
        return false;
    }
    // The umask may have taken the owner's bits too. Through a descriptor, so
    // that a link put in its place meanwhile is not followed.
    const int fd = OpenNoFollow(raw, O_RDONLY | O_DIRECTORY);
    const bool ok = fd >= 0 && ::fchmod(fd, 0700) == 0;
    *reason = ok ? QString() : qt_error_string(errno);
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

bool MakePrivateFile(const QString& path) {
    // Non-blocking: a pipe put there must not hold the opening up.
    const int fd = OpenNoFollow(EncodeFileName(path), O_RDONLY | O_CREAT | O_NONBLOCK, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

bool OpenPrivateForReading(QFile& file, const QString& path) {
    // Non-blocking: a pipe put there must not hold the reader up.
    const int fd = OpenNoFollow(EncodeFileName(path), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ForeignAccess(st).isEmpty() ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QByteArray> ReadPrivateFile(const QString& path, qint64 most,
                                          std::chrono::seconds touchAfter) {
    // A repeat search reads thousands of small files: a call to the system
    // for each step and no more.
    const int fd = OpenNoFollow(EncodeFileName(path), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= most &&
        ForeignAccess(st).isEmpty()) {
        QByteArray read(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < read.size()) {
            const ssize_t n = ::read(fd, read.data() + got, size_t(read.size() - got));
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                break;
            }
            got += n > 0 ? n : 0;
        }
        if (got == read.size()) {
            bytes = std::move(read);
            if (std::time(nullptr) - st.st_mtime > touchAfter.count()) {
                ::futimens(fd, nullptr);
            }
        }
    }
    ::close(fd);
    return bytes;
}

bool OpenForReading(QFile& file, const QString& path, QString* error) {
    const QByteArray raw = EncodeFileName(path);
    int fd = -1;
    do {
        fd = ::open(raw.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

bool WriteWhole(QFile& file, QByteArrayView data, QString* error) {
    const int fd = file.handle();
    const char* p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing and says nothing: the device is full.
            *error = qt_error_string(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

namespace {
// Whether the entry is a folder or a regular file, links followed. The
// listing's own type spares a stat() for most entries.
bool IsWanted(const QByteArray& folder, const dirent* e, EntryKind kind) {
    const auto wanted = kind == EntryKind::Folders ? DT_DIR : DT_REG;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
        return e->d_type == wanted;
    }
    struct stat st {};
    if (::stat((folder + '/' + e->d_name).constData(), &st) != 0) {
        // A link that loops, or one into a folder we may not enter, may well
        // lead to a folder: the walk names it as one it could not read. A
        // broken link, or one gone since the listing, is simply not there.
        return kind == EntryKind::Folders && (errno == ELOOP || errno == EACCES);
    }
    return kind == EntryKind::Folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}
}  // namespace

bool ListFolder(const QString& folder, EntryKind kind, QStringList* names) {
    const QByteArray raw = EncodeFileName(folder);
    struct stat st {};
    if (::stat(raw.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(raw.constData(), R_OK | X_OK) != 0) {
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(raw.constData()), ::closedir);
    if (!dir) {
        return false;
    }
    while (const dirent* e = ::readdir(dir.get())) {
        const QByteArrayView name(e->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        if (kind == EntryKind::Folders && name.startsWith('.')) {
            continue;
        }
        if (IsWanted(raw, e, kind)) {
            names->append(DecodeFileName(name));
        }
    }
    return true;
}

QByteArray CanonicalPath(const QString& path) {
    const std::unique_ptr<char, void (*)(void*)> resolved(
        ::realpath(EncodeFileName(path).constData(), nullptr), std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

void UseOwnProcessGroup(QProcess& process) {
#ifdef Q_OS_LINUX
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        // Killed with us: after a kill -9 nobody else would end it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);  // we died before the line above
        }
    });
#else
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
}

void KillProcessGroup(qint64 pid) {
    if (pid > 0) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
}

int HoldLock(const QString& path) {
    // Made under another name and locked before it is renamed into place, so
    // that nobody ever sees the lock file unheld while we live.
    const QByteArray raw = EncodeFileName(path);
    const QByteArray making = raw + ".new";
    const int fd = ::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(making.constData(), raw.constData()) != 0) {
        ::unlink(making.constData());
        ::close(fd);
        return -1;
    }
    return fd;
}

void ReleaseLock(int lock) {
    if (lock >= 0) {
        ::close(lock);
    }
}

LockState ProbeLock(const QString& path) {
    const int fd =
        ::open(EncodeFileName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return LockState::Absent;
    }
    struct stat st {};
    LockState state = LockState::Absent;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        state = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? LockState::Free : LockState::Held;
    }
    ::close(fd);  // also lets go of the lock taken to look
    return state;
}

bool IsOwnFolder(const QString& path) {
    struct stat st {};
    return ::lstat(EncodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

void KeepOutOfCoreDumps() {
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}
