// The part of text extraction that reads scans: files whose pages hold no
// text.
#include "extract/converter.h"
#include "extract/filecopy.h"
#include "extract/pagewords.h"
#include "extract/reasons.h"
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

bool TextExtractor::ReadWholeScan(const QByteArray& contentHash, PrivateCopy& copy, FileResult& r,
                                  FileText* out) {
    if (!ScanOrDrawings(copy, contentHash)) {
        // Logos, diagrams, charts: nothing that text recognition could read.
        r.drawingsOnly = true;
        return true;
    }
    if (options_.ocr == SearchOptions::Ocr::Off) {
        return true;
    }
    // pdftotext ends every page with a form feed.
    QList<int> pages;
    for (int n = 1; n <= out->text.count(u'\f'); ++n) {
        pages.append(n);
    }
    std::optional<QByteArray> read;
    if (!ReadScan(pages, true, contentHash, copy, r, &read)) {
        return false;
    }
    if (read) {
        out->text = DecodeConverterText(*read);
    }
    return true;
}

bool TextExtractor::ReadScan(const QList<int>& pages, bool wholeScan, const QByteArray& contentHash,
                             PrivateCopy& copy, FileResult& r, std::optional<QByteArray>* read) {
    const RecognizerCheck& check = EnsureRecognizer();
    const bool recognize = options_.ocr == SearchOptions::Ocr::Recognize;
    if (!check.Ready()) {
        if (recognize) {
            r.status = FileResult::Status::NoText;
            r.reason = check.problem;
            return false;
        }
        return true;
    }
    // A scan's text is kept under the recogniser's identity alone; that of
    // some pages of a file under their numbers too, since another converter
    // may find other pages empty.
    const QByteArray key =
        wholeScan ? check.identity : check.identity + "\npages " + PageList(pages).toLatin1();
    if (options_.cache && options_.reuseCache) {
        if (std::optional<QByteArray> cached = options_.cache->Find(contentHash, key)) {
            r.fromCache = true;
            r.recognized = true;
            *read = std::move(cached);
            return true;
        }
    }
    if (!recognize || pages.isEmpty()) {
        return true;
    }
    *read = RecognizeNow(pages, copy, key, r);
    return read->has_value();
}

std::optional<QByteArray> TextExtractor::RecognizeNow(const QList<int>& pageList, PrivateCopy& copy,
                                                      const QByteArray& key, FileResult& r) {
    const auto pages = static_cast<int>(pageList.size());
    pagesRead_(0, pages);
    // The text belongs to the bytes recognised: those of the copy, whatever
    // became of the file since.
    if (!CopyForReading(copy, r)) {
        pagesRead_(pages, 0);
        return std::nullopt;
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
        o.reason = QString::fromUtf16(Reason::kTooMuchText)
                       .arg(QString::fromUtf16(Reason::kTesseract))
                       .arg(kMaxTextBytes >> 20);
    }
    if (!o.text) {
        if (!o.reason.isEmpty()) {  // else stopped
            r.status = FileResult::Status::NoText;
            r.reason = o.reason;
        }
        return std::nullopt;
    }
    r.recognized = true;
    r.fromCache = false;  // whatever the converter's text came from
    if (options_.cache) {
        options_.cache->Store(copy.Hash(), key, *o.text);
        // Each page's words with their boxes, so that its rows can be put
        // on the page.
        for (qsizetype i = 0; i < o.words.size() && i < pageList.size(); ++i) {
            options_.cache->Store(copy.Hash(), RecognizedWordsId(pageList.at(i)), o.words.at(i));
        }
    }
    return o.text;
}

}  // namespace tessaly
