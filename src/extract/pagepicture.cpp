#include "extract/pagepicture.h"

#include "extract/reasons.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaly {

QList<PageSize> ParsePageSizes(const QByteArray& pdfinfo, int pages) {
    //   Page    1 MediaBox:      0.00     0.00   612.00   792.00
    static const QRegularExpression box(QStringLiteral(
        "^Page\\s+(\\d+)\\s+MediaBox:\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*$"));
    QList<PageSize> sizes(std::max(0, pages));
    // The document's own title and the like come before "Pages:", and may
    // hold anything; the pages' lines come after it.
    bool pageLines = false;
    for (const QByteArray& raw : pdfinfo.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        if (line.startsWith(QLatin1String("Pages:"))) {
            pageLines = true;
            continue;
        }
        const QRegularExpressionMatch m = box.match(line);
        if (!pageLines || !m.hasMatch()) {
            continue;
        }
        const int page = m.captured(1).toInt();
        if (page >= 1 && page <= pages) {
            const double w = std::abs(m.captured(4).toDouble() - m.captured(2).toDouble());
            const double h = std::abs(m.captured(5).toDouble() - m.captured(3).toDouble());
            sizes[page - 1] = PageSize{w, h};
        }
    }
    const bool all = std::all_of(sizes.cbegin(), sizes.cend(), [](const PageSize& s) {
        return s.width > 0 && s.height > 0 && std::isfinite(s.width * s.height);
    });
    return all ? sizes : QList<PageSize>();
}

double RenderDpi(const PageSize& page, double maxPixels) {
    // pdftoppm may round each side up a pixel: (a d + 1)(b d + 1) <= max,
    // with a and b the sides in inches, solved for the resolution d.
    const double a = page.width / 72;
    const double b = page.height / 72;
    if (!(a > 0 && b > 0)) {
        return kRenderDpi;
    }
    const double d =
        (std::sqrt((a + b) * (a + b) + 4 * a * b * (maxPixels - 1)) - (a + b)) / (2 * a * b);
    return std::min(kRenderDpi, d);
}

namespace {
// The width, height and where the pixels begin of a grey picture that
// pdftoppm -gray writes: "P5", width, height, 255, each followed by white
// space, then a byte a pixel.
struct PgmHeader {
    qint64 width = 0;
    qint64 height = 0;
    qint64 dataStart = 0;
};
bool ReadPgmHeader(QFile& f, PgmHeader* h) {
    const QByteArray head = f.read(64);
    static const QRegularExpression form(QStringLiteral("^P5\\s+(\\d+)\\s+(\\d+)\\s+255\\s"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(head));
    if (!m.hasMatch()) {
        return false;
    }
    h->width = m.captured(1).toLongLong();
    h->height = m.captured(2).toLongLong();
    h->dataStart = m.capturedEnd(0);
    constexpr qint64 kMaxSide = 1 << 24;  // far beyond any page; keeps the product in range
    return h->width <= kMaxSide && h->height <= kMaxSide;
}
}  // namespace

QString PictureProblem(const QString& pgmPath, const PageSize& page, double dpi) {
    // pdftoppm rounds each side; a rotated page comes out turned.
    auto want =
        std::pair(std::llround(page.width * dpi / 72), std::llround(page.height * dpi / 72));
    QString problem = QString::fromUtf16(Reason::kBadPicture).arg(want.first).arg(want.second);
    QFile f(pgmPath);
    PgmHeader h;
    if (!f.open(QIODevice::ReadOnly) || !ReadPgmHeader(f, &h) ||
        f.size() != h.dataStart + h.width * h.height) {
        return problem;
    }
    auto got = std::pair(h.width, h.height);
    if (got.first > got.second) {
        std::swap(got.first, got.second);
    }
    if (want.first > want.second) {
        std::swap(want.first, want.second);
    }
    const auto near = [](qint64 a, qint64 b) {
        return std::abs(a - b) <= 2 + b / 100;
    };
    return near(got.first, want.first) && near(got.second, want.second) ? QString() : problem;
}

bool ListsNoPictures(const QByteArray& pdfimages) {
    // A heading, a line of dashes, then a line for each picture.
    const qsizetype dashes = pdfimages.indexOf("\n---");
    const qsizetype after = dashes < 0 ? -1 : pdfimages.indexOf('\n', dashes + 1);
    return after >= 0 && pdfimages.mid(after + 1).trimmed().isEmpty();
}

}  // namespace tessaly
