#include "core/filename.h"
#include "core/system.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileStatus StatFile(const QString& path) {
    FileStatus s;
    struct stat st {};
    if (path.isEmpty() || ::stat(EncodeFileName(path).constData(), &st) != 0) {
        return s;
    }
    s.exists = true;
    s.isFile = S_ISREG(st.st_mode);
    s.isDir = S_ISDIR(st.st_mode);
    s.size = st.st_size;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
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
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void KillProcessGroup(qint64 pid) {
    if (pid > 0) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
}
