#pragma once

// What the bad-input and fault tests check after every run: that nothing was
// left behind, that no input changed, that no converter is still running.

#include "search/searchrun.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

// Every entry below folder (names as raw bytes, relative to folder) with the
// SHA-256 of each file's content; folders map to "dir", other entries to
// their type. Raw bytes, so that names which are not valid UTF-8 are seen too.
std::map<QByteArray, QByteArray> TreeHashes(const QByteArray& folder);

// The entries of a folder, hidden ones too: what a run left behind.
QStringList Leftovers(const QString& folder);

// Removes a folder and all below it, names as raw bytes.
void RemoveTree(const QByteArray& folder);

// Writes bytes to a path given as raw bytes; false on any failure.
bool WriteRaw(const QByteArray& path, const QByteArray& bytes);

// The process ids listed one per line in a file, as stand-ins write them.
QList<int> ReadPids(const QString& file);
// Alive and not a zombie: a zombie is dead even though kill(pid, 0) finds it.
bool ProcessAlive(int pid);
// The ids that are still running; they are then killed, so that a failed
// check does not leave processes behind.
QList<int> StillRunning(const QList<int>& pids);

// Peak resident memory of this process, in KiB, since the last reset.
void ResetPeakMemory();
qint64 PeakMemoryKiB();

// Root reads every file whatever its mode, so a test about unreadable files
// runs the current test function (and data row) again in a child process as
// user nobody. NotNeeded: the caller is not root and makes the check itself.
enum class Rerun { NotNeeded, Passed, Failed, Unavailable };
Rerun RerunAsNobody(QString* output);

// For test functions: either goes on as a user that permissions apply to, or
// returns with the child's verdict (or skips when there is no way to switch).
#define TESSALY_REQUIRE_PERMISSIONS()                                                  \
    do {                                                                               \
        QString rerunOutput_;                                                          \
        const Rerun rerun_ = RerunAsNobody(&rerunOutput_);                             \
        if (rerun_ == Rerun::Unavailable) {                                            \
            QSKIP(qPrintable(QStringLiteral("cannot run as user nobody: ") + rerunOutput_));       \
        }                                                                              \
        if (rerun_ != Rerun::NotNeeded) {                                              \
            QVERIFY2(rerun_ == Rerun::Passed, qPrintable(rerunOutput_));               \
            return;                                                                    \
        }                                                                              \
    } while (false)

// A search run driven to its end on the event loop.
struct RunOutcome {
    QList<FileResult> files;
    bool completed = false;
    bool stopped = false;
    qint64 elapsedMs = 0;
};
RunOutcome RunSearch(const QStringList& paths, const SearchOptions& options, int waitMs,
                     const std::function<void(SearchRun&)>& during = {});
