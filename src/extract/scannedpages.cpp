/*
 * Finds scanned pages inside converter text whose pages each end with a form feed, and puts their
 * recognised text back. EmptyPages picks pages that hold only white space, PagesWithPictures reads
 * which pages a pdfimages listing names, and ListingRanges groups pages into ranges to list.
 * SplicePages then swaps the recognised pages in. PageList and PageRanges write page lists for
 * cache keys and for the user.
 */
#include "extract/scannedpages.h"

#include <QLocale>

#include <algorithm>

namespace tessaly {

QList<int> EmptyPages(const QString& text) {
    QList<int> empty;
    // Text after the last form feed is not counted as a page; "a\f \f" gives [2].
    int page = 1;
    bool blank = true;
    for (const QChar c : text) {
        if (c == u'\f') {
            if (blank) {
                empty.append(page);
            }
            ++page;
            blank = true;
        } else if (blank && !c.isSpace()) {
            blank = false;
        }
    }
    return empty;
}

QSet<int> PagesWithPictures(const QByteArray& pdfimages) {
    // A heading, a line of dashes, then a line for each picture that starts
    // with its page.
    QSet<int> pages;
    // With no dashed line, or nothing after it, no page is reported.
    const qsizetype dashes = pdfimages.indexOf("\n---");
    const qsizetype after = dashes < 0 ? -1 : pdfimages.indexOf('\n', dashes + 1);
    if (after < 0) {
        return pages;
    }
    for (const QByteArray& line : pdfimages.mid(after + 1).split('\n')) {
        // Lines whose first field is not a positive number, such as the empty one after a final
        // newline, are skipped.
        const QByteArray first = line.simplified().split(' ').value(0);
        bool ok = false;
        const int page = first.toInt(&ok);
        if (ok && page > 0) {
            pages.insert(page);
        }
    }
    return pages;
}

QList<std::pair<int, int>> ListingRanges(const QList<int>& pages) {
    QList<std::pair<int, int>> ranges;
    for (const int page : pages) {
        // Pages 2, 5, 20 give (2,5) and (20,20): 5 − 2 is within the gap, 20 − 5 is not.
        if (!ranges.isEmpty() && page - ranges.last().second <= kListingGap) {
            ranges.last().second = std::max(ranges.last().second, page);
        } else {
            ranges.append({page, page});
        }
    }
    return ranges;
}

QString SplicePages(const QString& text, const QList<int>& pages, const QString& recognised) {
    const QStringList read = recognised.split(u'\f');
    // Each recognised page ends with a form feed: one more part than pages.
    if (read.size() != pages.size() + 1) {
        return text;
    }
    QString out;
    out.reserve(text.size() + recognised.size());
    qsizetype start = 0;
    int page = 1;
    qsizetype next = 0;  // the next of pages to put in
    while (start <= text.size()) {
        const qsizetype end = text.indexOf(u'\f', start);
        if (end < 0) {
            out += QStringView(text).mid(start);  // after the last page: not a page
            break;
        }
        // The part of recognised after its last form feed is never put in.
        if (next < pages.size() && pages.at(next) == page) {
            out += read.at(next++);
        } else {
            out += QStringView(text).mid(start, end - start);
        }
        out += u'\f';
        start = end + 1;
        ++page;
    }
    // A page beyond the text's page count is never reached, so the text comes back unchanged.
    return next == pages.size() ? out : text;
}

QString PageList(const QList<int>& pages) {
    QStringList numbers;
    for (const int page : pages) {
        numbers.append(QString::number(page));
    }
    return numbers.join(QStringLiteral(", "));
}

QString PageRanges(const QList<int>& pages) {
    QStringList parts;
    bool shortened = false;
    for (qsizetype i = 0; i < pages.size();) {
        qsizetype last = i;
        while (last + 1 < pages.size() && pages.at(last + 1) == pages.at(last) + 1) {
            ++last;
        }
        // Checked before adding a part, so at most kMostPageParts parts come before the ellipsis.
        if (parts.size() == kMostPageParts) {
            parts.append(QStringLiteral("\u2026"));
            shortened = true;
            break;
        }
        // Only runs of three or more become a range; 4, 5 stays "4, 5".
        if (last - i >= 2) {
            parts.append(QStringLiteral("%1\u2013%2").arg(pages.at(i)).arg(pages.at(last)));
            shortened = true;
            i = last + 1;
        } else {
            parts.append(QString::number(pages.at(i++)));
        }
    }
    if (shortened) {
        // The English locale groups digits, as in "99,999 pages".
        parts.append(QLocale(QLocale::English).toString(pages.size()) + QStringLiteral(" pages"));
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace tessaly
