/*
 * Turns what pdftotext -bbox-layout, the text recognizer's TSV and pdfinfo -box print into word
 * lists, line numbers and page geometry, and packs them for the cache. Each page's word boxes go
 * into a binary blob (PageBlob), and blobs are grouped into blocks of kPagesABlock pages keyed by
 * PageBlockId. Reading back goes through BlobReader, which fails rather than reading past the end.
 * FrameToUser and UserToShownPoint move a box from the converter's frame into PDF user space and
 * then onto the page as shown. RunOnPages builds the shared command line that reads the PDF from a
 * path or from standard input.
 */
#include "extract/pagewords.h"

#include "extract/converter.h"
#include "extract/recognizer.h"
#include "extract/textfile.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QtEndian>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace tessaly {

namespace {

// The number in name="..." of an element's start tag; NaN when missing.
double Attribute(QByteArrayView tag, QByteArrayView name) {
    // Matching on name followed by =" keeps the search to the attribute's value, not a bare
    // mention of the name.
    const QByteArray key = name.toByteArray() + "=\"";
    qsizetype at = tag.indexOf(key);
    if (at < 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    at += key.size();
    const qsizetype end = tag.indexOf('"', at);
    bool ok = false;
    const double value =
        (end < 0 ? tag.sliced(at) : tag.sliced(at, end - at)).toByteArray().toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

// The text of an element as XML escapes it.
QString Unescape(QByteArrayView raw) {
    QString s = QString::fromUtf8(raw);
    // Most words hold no entity, so they skip the regular expression entirely.
    if (!s.contains(u'&')) {
        return s;
    }
    // Hex and decimal character references, and lower-case names only.
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|[a-z]+);"));
    QString out;
    qsizetype from = 0;
    for (auto it = entity.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the plain text between the previous match and this one.
        out.append(QStringView(s).mid(from, m.capturedStart() - from));
        const QString name = m.captured(1);
        char32_t c = 0;
        if (name.startsWith(QLatin1String("#x"))) {
            c = name.mid(2).toUInt(nullptr, 16);
        } else if (name.startsWith(u'#')) {
            c = name.mid(1).toUInt();
        } else {
            static const QMap<QString, char16_t> named{{QStringLiteral("amp"), u'&'},
                                                       {QStringLiteral("lt"), u'<'},
                                                       {QStringLiteral("gt"), u'>'},
                                                       {QStringLiteral("quot"), u'"'},
                                                       {QStringLiteral("apos"), u'\''}};
            // An unknown name maps to 0, so it is kept as written below.
            c = named.value(name, 0);
        }
        // "&#65;" gives "A", while "&nbsp;" or a reference to 0 stays exactly as it was written.
        out += c != 0 ? QString::fromUcs4(&c, 1) : m.captured(0);
        from = m.capturedEnd();
    }
    out.append(QStringView(s).mid(from));
    return out;
}

// Orders the corners so the rectangle never has a negative size, whatever order they come in:
// Corners(5, 1, 2, 3) spans (2, 1) to (5, 3).
QRectF Corners(double x0, double y0, double x1, double y1) {
    return {QPointF(std::min(x0, x1), std::min(y0, y1)),
            QPointF(std::max(x0, x1), std::max(y0, y1))};
}

}  // namespace

// Scans tags by hand rather than with an XML parser. Pages are numbered from first in the order
// they appear, and lines are counted per page from 0.
QList<PageLayout> ParseBboxLayout(const QByteArray& html, int first) {
    QList<PageLayout> pages;
    int line = -1;
    qsizetype at = 0;
    while ((at = html.indexOf('<', at)) >= 0) {
        // A tag cut off before its '>' ends the scan, keeping the pages found so far.
        const qsizetype close = html.indexOf('>', at);
        if (close < 0) {
            break;
        }
        const QByteArrayView tag(html.constData() + at, close - at + 1);
        at = close + 1;
        // Either "<page>" or "<page " with attributes; a longer tag name such as "<pages" does not
        // count.
        if (tag.startsWith("<page ") || tag == "<page>") {
            pages.append(PageLayout{first + static_cast<int>(pages.size()), {}});
            line = -1;
        } else if (tag.startsWith("<line ") || tag == "<line>") {
            ++line;
        } else if (tag.startsWith("<word ") && !pages.isEmpty()) {
            // The word's text runs to the next "</word>"; without one, the scan ends.
            const qsizetype end = html.indexOf("</word>", close);
            if (end < 0) {
                break;
            }
            // As the cache keeps it: a search placing its rows from the
            // cache puts them where the first one did.
            const auto kept = [&](QByteArrayView name) {
                // Rounds through float, the precision PutFloats stores, so a fresh parse and a
                // cached one give identical boxes.
                return double(static_cast<float>(Attribute(tag, name)));
            };
            // A missing coordinate is NaN; NaN compares false, so the box is not valid and the
            // word gets an empty QRectF.
            const QRectF box = Corners(kept("xMin"), kept("yMin"), kept("xMax"), kept("yMax"));
            const QString text = Unescape(QByteArrayView(html).sliced(close + 1, end - close - 1));
            // A word without a box takes its place in the text, but no place.
            pages.last().words.append(PageWord{text, box.isValid() ? box : QRectF(), line});
            // Seven is the length of "</word>".
            at = end + 7;
        }
    }
    return pages;
}

// Only rows of level 5 (words) are kept. A word's line is its page, block, paragraph and line
// together, and the counter advances each time that key changes. Pixels become points through
// scale: at 300 dpi a 300-pixel-wide word is 72 points wide. A dpi of 0 or less leaves pixels as
// they are.
QList<PageWord> ParseRecognizedWords(const QByteArray& tsv, double dpi) {
    // level page block paragraph line word left top width height confidence text
    QList<PageWord> words;
    const double scale = dpi > 0 ? 72 / dpi : 1;
    QList<int> lastLine;
    int line = -1;
    for (const QByteArray& row : tsv.split('\n')) {
        const QList<QByteArray> f = row.split('\t');
        // Skips the heading row, lines with too few fields, and the empty piece after the last
        // newline.
        if (f.size() < 12 || f.at(0) != "5") {
            continue;
        }
        const QString text = QString::fromUtf8(f.at(11)).trimmed();
        // A blank word is dropped before it can start a new line number.
        if (text.isEmpty()) {
            continue;
        }
        const QList<int> thisLine{f.at(1).toInt(), f.at(2).toInt(), f.at(3).toInt(),
                                  f.at(4).toInt()};
        if (thisLine != lastLine) {
            lastLine = thisLine;
            ++line;
        }
        // The TSV gives left, top, width and height, the same order QRectF takes.
        const QRectF box(f.at(6).toDouble() * scale, f.at(7).toDouble() * scale,
                         f.at(8).toDouble() * scale, f.at(9).toDouble() * scale);
        words.append(PageWord{text, box, line});
    }
    return words;
}

// The recognizer's output is TSV rows followed by plain text. A row with exactly 11 tabs (12
// columns) counts as TSV, and the first line that does not marks where the text begins. A last
// line without a newline is still checked.
void SplitRecognizedOutput(const QByteArray& output, QByteArray* tsv, QByteArray* text) {
    qsizetype at = 0;
    while (at < output.size()) {
        qsizetype end = output.indexOf('\n', at);
        end = end < 0 ? output.size() : end + 1;
        if (QByteArrayView(output).sliced(at, end - at).count('\t') != 11) {
            break;
        }
        at = end;
    }
    *tsv = output.left(at);
    *text = output.mid(at);
}

QByteArray RecognizedPageBlob(double dpi, const QByteArray& text, const QByteArray& tsv) {
    // The dpi goes first, written with three decimals, so the boxes can be scaled to points on
    // reading. A form feed ends the text.
    QByteArray blob = "dpi " + QByteArray::number(dpi, 'f', 3) + '\n' + text + '\f';
    for (const QByteArray& row : tsv.split('\n')) {
        // Rows of other levels are dropped, since the page, block, paragraph and line columns of
        // each word row already carry them.
        if (row.startsWith("5\t")) {  // words; the lines, blocks and page are known by them
            blob += row + '\n';
        }
    }
    return blob;
}

QByteArray RecognizedWordsId(int page) {
    return "recognised words, page " + QByteArray::number(page);
}

// Undoes RecognizedPageBlob. The text is everything between the first newline and the first form
// feed after it, and the words come after that form feed.
std::optional<RecognizedPage> ParseRecognizedPage(const QByteArray& blob) {
    const qsizetype lineEnd = blob.indexOf('\n');
    const qsizetype textEnd = blob.indexOf('\f', lineEnd + 1);
    bool ok = false;
    // Offset 4 skips "dpi ". A zero, unreadable or negative dpi rejects the whole blob.
    const double dpi = lineEnd < 0 ? 0 : blob.mid(4, lineEnd - 4).toDouble(&ok);
    if (!blob.startsWith("dpi ") || textEnd < 0 || !ok || dpi <= 0) {
        return std::nullopt;
    }
    return RecognizedPage{QString::fromUtf8(blob.mid(lineEnd + 1, textEnd - lineEnd - 1)),
                          ParseRecognizedWords(blob.mid(textEnd + 1), dpi)};
}

namespace {

// The form of a page's entry: a repeat search reads thousands of pages, so
// it is read with copies, not parsed.
constexpr QByteArrayView kPageBlobMagic = "tessaly page words 3\n";
// A word's box (four floats) and whether it begins a line (a byte).
constexpr qsizetype kWordSize = 17;

// Four bytes, little-endian, whatever the machine's byte order.
void PutInt(QByteArray& out, qint32 n) {
    char bytes[sizeof n];
    qToLittleEndian(n, bytes);
    out.append(bytes, sizeof n);
}

// Word boxes are stored as four-byte floats to keep blobs small; ParseBboxLayout rounds to the
// same precision.
void PutFloats(QByteArray& out, std::initializer_list<double> numbers) {
    for (const double d : numbers) {
        char bytes[sizeof(float)];
        qToLittleEndian(std::bit_cast<quint32>(static_cast<float>(d)), bytes);
        out.append(bytes, sizeof bytes);
    }
}

// Geometry keeps full double precision, eight bytes each.
void PutNumbers(QByteArray& out, std::initializer_list<double> numbers) {
    for (const double d : numbers) {
        char bytes[sizeof d];
        qToLittleEndian(std::bit_cast<quint64>(d), bytes);
        out.append(bytes, sizeof d);
    }
}

// Reads from p while it lasts; p is left after what was read.
class BlobReader {
  public:
    explicit BlobReader(QByteArrayView bytes) : p_(bytes.data()), end_(p_ + bytes.size()) {}
    bool Int(qint32* n) {
        return Take(sizeof *n, [&] { *n = qFromLittleEndian<qint32>(p_); });
    }
    bool Float(double* d) {
        return Take(sizeof(float),
                    [&] { *d = std::bit_cast<float>(qFromLittleEndian<quint32>(p_)); });
    }
    bool Byte(quint8* b) {
        return Take(1, [&] { *b = static_cast<quint8>(*p_); });
    }
    bool Number(double* d) {
        return Take(sizeof *d, [&] { *d = std::bit_cast<double>(qFromLittleEndian<quint64>(p_)); });
    }
    QByteArrayView Rest() const { return {p_, end_ - p_}; }
    // Clamped to the end, so skipping too far leaves an empty rest rather than running past the
    // data.
    void Skip(qsizetype n) { p_ += std::min<qsizetype>(n, end_ - p_); }

  private:
    template <typename Read>
    bool Take(size_t size, Read read) {
        // Checks the bytes left before reading, so a short blob returns false and leaves p_ where
        // it was.
        if (static_cast<size_t>(end_ - p_) < size) {
            return false;
        }
        read();
        p_ += size;
        return true;
    }
    const char* p_;
    const char* end_;
};

}  // namespace

// The magic, the rotation, the media box and crop box (x0 y0 x1 y1), the
// number of words, each word's box and whether it begins a line (the words
// of a line follow one another), then the placement.
QByteArray PageBlob(const PageGeometry& g, const QList<PageWord>& words, QByteArrayView placement) {
    QByteArray blob;
    // Eighty bytes cover the rotation, eight doubles and the word count: 4 + 64 + 4 = 72.
    blob.reserve(kPageBlobMagic.size() + 80 + words.size() * kWordSize + placement.size());
    blob.append(kPageBlobMagic);
    PutInt(blob, g.rotate);
    PutNumbers(blob, {g.media.left(), g.media.top(), g.media.right(), g.media.bottom(),
                      g.crop.left(), g.crop.top(), g.crop.right(), g.crop.bottom()});
    PutInt(blob, static_cast<qint32>(words.size()));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QRectF& box = words.at(i).box;
        PutFloats(blob, {box.left(), box.top(), box.right(), box.bottom()});
        blob.append(i == 0 || words.at(i).line != words.at(i - 1).line ? '\1' : '\0');
    }
    blob.append(placement);
    return blob;
}

QByteArray PageBlockId(const QByteArray& converterId, int page) {
    // Rounds down to the first page of the block. If kPagesABlock were 10, page 23 gives 22 / 10 *
    // 10 + 1 = 21, so the block covers pages 21-30.
    const int first = (page - 1) / kPagesABlock * kPagesABlock + 1;
    return converterId + "\nwords, pages " + QByteArray::number(first) + '-' +
           QByteArray::number(first + kPagesABlock - 1);
}

namespace {
constexpr QByteArrayView kPageBlockMagic = "tessaly page block 1\n";
}  // namespace

// The magic, then for each page its number, the size of its blob and the blob.
QByteArray PageBlock(const QMap<int, QByteArray>& pages) {
    QByteArray block(kPageBlockMagic.toByteArray());
    // QMap iterates in ascending key order, so pages are written sorted by number.
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        PutInt(block, it.key());
        PutInt(block, static_cast<qint32>(it.value().size()));
        block.append(it.value());
    }
    return block;
}

// The map holds views into block, so block must outlive it. A bad size or a cut-off entry empties
// the whole map. A repeated page number keeps its last entry.
QMap<int, QByteArrayView> ParsePageBlock(QByteArrayView block) {
    QMap<int, QByteArrayView> pages;
    if (!block.startsWith(kPageBlockMagic)) {
        return pages;
    }
    BlobReader in(block.sliced(kPageBlockMagic.size()));
    while (!in.Rest().isEmpty()) {
        qint32 page = 0;
        qint32 size = 0;
        // A size larger than the bytes left means a damaged block.
        if (!in.Int(&page) || !in.Int(&size) || size < 0 || in.Rest().size() < size) {
            return {};
        }
        pages.insert(page, in.Rest().first(size));
        in.Skip(size);
    }
    return pages;
}

std::optional<PageBlobRead> ParsePageBlob(QByteArrayView blob) {
    if (!blob.startsWith(kPageBlobMagic)) {
        return std::nullopt;
    }
    BlobReader in(blob.sliced(kPageBlobMagic.size()));
    std::array<double, 8> g{};
    qint32 rotate = 0;
    qint32 count = 0;
    bool ok = in.Int(&rotate);
    for (double& d : g) {
        ok = ok && in.Number(&d);
    }
    // A count beyond the words' bytes is not believed.
    if (!ok || !in.Int(&count) || count < 0 || in.Rest().size() / kWordSize < count) {
        return std::nullopt;
    }
    PageBlobRead read;
    // Each group of four is left, top, right, bottom, as PageBlob wrote them.
    read.geometry =
        PageGeometry{Corners(g[0], g[1], g[2], g[3]), Corners(g[4], g[5], g[6], g[7]), rotate};
    read.words.resize(count);
    int line = -1;
    for (PageWord& w : read.words) {
        std::array<double, 4> box{};
        quint8 beginsLine = 0;
        for (double& d : box) {
            in.Float(&d);
        }
        in.Byte(&beginsLine);
        line += beginsLine != 0 ? 1 : 0;
        w.line = line;
        w.box = Corners(box[0], box[1], box[2], box[3]);
    }
    // Whatever follows the last word is the placement, copied out of the view.
    read.placement = in.Rest().toByteArray();
    return read;
}

// Reads MediaBox, CropBox and rot lines after "Pages:". A page without a valid media box is
// dropped, and a missing or invalid crop box takes the media box.
QMap<int, PageGeometry> ParsePageGeometry(const QByteArray& pdfinfo) {
    //   Page    1 MediaBox:      0.00     0.00   612.00   792.00
    //   Page    1 rot:   90
    static const QRegularExpression box(QStringLiteral(
        "^Page\\s+(\\d+)\\s+(MediaBox|CropBox):\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*$"));
    static const QRegularExpression rot(QStringLiteral("^Page\\s+(\\d+)\\s+rot:\\s+(\\d+)\\s*$"));
    QMap<int, PageGeometry> pages;
    // The document's own title and the like come before "Pages:".
    bool pageLines = false;
    for (const QByteArray& raw : pdfinfo.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        // Stays true once the "Pages:" line has been seen; that line itself matches neither
        // pattern.
        pageLines = pageLines || line.startsWith(QLatin1String("Pages:"));
        if (!pageLines) {
            continue;
        }
        if (const QRegularExpressionMatch m = box.match(line); m.hasMatch()) {
            const QRectF r = Corners(m.captured(3).toDouble(), m.captured(4).toDouble(),
                                     m.captured(5).toDouble(), m.captured(6).toDouble());
            // operator[] creates the page's entry on its first line.
            PageGeometry& g = pages[m.captured(1).toInt()];
            (m.captured(2) == QLatin1String("MediaBox") ? g.media : g.crop) = r;
        } else if (const QRegularExpressionMatch r = rot.match(line); r.hasMatch()) {
            // Brings the rotation into 0..359: 450 gives 90.
            pages[r.captured(1).toInt()].rotate = ((r.captured(2).toInt() % 360) + 360) % 360;
        }
    }
    for (auto it = pages.begin(); it != pages.end();) {
        if (!it->media.isValid()) {
            it = pages.erase(it);
            continue;
        }
        if (!it->crop.isValid()) {
            it->crop = it->media;
        }
        ++it;
    }
    return pages;
}

namespace {

// A point of the frame of PageWord (the media box turned, from its top left)
// in user space.
QPointF FrameToUser(QPointF d, const PageGeometry& g) {
    // The frame's origin is the top left of the turned media box with y growing downwards, while
    // user space has y growing upwards. Unrotated on a 0 0 612 792 media box, (10, 20) maps to
    // (10, 772). At 90 it maps to (20, 10): QRectF's top is the smaller y, the page's bottom in
    // user space.
    const QRectF& m = g.media;
    switch (g.rotate) {
        case 90:
            return {m.left() + d.y(), m.top() + d.x()};
        case 180:
            return {m.right() - d.x(), m.top() + d.y()};
        case 270:
            return {m.right() - d.y(), m.bottom() - d.x()};
        default:
            return {m.left() + d.x(), m.bottom() - d.y()};
    }
}

// A point of user space on the page as shown: its crop box turned, from the
// top left corner.
QPointF UserToShownPoint(QPointF u, const PageGeometry& g) {
    // Measures from the turned crop box's top left. Unrotated on crop box 0 0 612 792, (10, 772)
    // maps back to (10, 20).
    const QRectF& c = g.crop;
    switch (g.rotate) {
        case 90:
            return {u.y() - c.top(), u.x() - c.left()};
        case 180:
            return {c.right() - u.x(), u.y() - c.top()};
        case 270:
            return {c.bottom() - u.y(), c.right() - u.x()};
        default:
            return {u.x() - c.left(), c.bottom() - u.y()};
    }
}

}  // namespace

// QRectF's top is its smaller y: in user space, the bottom of the page.
QRectF ToUserSpace(const QRectF& box, const PageGeometry& page) {
    // Rotation may swap the corners, so Corners puts them back in order.
    const QPointF a = FrameToUser(box.topLeft(), page);
    const QPointF b = FrameToUser(box.bottomRight(), page);
    return Corners(a.x(), a.y(), b.x(), b.y());
}

QRectF UserToShown(const QRectF& user, const PageGeometry& page) {
    const QPointF a = UserToShownPoint(user.topLeft(), page);
    const QPointF b = UserToShownPoint(user.bottomRight(), page);
    return Corners(a.x(), a.y(), b.x(), b.y());
}

// A quarter turn swaps the sides: a 612 x 792 crop box is shown as 792 x 612.
QSizeF ShownSize(const PageGeometry& page) {
    const QSizeF crop = page.crop.size();
    return page.rotate == 90 || page.rotate == 270 ? crop.transposed() : crop;
}

namespace {

// The program on pages first..last of the PDF (from standard input when
// pdfBytes are given); toStandardOutput: the program takes where to write
// after the PDF, and writes there.
ShellOutcome RunOnPages(const QString& program, QStringList arguments, const QString& pdf,
                        const QByteArray& pdfBytes, int first, int last, ShellOptions shell,
                        bool toStandardOutput = true) {
    // shell arrives as a copy, so these settings do not reach the caller's options.
    shell.maxOutput = kMaxTextBytes;
    shell.input = pdfBytes;
    const QString standardStream = QStringLiteral("-");
    arguments = QStringList{QStringLiteral("-f"), QString::number(first), QStringLiteral("-l"),
                            QString::number(last)} +
                arguments + QStringList{pdfBytes.isNull() ? pdf : standardStream};
    // The trailing "-" sends the program's result to standard output, where ShellAndWait collects
    // it.
    if (toStandardOutput) {
        arguments.append(standardStream);
    }
    return ShellAndWait(program, arguments, shell);
}

}  // namespace

std::optional<QList<PageLayout>> ReadPageWords(const QString& converter, const QString& pdf,
                                               const QByteArray& pdfBytes, int first, int last,
                                               const ShellOptions& shell, Failure* reason) {
    const ShellOutcome o =
        RunOnPages(converter, {QStringLiteral("-bbox-layout")}, pdf, pdfBytes, first, last, shell);
    if (!o.Succeeded()) {
        *reason = ProgramFailure(o);
        return std::nullopt;
    }
    // Pages are numbered from first, the page the converter was asked to start at.
    return ParseBboxLayout(o.output, first);
}

std::optional<QString> ReadPagesText(const QString& converter, const QString& pdf,
                                     const QByteArray& pdfBytes, int first, int last,
                                     const ShellOptions& shell, Failure* reason) {
    const ShellOutcome o = RunOnPages(converter, {}, pdf, pdfBytes, first, last, shell);
    const std::optional<QByteArray> text = WholeConverterText(o, reason);
    if (!text) {
        return std::nullopt;
    }
    return DecodeConverterText(*text);
}

std::optional<QMap<int, PageGeometry>> ReadPageGeometry(const QString& converter,
                                                        const QString& pdf,
                                                        const QByteArray& pdfBytes, int first,
                                                        int last, const ShellOptions& shell,
                                                        Failure* reason) {
    const QString pdfinfo = RunnableProgram(QStringLiteral("pdfinfo"), converter);
    const ShellOutcome o =
        RunOnPages(pdfinfo, {QStringLiteral("-box")}, pdf, pdfBytes, first, last, shell, false);
    if (!o.Succeeded()) {
        *reason = ProgramFailure(o, Program::PageSizes);
        return std::nullopt;
    }
    return ParsePageGeometry(o.output);
}

}  // namespace tessaly
