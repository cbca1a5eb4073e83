// The page preview on a real corpus, in the real window: how long the page of
// a newly selected row takes to appear (median), a page already shown, and
// holding Down through 300 rows (the longest stall of the window's thread,
// and whether the preview ends on the last row's page). Run it with a warm
// text cache (it searches once first). Prints figures; never fails on timing.
//
// Usage: preview_bench [CORPUS_FOLDER [PHRASE]]  (default /work/corpus, "figure")
#include "commands/pagepreview.h"
#include "fakeplatform.h"
#include "shell/listview.h"
#include "shell/mainwindow.h"
#include "shell/previewwindow.h"
#include "windowfixture.h"
#include "windowparts.h"

#include "stallmeter.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tessaly;

namespace {

double Median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

void Select(ListView* list, int row) {
    list->selectionModel()->setCurrentIndex(
        list->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Runs the event loop until the preview has shown pages more than before
// (false after 30 s). Events are processed in place: a QEventLoop would
// return at once once the splash's closing has asked the program to quit.
bool WaitForPages(const int& shown, int before) {
    QElapsedTimer t;
    t.start();
    while (shown <= before && t.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return shown > before;
}

// Milliseconds from selecting the row until the preview has its page.
double TimeToPage(ListView* list, PreviewWindow* preview, int row, bool* failed) {
    int shown = 0;
    const auto c =
        QObject::connect(preview, &PreviewWindow::pageShown, preview, [&shown] { ++shown; });
    QElapsedTimer t;
    t.start();
    Select(list, row);
    if (!WaitForPages(shown, 0)) {
        std::printf("row %d: no page after 30 s\n", row + 1);
        *failed = true;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(c);
    *failed = *failed || !Part<QLabel>(*preview, "PreviewMessage")->isHidden();
    return ms;
}

// Rows of distinct pages, spread over the list.
QList<int> SpreadRows(const ResultsModel& results, int want) {
    QList<int> rows;
    QSet<QString> seen;
    const int n = results.rowCount();
    for (int i = 0; i < n && rows.size() < want; i += std::max(1, n / (want * 2))) {
        const auto& r = results.Row(i + 1);
        if (!seen.contains(r.path + QString::number(r.page))) {
            seen.insert(r.path + QString::number(r.page));
            rows.append(i);
        }
    }
    return rows;
}

void MeasureSelections(ListView* list, PreviewWindow* preview, const QList<int>& rows) {
    QList<double> fresh;
    QList<double> again;
    int failed = 0;
    StallMeter stall;
    stall.Start();
    for (int row : rows) {
        bool bad = false;
        fresh.append(TimeToPage(list, preview, row, &bad));
        failed += bad;
    }
    const double stallMs = stall.StopMs();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int row = rows.at(i);
        bool bad = false;
        // Another page first (the last one shown is current still), cached too.
        TimeToPage(list, preview, rows.at(i == 0 ? 1 : i - 1), &bad);
        again.append(TimeToPage(list, preview, row, &bad));
    }
    std::printf(
        "new row, page appears:     median %7.1f ms  max %7.1f ms  (%lld rows, %d not "
        "shown; longest stall %.1f ms)\n",
        Median(fresh), *std::max_element(fresh.begin(), fresh.end()),
        static_cast<long long>(fresh.size()), failed, stallMs);
    std::printf("page already shown:        median %7.1f ms  max %7.1f ms\n", Median(again),
                *std::max_element(again.begin(), again.end()));
}

void HoldDown(ListView* list, PreviewWindow* preview, int from, int presses, int intervalMs) {
    bool ignored = false;
    TimeToPage(list, preview, from, &ignored);
    int shown = 0;
    const auto c =
        QObject::connect(preview, &PreviewWindow::pageShown, preview, [&shown] { ++shown; });
    StallMeter stall;
    stall.Start();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
        QTest::qWait(intervalMs);
    }
    const double held = double(t.nsecsElapsed()) / 1e6;
    const auto& last = ModelOf<ResultsModel>(*list->window(), "ListView2").Row(from + presses + 1);
    const QString want =
        QStringLiteral("%1 \u2014 page %2").arg(QFileInfo(last.path).fileName()).arg(last.page);
    auto* title = Part<QLabel>(*preview, "PreviewTitle");
    QElapsedTimer settle;
    settle.start();
    while (title->text() != want && settle.elapsed() < 30000) {
        QTest::qWait(5);
    }
    std::printf(
        "hold Down %d rows (%d ms apart): longest stall %.1f ms, held %.0f ms, last "
        "page after %lld ms, on the last row's page: %s, pages drawn %d\n",
        presses, intervalMs, stall.StopMs(), held, static_cast<long long>(settle.elapsed()),
        title->text() == want ? "yes" : "NO", shown);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    const QString corpus =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/corpus");
    const QString phrase = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("figure");
    QStringList files;
    for (QDirIterator it(corpus, {QStringLiteral("*.pdf")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        files.append(it.next());
    }
    files.sort();
    FakePlatform p;
    MainWindow w(&p);
    w.Start();
    w.show();
    FileList(w).AddTexts(files);
    QElapsedTimer t;
    t.start();
    RunSearch(w, phrase, 600000);  // warms the text cache
    std::printf("%lld files, phrase \"%s\": %d rows (search %lld ms)\n",
                static_cast<long long>(files.size()), qPrintable(phrase), Results(w).rowCount(),
                static_cast<long long>(t.elapsed()));
    Part<QAction>(w, "PreviewAction")->setChecked(true);
    auto* preview = Part<PreviewWindow>(w, "PreviewWindow");
    auto* list = Part<ListView>(w, "ListView2");
    if (Results(w).rowCount() < 400) {
        std::printf("too few rows for the benchmark\n");
        return 0;
    }
    MeasureSelections(list, preview, SpreadRows(Results(w), 25));
    HoldDown(list, preview, Results(w).rowCount() / 3, 300, 33);
    std::printf("pictures cached: %.1f MB\n",
                double(Part<PagePreview>(w, "PagePreview")->CachedBytes()) / 1048576.0);
    return 0;
}
