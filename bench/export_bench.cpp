// Times the exports of a results list of a million rows: the two text
// builders, the text file (built whole, then in slices) and the workbook.
#include "commands/listmodel.h"
#include "reference.h"
#include "results/textexport.h"
#include "results/xlsxexport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace results;

namespace {
template <class F>
void Time(const char* what, F&& work) {
    QElapsedTimer t;
    t.start();
    work();
    std::printf("%-20s %8.3f s\n", what, static_cast<double>(t.nsecsElapsed()) / 1e9);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;

    // A thousand files with a thousand hits each, excerpts of about 90
    // characters, a few with "=" in them, every tenth row ticked.
    ResultsTable table;
    table.headers = {QStringLiteral("Results (File)"), QStringLiteral(" Where")};
    table.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QString path =
            QStringLiteral("/home/user/Documents/reports/2023/quarterly report %1.pdf")
                .arg(i / 1000);
        const QString excerpt =
            QStringLiteral(
                "...the committee agreed that the salad budget for item %1 should be "
                "raised%2 by the end of the year...")
                .arg(i)
                .arg(i % 7 == 0 ? QStringLiteral(" (a=b)") : QString());
        table.rows.append({path, excerpt, i % 1000 + 1});
        table.checked.append(i % 10 == 0);
    }
    std::printf("%d rows\n", rows);

    QTemporaryDir dir;
    QString saved;
    Time("SaveListViewText", [&] { saved = SaveListViewText(table); });
    Time("CopyListViewText", [&] { (void)CopyListViewText(table); });
    table.checked.fill(false);
    QString copied;
    Time("Copy (none ticked)", [&] { copied = CopyListViewText(table); });
    const QString text = dir.filePath(QStringLiteral("results.txt"));
    Time("WriteTextFile", [&] { WriteTextFile(saved, text); });
    Time("SaveListViewAsText", [&] { SaveListViewAsText(table, text); });
    const QString book = dir.filePath(QStringLiteral("results.xlsx"));
    Time("WriteWorkbook", [&] { WriteWorkbook(table, book); });
    std::printf("text %lld chars, clipboard %lld chars, file %lld bytes, workbook %lld bytes\n",
                static_cast<long long>(saved.size()), static_cast<long long>(copied.size()),
                static_cast<long long>(QFileInfo(text).size()),
                static_cast<long long>(QFileInfo(book).size()));
    return 0;
}
