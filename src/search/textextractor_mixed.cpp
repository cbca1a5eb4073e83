// The part of text extraction that reads scanned pages inside a file that
// has text elsewhere.
#include "extract/filecopy.h"
#include "extract/scannedpages.h"
#include "extract/textfile.h"
#include "search/textextractor.h"

namespace tessaly {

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
    // The pages with pictures, or "none".
    const std::optional<QByteArray> verdict = PictureVerdict(
        contentHash, QByteArrayLiteral("+picture pages ") + PageList(empty).toLatin1(), copy,
        [&](const QString& path) -> std::optional<QByteArray> {
            QSet<int> pictures;
            for (const auto& [first, last] : ListingRanges(empty)) {
                const std::optional<QByteArray> listing =
                    ListPictures(path, options_.converter, cancel_, first, last);
                if (!listing) {
                    return std::nullopt;
                }
                pictures.unite(PagesWithPictures(*listing));
            }
            QByteArrayList pages;
            for (const int page : empty) {
                if (pictures.contains(page)) {
                    pages.append(QByteArray::number(page));
                }
            }
            return pages.isEmpty() ? QByteArrayLiteral("none") : pages.join(' ');
        });
    if (!verdict) {
        return empty;  // cannot be told: taken for scanned pages
    }
    QList<int> pages;
    for (const QByteArray& n : verdict->split(' ')) {
        if (const int page = n.toInt(); empty.contains(page)) {
            pages.append(page);
        }
    }
    return pages;
}

}  // namespace tessaly
