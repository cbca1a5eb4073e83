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

// Runs the current test function (and data row) again in a child process,
// where TESSALY_CHILD is set. A crash there is then a failed check here
// rather than the end of the whole test program. With asNobody the child runs
// as user nobody, for checks about permissions: root reads every file
// whatever its mode. NotNeeded: the caller is the child (or, for asNobody,
// is not root) and makes the checks itself.
enum class Rerun { NotNeeded, Passed, Failed, Unavailable };
Rerun RerunSelf(bool asNobody, QString* output);

// For test functions: either goes on in the child, or returns with the
// child's verdict (or skips when the child cannot be started).
#define TESSALY_RUN_IN_CHILD(asNobody, expectFailure, why)                                         \
    do {                                                                                           \
        QString rerunOutput_;                                                                      \
        const Rerun rerun_ = RerunSelf(asNobody, &rerunOutput_);                                   \
        if (rerun_ == Rerun::Unavailable) {                                                        \
            QSKIP(qPrintable(QStringLiteral("cannot start the child: ") + rerunOutput_));          \
        }                                                                                          \
        if (rerun_ == Rerun::Passed && rerunOutput_.contains(QLatin1String("SKIP   :"))) {         \
            QSKIP(qPrintable(QStringLiteral("skipped in the child: ") + rerunOutput_.right(500))); \
        }                                                                                          \
        if (rerun_ != Rerun::NotNeeded) {                                                          \
            if (expectFailure) {                                                                   \
                QEXPECT_FAIL("", why, Continue);                                                   \
            }                                                                                      \
            QVERIFY2(rerun_ == Rerun::Passed, qPrintable(rerunOutput_.right(3000)));               \
            return;                                                                                \
        }                                                                                          \
    } while (false)
#define TESSALY_REQUIRE_PERMISSIONS() TESSALY_RUN_IN_CHILD(true, false, "")

// The phrase the test files hold, each time next to a marker. The markers
// that tell the files' texts apart are "mk<n>x": no marker is a part of
// another, so a row shows whose text it was cut from.
inline const QString kPhrase = QStringLiteral("needle");
QString Marker(int n);
QStringList MarkersIn(const QString& text);

// A search run driven to its end on the event loop.
struct RunOutcome {
    QList<tessaly::FileResult> files;
    bool completed = false;
    bool stopped = false;
    qint64 elapsedMs = 0;
};
RunOutcome RunSearch(const QStringList& paths, const tessaly::SearchOptions& options, int waitMs,
                     const std::function<void(tessaly::SearchRun&)>& during = {});
