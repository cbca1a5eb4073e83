// How long the window's thread is held while the lists carry a million rows:
// appending them as a search would, scrolling, selecting, clearing, saving and
// copying. A 1 ms timer on the window's thread notes the longest gap between
// its ticks; a gap is a stall the user would feel. Prints figures; never fails
// on timing.
#include "fakeplatform.h"
#include "results/exportcommands.h"
#include "shell/listview.h"
#include "shell/mainwindow.h"
#include "windowparts.h"

#include "stallmeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace results;

namespace {

long ResidentKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Report(const char* what, double stallMs, double totalMs) {
    std::printf("%-44s longest stall %8.1f ms   took %8.1f ms\n", what, stallMs, totalMs);
    std::fflush(stdout);
}

constexpr int kPerFile = 1000;

// Runs work with the meter on and prints its longest stall and how long it took.
void Measure(StallMeter& meter, const char* what, const std::function<void()>& work) {
    QElapsedTimer total;
    meter.Start();
    total.start();
    work();
    Report(what, meter.StopMs(), double(total.elapsed()));
}

// Appends as a run does: one batch per file, from the event loop.
void AppendAsARunDoes(MainWindow& w, int rows) {
    int added = 0;
    QTimer feeder;
    QEventLoop appendLoop;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        QList<results::ResultRow> batch;
        batch.reserve(kPerFile);
        const QString path =
            QStringLiteral("/data/pdfs/folder %1/document number %1.pdf").arg(added / kPerFile);
        for (int i = 0; i < kPerFile && added < rows; ++i, ++added) {
            batch.append({path,
                          QStringLiteral("...the salad at position %1 of this file...").arg(i),
                          i + 1});
        }
        Results(w).AddRows(std::move(batch));
        if (added >= rows) {
            appendLoop.quit();
        }
    });
    feeder.start(0);
    appendLoop.exec();
    feeder.stop();
    Wait(50);
}

void ScrollTopToBottom(MainWindow& w) {
    QScrollBar* bar = Part<ListView>(w, "ListView2")->verticalScrollBar();
    for (int step = 0; step <= 20; ++step) {
        bar->setValue(bar->maximum() * step / 20);
        Wait(5);
    }
    Part<ListView>(w, "ListView2")->scrollToBottom();
    Wait(20);
}

void SelectTopMiddleEnd(MainWindow& w, int rows) {
    for (int r : {1, rows / 2, rows}) {
        Part<ListView>(w, "ListView2")->setCurrentIndex(Results(w).index(r - 1, 0));
        Wait(5);
    }
}

void WaitFor(const QFuture<void>& work) {
    while (!work.isFinished()) {
        Wait(10);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir temp;
    FakePlatform platform;
    MainWindow w(&platform);
    w.Start();
    w.show();
    StallMeter meter;

    std::printf("rows: %d (%d per file), RSS at start %ld kB\n", rows, kPerFile,
                ResidentKb("VmRSS:"));
    Measure(meter, "append 1,000 rows per file", [&] { AppendAsARunDoes(w, rows); });
    Measure(meter, "scroll top to bottom in 20 steps", [&] { ScrollTopToBottom(w); });
    Measure(meter, "select rows at top, middle, end", [&] { SelectTopMiddleEnd(w, rows); });

    const QString saved = temp.path() + QStringLiteral("/results.txt");
    platform.saveAnswers.push_back(saved);
    Measure(meter, "save as text",
            [&] { WaitFor(SaveResultsAsText(platform, Results(w), Pointer(w))); });
    std::printf("%-44s %lld bytes\n", "  saved file", QFileInfo(saved).size());

    Measure(meter, "copy to clipboard (none ticked: all)",
            [&] { WaitFor(CopyResultsToClipboard(platform, Results(w), Pointer(w))); });
    std::printf("%-44s %lld characters\n", "  clipboard text",
                qlonglong(platform.clipboard.size()));
    platform.clipboard.clear();

    std::printf("RSS with %d rows: %ld kB, peak %ld kB\n", rows, ResidentKb("VmRSS:"),
                ResidentKb("VmHWM:"));
    Measure(meter, "Clear Results", [&] {
        Results(w).Clear();
        Wait(20);
    });
    std::printf("RSS after clearing: %ld kB\n", ResidentKb("VmRSS:"));
    return 0;
}
