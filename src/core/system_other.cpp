#include "core/system.h"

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
