#pragma once

#include "cache/candidateindex.h"
#include "cache/identityindex.h"
#include "cache/textcache.h"
#include "extract/filecopy.h"
#include "extract/recognizer.h"
#include "search/fileresult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessaly {

// Why a file has no text: how the run names it, and the reason. Stopped
// without a reason: the run was stopped.
struct NoText {
    FileResult::Status status = FileResult::Status::Stopped;
    Failure reason;
};

// Why a file cannot be read, when its private copy could not be made.
std::optional<NoText> WhyNotRead(CopyOutcome outcome, const QString& error);
// Makes the private copy of a file on disk, once; why it cannot be read when
// it cannot.
std::optional<NoText> CopyForReading(PrivateCopy& copy);

// The text of a PDF: from the cache when the identity index or the content's
// hash finds it there, else from the converter, and for a file whose pages
// hold only pictures from text recognition, as the options allow. Every file
// is read through a private copy, hashed while copied. Safe to use from
// several threads at once, each with a copy path of its own.
class TextExtractor {
  public:
    // pagesRead(done, total) tells of pages that text recognition read (done)
    // or met (total); it runs on the thread that read them. Reads the
    // converter's identity: construct it where that may block.
    TextExtractor(SearchOptions options, const std::atomic<bool>* cancel,
                  std::function<void(int done, int total)> pagesRead);
    ~TextExtractor();

    // Before the first file: checks that the cache is the user's alone (it
    // is done without otherwise) and reads what the index knows of paths.
    void Prepare(const QStringList& paths);
    // The size of the index-th file of the list Prepare had when the
    // identity index last saw it; -1 when it did not.
    qint64 RememberedSize(int index) const;
    // Whether this SQLite cannot hold the candidate index (no FTS5 or no
    // trigram tokenizer), so that every text is scanned.
    bool IndexUnsupported() const { return candidates_ && candidates_->Unsupported(); }
    // Why the cache was done without, if it was.
    const std::optional<TextCache::Problem>& CacheProblem() const { return cacheProblem_; }

    struct FileText {
        QString text;
        bool pagesWithoutText = false;  // the converter found none (a scan or drawings)
        QList<int> scannedPages;        // else the pages that hold only pictures
        QByteArray contentHash;         // SHA-256 of the file's bytes
        bool read = true;               // false: not needed, so never read (text is empty)
    };
    // Asked once a file's content is known, before its text is read: whether
    // the run needs that text at all. Always, unless set before the first file.
    using TextNeeded = std::function<bool(const QByteArray& contentHash)>;
    void SetTextNeeded(TextNeeded needed) { textNeeded_ = std::move(needed); }
    // What reading a file came to: its text, or why it has none, and what
    // was found out on the way.
    struct FileRead {
        std::optional<FileText> text;  // nothing: see why
        NoText why;
        FileFacts facts;
    };
    // The file at path (index: its place in the list Prepare had), read
    // through a copy at pdf. What the identity index learned of the file
    // goes into learned.
    FileRead TextOf(const QString& pdf, int index, const QString& path,
                    IdentityIndex::Rows* learned);
    // After the last file: keeps what the index learned and, unless stopped,
    // trims the cache to its limit.
    void Finish(const IdentityIndex::Rows& learned, bool stopped);
    // Writes the texts the candidate index has learned so far: a worker with
    // no file left does it while the others end theirs.
    void WriteLearned();

    // What was found out about text recognition, once a file needed it; null
    // before.
    const RecognizerCheck* Recognition() const;
    // The converter's identity, as the cache keys its texts; "" without a
    // cache.
    const QByteArray& ConverterId() const { return converterId_; }

    // After Finish: the cached texts this run read that the candidate index
    // did not hold (it was missing, damaged or older), with all it takes to
    // add them. Each costs more than its scan did, so the rows come first.
    struct IndexCatchUp {
        std::shared_ptr<const TextCache> cache;
        std::shared_ptr<CandidateIndex> candidates;
        QByteArray converterId;
        QList<QByteArray> contentHashes;
        // Adds them, until stop says to give up.
        void Run(const std::function<bool()>& stop) const;
    };
    IndexCatchUp TakeIndexCatchUp();

  private:
    // A file's converter text and the hash of the content it came from.
    struct Extracted {
        QByteArray bytes;
        QByteArray contentHash;
        bool read = true;     // false: the run did not need the text
        bool cached = false;  // the cache holds the text
        bool convertedNow = false;
    };
    // What getting the converter's text came to: the text, or why there is
    // none; and what was found out on the way (the command line, the cache,
    // the passwords).
    struct ExtractStep {
        std::optional<Extracted> got;
        NoText why;
        FileFacts facts;
    };
    // The converter's text of a copy, or why it gave none (no status: the
    // run was stopped).
    struct Converted {
        std::optional<QByteArray> bytes;
        NoText why;
        bool wantsPassword = false;  // the converter needs a password
        QString commandLine;
    };
    // What reading pages by text recognition came to: their text (none when
    // it can be neither found nor recognised now), or why it failed.
    struct ScanRead {
        std::optional<QByteArray> text;
        std::optional<NoText> failed;
        bool recognized = false;
        std::optional<bool> fromCache;  // nothing: as the converter's text says
        bool drawingsOnly = false;      // a file without text that holds no pictures
        QList<int> pages;               // in a file with text, the pages of pictures
    };
    // The content's text as not needed, when the run says so.
    std::optional<Extracted> Unneeded(const QByteArray& contentHash) const;
    ExtractStep Extract(PrivateCopy& copy, int index, const QString& path,
                        IdentityIndex::Rows* learned) const;
    // The cached text of a file the index knows unchanged, found without
    // reading the file; a file that is gone is noted in learned to be
    // forgotten.
    std::optional<Extracted> UnchangedText(const QByteArray& key, const FileStatus& st,
                                           IdentityIndex::Rows* learned) const;
    // The converter's text of the copy. With pdfBytes, those are converted
    // instead, through a pipe; pdf only names them.
    Converted Convert(const QString& pdf, const QByteArray& pdfBytes = QByteArray()) const;
    // The converter's text of a password-protected copy, opened with the
    // first of the options' passwords that fits; locked: what the converter
    // said of it.
    ExtractStep OpenWithPassword(PrivateCopy& copy, QByteArray contentHash,
                                 ExtractStep locked) const;
    // Whether a file whose pages hold no text is a scan (pictures) rather
    // than drawings alone; yes when it cannot be told.
    bool ScanOrDrawings(PrivateCopy& copy, const QByteArray& contentHash) const;
    // The recognised text of `pages` (each followed by a form feed), from
    // the cache or by recognising them now, as the options allow. wholeScan:
    // they are all the file's pages.
    ScanRead ReadScan(const QList<int>& pages, bool wholeScan, const QByteArray& contentHash,
                      PrivateCopy& copy);
    // Recognises the pages now; cached under key unless stopped or failed.
    ScanRead RecognizeNow(const QList<int>& pages, PrivateCopy& copy, const QByteArray& key);
    // A file whose pages (as many as pages) hold no text: drawings, or a
    // scan read by text recognition when asked for.
    ScanRead ReadWholeScan(const QByteArray& contentHash, PrivateCopy& copy, int pages);
    // A file with text on some pages: which of the empty ones hold pictures,
    // and their text as the options allow.
    ScanRead ReadScannedPages(const QList<int>& empty, const QByteArray& contentHash,
                              PrivateCopy& copy);
    // Puts what reading scanned pages found into text and facts; why the
    // file has no text when it has none.
    std::optional<NoText> TakeScan(ScanRead read, bool wholeScan, FileText* text,
                                   FileFacts* facts) const;
    // The candidate index learns the text of got, or that it lacks it.
    void LearnCandidates(const FileText& text, const Extracted& got);
    // Of the empty pages, those that hold pictures; all of them when it
    // cannot be told.
    QList<int> PicturePages(const QList<int>& empty, const QByteArray& contentHash,
                            PrivateCopy& copy) const;
    // What pdfimages said of a content, kept in the cache beside its text
    // under what, so that a repeat search starts no program for it: from the
    // cache, else look's answer on the private copy, stored when the copy is
    // still that content. Nothing when it cannot be told.
    std::optional<QByteArray> PictureVerdict(
        const QByteArray& contentHash, const QByteArray& what, PrivateCopy& copy,
        const std::function<std::optional<QByteArray>(const QString& copyPath)>& look) const;
    const RecognizerCheck& EnsureRecognizer();

    SearchOptions options_;  // its cache is dropped when not the user's alone
    const std::atomic<bool>* cancel_;
    const std::function<void(int, int)> pagesRead_;
    QByteArray converterId_;
    std::unique_ptr<IdentityIndex> index_;        // none without a cache
    std::shared_ptr<CandidateIndex> candidates_;  // none without a cache
    std::optional<TextCache::Problem> cacheProblem_;
    QByteArray workingFolder_;   // what relative paths start from
    QList<QByteArray> keys_;     // each file's key in the identity index, in list order
    IdentityIndex::Rows known_;  // read before the first file
    std::once_flag recognizerOnce_;
    std::unique_ptr<Recognizer> recognizer_;  // once a scan needed it
    TextNeeded textNeeded_;
    std::mutex unindexedMutex_;
    QList<QByteArray> unindexed_;  // content hashes of cached texts the index lacks
};

}  // namespace tessaly
