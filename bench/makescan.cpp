// makescan OUT.pdf PAGES: writes a scan of PAGES pages (pictures only, no
// text layer) whose page N says "Page N" and "Item N:", for the text
// recognition benchmark.
// makescan OUT.pdf TEXT...: one page for each TEXT.
// makescan OUT.pdf --images IMAGE...: one page for each picture (pages of a
// real document rendered by pdftoppm, say), filling an A4 page.
// makescan OUT.pdf --text TEXT...: one page of real text for each TEXT (not
// a scan), to put beside scanned pages with qpdf.

#include "pdfmaker.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

namespace {

QStringList Report(int pages) {
    QStringList texts;
    for (int n = 1; n <= pages; ++n) {
        texts.append(
            QStringLiteral("Page %1 of the quarterly report.\n\n"
                           "The committee met on the first Monday of the month to review the "
                           "accounts of the harbour office, the repairs to the north pier and the "
                           "new timetable of the ferry. Item %1: the marker word for this page is "
                           "zebra%1, and it appears on no other page.\n\n"
                           "Members asked for the figures to be sent before the next meeting, and "
                           "the secretary agreed to circulate the minutes within a week.")
                .arg(n));
    }
    return texts;
}

bool ImagesPdf(const QString& path, const QStringList& files) {
    QList<QImage> images;
    for (const QString& file : files) {
        images.append(QImage(file));
        if (images.last().isNull()) {
            std::fprintf(stderr, "makescan: cannot read %s\n", qPrintable(file));
            return false;
        }
    }
    return MakeImagePdf(path, images);
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QStringList args = QGuiApplication::arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: makescan OUT.pdf PAGES | makescan OUT.pdf TEXT...\n");
        return 2;
    }
    const QString out = args.takeFirst();
    if (args.first() == QLatin1String("--images")) {
        return ImagesPdf(out, args.mid(1)) ? 0 : 1;
    }
    if (args.first() == QLatin1String("--text")) {
        return MakePdf(out, args.mid(1)) ? 0 : 1;
    }
    bool isNumber = false;
    const int pages = args.size() == 1 ? args.at(0).toInt(&isNumber) : 0;
    return MakeScannedPdf(out, isNumber && pages > 0 ? Report(pages) : args) ? 0 : 1;
}
