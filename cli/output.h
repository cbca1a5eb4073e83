#pragma once

// What tessaly-search writes: the lines of the occurrences on standard
// output, and complaints on standard error.

#include "search/fileresult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <mutex>

// Writes bytes to f at once.
void WriteRaw(std::FILE* f, const QByteArray& bytes);

// A path goes out as the bytes of its name on disk, escaped like any field,
// so that it can be given back to other programs even when it is not UTF-8.
QByteArray PathBytes(const QString& path);

// "tessaly-search: SUBJECT: REASON\n". The reason is escaped too: it often
// quotes the path (it keeps its bytes as well), and one complaint must stay
// one line.
QByteArray Complaint(const QString& subject, const QString& reason);

// Standard output, buffered: one write per 64 KiB, or within a tenth of a
// second when rows come slowly, so that a million lines do not cost a million
// writes and a slow run still shows its lines as they come. Rows come from
// the search's threads as well as from the one it lives on.
class OutputBuffer {
  public:
    // pageNumbers: each line gives the occurrence's page after the path (-n).
    // boxes: each line ends with where the occurrence sits on its page (--boxes).
    explicit OutputBuffer(bool pageNumbers, bool boxes = false);

    // The rows of the file at index in the list; from any thread. Costs no
    // allocation once the buffer has grown: millions of lines may come
    // through here. False once a write has failed.
    bool AppendRows(int index, const QString& path, const QList<tessaly::Hit>& rows);
    // Every message on standard error goes after the lines already found, so
    // that the two streams read in order on a terminal.
    void Complain(const QString& subject, const QString& reason);
    // False once a write has failed (for example, the reader went away).
    bool Flush();

    bool Failed() const { return failed_; }
    // A reader that went away (| head) is no news to the user.
    bool FailureWorthSaying() const;
    int Error() const { return error_; }

  private:
    void AppendLine(const tessaly::Hit& hit);
    bool FlushLocked();

    std::mutex mutex_;
    QByteArray pending_;
    int pathIndex_ = -1;
    QByteArray pathBytes_;  // the escaped path of the file at pathIndex_
    QTimer timer_;
    const bool pageNumbers_;
    const bool boxes_;
    std::atomic<bool> failed_{false};
    std::atomic<int> error_{0};
};
