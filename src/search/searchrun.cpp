#include "search/searchrun.h"

#include "core/paths.h"
#include "core/system.h"
#include "extract/workfolder.h"
#include "match/scan.h"
#include "search/textextractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tessaly {

namespace {

// The results a worker holds back, for its own thread.
thread_local std::vector<FileResult>* workerBatch = nullptr;
constexpr std::size_t kMostHeld = 256;
constexpr qint64 kLongestHeldMs = 20;

// Stops the index's catch-ups when the program ends: the application waits
// for the work it left running, which would otherwise be all of it.
std::atomic<bool>& CatchUpStop() {
    static std::atomic<bool> stop{false};
    static const bool armed = [] {
        qAddPostRoutine([] { stop = true; });
        return true;
    }();
    Q_UNUSED(armed);
    return stop;
}

// What one file's way found out, put into its result: the one place where
// the result learns it.
void TakeFacts(TextExtractor::FileRead& read, FileResult& r) {
    if (!read.text) {
        r.status = read.why.status;
        r.reason = read.why.reason;
    } else {
        r.reason = read.facts.scannedPagesUnread;
    }
    r.facts = std::move(read.facts);
}

}  // namespace

std::vector<int> ConversionOrder(const QStringList& paths) {
    std::vector<qint64> sizes;
    sizes.reserve(paths.size());
    for (const QString& path : paths) {
        sizes.push_back(StatFile(path).size);
    }
    return ConversionOrder(sizes);
}

std::vector<int> ConversionOrder(const std::vector<qint64>& sizes) {
    const int n = static_cast<int>(sizes.size());
    qint64 total = 0;
    for (const qint64 size : sizes) {
        total += size;
    }
    // A file many times the average size would otherwise start late and keep
    // one core busy long after the others have run out of work. The largest
    // goes first; the others of their kind follow spread over the first half
    // of the list, so that the other workers go on with small files meanwhile
    // and the progress moves from the first second on. All others keep the
    // list's order, so rows still arrive early and steadily.
    const qint64 giant = std::max<qint64>(1 << 20, n > 0 ? 4 * (total / n) : 0);
    std::vector<int> giants;
    std::vector<int> others;
    for (int i = 0; i < n; ++i) {
        (sizes[i] >= giant ? giants : others).push_back(i);
    }
    std::stable_sort(giants.begin(), giants.end(),
                     [&](int a, int b) { return sizes[a] > sizes[b]; });
    std::vector<int> order;
    order.reserve(n);
    const std::size_t g = giants.size();
    std::size_t taken = 0;  // of the others
    for (std::size_t k = 0; k < g; ++k) {
        const std::size_t before = k * others.size() / (2 * g);
        for (; taken < before; ++taken) {
            order.push_back(others[taken]);
        }
        order.push_back(giants[k]);
    }
    order.insert(order.end(), others.begin() + static_cast<std::ptrdiff_t>(taken), others.end());
    return order;
}

SearchRun::SearchRun(QStringList paths, SearchOptions options, QObject* parent)
    : QObject(parent),
      paths_(std::move(paths)),
      options_(std::move(options)),
      matcher_(options_.phrase, options_.match) {
    qRegisterMetaType<FileResult>();
}

SearchRun::~SearchRun() {
    Stop();
    if (pool_) {
        pool_->waitForDone();
    }
}

QString SearchRun::TemporaryFolder() const {
    return temp_ ? temp_->path() : QString();
}

void SearchRun::SetRowSink(RowSink sink, qsizetype mostHeld) {
    sink_ = std::move(sink);
    mostHeld_ = mostHeld;
    // The rows of a kept scan are rows held.
    scans_.SetMostRows(mostHeld);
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
    extractor_ = std::make_shared<TextExtractor>(
        options_, &cancel_, [this](int done, int total) { AddPages(done, total); });
    extractor_->SetTextNeeded([this](const QByteArray& contentHash) {
        const bool needed = !scans_.Knows(contentHash);
        if (needed && workerBatch != nullptr) {
            Deliver(*workerBatch);
        }
        return needed;
    });
    learned_.resize(jobs);
    working_ = jobs;
    pool_ = std::make_unique<QThreadPool>();
    pool_->setMaxThreadCount(jobs);
    liveWorkers_ = jobs;
    // Planning stats every file, so it runs on the pool too; the workers start
    // once the order is known.
    pool_->start([this, jobs, base] { Plan(jobs, base); });
    if (paths_.isEmpty()) {
        Q_EMIT progressChanged(0, 0);
    }
    return true;
}

void SearchRun::Plan(int jobs, const QString& base) {
    // Folders a killed run left in TEMP, with copies of the user's files, go
    // first.
    WorkFolder::RemoveLeftBehind(base);
    extractor_->Prepare(paths_);
    // The sizes the identity index remembers spare a second look at each
    // file; they only order the conversions.
    std::vector<qint64> sizes;
    sizes.reserve(paths_.size());
    for (int i = 0; i < paths_.size(); ++i) {
        const qint64 known = extractor_->RememberedSize(i);
        sizes.push_back(known >= 0 ? known : StatFile(paths_.at(i)).size);
    }
    order_ = ConversionOrder(sizes);
    std::vector<int> place(order_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) {
        place[order_[k]] = static_cast<int>(k);
    }
    takenBefore_.assign(order_.size(), -1);
    for (std::size_t i = 1; i < order_.size(); ++i) {
        takenBefore_[i] = std::max(takenBefore_[i - 1], place[i - 1]);
    }
    for (int slot = 0; slot < jobs; ++slot) {
        pool_->start([this, slot] { Work(slot); });
    }
}

const RecognizerCheck* SearchRun::Recognition() const {
    return extractor_ ? extractor_->Recognition() : nullptr;
}

const std::optional<TextCache::Problem>& SearchRun::CacheProblem() const {
    static const std::optional<TextCache::Problem> none;
    return extractor_ ? extractor_->CacheProblem() : none;
}

void SearchRun::AddPages(int done, int total) {
    pagesDone_ += done;
    pagesTotal_ += total;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT pagesChanged(pagesDone_.load(), pagesTotal_.load()); },
        Qt::QueuedConnection);
}

void SearchRun::Stop() {
    cancel_ = true;
    // Under the lock, so that no worker misses it between its look and its wait.
    { const std::lock_guard lock(turnMutex_); }
    turnChanged_.notify_all();
}

void SearchRun::Work(int slot) {
    const QString dir = temp_->path() + QStringLiteral("/job") + QString::number(slot);
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/tmp.pdf");
    // Files whose text need not be read end by the thousand: their results
    // go out together, and before any file whose reading takes time.
    std::vector<FileResult> batch;
    QElapsedTimer held;
    workerBatch = &batch;
    for (;;) {
        const int k = next_.fetch_add(1);
        if (k >= paths_.size()) {
            break;
        }
        const int i = order_[k];
        if (batch.empty()) {
            held.start();
        }
        batch.push_back(Process(i, pdf, &learned_[slot]));
        if (batch.size() >= kMostHeld || held.elapsed() >= kLongestHeldMs) {
            Deliver(batch);
        }
    }
    Deliver(batch);
    workerBatch = nullptr;
    QDir(dir).removeRecursively();
    if (working_ > 1) {
        extractor_->WriteLearned();  // beside the last conversions, not after them
    }
    if (--working_ == 0) {
        // The last worker out: every other one has added its rows.
        IdentityIndex::Rows rows;
        for (const IdentityIndex::Rows& some : learned_) {
            rows.insert(some);
        }
        extractor_->Finish(rows, cancel_);
    }
    QMetaObject::invokeMethod(
        this, [this] { OnWorkerExited(); }, Qt::QueuedConnection);
}

FileResult SearchRun::Process(int index, const QString& pdf, IdentityIndex::Rows* learned) {
    FileResult r;
    r.index = index;
    r.path = paths_.at(index);
    if (cancel_) {
        return r;  // Stopped
    }
    TextExtractor::FileRead read = extractor_->TextOf(pdf, index, r.path, learned);
    TakeFacts(read, r);
    std::optional<TextExtractor::FileText>& got = read.text;
    if (!got) {
        return r;
    }
    if (!got->read) {
        // Not read because the run knew the answer: a copy of a content
        // scanned before, or a text the candidate index rules out.
        if (!scans_.CopyTo(got->contentHash, r)) {
            r.status = FileResult::Status::Searched;
            r.facts.fromCache = true;
        } else if (sink_) {
            heldRows_ += r.hits.size();
        }
        return r;
    }
    Search(*got, r);
    scans_.Keep(got->contentHash, r);
    return r;
}

void SearchRun::Search(const TextExtractor::FileText& got, FileResult& r) {
    // With scansOnly, only files found to be drawings, or scans when
    // recognition was asked for, are searched: an earlier run searched the
    // others.
    const bool readAsScan =
        (got.pagesWithoutText &&
         (r.facts.drawingsOnly || options_.ocr != SearchOptions::Ocr::Off)) ||
        (!got.scannedPages.isEmpty() && options_.ocr != SearchOptions::Ocr::Off);
    if (options_.scansOnly && !readAsScan) {
        r.status = FileResult::Status::Searched;
        return;
    }
    // The rows of its other pages came with the earlier run.
    const bool onlyScanned = options_.scansOnly && !got.scannedPages.isEmpty();
    Scan(got.text, r, onlyScanned ? &got.scannedPages : nullptr, got.contentHash);
}

void SearchRun::WaitForTurn(int index) {
    // The files before this one may be among those this worker holds back.
    if (workerBatch != nullptr) {
        Deliver(*workerBatch);
    }
    std::unique_lock lock(turnMutex_);
    turnChanged_.wait(lock, [&] { return InTurn(index) || cancel_.load(); });
}

void SearchRun::Deliver(std::vector<FileResult>& results) {
    if (results.empty()) {
        return;
    }
    bool wake = false;
    {
        const std::lock_guard lock(deliveredMutex_);
        wake = delivered_.empty();
        for (FileResult& r : results) {
            delivered_.push_back(std::move(r));
        }
    }
    results.clear();
    // Otherwise a wake-up is on its way, queued before anything this worker
    // posts later.
    if (wake) {
        QMetaObject::invokeMethod(
            this, [this] { TakeDelivered(); }, Qt::QueuedConnection);
    }
}

void SearchRun::TakeDelivered() {
    std::vector<FileResult> results;
    {
        const std::lock_guard lock(deliveredMutex_);
        results.swap(delivered_);
    }
    for (FileResult& r : results) {
        OnFileDone(std::move(r));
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
        if (sink_) {
            // Its rows are out: the next file may hand out its own.
            heldRows_ -= r.hits.size();
            {
                const std::lock_guard lock(turnMutex_);
                turn_.store(nextToEmit_, std::memory_order_release);
            }
            turnChanged_.notify_all();
        }
    }
    flushing_ = false;
    if (liveWorkers_ == 0 && !completed_) {
        completed_ = true;
        pool_->waitForDone();
        temp_.reset();
        if (!cancel_) {
            CatchUpStop();  // armed before the first catch-up starts
            indexing_ =
                QtConcurrent::run([work = extractor_->TakeIndexCatchUp()](QPromise<void>& promise) {
                    work.Run([&promise] { return promise.isCanceled() || CatchUpStop().load(); });
                });
        }
        Q_EMIT completed(cancel_.load());
    }
}

void SearchRun::OnWorkerExited() {
    --liveWorkers_;
    Flush();
}

}  // namespace tessaly
