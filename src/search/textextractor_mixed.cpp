// The part of text extraction that reads scanned pages inside a file that
// has text elsewhere.
#include "extract/filecopy.h"
#include "extract/scannedpages.h"
#include "extract/textfile.h"
#include "search/textextractor.h"

namespace search {

bool TextExtractor::ReadScannedPages(const QList<int>& empty, const QByteArray& contentHash,
                                     PrivateCopy& copy, FileResult& r, FileText* out) {
    out->scannedPages = PicturePages(empty, contentHash, copy);
    r.scannedPages = out->scannedPages;
    if (out->scannedPages.isEmpty() || options_.ocr == SearchOptions::Ocr::Off) {
        return true;
    }
    std::optional<QByteArray> read;
    const FileResult::Status before = r.status;
    if (!ReadScan(out->scannedPages, false, contentHash, copy, r, &read)) {
        if (*cancel_ || r.reason.isEmpty()) {
            return false;  // stopped
        }
        // The typed pages are searched all the same: their rows are not lost
        // with the pages that could not be read, and r.reason says why.
        r.status = before;
        return true;
    }
    if (read) {
        out->text = SplicePages(out->text, out->scannedPages, DecodeConverterText(*read));
    }
    return true;
}

QList<int> TextExtractor::PicturePages(const QList<int>& empty, const QByteArray& contentHash,
                                       PrivateCopy& copy) const {
    // What pdfimages said of these pages is cached beside the file's text, so
    // that a repeat search starts no program for it: the pages with pictures,
    // or "none".
    const QByteArray verdictId =
        converterId_ + QByteArrayLiteral("+picture pages ") + PageList(empty).toLatin1();
    if (options_.cache && options_.reuseCache) {
        if (std::optional<QByteArray> known = options_.cache->Find(contentHash, verdictId)) {
            QList<int> pages;
            for (const QByteArray& n : known->split(' ')) {
                if (const int page = n.toInt(); empty.contains(page)) {
                    pages.append(page);
                }
            }
            return pages;
        }
    }
    // The text may have come from the cache, and the file have changed
    // since: only the verdict on the copy of this content is kept for it.
    QString error;
    if (copy.Make(&error) != CopyOutcome::Copied) {
        return empty;  // cannot be told: taken for scanned pages
    }
    const std::optional<QByteArray> listing =
        ListPictures(copy.Path(), options_.converter, cancel_, empty.first(), empty.last());
    if (!listing) {
        return empty;
    }
    const QSet<int> pictures = PagesWithPictures(*listing);
    QList<int> pages;
    QByteArrayList verdict;
    for (const int page : empty) {
        if (pictures.contains(page)) {
            pages.append(page);
            verdict.append(QByteArray::number(page));
        }
    }
    if (options_.cache && copy.Hash() == contentHash) {
        options_.cache->Store(contentHash, verdictId,
                              verdict.isEmpty() ? QByteArrayLiteral("none") : verdict.join(' '));
    }
    return pages;
}

}  // namespace search
