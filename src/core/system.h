#pragma once

// What the operating system does differently, one function per concern. The
// POSIX versions (system_posix.cpp) read names and paths as bytes, so that
// names which are not UTF-8 still open (see filename.h); the others
// (system_other.cpp) go through Qt. CMake builds one of the two.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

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
    qint64 mtimeNs = 0;    // last change of the content, ns since 1970
    qint64 ctimeNs = 0;    // last change of content or status (links, mode, times)
    bool isLink = false;   // only from StatLink
    qint64 usedBytes = 0;  // the space its blocks take: less than size when sparse
};
FileStatus StatFile(const QString& path);
// The same of the path itself: a symbolic link is described, not followed.
FileStatus StatLink(const QString& path);

// Whether only the user can change what is at path: it is no symbolic link,
// it belongs to the user, and neither its group nor others may write it. A
// path where nothing is passes (whoever makes it makes it private); otherwise
// *reason says why not, in a few words ("writable by others").
bool IsUsersAlone(const QString& path, QString* reason);
// Creates the folder for the user alone whatever the umask; its parent must
// exist. An existing folder is left as it is. False, with the reason, when no
// folder is there afterwards (a link to one is not a folder here).
bool MakePrivateFolder(const QString& path, QString* reason);
// Creates the file empty where it is missing and leaves it readable and
// writable by the user alone. False when it cannot, or is a link.
bool MakePrivateFile(const QString& path);
// Opens file (not open, given no name) for reading the regular file at path,
// only when it is the user's alone as IsUsersAlone says; a link is not followed.
bool OpenPrivateForReading(QFile& file, const QString& path);
// The whole of the regular file at path, read only when it is the user's
// alone as OpenPrivateForReading says and holds at most `most` bytes. A file
// last changed longer than touchAfter ago has its times set to now, so that
// whoever drops the oldest files first keeps it.
std::optional<QByteArray> ReadPrivateFile(const QString& path, qint64 most,
                                          std::chrono::seconds touchAfter);

// Opens file (which must not be open and is given no name) for reading the
// file at path. False, with the system's reason, when it cannot be opened.
bool OpenForReading(QFile& file, const QString& path, QString* error);

// Writes all of data to file (open for writing, unbuffered), going on after a
// short write. False, with the system's reason, when it cannot.
bool WriteWhole(QFile& file, QByteArrayView data, QString* error);

// The names of the folder's folders (hidden ones left out) or regular files
// (hidden ones too), links followed, in the order the system lists them.
// Among the folders are links that loop or lead where we may not look, which
// cannot be entered: whoever walks the folders names them. False when the
// folder cannot be listed at all; an empty folder lists fine.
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

// Once this process holds a password: no core dump of it is written and no
// other process of the user may read its memory (where the system allows).
void KeepOutOfCoreDumps();
