#pragma once

#include "search/fileresult.h"

#include <QByteArray>
#include <QHash>

#include <limits>
#include <mutex>

namespace tessaly {

// What a run found in each content it scanned, so that the other files with
// the same content (copies, hard links) share that scan instead of reading
// and scanning the text again. Each file keeps rows of its own. Safe from
// several threads at once.
class SharedScans {
  public:
    bool Knows(const QByteArray& contentHash) const {
        const std::lock_guard lock(mutex_);
        return found_.contains(contentHash);
    }
    // Gives r what the content's scan found; false when it has none.
    bool CopyTo(const QByteArray& contentHash, FileResult& r) const {
        const std::lock_guard lock(mutex_);
        const auto it = found_.constFind(contentHash);
        if (it == found_.cend()) {
            return false;
        }
        const int index = r.index;
        QString path = std::move(r.path);
        r = *it;  // the hits' excerpts are shared, not copied
        r.index = index;
        r.path = std::move(path);
        r.facts.fromCache = true;  // the text was not converted again
        return true;
    }
    // Only a whole scan is shared: a file that failed may fare better as a
    // copy, and one whose rows were handed out as found no longer has them.
    // Beyond mostRows rows kept in all, a content's copies are scanned again
    // instead: what is kept must not grow with the rows of the run.
    void Keep(const QByteArray& contentHash, const FileResult& r) {
        if (contentHash.isEmpty() || r.status != FileResult::Status::Searched || r.handedOut > 0) {
            return;
        }
        const std::lock_guard lock(mutex_);
        if (rows_ + r.hits.size() > mostRows_) {
            return;
        }
        rows_ += r.hits.size();
        found_.insert(contentHash, r);
    }
    // Before the first Keep; by default there is no bound.
    void SetMostRows(qsizetype mostRows) { mostRows_ = mostRows; }

  private:
    mutable std::mutex mutex_;
    QHash<QByteArray, FileResult> found_;
    qsizetype rows_ = 0;
    qsizetype mostRows_ = std::numeric_limits<qsizetype>::max();
};

}  // namespace tessaly
