#include "commands/pagepreview.h"

#include "commands/resultsmodel.h"
#include "commands/searchcommand.h"
#include "extract/decrypt.h"
#include "extract/pagerender.h"
#include "report/describe.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace tessaly {

PreviewRow RowForPreview(const ResultsModel& results, int row) {
    const results::ResultRow& r = results.Row(row);
    PreviewRow p{r.path, r.page, r.excerpt, 0, results.Phrase(), results.Matching(), {}};
    // A file's rows stand together, in text order.
    for (int before = row - 1; before >= 1 && results.Row(before).path == r.path; --before) {
        if (results.Row(before).page == r.page) {
            ++p.occurrence;
        }
    }
    return p;
}

int StepRow(int current, int rows, int step) {
    if (rows <= 0) {
        return 0;
    }
    if (current <= 0) {
        return step > 0 ? 1 : rows;
    }
    return (current - 1 + step % rows + rows) % rows + 1;
}

namespace {
QString KeyOf(const PreviewRow& row) {
    const MatchOptions& o = row.options;
    return QStringLiteral("%1\n%2\n%3\n%4%5%6")
        .arg(row.path)
        .arg(row.page)
        .arg(row.phrase)
        .arg(int(o.ignoreCase))
        .arg(int(o.exactCharacters))
        .arg(int(o.wholeWords));
}

qint64 SizeOf(const QByteArray& picture, const PagePlaces& places) {
    qint64 n = picture.size() + 256;
    for (const auto& boxes : places.occurrences) {
        n += static_cast<qint64>(boxes.size() * sizeof(QRectF)) + 32;
    }
    return n;
}
}  // namespace

PagePreview::PagePreview(QObject* parent) : QObject(parent) {
    // One page is made at a time; its picture and its places side by side.
    pool_.setMaxThreadCount(2);
    connect(&watcher_, &QFutureWatcher<Made>::finished, this, &PagePreview::OnMade);
}

PagePreview::~PagePreview() {
    if (stop_) {
        stop_->store(true);
    }
    watcher_.disconnect(this);
    pool_.waitForDone();
}

namespace {
// The words of the page placed on a thread of pool while the rest is made.
// It stops at *stop, which the caller may also set when it gives up.
QFuture<std::optional<PagePlaces>> StartPlacing(QThreadPool* pool, const PageRequest& request,
                                                const std::atomic<bool>* stop) {
    return QtConcurrent::run(pool, [request, stop] {
        Failure ignored;
        return PlaceOnPage(request, &ignored, stop);
    });
}

// The places, once the placing has ended; it is stopped when stop is.
std::optional<PagePlaces> PlacesWhenDone(QFuture<std::optional<PagePlaces>>& placing,
                                         const std::atomic<bool>* stop,
                                         std::atomic<bool>* placingStop) {
    while (!placing.isFinished()) {
        if (stop != nullptr && stop->load()) {
            placingStop->store(true);
        }
        QThread::msleep(5);
    }
    return placing.result();
}
}  // namespace

PagePreview::Made PagePreview::Make(const PreviewRow& row, std::chrono::milliseconds timeout,
                                    const std::atomic<bool>* stop) {
    Made m{KeyOf(row), {}, {}, {}, row.passwords.isEmpty(), false};
    if (row.page <= 0) {
        m.problem = QString::fromUtf16(PreviewText::kNoPage);
        return m;
    }
    // The words' places come from the converter while the page is decrypted
    // and drawn. With passwords, the first (as a rule the one that opens the
    // file) goes with it at once: its decryption runs beside ours.
    PageRequest request{row.path, row.page, row.phrase, row.options, row.passwords.value(0)};
    std::atomic<bool> placingStop{false};  // outlives the pool, which waits for the placing
    QThreadPool pool;
    QFuture<std::optional<PagePlaces>> placing = StartPlacing(&pool, request, &placingStop);
    QByteArray pdf;
    if (!row.passwords.isEmpty()) {
        ShellOptions shell;
        shell.timeout = timeout;
        shell.cancel = stop;
        qsizetype which = 0;
        Decryption d = DecryptWithAny(DecrypterPath(), row.path, row.passwords, shell, &which);
        if (d.result != Decryption::Result::Opened) {
            placingStop.store(true);
            m.problem = Describe(d.reason ? d.reason : Failure(Failure::Kind::Password));
            return m;
        }
        pdf = std::move(d.pdf);
        if (which != 0) {  // the first did not open it: place with the one that did
            placingStop.store(true);
            placing.waitForFinished();
            placingStop.store(false);
            request.password = row.passwords.at(which);
            placing = StartPlacing(&pool, request, &placingStop);
        }
    }
    PageRenderOptions options{timeout, stop};
    Failure failed;
    std::optional<QByteArray> picture =
        RenderPage(PreviewRendererPath(), row.path, row.page, pdf, &failed, options);
    m.problem = Describe(failed);
    WipeBytes(pdf);  // the unprotected copy lives no longer than it must
    if (std::optional<PagePlaces> p = PlacesWhenDone(placing, stop, &placingStop)) {
        m.places = std::move(*p);
    }
    if (picture) {
        m.picture = std::move(*picture);
    }
    // A page stopped half-way is made again when it is asked for again.
    m.stopped = stop != nullptr && stop->load();
    m.keep = m.keep && !m.stopped;
    return m;
}

void PagePreview::Follow(const ResultsModel& results, int row, const SearchCommand& search) {
    PreviewRow p = RowForPreview(results, row);
    p.passwords = search.PasswordsFor(p.path);
    Show(std::move(p));
}

void PagePreview::Show(PreviewRow row) {
    wantedKey_ = KeyOf(row);
    wanted_ = std::move(row);
    waiting_ = true;
    if (const auto hit = cache_.constFind(wantedKey_); hit != cache_.cend()) {
        Deliver(*hit);
        return;
    }
    if (making_ == wantedKey_) {
        return;
    }
    if (!making_.isEmpty()) {
        stop_->store(true);  // its end starts the row wanted now
        return;
    }
    Start();
}

void PagePreview::Start() {
    stop_ = std::make_shared<std::atomic<bool>>(false);
    making_ = wantedKey_;
    watcher_.setFuture(QtConcurrent::run(&pool_, [row = wanted_, timeout = timeout_, stop = stop_] {
        return Make(row, timeout, stop.get());
    }));
}

void PagePreview::OnMade() {
    const Made made = watcher_.result();
    making_.clear();
    if (made.keep) {
        Keep(made);
    }
    if (!waiting_) {
        return;
    }
    if (made.key == wantedKey_ && !made.stopped) {
        Deliver(made);
    } else {
        Start();
    }
}

void PagePreview::Deliver(const Made& made) {
    waiting_ = false;
    if (recent_.removeOne(made.key)) {
        recent_.append(made.key);
    }
    Q_EMIT pageReady(PreviewPage{wanted_, made.picture, made.places, made.problem});
}

void PagePreview::Keep(const Made& made) {
    const qint64 size = SizeOf(made.picture, made.places);
    if (size > kPreviewCacheBytes || cache_.contains(made.key)) {
        return;
    }
    while (cachedBytes_ + size > kPreviewCacheBytes && !recent_.isEmpty()) {
        const Made old = cache_.take(recent_.takeFirst());
        cachedBytes_ -= SizeOf(old.picture, old.places);
    }
    cache_.insert(made.key, made);
    recent_.append(made.key);
    cachedBytes_ += size;
}

}  // namespace tessaly
