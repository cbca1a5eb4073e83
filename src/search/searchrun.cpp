#include "search/searchrun.h"

#include "core/filename.h"
#include "core/system.h"
#include "search/converter.h"
#include "search/filecopy.h"
#include "search/scan.h"
#include "search/searchtext.h"
#include "search/textcache.h"
#include "search/textfile.h"
#include "search/workfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

namespace search {

namespace {

// The index knows a file by its absolute path's bytes; "" when the working
// folder cannot be told.
QByteArray IndexKey(const QString& path, const QByteArray& workingFolder) {
    if (QDir::isAbsolutePath(path)) {
        return EncodeFileName(path);
    }
    return workingFolder.isEmpty() ? QByteArray() : workingFolder + '/' + EncodeFileName(path);
}

}  // namespace

bool CopyForReading(const QString& pdf, QCryptographicHash* hash, FileResult& r) {
    QString error;
    switch (CopyPdf(r.path, pdf, hash, &error)) {
        case CopyOutcome::Copied:
            return true;
        case CopyOutcome::Missing:
            r.status = FileResult::Status::Missing;
            r.reason = QString::fromUtf16(SearchText::kMissing);
            return false;
        case CopyOutcome::NotPdf:
            r.status = FileResult::Status::NoText;
            r.reason = QString::fromUtf16(SearchText::kNotPdf);
            return false;
        case CopyOutcome::Failed:
            break;
    }
    r.status = FileResult::Status::CopyFailed;
    r.reason = error;
    return false;
}

std::vector<int> ConversionOrder(const QStringList& paths) {
    const int n = static_cast<int>(paths.size());
    std::vector<qint64> sizes(n);
    qint64 total = 0;
    for (int i = 0; i < n; ++i) {
        sizes[i] = StatFile(paths.at(i)).size;
        total += sizes[i];
    }
    // A file many times the average size would otherwise start late and keep
    // one core busy long after the others have run out of work. Those go
    // first, the largest first; all others keep the list's order, so rows
    // still arrive early and steadily.
    const qint64 giant = std::max<qint64>(1 << 20, n > 0 ? 4 * (total / n) : 0);
    std::vector<int> order;
    order.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (sizes[i] >= giant) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sizes[a] > sizes[b]; });
    for (int i = 0; i < n; ++i) {
        if (sizes[i] < giant) {
            order.push_back(i);
        }
    }
    return order;
}

SearchRun::SearchRun(QStringList paths, SearchOptions options, QObject* parent)
    : QObject(parent),
      paths_(std::move(paths)),
      options_(std::move(options)),
      matcher_(options_.phrase,
               MatchOptions{options_.ignoreCase, options_.exactCharacters, options_.wholeWords}) {
    qRegisterMetaType<FileResult>();
}

SearchRun::~SearchRun() {
    cancel_ = true;
    if (pool_) {
        pool_->waitForDone();
    }
}

QString SearchRun::TemporaryFolder() const {
    return temp_ ? temp_->path() : QString();
}

bool SearchRun::Start(QString* error) {
    const QString base = options_.tempFolder.isEmpty() ? TempFolder() : options_.tempFolder;
    temp_ = std::make_unique<WorkFolder>(base);
    if (!temp_->isValid()) {
        *error = QStringLiteral("Cannot create a temporary folder in %1: %2")
                     .arg(QDir::toNativeSeparators(base), temp_->errorString());
        temp_.reset();
        return false;
    }
    const int cores = std::max(1, QThread::idealThreadCount());
    const int jobs = std::clamp(options_.jobs > 0 ? options_.jobs : cores, 1,
                                std::max(1, static_cast<int>(paths_.size())));
    if (options_.cache) {
        converterId_ = TextCache::ConverterIdentity(options_.converter);
        index_ = std::make_unique<IdentityIndex>(IdentityIndex::FileIn(options_.cache->Folder()));
        workingFolder_ = CanonicalPath(QStringLiteral("."));
    }
    fresh_.resize(jobs);
    working_ = jobs;
    pool_ = std::make_unique<QThreadPool>();
    pool_->setMaxThreadCount(jobs);
    liveWorkers_ = jobs;
    // Planning stats every file, so it runs on the pool too; the workers start
    // once the order is known. Folders a killed run left in TEMP, with copies
    // of the user's files, go first.
    pool_->start([this, jobs, base] {
        WorkFolder::RemoveLeftBehind(base);
        if (options_.cache && !paths_.isEmpty()) {
            // Before any worker looks at it: a cache others can change may
            // hold any text for any file.
            cacheProblem_ = options_.cache->WhyNotUsable();
            if (cacheProblem_) {
                options_.cache.reset();
                index_.reset();
            }
        }
        if (index_ && !paths_.isEmpty()) {
            for (const QString& path : paths_) {
                keys_.append(IndexKey(path, workingFolder_));
            }
            known_ = index_->Load(keys_);
        }
        order_ = ConversionOrder(paths_);
        for (int slot = 0; slot < jobs; ++slot) {
            pool_->start([this, slot] { Work(slot); });
        }
    });
    if (paths_.isEmpty()) {
        Q_EMIT progressChanged(0, 0);
    }
    return true;
}

void SearchRun::Stop() {
    cancel_ = true;
}

void SearchRun::Work(int slot) {
    const QString dir = temp_->path() + QStringLiteral("/job") + QString::number(slot);
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/tmp.pdf");
    for (;;) {
        const int k = next_.fetch_add(1);
        if (k >= paths_.size()) {
            break;
        }
        const int i = order_[k];
        FileResult r = Process(i, pdf, &fresh_[slot]);
        QMetaObject::invokeMethod(
            this, [this, r = std::move(r)]() mutable { OnFileDone(std::move(r)); },
            Qt::QueuedConnection);
    }
    QDir(dir).removeRecursively();
    if (--working_ == 0) {
        // The last worker out: every other one has added its rows. Rows of a
        // stopped run are as true as any, so they are kept too.
        if (index_) {
            IdentityIndex::Rows rows;
            for (const IdentityIndex::Rows& some : fresh_) {
                rows.insert(some);
            }
            index_->Save(rows);
        }
        if (options_.cache && !cancel_) {
            options_.cache->Trim();
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { OnWorkerExited(); }, Qt::QueuedConnection);
}

FileResult SearchRun::Process(int index, const QString& pdf, IdentityIndex::Rows* fresh) {
    FileResult r;
    r.index = index;
    r.path = paths_.at(index);
    if (cancel_) {
        return r;  // Stopped
    }
    std::optional<Extracted> got = Extract(pdf, fresh, r);
    if (!got) {
        return r;
    }
    QString text = DecodeConverterText(got->bytes);
    got->bytes = QByteArray();  // not held twice while scanning
    const bool noText = PagesWithoutText(text);
    if (noText && !ScanOrDrawings(pdf, got->contentHash, r)) {
        // Logos, diagrams, charts: nothing that text recognition could read.
        r.drawingsOnly = true;
    } else if (options_.ocr != SearchOptions::Ocr::Off && noText) {
        // pdftotext ends every page with a form feed.
        const auto pages = static_cast<int>(text.count(u'\f'));
        if (!ReadScan(pages, got->contentHash, pdf, r, &text)) {
            return r;
        }
    } else if (options_.scansOnly) {
        r.status = FileResult::Status::Searched;
        return r;
    }
    Scan(text, r);
    return r;
}

std::optional<SearchRun::Extracted> SearchRun::Extract(const QString& pdf,
                                                       IdentityIndex::Rows* fresh,
                                                       FileResult& r) const {
    // The clock is read before the file's status, so that the row recorded
    // below can never seem younger than what it describes.
    const qint64 seenNs = IdentityIndex::Now();
    const FileStatus st = index_ ? StatFile(r.path) : FileStatus();
    const QByteArray key = index_ ? keys_.at(r.index) : QByteArray();
    if (std::optional<Extracted> cached = UnchangedText(key, st, fresh)) {
        r.fromCache = true;
        return cached;
    }
    const ScratchFiles scratch({pdf});

    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!CopyForReading(pdf, &hash, r)) {
        return std::nullopt;
    }
    QByteArray contentHash = hash.result();
    if (st.isFile && !key.isEmpty()) {
        fresh->insert(key, {FileIdentity::Of(st), contentHash, seenNs});
    }
    if (options_.cache && options_.reuseCache) {
        if (std::optional<QByteArray> cached = options_.cache->Find(contentHash, converterId_)) {
            r.fromCache = true;
            return Extracted{std::move(*cached), std::move(contentHash)};
        }
    }
    // Whatever the cache held under this content, a text converted now is
    // the one to keep.
    std::optional<QByteArray> bytes = Convert(pdf, r);
    if (!bytes) {
        return std::nullopt;
    }
    if (options_.cache) {
        options_.cache->Store(contentHash, converterId_, *bytes);
    }
    return Extracted{std::move(*bytes), std::move(contentHash)};
}

std::optional<SearchRun::Extracted> SearchRun::UnchangedText(const QByteArray& key,
                                                             const FileStatus& st,
                                                             IdentityIndex::Rows* fresh) const {
    const auto known =
        key.isEmpty() || !options_.reuseCache ? known_.cend() : known_.constFind(key);
    if (known == known_.cend()) {
        return std::nullopt;
    }
    if (!st.exists) {
        fresh->insert(key, {});  // gone: forget it
        return std::nullopt;
    }
    QByteArray contentHash = IdentityIndex::TrustedHash(*known, FileIdentity::Of(st));
    if (!st.isFile || contentHash.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QByteArray> text = options_.cache->Find(contentHash, converterId_);
    if (!text) {
        return std::nullopt;
    }
    return Extracted{std::move(*text), std::move(contentHash)};
}

std::optional<QByteArray> SearchRun::Convert(const QString& pdf, FileResult& r) const {
    // The text comes through a pipe, never through a file that a full disk
    // could cut short, and is taken only when it came whole.
    const QString toStandardOutput = QStringLiteral("-");
    r.commandLine = BuildCommandLine(options_.converter, pdf, toStandardOutput);
    ShellOptions shell;
    shell.timeout = options_.timeout;
    shell.cancel = &cancel_;
    shell.maxOutput = kMaxTextBytes;
    ShellOutcome o = ShellAndWait(options_.converter, {pdf, toStandardOutput}, shell);
    if (o.cancelled) {
        return std::nullopt;  // Stopped
    }
    QString reason;
    std::optional<QByteArray> text = WholeConverterText(o, &reason);
    if (!text) {
        r.status = FileResult::Status::NoText;
        r.reason = reason;
    }
    return text;
}

void SearchRun::Scan(const QString& text, FileResult& r) const {
    r.status = FileResult::Status::Searched;
    r.noTextLayer = !r.drawingsOnly && PagesWithoutText(text);
    const QList<Occurrence> found = matcher_.FindAll(text);
    r.hits.reserve(found.size());
    ExcerptMaker excerpts(text, found.size());
    for (const Occurrence& o : found) {
        r.hits.append(Hit{o.position, o.page, excerpts.Make(o.position)});
    }
}

void SearchRun::OnFileDone(FileResult result) {
    // A file the stop kept from its turn was not searched: the count stays
    // honest after Escape.
    if (result.status != FileResult::Status::Stopped) {
        ++done_;
        Q_EMIT progressChanged(done_, Total());
    }
    const int index = result.index;
    pending_.emplace(index, std::move(result));
    Flush();
}

void SearchRun::Flush() {
    // A receiver may run a nested event loop (a message box); results that
    // arrive meanwhile are queued here and handed out by the outer call.
    if (flushing_) {
        return;
    }
    flushing_ = true;
    while (!pending_.empty() && (pending_.begin()->first == nextToEmit_ || liveWorkers_ == 0)) {
        FileResult r = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        nextToEmit_ = r.index + 1;
        Q_EMIT fileFinished(r);
    }
    flushing_ = false;
    if (liveWorkers_ == 0 && !completed_) {
        completed_ = true;
        pool_->waitForDone();
        temp_.reset();
        Q_EMIT completed(cancel_.load());
    }
}

void SearchRun::OnWorkerExited() {
    --liveWorkers_;
    Flush();
}

}  // namespace search
