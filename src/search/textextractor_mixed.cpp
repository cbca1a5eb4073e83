// The part of text extraction that reads scanned pages inside a file that
// has text elsewhere.
#include "extract/filecopy.h"
#include "extract/scannedpages.h"
#include "extract/textfile.h"
#include "search/textextractor.h"

namespace tessaly {

TextExtractor::ScanRead TextExtractor::ReadScannedPages(const QList<int>& empty,
                                                        const QByteArray& contentHash,
                                                        PrivateCopy& copy) {
    const QList<int> pages = PicturePages(empty, contentHash, copy);
    ScanRead out;
    if (!pages.isEmpty() && options_.ocr != SearchOptions::Ocr::Off) {
        out = ReadScan(pages, false, contentHash, copy);
    }
    out.pages = pages;
    return out;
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
