#pragma once

#include "core/secret.h"
#include "match/matcher.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <optional>

namespace tessaly {

// One page of a file whose occurrences of a phrase are wanted on the page.
struct PageRequest {
    QString path;
    int page = 1;  // 1-based
    QString phrase;
    MatchOptions options;
    // The password that opened the file in the search, empty for none. It
    // only ever reaches qpdf through a pipe.
    Secret password;
};

// Where the occurrences of a phrase sit on one page, as poppler lays the page
// out (the same text engine that makes the text we search).
struct PagePlaces {
    // The page as it is shown (its crop box, its rotation applied), in points.
    QSizeF size;
    // One entry per occurrence on the page, in text order, so the i-th is the
    // i-th row of that file on that page. Each holds the rectangles its
    // characters take (two or more when it runs over a line break), in points
    // from the top left corner of the page as shown; empty when the
    // occurrence's words could not be placed.
    QList<QList<QRectF>> occurrences;
};

// Runs the converter for the words of the page and places each occurrence
// with the same matching as the search. std::nullopt with *reason when the
// page could not be read. Looks at stop while it waits for the converter.
std::optional<PagePlaces> PlaceOnPage(const PageRequest& request, QString* reason,
                                      const std::atomic<bool>* stop = nullptr);

}  // namespace tessaly
