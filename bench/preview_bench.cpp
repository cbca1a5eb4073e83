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
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// Runs the event loop until done() holds or ms have passed, sleeping while
// nothing happens (a loop that spins would take a core from the renderer).
// A timer wakes it to look at the clock.
template <class Done>
bool RunUntil(Done done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(5);
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// Milliseconds from selecting the row until the preview has its page.
double TimeToPage(ListView* list, PreviewWindow* preview, int row, bool* failed) {
    int shown = 0;
    const auto c =
        QObject::connect(preview, &PreviewWindow::pageShown, preview, [&shown] { ++shown; });
    QElapsedTimer t;
    t.start();
    // Selecting the current row again changes nothing, and shows nothing.
    if (list->currentIndex().row() == row) {
        std::printf("row %d: already selected\n", row + 1);
        *failed = true;
    }
    Select(list, row);
    if (!RunUntil([&shown] { return shown > 0; }, 30000)) {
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
    const int step = std::max(1, n / (want * 2));
    // Not the first row: it is current already, and its page shown on opening.
    for (int i = step; i < n && rows.size() < want; i += step) {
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
        // Another page first, cached too: neither this row nor the one
        // current now (the previous row of the list).
        TimeToPage(list, preview, rows.at((i + 1) % rows.size()), &bad);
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

// Presses Down as a held key repeats; the longest stall of the window's thread.
double PressDown(ListView* list, int presses, int intervalMs) {
    StallMeter stall;
    stall.Start();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
        const qint64 next = qint64(i + 1) * intervalMs;
        RunUntil([&t, next] { return t.elapsed() >= next; }, intervalMs);
    }
    return stall.StopMs();
}

void HoldDown(ListView* list, PreviewWindow* preview, int from, int presses, int intervalMs) {
    bool ignored = false;
    TimeToPage(list, preview, from, &ignored);
    int shown = 0;
    const auto c =
        QObject::connect(preview, &PreviewWindow::pageShown, preview, [&shown] { ++shown; });
    QElapsedTimer t;
    t.start();
    const double stallMs = PressDown(list, presses, intervalMs);
    const double held = double(t.nsecsElapsed()) / 1e6;
    const auto& last = ModelOf<ResultsModel>(*list->window(), "ListView2").Row(from + presses + 1);
    const QString want =
        QStringLiteral("%1 \u2014 page %2").arg(QFileInfo(last.path).fileName()).arg(last.page);
    auto* title = Part<QLabel>(*preview, "PreviewTitle");
    QElapsedTimer settle;
    settle.start();
    RunUntil([title, &want] { return title->text() == want; }, 30000);
    std::printf(
        "hold Down %d rows (%d ms apart): longest stall %.1f ms, held %.0f ms, last "
        "page after %lld ms, on the last row's page: %s, pages drawn %d\n",
        presses, intervalMs, stallMs, held, static_cast<long long>(settle.elapsed()),
        title->text() == want ? "yes" : "NO", shown);
}

// The pages of rows of one file, encrypted with a password, made by the
// preview itself (no window): decryption, drawing and placing together.
void MeasureProtected(const ResultsModel& results, const QList<int>& rows) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    const QString source = results.Row(rows.first() + 1).path;
    if (qpdf.isEmpty() ||
        QProcess::execute(
            qpdf, {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                   QStringLiteral("256"), QStringLiteral("--"), source, locked}) != 0) {
        std::printf("protected file: qpdf could not encrypt %s\n", qPrintable(source));
        return;
    }
    PagePreview preview;
    QList<double> times;
    QSet<int> pages;
    for (int i = 1; i <= results.rowCount() && pages.size() < 8; ++i) {
        PreviewRow row = RowForPreview(results, i);
        if (row.path != source || pages.contains(row.page)) {
            continue;
        }
        pages.insert(row.page);
        row.path = locked;
        QString password = QStringLiteral("user");
        row.passwords = {Secret::TakeText(password)};
        QSignalSpy ready(&preview, &PagePreview::pageReady);
        QElapsedTimer t;
        t.start();
        preview.Show(row);
        ready.wait(30000);
        times.append(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("protected file (%s, %lld pages): median %.1f ms  max %.1f ms\n",
                qPrintable(QFileInfo(source).fileName()), static_cast<long long>(times.size()),
                Median(times), times.isEmpty() ? 0 : *std::max_element(times.begin(), times.end()));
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
    if (Results(w).rowCount() < 400) {
        std::printf("too few rows for the benchmark\n");
        return 0;
    }
    auto* preview = Part<PreviewWindow>(w, "PreviewWindow");
    auto* list = Part<ListView>(w, "ListView2");
    // The same keys with the preview closed: what the machine's load and the
    // list alone cost the window's thread.
    Select(list, 0);
    std::printf("hold Down 300 rows, preview closed: longest stall %.1f ms\n",
                PressDown(list, 300, 33));
    Select(list, 0);
    int opened = 0;
    const auto c =
        QObject::connect(preview, &PreviewWindow::pageShown, preview, [&opened] { ++opened; });
    Part<QAction>(w, "PreviewAction")->setChecked(true);
    RunUntil([&opened] { return opened > 0; }, 30000);  // the current row's page
    QObject::disconnect(c);
    MeasureSelections(list, preview, SpreadRows(Results(w), 25));
    HoldDown(list, preview, Results(w).rowCount() / 3, 300, 33);
    MeasureProtected(Results(w), SpreadRows(Results(w), 25));
    std::printf("pictures cached: %.1f MB\n",
                double(Part<PagePreview>(w, "PagePreview")->CachedBytes()) / 1048576.0);
    return 0;
}
