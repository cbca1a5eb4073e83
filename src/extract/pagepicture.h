#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tessaly {

// The pictures text recognition reads: how finely a page is rendered, and
// whether the picture came out.

// The most pixels a page is rendered with: an A0 page at 300 dots per inch,
// the most a scanner gives. Larger pages are rendered at a lower resolution.
inline constexpr double kMaxPagePixels = 140e6;
inline constexpr double kRenderDpi = 300;

// A page's media box, in points (1/72 inch); 0 x 0 when not known.
struct PageSize {
    double width = 0;
    double height = 0;
};

// The media box of pages 1..pages from what `pdfinfo -box -f 1 -l pages` says;
// an empty list when a page is missing from it.
QList<PageSize> ParsePageSizes(const QByteArray& pdfinfo, int pages);

// The resolution that keeps the page within maxPixels, kRenderDpi at most.
double RenderDpi(const PageSize& page, double maxPixels = kMaxPagePixels);

// Why the picture pdftoppm wrote for the page at dpi did not come out: not a
// whole grey picture (a full disk cuts it short) or not the page's size (a
// page too large for memory comes out as 1 x 1). "" when it did.
QString PictureProblem(const QString& pgmPath, const PageSize& page, double dpi);

// Whether `pdfimages -list` said, in full, that the PDF holds no picture.
bool ListsNoPictures(const QByteArray& pdfimages);

}  // namespace tessaly
