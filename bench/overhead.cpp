// What the engine adds to each file beyond the converter itself: the copy,
// the process start and wait, the read, the scan and the hand-over in list
// order. The converter here is cp(1), which "converts" a PDF into a text file
// in well under a millisecond, so nearly all that remains is our own cost.
// Prints figures; never fails on timing.
#include "search/searchrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include <spawn.h>
#include <sys/wait.h>

using namespace tessaly;

extern char** environ;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 500;
    const QString cp = QStandardPaths::findExecutable(QStringLiteral("cp"));
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString p = dir.path() + QStringLiteral("/small%1.pdf").arg(i);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("a small file with the word salad in it. ").repeated(50));
        paths.append(p);
    }

    // The bare converter: posix_spawn and waitpid, one file after the other.
    QElapsedTimer t;
    t.start();
    const QByteArray out = (dir.path() + QStringLiteral("/bare.txt")).toLocal8Bit();
    const QByteArray exe = cp.toLocal8Bit();
    for (int i = 0; i < files; ++i) {
        const QByteArray in = paths.at(i).toLocal8Bit();
        char* args[] = {const_cast<char*>(exe.constData()), const_cast<char*>(in.constData()),
                        const_cast<char*>(out.constData()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, exe.constData(), nullptr, nullptr, args, environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    const double bareMs = double(t.nsecsElapsed()) / 1e6;

    for (int jobs : {1, 2}) {
        SearchOptions o;
        o.converter = cp;
        o.phrase = QStringLiteral("salad");
        o.jobs = jobs;
        o.tempFolder = dir.path();
        SearchRun run(paths, o);
        qsizetype hits = 0;
        QObject::connect(&run, &SearchRun::fileFinished,
                         [&](const FileResult& r) { hits += r.hits.size(); });
        QObject::connect(&run, &SearchRun::completed, &app, &QCoreApplication::quit);
        t.restart();
        QString error;
        run.Start(&error);
        QCoreApplication::exec();
        const double runMs = double(t.nsecsElapsed()) / 1e6;
        std::printf("jobs %d: %d files, %lld rows, %.1f ms in all, %.2f ms a file", jobs, files,
                    qlonglong(hits), runMs, runMs / files);
        if (jobs == 1) {
            std::printf("; the bare converter %.2f ms a file, so the engine adds %.2f ms a file",
                        bareMs / files, (runMs - bareMs) / files);
        }
        std::printf("\n");
    }
    return 0;
}
