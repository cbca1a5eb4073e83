// The window under load: a folder tree of 100,000 entries added with the
// folder command, then a search over 10,000 files of that list. A 1 ms timer
// on the window's thread notes the longest gap between its ticks (a stall the
// user would feel). cp(1) stands in for the converter so that the figures are
// the program's own, not pdftotext's. Prints figures; never fails on timing.
#include "commands/addcommands.h"
#include "commands/searchcommand.h"
#include "fakeplatform.h"
#include "shell/mainwindow.h"
#include "windowparts.h"

#include "stallmeter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace tessaly;
using namespace filelist;

namespace {
long Kb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int searchFiles = argc > 2 ? std::atoi(argv[2]) : 10000;
    QTemporaryDir root;
    // 100 folders of 10 subfolders, files spread over them; a third are PDFs.
    QElapsedTimer t;
    t.start();
    int made = 0;
    for (int a = 0; made < entries; ++a) {
        for (int b = 0; b < 10 && made < entries; ++b) {
            const QString dir = root.path() + QStringLiteral("/d%1/e%2").arg(a).arg(b);
            QDir().mkpath(dir);
            made += 2;
            for (int i = 0; i < 98 && made < entries; ++i, ++made) {
                QFile f(
                    dir +
                    (i % 3 == 0 ? QStringLiteral("/f%1.pdf") : QStringLiteral("/f%1.txt")).arg(i));
                f.open(QIODevice::WriteOnly);
                f.write("a small file: salad\n");
            }
        }
    }
    std::printf("tree of %d entries made in %.1f s\n", made, double(t.elapsed()) / 1000);

    FakePlatform platform;
    MainWindow w(&platform);
    w.Start();
    w.show();
    StallMeter meter;

    platform.folderAnswers.push_back(root.path());
    QSignalSpy walked(&FolderAdd(w), &FolderAddCommand::walkFinished);
    meter.Start();
    t.restart();
    QTimer::singleShot(0, &w, [&] { FolderAdd(w).AddFolder(); });
    walked.wait(600000);
    std::printf("%-40s longest stall %7.1f ms, took %7.1f s, %d rows\n", "add the tree's PDF files",
                meter.StopMs(), double(t.elapsed()) / 1000, FileList(w).Count());

    QStringList list = FileList(w).Texts().mid(0, searchFiles);
    FileList(w).Clear();
    FileList(w).AddTexts(list);
    Search(w).SetConverterPath(QStandardPaths::findExecutable(QStringLiteral("cp")));
    Search(w).SetCache(nullptr);
    QSignalSpy ended(&Search(w), &SearchCommand::runEnded);
    meter.Start();
    t.restart();
    Search(w).StartSearch(QStringLiteral("salad"), MatchOptions{});
    ended.wait(600000);
    std::printf("%-40s longest stall %7.1f ms, took %7.1f s, %d rows\n",
                "search the first files of the list", meter.StopMs(), double(t.elapsed()) / 1000,
                Results(w).Count());
    std::printf("messages: %s\n",
                qPrintable(platform.Texts().join(QStringLiteral(" | ")).left(200)));
    std::printf("RSS %ld kB, peak %ld kB\n", Kb("VmRSS:"), Kb("VmHWM:"));
    return 0;
}
