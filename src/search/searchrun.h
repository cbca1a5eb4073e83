#pragma once

#include "search/converter.h"
#include "search/identityindex.h"
#include "search/matcher.h"
#include "search/recognizer.h"
#include "search/textcache.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QCryptographicHash;
class QThreadPool;

namespace search {

class WorkFolder;

struct SearchOptions {
    QString converter;
    QString phrase;
    bool ignoreCase = true;
    // Compare the characters literally instead of as the reader sees them
    // (white space, quotes, ligatures, canonical forms folded).
    bool exactCharacters = false;
    // Only occurrences with no letter, digit, combining mark or '_' on
    // either side (where the phrase itself begins or ends with one).
    bool wholeWords = false;
    int jobs = 0;        // 0: one per core
    QString tempFolder;  // "": TempFolder()
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
    std::shared_ptr<const TextCache> cache;  // none: every file is converted

    // Files whose pages hold no text (scans): left as they are, given the
    // text recognised before when the cache holds it, or recognised now.
    enum class Ocr { Off, CachedOnly, Recognize };
    Ocr ocr = Ocr::Off;
    // false: every file is converted again, and its cache entry replaced.
    bool reuseCache = true;
    RecognitionOptions recognition;
    // Only files without a text layer give rows: the others were searched
    // by an earlier run.
    bool scansOnly = false;
};

struct Hit {
    int position = 0;  // 1-based, in 16-bit units of the text
    int page = 1;      // 1 plus the form feeds before it
    QString excerpt;
};

struct FileResult {
    enum class Status {
        Searched,    // the text was scanned; hits may be empty
        NoText,      // the converter gave no text: see reason
        CopyFailed,  // the file could not be copied
        ReadFailed,  // the text file could not be read
        Stopped,     // the run was stopped before this file was done
        Missing,     // the file was gone when its turn came
    };
    int index = 0;  // 0-based place in the file list
    QString path;
    Status status = Status::Stopped;
    QString reason;       // why the file could not be searched
    QString commandLine;  // the converter command line built for it
    QList<Hit> hits;
    bool fromCache = false;     // the text came from the cache, not the converter
    bool noTextLayer = false;   // searched, but its pages hold no text, only pictures (scans?)
    bool drawingsOnly = false;  // searched, but its pages hold neither text nor pictures
    bool recognized = false;    // the text was read from its pages' pictures

    bool Unsearched() const { return status != Status::Searched && status != Status::Stopped; }
};

// Copies the file r names to pdf for reading; false when r says why it
// cannot be read.
bool CopyForReading(const QString& pdf, QCryptographicHash* hash, FileResult& r);

// The order in which to convert the files of a list: those far above the
// average size first, largest first, then the others in list order.
std::vector<int> ConversionOrder(const QStringList& paths);

// Converts and scans a list of files, several at a time, each conversion in a
// private temporary folder of its own. Results are handed out strictly in list
// order whatever order the conversions end in. Lives on the window's thread and
// never blocks it; the work runs on a pool of its own.
class SearchRun : public QObject {
    Q_OBJECT
  public:
    SearchRun(QStringList paths, SearchOptions options, QObject* parent = nullptr);
    ~SearchRun() override;  // stops the work and removes the temporary folder

    // Creates the temporary folder and starts. False, with the reason, when the
    // run cannot start.
    bool Start(QString* error);
    void Stop();
    int Total() const { return static_cast<int>(paths_.size()); }
    QString TemporaryFolder() const;
    // What was found out about text recognition, once a file needed it; null
    // before. Read it once the run has completed.
    const RecognizerCheck* Recognition() const;
    // Why the run did without its text cache, if it did. Read it once the run
    // has completed.
    const std::optional<TextCache::Problem>& CacheProblem() const { return cacheProblem_; }

  Q_SIGNALS:
    void fileFinished(const FileResult& result);  // in list order
    void progressChanged(int done, int total);
    // Pages read by text recognition; the total grows as scans are met.
    void pagesChanged(int done, int total);
    void completed(bool stopped);

  private:
    void Work(int slot);
    // fresh: where the rows for the index go that this file's reading gave.
    FileResult Process(int index, const QString& pdf, IdentityIndex::Rows* fresh);
    // A file's converted text and the hash of the content it came from.
    struct Extracted {
        QByteArray bytes;
        QByteArray contentHash;
    };
    // The converter's text of the file, from the cache or converted now;
    // nothing when r says why it has none (or the run was stopped).
    std::optional<Extracted> Extract(const QString& pdf, IdentityIndex::Rows* fresh,
                                     FileResult& r) const;
    // The cached text of a file the index knows unchanged, found without
    // reading the file; a file that is gone is noted in fresh to be forgotten.
    std::optional<Extracted> UnchangedText(const QByteArray& key, const FileStatus& st,
                                           IdentityIndex::Rows* fresh) const;
    // Puts the recognised text of a scan of `pages` pages in *text, from the
    // cache or by recognising it now, as the options allow; *text stays as it
    // is when neither can be. False when r says why the file has no text.
    bool ReadScan(int pages, const QByteArray& contentHash, const QString& pdf, FileResult& r,
                  QString* text);
    // Recognises the scan's pages now; nothing when r says why it could not
    // (or the run was stopped). Cached unless stopped or failed.
    std::optional<QByteArray> RecognizeNow(int pages, const QString& pdf, FileResult& r);
    // Whether a file whose pages hold no text is a scan (pictures) rather
    // than drawings alone; yes when it cannot be told.
    bool ScanOrDrawings(const QString& pdf, const QByteArray& contentHash, FileResult& r) const;
    const RecognizerCheck& EnsureRecognizer();
    void AddPages(int done, int total);
    // The converter's text of the copy, or nothing with r's status and reason
    // saying why (nothing and no status when the run was stopped).
    std::optional<QByteArray> Convert(const QString& pdf, FileResult& r) const;
    // Scans the text for the phrase; r becomes a searched file with its hits.
    void Scan(const QString& text, FileResult& r) const;
    void OnFileDone(FileResult result);
    void OnWorkerExited();
    void Flush();

    const QStringList paths_;
    SearchOptions options_;  // its cache is dropped when not the user's alone
    const Matcher matcher_;
    std::unique_ptr<WorkFolder> temp_;
    std::unique_ptr<QThreadPool> pool_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> next_{0};
    std::atomic<int> working_{0};
    std::vector<int> order_;  // the order in which files are converted
    std::once_flag recognizerOnce_;
    std::unique_ptr<Recognizer> recognizer_;  // once a scan needed it
    std::atomic<int> pagesDone_{0};
    std::atomic<int> pagesTotal_{0};
    QByteArray converterId_;
    std::unique_ptr<IdentityIndex> index_;  // none without a cache
    std::optional<TextCache::Problem> cacheProblem_;
    QByteArray workingFolder_;                // what relative paths start from
    QList<QByteArray> keys_;                  // per path, what the index knows it by
    IdentityIndex::Rows known_;               // read before the workers start
    std::vector<IdentityIndex::Rows> fresh_;  // one per worker, written at the end
    std::map<int, FileResult> pending_;
    int nextToEmit_ = 0;
    int done_ = 0;
    int liveWorkers_ = 0;
    bool flushing_ = false;
    bool completed_ = false;
};

}  // namespace search

Q_DECLARE_METATYPE(search::FileResult)
