// Where occurrences sit on their pages: small PDFs written here with a
// standard font, whose widths give each word's box, searched with the rows
// placed, and each page placed again alone as the preview asks for it.
#include "cache/textcache.h"
#include "extract/converter.h"
#include "extract/pagewords.h"
#include "promises.h"
#include "report/describe.h"
#include "search/pageplaces.h"
#include "search/searchrun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaly;

namespace {

struct Line {
    int x = 0;
    int y = 0;
    QByteArray text;  // Helvetica, 12 points; \x01 is the ligature fi
};
struct PageSpec {
    QByteArray mediaBox;
    int rotate = 0;
    QList<Line> lines;
};

// Helvetica's widths (its AFM), in thousandths of the size. Its metrics have
// no glyph named uniFB01: poppler gives the ligature no width.
int Width(char c) {
    static const QHash<char, int> widths{
        {' ', 278}, {'-', 333}, {'\x01', 0}, {'a', 556}, {'b', 556}, {'c', 500}, {'d', 556},
        {'e', 556}, {'f', 278}, {'g', 556},  {'h', 556}, {'i', 222}, {'j', 222}, {'k', 500},
        {'l', 222}, {'m', 833}, {'n', 556},  {'o', 556}, {'p', 556}, {'q', 556}, {'r', 333},
        {'s', 500}, {'t', 278}, {'u', 556},  {'w', 722}, {'x', 500}};
    return widths.value(c);
}

// The box of characters from..to of a line, in user space: from the
// baseline, the font's descender (-207) to its ascender (718).
QRectF Span(const Line& line, qsizetype from, qsizetype to) {
    double x0 = line.x;
    for (qsizetype i = 0; i < from; ++i) {
        x0 += Width(line.text.at(i)) * 0.012;
    }
    double x1 = x0;
    for (qsizetype i = from; i < to; ++i) {
        x1 += Width(line.text.at(i)) * 0.012;
    }
    return {QPointF(x0, line.y - 2.484), QPointF(x1, line.y + 8.616)};
}

QByteArray Pdf(const QList<PageSpec>& pages) {
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
        "/Differences [1 /uniFB01] >> >>"};
    QByteArray kids;
    for (const PageSpec& p : pages) {
        QByteArray content = "BT /F1 12 Tf ";
        for (const Line& l : p.lines) {
            content += QByteArray("1 0 0 1 %1 %2 Tm (")
                           .replace("%1", QByteArray::number(l.x))
                           .replace("%2", QByteArray::number(l.y)) +
                       l.text + ") Tj ";
        }
        content += "ET";
        const auto number = QByteArray::number(objects.size() + 1);
        kids += number + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [" + p.mediaBox + "] /Rotate " +
                       QByteArray::number(p.rotate) +
                       " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       QByteArray::number(objects.size() + 2) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
                       content + "\nendstream");
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref =
        "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    return pdf + xref + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(pdf.size()) + "\n%%EOF\n";
}

}  // namespace

Q_DECLARE_METATYPE(QList<PageSpec>)

class TestPlacement : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void rowsArePlaced_data();
    void rowsArePlaced();
};

void TestPlacement::rowsArePlaced_data() {
    QTest::addColumn<QList<PageSpec>>("pages");
    QTest::addColumn<QString>("phrase");
    // In user space, for each row of the search.
    QTest::addColumn<QList<QList<QRectF>>>("boxes");
    const QByteArray letter = "0 0 612 792";
    const Line brown{100, 700, "the quick brown"};
    const Line fox{100, 686, "fox jumps"};
    const Line cats{100, 700, "cat and cat"};
    QTest::newRow("over a line break")
        << QList<PageSpec>{{letter, 0, {brown, fox}}} << "brown fox"
        << QList<QList<QRectF>>{{Span(brown, 10, 15), Span(fox, 0, 3)}};
    // The same page turned: the rotation changes how it is shown, not its
    // user space.
    QTest::newRow("rotated page") << QList<PageSpec>{{letter, 90, {brown, fox}}} << "brown fox"
                                  << QList<QList<QRectF>>{{Span(brown, 10, 15), Span(fox, 0, 3)}};
    const Line ligature{100, 700, "a \x01nal word"};
    QTest::newRow("ligature") << QList<PageSpec>{{letter, 0, {ligature}}} << "final"
                              << QList<QList<QRectF>>{{Span(ligature, 2, 6)}};
    QTest::newRow("two on one line")
        << QList<PageSpec>{{letter, 0, {cats}}} << "cat"
        << QList<QList<QRectF>>{{Span(cats, 0, 3)}, {Span(cats, 8, 11)}};
    const Line far{200, 900, "cat and cat"};
    QTest::newRow("media box not at 0") << QList<PageSpec>{{"100 200 712 992", 0, {far}}} << "and"
                                        << QList<QList<QRectF>>{{Span(far, 4, 7)}};
    QTest::newRow("turned the other way, media box not at 0")
        << QList<PageSpec>{{"50 50 662 842", 270, {cats}}} << "and"
        << QList<QList<QRectF>>{{Span(cats, 4, 7)}};
    // The converter joins "exam-" and "ple" and drops the hyphen: its share
    // of the word's box is left out.
    const Line exam{100, 700, "an exam-"};
    const Line ple{100, 686, "ple here"};
    QRectF examBox = Span(exam, 3, 8);
    examBox.setWidth(examBox.width() * 4 / 5);
    QTest::newRow("hyphen at a line end") << QList<PageSpec>{{letter, 0, {exam, ple}}} << "example"
                                          << QList<QList<QRectF>>{{examBox, Span(ple, 0, 3)}};
    // It belongs to two pages: no one place.
    QTest::newRow("runs on to the next page: not placed")
        << QList<PageSpec>{{letter, 0, {cats}}, {letter, 0, {fox}}} << "cat fox"
        << QList<QList<QRectF>>{{}};
}

void TestPlacement::rowsArePlaced() {
    QFETCH(QList<PageSpec>, pages);
    QFETCH(QString, phrase);
    QFETCH(QList<QList<QRectF>>, boxes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(Pdf(pages)) > 0);
    f.close();
    SearchOptions o;
    o.converter = ConverterPath();
    o.phrase = phrase;
    o.placeRows = true;
    o.cache = std::make_shared<TextCache>(dir.filePath(QStringLiteral("cache")));
    const RunOutcome run = RunSearch({path}, o, 60000);
    QVERIFY(run.completed && run.files.size() == 1);
    const QList<Hit>& hits = run.files.first().hits;
    // Again, with the words the first search kept: the very same places.
    const RunOutcome again = RunSearch({path}, o, 60000);
    QVERIFY(again.completed && again.files.size() == 1 && again.files.first().facts.fromCache);
    for (qsizetype i = 0; i < hits.size() && i < again.files.first().hits.size(); ++i) {
        QCOMPARE(again.files.first().hits.at(i).boxes, hits.at(i).boxes);
    }
    QCOMPARE(hits.size(), boxes.size());
    const auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.left() - b.left()) < 0.05 && std::abs(a.right() - b.right()) < 0.05 &&
               std::abs(a.top() - b.top()) < 0.05 && std::abs(a.bottom() - b.bottom()) < 0.05;
    };
    for (qsizetype i = 0; i < hits.size(); ++i) {
        QCOMPARE(hits.at(i).boxes.size(), boxes.at(i).size());
        for (qsizetype k = 0; k < boxes.at(i).size(); ++k) {
            QVERIFY2(near(hits.at(i).boxes.at(k), boxes.at(i).at(k)),
                     qPrintable(QStringLiteral("row %1 box %2").arg(i).arg(k)));
        }
    }
    // The preview's places of the first row's page: the same rows, as the
    // page is shown (its crop box turned, from the top left corner).
    Failure reason;
    const std::optional<PagePlaces> places =
        PlaceOnPage(PageRequest{path, hits.first().page, phrase, o.match, {}}, &reason);
    QVERIFY2(places, qPrintable(Describe(reason)));
    QCOMPARE(places->occurrences.size(), hits.size());
    const PageSpec& page = pages.at(hits.first().page - 1);
    const QList<QByteArray> m = page.mediaBox.split(' ');
    const QRectF media(QPointF(m[0].toDouble(), m[1].toDouble()),
                       QPointF(m[2].toDouble(), m[3].toDouble()));
    const PageGeometry geometry{media, media, page.rotate};
    QCOMPARE(places->size, ShownSize(geometry));
    for (qsizetype i = 0; i < hits.size(); ++i) {
        QCOMPARE(places->occurrences.at(i).size(), boxes.at(i).size());
        for (qsizetype k = 0; k < boxes.at(i).size(); ++k) {
            const QRectF shown = places->occurrences.at(i).at(k);
            QVERIFY(near(shown, UserToShown(boxes.at(i).at(k), geometry)));
            QVERIFY(QRectF(QPointF(0, 0), places->size).contains(shown));
        }
    }
}

QTEST_GUILESS_MAIN(TestPlacement)
#include "test_placement.moc"
