#include "core/system.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

FileStatus StatFile(const QString& path) {
    const QFileInfo fi(path);
    FileStatus s;
    s.exists = !path.isEmpty() && fi.exists();
    s.missing = !path.isEmpty() && !s.exists;
    s.isFile = s.exists && fi.isFile();
    s.isDir = s.exists && fi.isDir();
    s.size = s.exists ? fi.size() : 0;
    // Device, inode and times stay 0: Qt gives no inode and no change time
    // in nanoseconds, so no file is ever taken for unchanged here.
    return s;
}

FileStatus StatLink(const QString& path) {
    const QFileInfo fi(path);
    FileStatus s = fi.isSymLink() ? FileStatus() : StatFile(path);
    s.exists = s.exists || fi.isSymLink();
    s.isLink = fi.isSymLink();
    s.usedBytes = s.size;
    return s;
}

// Qt tells neither the owner nor the mode everywhere: a link, and a folder or
// file that says others may write it, are refused; the rest is the system's
// own business.
bool IsUsersAlone(const QString& path, QString* reason) {
    const QFileInfo fi(path);
    if (fi.isSymLink()) {
        *reason = QStringLiteral("a symbolic link");
    } else if (fi.exists() && (fi.permissions() & QFile::WriteOther)) {
        *reason = QStringLiteral("writable by others");
    } else if (fi.exists() && (fi.permissions() & QFile::WriteGroup)) {
        *reason = QStringLiteral("writable by its group");
    } else {
        return true;
    }
    return false;
}

bool MakePrivateFolder(const QString& path, QString* reason) {
    const QFileInfo fi(path);
    if (fi.isSymLink() || (fi.exists() && !fi.isDir())) {
        *reason = QStringLiteral("not a folder");
        return false;
    }
    if (!fi.exists() &&
        (!QDir().mkdir(path) ||
         !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))) {
        *reason = QStringLiteral("cannot be created");
        return false;
    }
    return true;
}

bool MakePrivateFile(const QString& path) {
    if (QFileInfo(path).isSymLink()) {
        return false;
    }
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

bool OpenPrivateForReading(QFile& file, const QString& path) {
    QString reason;
    if (!QFileInfo(path).isFile() || !IsUsersAlone(path, &reason)) {
        return false;
    }
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

std::optional<QByteArray> ReadPrivateFile(const QString& path, qint64 most,
                                          std::chrono::seconds touchAfter) {
    QFile file;
    if (!OpenPrivateForReading(file, path) || file.size() > most) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (file.fileTime(QFileDevice::FileModificationTime).secsTo(now) > touchAfter.count()) {
        file.setFileTime(now, QFileDevice::FileModificationTime);
    }
    return bytes;
}

bool OpenForReading(QFile& file, const QString& path, QString* error) {
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool WriteWhole(QFile& file, QByteArrayView data, QString* error) {
    if (file.write(data.data(), data.size()) != data.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool ListFolder(const QString& folder, EntryKind kind, QStringList* names) {
    const QFileInfo self(folder);
    if (!self.isDir() || !self.isReadable() || !self.isExecutable()) {
        return false;
    }
    const QDir::Filters filters =
        kind == EntryKind::Folders ? QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files | QDir::Hidden;
    *names += QDir(folder).entryList(filters, QDir::Unsorted);
    return true;
}

QByteArray CanonicalPath(const QString& path) {
    return QFileInfo(path).canonicalFilePath().toUtf8();
}

// Elsewhere a child's children are its own business: stopping ends the
// converter itself.
void UseOwnProcessGroup(QProcess&) {}
void KillProcessGroup(qint64) {}

// No lock is held here, so no folder is ever taken for one left behind.
int HoldLock(const QString&) {
    return -1;
}
void ReleaseLock(int) {}
LockState ProbeLock(const QString&) {
    return LockState::Absent;
}
bool IsOwnFolder(const QString& path) {
    const QFileInfo fi(path);
    return fi.isDir() && !fi.isSymLink();
}

void KeepOutOfCoreDumps() {}
