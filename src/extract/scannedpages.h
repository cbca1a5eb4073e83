#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace tessaly {

// Scanned pages inside a file that has text elsewhere (a signed last page, an
// exhibit scanned behind a typed brief): found in the converter's text, whose
// pages each end with a form feed, and read page by page.

// The pages (1-based, in order) whose text is only white space.
QList<int> EmptyPages(const QString& text);

// The pages `pdfimages -list` names a picture on.
QSet<int> PagesWithPictures(const QByteArray& pdfimages);

// The page ranges (first, last) to list the pictures of pages (in order) in:
// listing a page costs about what starting pdfimages does, so pages closer
// than kListingGap go in one range, and a blank page in the front matter and
// one at the end of a book are never listed with every page between.
inline constexpr int kListingGap = 6;
QList<std::pair<int, int>> ListingRanges(const QList<int>& pages);

// The text with each of pages (in order) given the matching page of
// recognised (each page followed by a form feed) in place of its own; the
// text as it is when the two do not match.
QString SplicePages(const QString& text, const QList<int>& pages, const QString& recognised);

// "2, 5": every page, as the keys of cached texts have them.
QString PageList(const QList<int>& pages);

// The pages (in order) as the user reads them: "2, 5"; three or more in a
// row as one range, "7\u20139", and after the first kMostPageParts parts
// "\u2026". A list shortened either way ends with the count: "2, 7\u20139, 4
// pages", "2\u2013100000, 99,999 pages".
inline constexpr int kMostPageParts = 20;
QString PageRanges(const QList<int>& pages);

}  // namespace tessaly
