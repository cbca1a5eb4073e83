#pragma once

#include "cache/identityindex.h"
#include "cache/textcache.h"
#include "extract/recognizer.h"
#include "match/matcher.h"
#include "search/fileresult.h"
#include "search/sharedscans.h"
#include "search/textextractor.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThreadPool;

namespace tessaly {

class WorkFolder;

// The order in which to convert the files of a list: the largest of those far
// above the average size first, the rest of them, largest first, spread over
// the first half of the others, which keep the list's order.
std::vector<int> ConversionOrder(const QStringList& paths);
// The same, by the files' sizes.
std::vector<int> ConversionOrder(const std::vector<qint64>& sizes);

// Converts and scans a list of files, several at a time, each conversion in a
// private temporary folder of its own. Results are handed out strictly in list
// order whatever order the conversions end in. Lives on the window's thread and
// never blocks it; the work runs on a pool of its own.
class SearchRun : public QObject {
    Q_OBJECT
  public:
    SearchRun(QStringList paths, SearchOptions options, QObject* parent = nullptr);
    ~SearchRun() override;  // stops the work and removes the temporary folder

    // Takes the rows as they are found, instead of fileFinished: a file's
    // rows go to sink(file, rows) as soon as every file before it has been
    // handed out (fileFinished then carries the count in handedOut, and the
    // rows found before its turn in hits). Called on the pool's threads, one
    // call at a time, in list order and text order; false stops the run.
    // While a file waits for its turn, its worker holds its rows; once the
    // run holds more than mostHeld, a worker waits for its file's turn, when
    // every file before it has been taken (one not yet taken would never come).
    // Set before Start.
    using RowSink = std::function<bool(const FileResult& file, const QList<Hit>& rows)>;
    static constexpr qsizetype kMostHeldRows = qsizetype(64) * 1024;
    void SetRowSink(RowSink sink, qsizetype mostHeld = kMostHeldRows);

    // Creates the temporary folder and starts. False, with the reason, when the
    // run cannot start.
    bool Start(QString* error);
    // Safe from any thread.
    void Stop();
    int Total() const { return static_cast<int>(paths_.size()); }
    // Once completed (unless stopped), the candidate index learns the texts
    // it lacked, in the background: this work owns all it uses, so it may
    // outlive the run. Cancel it to give up; it also stops when the program
    // ends.
    QFuture<void> Indexing() const { return indexing_; }
    QString TemporaryFolder() const;
    // What was found out about text recognition, once a file needed it; null
    // before. Read it once the run has completed.
    const RecognizerCheck* Recognition() const;
    // Whether this SQLite cannot hold the candidate index, so that every
    // text was scanned. Read it once the run has completed.
    bool IndexUnsupported() const { return extractor_ && extractor_->IndexUnsupported(); }
    // Why the run did without its text cache, if it did. Read it once the run
    // has completed.
    const std::optional<TextCache::Problem>& CacheProblem() const;

  Q_SIGNALS:
    void fileFinished(const FileResult& result);  // in list order
    void progressChanged(int done, int total);
    // Pages read by text recognition; the total grows as scans are met.
    void pagesChanged(int done, int total);
    void completed(bool stopped);

  private:
    void Work(int slot);
    // Reads the pool's plan: what the cache and its index know, and the order.
    void Plan(int jobs, const QString& base);
    // learned: where the rows go that this file's reading taught the index.
    FileResult Process(int index, const QString& pdf, IdentityIndex::Rows* learned);
    // Searches the text got for r, unless scansOnly leaves it out.
    void Search(const TextExtractor::FileText& got, FileResult& r);
    void AddPages(int done, int total);
    // Scans the text for the phrase; r becomes a searched file with its hits
    // (stopped when the run was stopped before the end). onlyPages: the
    // pages whose rows are wanted, all when null.
    // contentHash: the file's, for the words of its recognised pages.
    void Scan(const QString& text, FileResult& r, const QList<int>* onlyPages,
              const QByteArray& contentHash = QByteArray());
    // The same with a row sink: the rows go out as they are found, or wait
    // in r.hits for the file's turn. False when the run was stopped.
    bool ScanToSink(const QString& text, FileResult& r, const QList<int>* onlyPages);
    // Gives each of r's rows the rectangles it takes on its page, from the
    // words of its page; text: the file's text, in which the rows were found.
    void PlaceRows(const QString& text, FileResult& r, const QByteArray& contentHash) const;
    // With a row sink: hands out r's rows when it is the file's turn, or
    // waits for the turn when the run holds too many and that is safe.
    // *held: the rows of r.hits counted in heldRows_.
    void HandOut(FileResult& r, qsizetype* held);
    bool InTurn(int index) const { return turn_.load(std::memory_order_acquire) == index; }
    void Give(FileResult& r);
    void WaitForTurn(int index);
    // Hands results to the window's thread (and empties results). One
    // wake-up takes every result that arrived meanwhile: files the run need
    // not read end by the thousand, faster than the thread could take an
    // event for each.
    void Deliver(std::vector<FileResult>& results);
    void TakeDelivered();
    void OnFileDone(FileResult result);
    void OnWorkerExited();
    void Flush();

    const QStringList paths_;
    const SearchOptions options_;
    const Matcher matcher_;
    RowSink sink_;
    qsizetype mostHeld_ = kMostHeldRows;
    // For each file, the place in order_ by which every file before it has
    // been taken by a worker.
    std::vector<int> takenBefore_;
    // With a sink: the files before turn_ have been handed out in full.
    std::atomic<int> turn_{0};
    std::mutex turnMutex_;
    std::condition_variable turnChanged_;
    // Rows found that wait for their file's turn (with a sink).
    std::atomic<qsizetype> heldRows_{0};
    std::unique_ptr<WorkFolder> temp_;
    std::unique_ptr<QThreadPool> pool_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> next_{0};
    std::atomic<int> working_{0};
    std::vector<int> order_;  // the order in which files are converted
    // Shared with the index's catch-up, which may outlive the run.
    std::shared_ptr<TextExtractor> extractor_;
    SharedScans scans_;
    std::atomic<int> pagesDone_{0};
    std::atomic<int> pagesTotal_{0};
    std::vector<IdentityIndex::Rows> learned_;  // one per worker, saved at the end
    std::mutex deliveredMutex_;
    std::vector<FileResult> delivered_;  // guarded by deliveredMutex_
    std::map<int, FileResult> pending_;
    int nextToEmit_ = 0;
    int done_ = 0;
    int liveWorkers_ = 0;
    bool flushing_ = false;
    bool completed_ = false;
    QFuture<void> indexing_;
};

}  // namespace tessaly
