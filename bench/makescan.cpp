// makescan OUT.pdf PAGES: writes a scan of PAGES pages (pictures only, no
// text layer) whose page N says "Page N" and names a word found on it alone,
// for the text recognition benchmark.

#include "pdfmaker.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const int pages = argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    if (pages <= 0) {
        std::fprintf(stderr, "usage: makescan OUT.pdf PAGES\n");
        return 2;
    }
    QStringList texts;
    for (int n = 1; n <= pages; ++n) {
        texts.append(QStringLiteral(
                         "Page %1 of the quarterly report.\n\n"
                         "The committee met on the first Monday of the month to review the "
                         "accounts of the harbour office, the repairs to the north pier and the "
                         "new timetable of the ferry. Item %1: the marker word for this page is "
                         "zebra%1, and it appears on no other page.\n\n"
                         "Members asked for the figures to be sent before the next meeting, and "
                         "the secretary agreed to circulate the minutes within a week.")
                         .arg(n));
    }
    return MakeScannedPdf(QString::fromLocal8Bit(argv[1]), texts) ? 0 : 1;
}
