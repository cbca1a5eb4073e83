// The part of text extraction that reads scans: files whose pages hold no
// text.
#include "extract/converter.h"
#include "extract/filecopy.h"
#include "extract/pagewords.h"
#include "extract/scannedpages.h"
#include "extract/textfile.h"
#include "search/textextractor.h"

#include <QFileInfo>
#include <QThread>

namespace tessaly {

std::optional<QByteArray> TextExtractor::PictureVerdict(
    const QByteArray& contentHash, const QByteArray& what, PrivateCopy& copy,
    const std::function<std::optional<QByteArray>(const QString& copyPath)>& look) const {
    const QByteArray verdictId = converterId_ + what;
    if (options_.cache && options_.reuseCache) {
        if (std::optional<QByteArray> known = options_.cache->Find(contentHash, verdictId)) {
            return known;
        }
    }
    // The text may have come from the cache, and the file have changed
    // since: only the verdict on the copy of this content is kept for it.
    QString error;
    if (copy.Make(&error) != CopyOutcome::Copied) {
        return std::nullopt;
    }
    std::optional<QByteArray> verdict = look(copy.Path());
    if (verdict && options_.cache && copy.Hash() == contentHash) {
        options_.cache->Store(contentHash, verdictId, *verdict);
    }
    return verdict;
}

bool TextExtractor::ScanOrDrawings(PrivateCopy& copy, const QByteArray& contentHash) const {
    const std::optional<QByteArray> verdict = PictureVerdict(
        contentHash, QByteArrayLiteral("+pictures"), copy,
        [this](const QString& path) -> std::optional<QByteArray> {
            const std::optional<bool> pictures = HoldsPictures(path, options_.converter, cancel_);
            if (!pictures) {
                return std::nullopt;
            }
            return *pictures ? QByteArrayLiteral("some") : QByteArrayLiteral("none");
        });
    // When it cannot be told, taken for a scan, as before.
    return !verdict || *verdict != QByteArrayLiteral("none");
}

const RecognizerCheck& TextExtractor::EnsureRecognizer() {
    std::call_once(recognizerOnce_, [this] {
        // Pages go side by side even when the list holds a single scan.
        const int cores = std::max(1, QThread::idealThreadCount());
        recognizer_ = std::make_unique<Recognizer>(
            options_.recognizerChecked ? *options_.recognizerChecked
                                       : CheckRecognizer(options_.converter, options_.recognition),
            options_.recognition, options_.jobs > 0 ? options_.jobs : cores);
    });
    return recognizer_->Check();
}

const RecognizerCheck* TextExtractor::Recognition() const {
    return recognizer_ ? &recognizer_->Check() : nullptr;
}

TextExtractor::ScanRead TextExtractor::ReadWholeScan(const QByteArray& contentHash,
                                                     PrivateCopy& copy, int pageCount) {
    if (!ScanOrDrawings(copy, contentHash)) {
        // Logos, diagrams, charts: nothing that text recognition could read.
        ScanRead drawings;
        drawings.drawingsOnly = true;
        return drawings;
    }
    if (options_.ocr == SearchOptions::Ocr::Off) {
        return {};
    }
    // pdftotext ends every page with a form feed.
    QList<int> pages;
    for (int n = 1; n <= pageCount; ++n) {
        pages.append(n);
    }
    return ReadScan(pages, true, contentHash, copy);
}

TextExtractor::ScanRead TextExtractor::ReadScan(const QList<int>& pages, bool wholeScan,
                                                const QByteArray& contentHash, PrivateCopy& copy) {
    const RecognizerCheck& check = EnsureRecognizer();
    const bool recognize = options_.ocr == SearchOptions::Ocr::Recognize;
    ScanRead out;
    if (!check.Ready()) {
        if (recognize) {
            out.failed = NoText{FileResult::Status::NoText, check.problem};
        }
        return out;
    }
    // A scan's text is kept under the recogniser's identity alone; that of
    // some pages of a file under their numbers too, since another converter
    // may find other pages empty.
    const QByteArray key =
        wholeScan ? check.identity : check.identity + "\npages " + PageList(pages).toLatin1();
    if (options_.cache && options_.reuseCache) {
        if (std::optional<QByteArray> cached = options_.cache->Find(contentHash, key)) {
            out.text = std::move(cached);
            out.recognized = true;
            out.fromCache = true;
            return out;
        }
    }
    if (!recognize || pages.isEmpty()) {
        return out;
    }
    return RecognizeNow(pages, copy, key);
}

TextExtractor::ScanRead TextExtractor::RecognizeNow(const QList<int>& pageList, PrivateCopy& copy,
                                                    const QByteArray& key) {
    const auto pages = static_cast<int>(pageList.size());
    pagesRead_(0, pages);
    ScanRead out;
    // The text belongs to the bytes recognised: those of the copy, whatever
    // became of the file since.
    out.failed = CopyForReading(copy);
    if (out.failed) {
        pagesRead_(pages, 0);
        return out;
    }
    std::atomic<int> read{0};
    Recognizer::Outcome o = recognizer_->Recognize(
        copy.Path(), pageList, QFileInfo(copy.Path()).path(), cancel_, [this, &read] {
            ++read;
            pagesRead_(1, 0);
        });
    if (!*cancel_) {
        pagesRead_(pages - read, 0);  // after a failure, the pages left are done with too
    }
    if (o.text && o.text->size() > kMaxTextBytes) {
        o.text.reset();
        o.reason = Failure(Failure::Kind::TooMuchOutput, Program::Tesseract);
        o.reason.count = kMaxTextBytes >> 20;
    }
    if (!o.text) {
        // No reason: stopped.
        out.failed = o.reason ? NoText{FileResult::Status::NoText, std::move(o.reason)} : NoText{};
        return out;
    }
    out.recognized = true;
    out.fromCache = false;  // whatever the converter's text came from
    if (options_.cache) {
        options_.cache->Store(copy.Hash(), key, *o.text);
        // Each page's words with their boxes, so that its rows can be put
        // on the page.
        for (qsizetype i = 0; i < o.words.size() && i < pageList.size(); ++i) {
            options_.cache->Store(copy.Hash(), RecognizedWordsId(pageList.at(i)), o.words.at(i));
        }
    }
    out.text = std::move(o.text);
    return out;
}

}  // namespace tessaly
