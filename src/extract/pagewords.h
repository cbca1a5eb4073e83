#pragma once

#include "extract/failure.h"
#include "extract/process.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tessaly {

// Where the words of a page sit, as poppler's text engine (the converter's)
// or the recogniser lays them out, and the page's own boxes, so that a place
// on the page can be given in any of the page's spaces.

// One word and its box. The box is in points from the top left corner of the
// page's media box turned as the page is shown (its /Rotate applied): the
// frame of `pdftotext -bbox-layout`.
struct PageWord {
    QString text;
    QRectF box;
    int line = 0;  // words of one line have the same number, counted on the page
};

struct PageLayout {
    int page = 0;  // 1-based
    QList<PageWord> words;
};

// A page's media box and crop box in PDF user space (points, y upwards) and
// its rotation (0, 90, 180 or 270, clockwise, as shown).
struct PageGeometry {
    QRectF media;
    QRectF crop;
    int rotate = 0;
};

// The pages of `pdftotext -f first -l last -bbox-layout`, in order; pages
// are counted from first.
QList<PageLayout> ParseBboxLayout(const QByteArray& html, int first);
// The words of a page from Tesseract's tsv, its boxes in pixels of a picture
// rendered at dpi turned into points.
QList<PageWord> ParseRecognizedWords(const QByteArray& tsv, double dpi);
// What `tesseract IMAGE stdout txt tsv` writes: the tsv (its lines of twelve
// fields) first, then the text.
void SplitRecognizedOutput(const QByteArray& output, QByteArray* tsv, QByteArray* text);
// A recognised page as the cache keeps it beside the file's recognised text,
// under RecognizedWordsId(page): the resolution its picture was read at, its
// text, and its words.
QByteArray RecognizedPageBlob(double dpi, const QByteArray& text, const QByteArray& tsv);
QByteArray RecognizedWordsId(int page);
struct RecognizedPage {
    QString text;  // without a form feed
    QList<PageWord> words;
};
std::optional<RecognizedPage> ParseRecognizedPage(const QByteArray& blob);

// A page's boxes and its words' boxes as the cache keeps them, with what the
// search worked out from the words (placement, opaque here), so that a
// repeat search places its rows without the converter. The words' texts are
// not kept.
QByteArray PageBlob(const PageGeometry& geometry, const QList<PageWord>& words,
                    QByteArrayView placement);
struct PageBlobRead {
    PageGeometry geometry;
    QList<PageWord> words;  // with no text
    QByteArray placement;
};
std::optional<PageBlobRead> ParsePageBlob(QByteArrayView blob);

// The pages of a file are kept kPagesABlock to an entry of the cache (pages
// 1 to 16, 17 to 32, ...), under PageBlockId(converterId, page), each entry
// with the pages placed so far: a repeat search opens one entry for the rows
// of many pages.
inline constexpr int kPagesABlock = 16;
QByteArray PageBlockId(const QByteArray& converterId, int page);
// The entry of some pages, their PageBlob each.
QByteArray PageBlock(const QMap<int, QByteArray>& pages);
// The pages of an entry, as views into it; none of one that is not whole.
QMap<int, QByteArrayView> ParsePageBlock(QByteArrayView block);

// Each page's boxes and rotation from `pdfinfo -box -f first -l last`.
QMap<int, PageGeometry> ParsePageGeometry(const QByteArray& pdfinfo);

// A box in the frame of PageWord into PDF user space (the page's own origin,
// y upwards), and into points from the top left corner of the page as shown
// (its crop box, turned).
QRectF ToUserSpace(const QRectF& box, const PageGeometry& page);
QRectF UserToShown(const QRectF& user, const PageGeometry& page);
// The size of the page as shown.
QSizeF ShownSize(const PageGeometry& page);

// The words of pages first..last of the PDF at pdf (or of pdfBytes, through a
// pipe, when they are not null); nothing, with the reason, when the converter
// failed.
std::optional<QList<PageLayout>> ReadPageWords(const QString& converter, const QString& pdf,
                                               const QByteArray& pdfBytes, int first, int last,
                                               const ShellOptions& shell, Failure* reason);
// The converter's text of pages first..last (each ending with a form feed).
std::optional<QString> ReadPagesText(const QString& converter, const QString& pdf,
                                     const QByteArray& pdfBytes, int first, int last,
                                     const ShellOptions& shell, Failure* reason);
// The boxes of pages first..last, by pdfinfo (beside the converter, else on
// PATH).
std::optional<QMap<int, PageGeometry>> ReadPageGeometry(const QString& converter,
                                                        const QString& pdf,
                                                        const QByteArray& pdfBytes, int first,
                                                        int last, const ShellOptions& shell,
                                                        Failure* reason);

}  // namespace tessaly
