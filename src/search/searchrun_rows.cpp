// A file's text scanned for the phrase: its rows kept with the file for the
// window, or handed to the run's row sink as they are found; and where the
// rows sit on their pages.
#include "cache/textcache.h"
#include "extract/converter.h"
#include "extract/decrypt.h"
#include "extract/filecopy.h"
#include "extract/pagewords.h"
#include "match/placement.h"
#include "match/scan.h"
#include "search/pageplaces.h"
#include "search/searchrun.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace tessaly {

namespace {

// With a row sink, rows are made and handed out this many at a time: their
// excerpts share one block.
constexpr qsizetype kRowBatch = 256;

// Pages with rows this close to each other have their words read by one run
// of the converter, over at most kMostPagesARun pages: each run reads the
// whole file's structure again (a second or more for a manual of thousands
// of pages), each page costs a few milliseconds.
constexpr int kMostPagesBetween = 40;
constexpr int kMostPagesARun = 400;

// The way a line's text runs on the page: along x or y, forwards or back.
struct Direction {
    bool alongX = true;
    bool backwards = false;
};

// The way the words of a line run: from its first word to its last when it
// has two; else as the page's rotation turns text written left to right.
Direction LineDirection(const QList<PageWord>& words, int word, int rotate) {
    qsizetype first = word;
    qsizetype last = word;
    while (first > 0 && words.at(first - 1).line == words.at(word).line) {
        --first;
    }
    while (last + 1 < words.size() && words.at(last + 1).line == words.at(word).line) {
        ++last;
    }
    const QPointF d = words.at(last).box.center() - words.at(first).box.center();
    if (first < last && (std::abs(d.x()) > 0.5 || std::abs(d.y()) > 0.5)) {
        const bool alongX = std::abs(d.x()) >= std::abs(d.y());
        return {alongX, alongX ? d.x() < 0 : d.y() < 0};
    }
    return {rotate == 0 || rotate == 180, rotate == 180 || rotate == 270};
}

// The part of a word's box its characters from..to take: the box cut in the
// share of its characters (a word's box gives no place to each character), or
// the whole box where the way its text runs cannot be told.
QRectF PieceBox(const QList<PageWord>& words, const WordAlignment& alignment,
                const WordAlignment::Piece& piece, int rotate) {
    const QRectF box = words.at(piece.word).box;
    const Direction d = LineDirection(words, piece.word, rotate);
    const bool wordAlongX = box.width() >= box.height();
    if (alignment.WordLength(piece.word) < 2 || d.alongX != wordAlongX) {
        return box;
    }
    const double from = d.backwards ? 1 - piece.to : piece.from;
    const double to = d.backwards ? 1 - piece.from : piece.to;
    if (d.alongX) {
        return {box.left() + from * box.width(), box.top(), (to - from) * box.width(),
                box.height()};
    }
    return {box.left(), box.top() + from * box.height(), box.width(), (to - from) * box.height()};
}

// Where the page's words stand in its text, worked out from their texts.
WordAlignment Aligned(const QString& pageText, const QList<PageWord>& words) {
    QList<QString> texts;
    texts.reserve(words.size());
    for (const PageWord& w : words) {
        texts.append(w.text);
    }
    return {pageText, texts};
}

// Where each span [first, second) of a page's text sits on the page, one
// rectangle per line, in the frame of PageWord; none for a span whose
// characters are not all on the page's words.
QList<QList<QRectF>> PlaceSpans(const WordAlignment& alignment, const QList<PageWord>& words,
                                const QList<std::pair<qsizetype, qsizetype>>& spans, int rotate) {
    QList<QList<QRectF>> placed;
    for (const auto& [begin, end] : spans) {
        const std::optional<QList<WordAlignment::Piece>> pieces =
            begin < end ? alignment.PiecesOf(begin, end) : std::nullopt;
        QList<QRectF> rects;
        int line = -1;
        for (const WordAlignment::Piece& piece : pieces.value_or(QList<WordAlignment::Piece>())) {
            const QRectF box = PieceBox(words, alignment, piece, rotate);
            if (box.isNull()) {
                rects.clear();  // a word without a box: no place at all
                break;
            }
            if (words.at(piece.word).line == line) {
                rects.last() = rects.last().united(box);
            } else {
                rects.append(box);
                line = words.at(piece.word).line;
            }
        }
        placed.append(rects);
    }
    return placed;
}

// A file's text as its rows are placed: its pages, and which of them text
// recognition read (their words are the recogniser's, not the converter's).
struct FileText {
    FileText(const QString& whole, const FileResult& r) : text(whole), facts(r.facts) {
        for (qsizetype at = text.indexOf(u'\f'); at >= 0; at = text.indexOf(u'\f', at + 1)) {
            starts.append(at + 1);
        }
    }
    // The text of a page (1-based), its form feed included; null past the
    // last.
    QString Page(int page) const {
        return page >= 1 && page < starts.size()
                   ? text.mid(starts.at(page - 1), starts.at(page) - starts.at(page - 1))
                   : QString();
    }
    bool Recognized(int page) const {
        return facts.recognized &&
               (facts.scannedPages.isEmpty() || facts.scannedPages.contains(page));
    }

    const QString& text;
    QList<qsizetype> starts{0};  // where each page begins: [0] is page 1
    const FileFacts& facts;
};

// The decrypted PDF of a file that one of the passwords opens; nothing, with
// the reason, when none does.
std::optional<QByteArray> OpenedAgain(const QString& path, const Secrets& passwords,
                                      const ShellOptions& shell, Failure* reason) {
    Decryption d = DecryptWithAny(DecrypterPath(), path, passwords, shell);
    if (d.result == Decryption::Result::Opened) {
        return std::move(d.pdf);
    }
    *reason =
        d.result == Decryption::Result::WrongPassword ? Failure(Failure::Kind::Password) : d.reason;
    return std::nullopt;
}

// The words and boxes of pages first..last of the PDF; nothing, with the
// reason, when they could not be read.
struct PagesRead {
    QList<PageLayout> layouts;
    QMap<int, PageGeometry> geometry;
    // Where the words of the pages asked for stand in their text.
    std::map<int, WordAlignment> alignments;
};
std::optional<PagesRead> ReadPages(const QString& converter, const QString& path,
                                   const QByteArray& pdfBytes, int first, int last,
                                   const ShellOptions& shell, Failure* reason) {
    std::optional<QList<PageLayout>> layouts =
        ReadPageWords(converter, path, pdfBytes, first, last, shell, reason);
    if (!layouts) {
        return std::nullopt;
    }
    std::optional<QMap<int, PageGeometry>> geometry =
        ReadPageGeometry(converter, path, pdfBytes, first, last, shell, reason);
    if (!geometry) {
        return std::nullopt;
    }
    return PagesRead{std::move(*layouts), std::move(*geometry), {}};
}

// Where the pages' words are kept between searches: none without a cache.
struct PageStore {
    const TextCache* cache = nullptr;
    QByteArray contentHash;
    QByteArray converterId;
    bool reuse = true;  // false: read again, and kept anew
};

// The entries of pages the cache holds for a file, read once each.
class KeptBlocks {
  public:
    explicit KeptBlocks(const PageStore& store)
        : store_(store), keep_(store.cache != nullptr && !store.converterId.isEmpty()) {}
    bool Keeps() const { return keep_; }

    // The blob of the page, when its entry holds it.
    std::optional<QByteArrayView> Find(int page) {
        const Block& b = Read(page);
        if (const auto added = b.added.constFind(page); added != b.added.cend()) {
            return QByteArrayView(*added);
        }
        const auto at = b.pages.constFind(page);
        return at != b.pages.cend() ? std::optional(*at) : std::nullopt;
    }
    // Keeps the page's blob with the others of its entry.
    void Add(int page, const QByteArray& blob) {
        Read(page).added.insert(page, blob);
        changed_.insert(BlockOf(page));
    }
    // Writes the entries pages were added to.
    void Store() {
        for (const int number : std::as_const(changed_)) {
            const Block& b = blocks_.at(number);
            QMap<int, QByteArray> pages = b.added;
            for (auto it = b.pages.cbegin(); it != b.pages.cend(); ++it) {
                if (!pages.contains(it.key())) {
                    pages.insert(it.key(), it.value().toByteArray());
                }
            }
            store_.cache->Store(store_.contentHash,
                                PageBlockId(store_.converterId, number * kPagesABlock + 1),
                                PageBlock(pages));
        }
        changed_.clear();
    }

  private:
    struct Block {
        QByteArray entry;
        QMap<int, QByteArrayView> pages;  // into entry
        QMap<int, QByteArray> added;
    };
    static int BlockOf(int page) { return (page - 1) / kPagesABlock; }
    Block& Read(int page) {
        const auto [at, added] = blocks_.try_emplace(BlockOf(page));
        if (added && keep_ && store_.reuse) {
            if (std::optional<QByteArray> entry =
                    store_.cache->Find(store_.contentHash, PageBlockId(store_.converterId, page))) {
                at->second.entry = std::move(*entry);
                at->second.pages = ParsePageBlock(at->second.entry);
            }
        }
        return at->second;
    }

    const PageStore& store_;
    const bool keep_;
    std::map<int, Block> blocks_;
    QSet<int> changed_;
};

// The words and boxes of pages (in order, close together) of the PDF, and
// where the words stand in the pages' text: from the cache where it holds
// them, else from one run of the converter and pdfinfo over the pages from
// the first to the last, then kept. Pages text recognition read get their
// words later.
std::optional<PagesRead> ReadPagesKept(KeptBlocks& kept, const FileText& file,
                                       const QString& converter, const QString& path,
                                       const QByteArray& pdfBytes, const QList<int>& pages,
                                       const ShellOptions& shell, Failure* reason) {
    PagesRead found;
    for (const int page : pages) {
        const std::optional<QByteArrayView> blob = kept.Find(page);
        std::optional<PageBlobRead> read = blob ? ParsePageBlob(*blob) : std::nullopt;
        if (read && !file.Recognized(page)) {
            std::optional<WordAlignment> a =
                WordAlignment::FromSaved(file.Page(page), read->placement, read->words.size());
            if (a) {
                found.alignments.emplace(page, std::move(*a));
            } else {
                read.reset();  // kept for another text: read again
            }
        }
        if (!read) {
            break;
        }
        found.layouts.append(PageLayout{page, std::move(read->words)});
        found.geometry.insert(page, read->geometry);
    }
    if (found.layouts.size() == pages.size()) {
        return found;
    }
    std::optional<PagesRead> read =
        ReadPages(converter, path, pdfBytes, pages.first(), pages.last(), shell, reason);
    for (const PageLayout& layout : read ? read->layouts : QList<PageLayout>()) {
        const auto geometry = read->geometry.constFind(layout.page);
        if (!pages.contains(layout.page) || geometry == read->geometry.cend()) {
            continue;
        }
        QByteArray placement;
        if (!file.Recognized(layout.page)) {
            const auto [at, added] = read->alignments.emplace(
                layout.page, Aligned(file.Page(layout.page), layout.words));
            placement = at->second.Saved();
        }
        if (kept.Keeps()) {
            kept.Add(layout.page, PageBlob(*geometry, layout.words, placement));
        }
    }
    kept.Store();
    return read;
}

}  // namespace

void SearchRun::Scan(const QString& text, FileResult& r, const QList<int>* onlyPages,
                     const QByteArray& contentHash) {
    r.status = FileResult::Status::Searched;
    r.noTextLayer = !r.facts.drawingsOnly && PagesWithoutText(text);
    bool whole = true;
    if (sink_ && !options_.placeRows) {
        whole = ScanToSink(text, r, onlyPages);
    } else {
        // The rows stay with the file: the list is as long as it needs to
        // be, and the excerpts are made in one block.
        QList<Occurrence> found;
        whole = matcher_.ForEach(text, &cancel_, [&](const Occurrence& o) {
            if (onlyPages == nullptr || onlyPages->contains(o.page)) {
                found.append(o);
            }
        });
        r.hits.reserve(found.size());
        ExcerptMaker excerpts(text, found.size());
        for (const Occurrence& o : found) {
            r.hits.append(Hit{o.position, o.page, excerpts.Make(o.position), {}});
        }
        if (whole && options_.placeRows) {
            PlaceRows(text, r, contentHash);
        }
        if (sink_) {
            qsizetype held = 0;
            HandOut(r, &held);
        }
    }
    if (!whole) {
        r.status = FileResult::Status::Stopped;  // the rows found so far stay
    }
}

bool SearchRun::ScanToSink(const QString& text, FileResult& r, const QList<int>* onlyPages) {
    std::optional<ExcerptMaker> excerpts;
    qsizetype made = kRowBatch;
    qsizetype held = 0;
    const bool whole = matcher_.ForEach(text, &cancel_, [&](const Occurrence& o) {
        if (onlyPages != nullptr && !onlyPages->contains(o.page)) {
            return;
        }
        if (made == kRowBatch) {
            excerpts.emplace(text, kRowBatch);
            made = 0;
        }
        r.hits.append(Hit{o.position, o.page, excerpts->Make(o.position), {}});
        if (++made == kRowBatch) {
            HandOut(r, &held);
        }
    });
    HandOut(r, &held);  // the rest: out now, or held for the file's turn
    return whole;
}

void SearchRun::HandOut(FileResult& r, qsizetype* held) {
    if (!InTurn(r.index)) {
        heldRows_ += r.hits.size() - *held;
        *held = r.hits.size();
        // A file before this one that no worker has taken would never come:
        // then the rows are held however many they are.
        if (*held == 0 || heldRows_.load() <= mostHeld_ || cancel_ ||
            next_.load() <= takenBefore_[r.index]) {
            return;
        }
        WaitForTurn(r.index);
        if (!InTurn(r.index)) {
            return;  // stopped
        }
    }
    heldRows_ -= *held;
    *held = 0;
    Give(r);
}

void SearchRun::Give(FileResult& r) {
    if (r.hits.isEmpty()) {
        return;
    }
    if (!sink_(r, r.hits)) {
        Stop();
    }
    r.handedOut += r.hits.size();
    r.hits.clear();  // keeps its room for the next rows
}

}  // namespace tessaly

namespace tessaly {

namespace {

// The pages of read that text recognition read get the words it found, kept
// in the cache with their text; those whose words are not there, none.
void TakeRecognizedWords(PagesRead& read, const FileText& file, FileResult& r,
                         const QByteArray& contentHash, const TextCache* cache) {
    for (PageLayout& layout : read.layouts) {
        if (!file.Recognized(layout.page)) {
            continue;
        }
        const std::optional<QByteArray> blob =
            cache != nullptr ? cache->Find(contentHash, RecognizedWordsId(layout.page))
                             : std::nullopt;
        const std::optional<RecognizedPage> page = blob ? ParseRecognizedPage(*blob) : std::nullopt;
        layout.words = page ? page->words : QList<PageWord>();
        read.alignments.insert_or_assign(layout.page,
                                         Aligned(file.Page(layout.page), layout.words));
        if (!page && !r.unplacedReason) {
            r.unplacedReason = Failure::WithCount(Failure::Kind::NoRecognizedWords, layout.page);
        }
    }
}

// The rows of r on the pages read (those from row on, in text order) placed
// on their pages; row ends after them.
void PlacePages(const FileText& file, const Matcher& matcher, const PagesRead& read, FileResult& r,
                qsizetype* row) {
    for (const PageLayout& layout : read.layouts) {
        const auto geometry = read.geometry.constFind(layout.page);
        const auto alignment = read.alignments.find(layout.page);
        if (layout.page >= file.starts.size() || geometry == read.geometry.cend() ||
            alignment == read.alignments.end()) {
            continue;
        }
        const qsizetype begin = file.starts.at(layout.page - 1);
        const qsizetype end = file.starts.at(layout.page);
        while (*row < r.hits.size() && r.hits.at(*row).page < layout.page) {
            ++*row;
        }
        const qsizetype firstRow = *row;
        QList<std::pair<qsizetype, qsizetype>> spans;
        for (; *row < r.hits.size() && r.hits.at(*row).page == layout.page; ++*row) {
            const qsizetype at = r.hits.at(*row).position - 1;
            const qsizetype stop = matcher.EndOf(file.text, at);
            // One that runs on to the next page has no one place.
            spans.append(stop > at && stop <= end ? std::pair(at - begin, stop - begin)
                                                  : std::pair(qsizetype(0), qsizetype(0)));
        }
        const QList<QList<QRectF>> placed =
            PlaceSpans(alignment->second, layout.words, spans, geometry->rotate);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            QList<QRectF>& boxes = r.hits[firstRow + i].boxes;
            for (const QRectF& box : placed.at(i)) {
                boxes.append(ToUserSpace(box, *geometry));
            }
        }
    }
}

}  // namespace

void SearchRun::PlaceRows(const QString& text, FileResult& r, const QByteArray& contentHash) const {
    if (r.hits.isEmpty()) {
        return;
    }
    ShellOptions shell;
    shell.timeout = options_.timeout;
    shell.cancel = &cancel_;
    QByteArray pdfBytes;
    if (r.facts.openedWithPassword) {
        std::optional<QByteArray> opened =
            OpenedAgain(r.path, options_.passwords, shell, &r.unplacedReason);
        if (!opened) {
            return;
        }
        pdfBytes = std::move(*opened);
    }
    // What is read of a file opened with a password is never kept.
    const PageStore store{r.facts.openedWithPassword ? nullptr : options_.cache.get(), contentHash,
                          extractor_->ConverterId(), options_.reuseCache};
    KeptBlocks kept(store);
    const FileText file(text, r);
    qsizetype row = 0;
    while (row < r.hits.size() && !cancel_) {
        QList<int> pages{r.hits.at(row).page};
        for (qsizetype k = row;
             k < r.hits.size() && r.hits.at(k).page <= pages.last() + kMostPagesBetween + 1 &&
             r.hits.at(k).page < pages.first() + kMostPagesARun;
             ++k) {
            if (r.hits.at(k).page != pages.last()) {
                pages.append(r.hits.at(k).page);
            }
        }
        Failure reason;
        std::optional<PagesRead> read =
            ReadPagesKept(kept, file, options_.converter, r.path, pdfBytes, pages, shell, &reason);
        if (read && r.facts.recognized) {
            TakeRecognizedWords(*read, file, r, contentHash, options_.cache.get());
        }
        if (read) {
            PlacePages(file, matcher_, *read, r, &row);
        } else if (!r.unplacedReason) {
            r.unplacedReason = reason;
        }
        while (row < r.hits.size() && r.hits.at(row).page <= pages.last()) {
            ++row;
        }
    }
    pdfBytes.fill('\0');
}

}  // namespace tessaly

namespace tessaly {

namespace {

// The words text recognition found on a page of the file at path, from the
// cache (only when it is there already: looking makes no folder).
std::optional<RecognizedPage> CachedRecognizedPage(const QString& path, int page) {
    const TextCache cache;
    if (!QDir(cache.Folder()).exists() || cache.WhyNotUsable()) {
        return std::nullopt;
    }
    const std::optional<QByteArray> digest = Sha256::OfFile(path);
    const std::optional<QByteArray> blob =
        digest ? cache.Find(*digest, RecognizedWordsId(page)) : std::nullopt;
    return blob ? ParseRecognizedPage(*blob) : std::nullopt;
}

// The page's text as the search has it (and the next page's), its words and
// its boxes; nothing, with the reason, when they cannot be read.
struct PageRead {
    QString text;
    PageLayout layout;
    PageGeometry geometry;
};
std::optional<PageRead> ReadOnePage(const PageRequest& request, const QByteArray& pdfBytes,
                                    const ShellOptions& shell, Failure* reason) {
    const QString converter = ConverterPath();
    // The next page too: an occurrence may run on to it.
    std::optional<QString> text = ReadPagesText(converter, request.path, pdfBytes, request.page,
                                                request.page + 1, shell, reason);
    if (!text) {
        return std::nullopt;
    }
    std::optional<PagesRead> read =
        ReadPages(converter, request.path, pdfBytes, request.page, request.page, shell, reason);
    if (!read) {
        return std::nullopt;
    }
    const auto geometry = read->geometry.constFind(request.page);
    if (read->layouts.isEmpty() || geometry == read->geometry.cend()) {
        *reason = Failure(Failure::Kind::CutShort);
        return std::nullopt;
    }
    PageRead page{*text, read->layouts.first(), *geometry};
    const qsizetype pageEnd = text->indexOf(u'\f') + 1;
    if (pdfBytes.isNull() && PagesWithoutText(text->left(pageEnd))) {
        // A scanned page: its text, and its words, are those text
        // recognition found.
        const std::optional<RecognizedPage> recognized =
            CachedRecognizedPage(request.path, request.page);
        if (!recognized) {
            *reason = Failure::WithCount(Failure::Kind::NoRecognizedWords, request.page);
            return std::nullopt;
        }
        page.text = recognized->text + u'\f' + text->mid(pageEnd);
        page.layout.words = recognized->words;
    }
    return page;
}

}  // namespace

std::optional<PagePlaces> PlaceOnPage(const PageRequest& request, Failure* reason,
                                      const std::atomic<bool>* stop) {
    ShellOptions shell;
    shell.timeout = std::chrono::minutes(1);
    shell.cancel = stop;
    QByteArray pdfBytes;
    if (!request.password.IsEmpty()) {
        Decryption d = Decrypt(DecrypterPath(), request.path, request.password.Bytes(), shell);
        if (d.result != Decryption::Result::Opened) {
            *reason = d.result == Decryption::Result::Failed ? d.reason
                                                             : Failure(Failure::Kind::Password);
            return std::nullopt;
        }
        pdfBytes = std::move(d.pdf);
    }
    const std::optional<PageRead> read = ReadOnePage(request, pdfBytes, shell, reason);
    pdfBytes.fill('\0');
    if (!read) {
        return std::nullopt;
    }
    const qsizetype pageEnd = read->text.indexOf(u'\f') + 1;
    const Matcher matcher(request.phrase, request.options);
    QList<std::pair<qsizetype, qsizetype>> spans;
    matcher.ForEach(read->text, stop, [&](const Occurrence& o) {
        if (o.page == 1) {
            const qsizetype at = o.position - 1;
            const qsizetype end = matcher.EndOf(read->text, at);
            spans.append(end > at && end <= pageEnd ? std::pair(at, end)
                                                    : std::pair(qsizetype(0), qsizetype(0)));
        }
    });
    PagePlaces places{ShownSize(read->geometry), {}};
    for (const QList<QRectF>& boxes :
         PlaceSpans(Aligned(read->text.left(pageEnd), read->layout.words), read->layout.words,
                    spans, read->geometry.rotate)) {
        QList<QRectF> shown;
        for (const QRectF& box : boxes) {
            shown.append(UserToShown(ToUserSpace(box, read->geometry), read->geometry));
        }
        places.occurrences.append(shown);
    }
    return places;
}

}  // namespace tessaly
