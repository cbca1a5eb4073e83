// makecorpus: writes a folder of generated PDFs for the benchmark.
//
//   makecorpus FOLDER [COUNT [SEED]]
//
// COUNT files (300 by default) of 1 to 30 pages, most of them short, with
// text pdftotext can read back. About one page in four holds the word
// "tessellation", the phrase the benchmark looks for. The same SEED gives the
// same corpus, so that runs on different days compare.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

const QStringList& Words() {
    static const QStringList words = QStringLiteral(
                                         "the of and to in is was for on that with as by at "
                                         "from this be are or an which it not have has had "
                                         "report annual figure table section page index note "
                                         "method result value river bank green salad market "
                                         "harvest winter summer garden stone bridge tower "
                                         "letter number system process record volume chapter "
                                         "survey county parish office council minutes budget")
                                         .split(u' ', Qt::SkipEmptyParts);
    return words;
}

constexpr int kLinesPerPage = 54;
constexpr int kLineLength = 90;

QString MakeLine(QRandomGenerator& rng, bool withPhrase) {
    const QStringList& words = Words();
    QString line;
    const int phraseAt = withPhrase ? rng.bounded(kLineLength - 20) : -1;
    while (line.size() < kLineLength) {
        if (phraseAt >= 0 && line.size() >= phraseAt && !line.contains(u"tessellation")) {
            line += QStringLiteral("tessellation ");
        }
        line += words.at(rng.bounded(static_cast<int>(words.size()))) + u' ';
    }
    return line.trimmed();
}

// Mostly short documents with a long tail, as real folders have.
int PageCount(QRandomGenerator& rng) {
    const double r = rng.generateDouble();
    return 1 + static_cast<int>(r * r * 29.999);
}

bool WritePdf(const QString& path, int pages, QRandomGenerator& rng) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Tessaly benchmark"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (int p = 0; p < pages; ++p) {
        if (p > 0) {
            writer.newPage();
        }
        const int phraseLine = rng.bounded(4) == 0 ? rng.bounded(kLinesPerPage) : -1;
        for (int l = 0; l < kLinesPerPage; ++l) {
            painter.drawText(40, 40 + 14 * l, MakeLine(rng, l == phraseLine));
        }
    }
    return painter.end();
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    bool countOk = true;
    bool seedOk = true;
    const int count = args.size() > 1 ? args.at(1).toInt(&countOk) : 300;
    const quint32 seed = args.size() > 2 ? args.at(2).toUInt(&seedOk) : 20131107u;
    if (args.isEmpty() || args.size() > 3 || !countOk || !seedOk || count <= 0) {
        std::fputs("usage: makecorpus FOLDER [COUNT [SEED]]\n", stderr);
        return 2;
    }
    const QString& folder = args.at(0);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "makecorpus: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    QRandomGenerator rng(seed);
    int totalPages = 0;
    for (int i = 0; i < count; ++i) {
        const int pages = PageCount(rng);
        const QString path = QStringLiteral("%1/doc%2.pdf").arg(folder).arg(i, 4, 10, QChar(u'0'));
        if (!WritePdf(path, pages, rng)) {
            std::fprintf(stderr, "makecorpus: cannot write %s\n", qPrintable(path));
            return 1;
        }
        totalPages += pages;
    }
    std::printf("makecorpus: %d files, %d pages in %s\n", count, totalPages, qPrintable(folder));
    return 0;
}
