#pragma once

// What the operating system does differently, one function per concern. The
// POSIX versions (system_posix.cpp) read names and paths as bytes, so that
// names which are not UTF-8 still open (see filename.h); the others
// (system_other.cpp) go through Qt. CMake builds one of the two.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;
class QProcess;

// What stat() says of a path, links followed; all false for a path that
// cannot be looked at. Device, inode and the two times tell one version of a
// file from another without reading it; where the system does not give them
// they stay 0, and nothing may then be concluded from them.
struct FileStatus {
    bool exists = false;
    bool isFile = false;  // a regular file
    bool isDir = false;
    bool missing = false;  // the system says there is no such file
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 mtimeNs = 0;  // last change of the content, ns since 1970
    qint64 ctimeNs = 0;  // last change of content or status (links, mode, times)
};
FileStatus StatFile(const QString& path);

// Opens file (which must not be open and is given no name) for reading the
// file at path. False, with the system's reason, when it cannot be opened.
bool OpenForReading(QFile& file, const QString& path, QString* error);

// Writes all of data to file (open for writing, unbuffered), going on after a
// short write. False, with the system's reason, when it cannot.
bool WriteWhole(QFile& file, QByteArrayView data, QString* error);

// The names of the folder's folders (hidden ones left out) or regular files
// (hidden ones too), links followed, in the order the system lists them.
// False when the folder cannot be listed at all; an empty folder lists fine.
enum class EntryKind { Folders, Files };
bool ListFolder(const QString& folder, EntryKind kind, QStringList* names);

// The folder's path with every link and ".." resolved, as bytes: two paths to
// one folder give the same. Empty when it cannot be resolved.
QByteArray CanonicalPath(const QString& path);

// Starts the process in a process group of its own, so that Ctrl+C in a
// terminal reaches us and not it, and KillProcessGroup ends whatever it
// started too. Where the system allows, the process is also killed when the
// thread that starts it ends, so that it never outlives this program, even
// one that was killed; start it from a thread that waits for it. Call before
// the process starts.
void UseOwnProcessGroup(QProcess& process);
void KillProcessGroup(qint64 pid);

// A lock that says a folder of ours is in use: held on the file at path, made
// for it (links are not followed), until it is released or this program ends,
// however it ends. -1 when it cannot be taken; then nothing is held.
int HoldLock(const QString& path);
void ReleaseLock(int lock);
// What holds the lock file at path: Absent when there is none (or it is not a
// plain file), Free when nobody holds it any more.
enum class LockState { Absent, Held, Free };
LockState ProbeLock(const QString& path);
// Whether path is a folder of this user's own, and not a link to one.
bool IsOwnFolder(const QString& path);
