// The user goes on while the program works: the lists changed during a run,
// the window closed in the middle of a search or an export. The work ends or
// stops quietly, no row is shown under the wrong file, no converter is left
// running, nothing is left behind.
#include "commands/searchcommand.h"
#include "faultfixture.h"
#include "promises.h"
#include "shell/mainwindow.h"
#include "standin.h"
#include "windowparts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using results::ResultRow;

using namespace tessaly;

using namespace Qt::StringLiterals;

class TestFaultsUserActions : public QObject {
    Q_OBJECT
  private:
    FaultFixture fx_;

  private Q_SLOTS:
    void initTestCase() { QVERIFY(fx_.Prepare()); }
    void init() { fx_.Reset(); }
    void cleanup() {
        fx_.VerifyTempEmpty();
        fx_.VerifyNoConverterRunning();
    }

    void listChangedDuringRun_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("results cleared") << u"clear results"_s;
        QTest::newRow("file list cleared") << u"clear files"_s;
        QTest::newRow("file list rows removed") << u"remove files"_s;
    }
    void listChangedDuringRun() {
        QFETCH(QString, change);
        QTemporaryDir bin;
        Window w(WriteStandIn(bin.path(), u"conv"_s, u"sleep 0.1\n"_s + PrintFakeText()), 2);
        QStringList paths;
        QMap<QString, QString> markers;
        for (int n = 1; n <= 16; ++n) {
            paths.append(fx_.Put(n));
            markers.insert(paths.last(), u"mk%1x"_s.arg(n));
        }
        w.files.AddTexts(paths);
        QSignalSpy ended(&w.search, &SearchCommand::runEnded);
        w.search.StartSearch(kPhrase, MatchOptions{});
        QTRY_VERIFY_WITH_TIMEOUT(w.results.Count() >= 4, 20000);
        if (change == u"clear results"_s) {
            w.results.Clear();
        } else if (change == u"clear files"_s) {
            w.files.Clear();
        } else {
            w.files.Remove(1);
            w.files.Remove(w.files.Count());
        }
        QVERIFY(ended.wait(30000));
        VerifyRowsBelong(w.results, markers);
        // What stays is whole files, in list order, up to the last one.
        int at = 0;
        for (int row = 1; row <= w.results.Count(); row += 2) {
            QCOMPARE(w.results.Text(row + 1), w.results.Text(row));
            const int index = static_cast<int>(paths.indexOf(w.results.Text(row)));
            QVERIFY(index >= at);
            at = index;
        }
        QCOMPARE(w.results.Text(w.results.Count()), paths.last());
        if (change == u"clear results"_s) {
            QCOMPARE(w.results.Count() % 2, 0);
            const int kept = w.results.Count() / 2;
            QCOMPARE(paths.indexOf(w.results.Text(1)), paths.size() - kept);
        } else {
            QCOMPARE(w.results.Count(), 32);
        }
        QCOMPARE(w.platform.Texts(), QStringList{u"Done."_s});
    }

    void destroyedDuringRun_data() {
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("script");
        QTest::newRow("command, converter hangs") << false << u"exec sleep 60"_s;
        QTest::newRow("window, converter hangs") << true << u"exec sleep 60"_s;
        QTest::newRow("window, converter's child hangs")
            << true << u"sleep 60 & echo $! >> \"$P\"\nwait"_s;
    }
    // No crash, no converter left running, nothing left in TEMP.
    void destroyedDuringRun() {
        QFETCH(bool, window);
        QFETCH(QString, script);
        QTemporaryDir bin;
        const QString pids = bin.filePath(u"pids"_s);
        const QString conv = WriteStandIn(bin.path(), u"conv"_s,
                                          u"P='"_s + pids + u"'\necho $$ >> \"$P\"\n"_s + script);
        const QStringList paths{fx_.Put(1), fx_.Put(2), fx_.Put(3)};
        FakePlatform platform;
        qsizetype shown = 0;  // messages of the start-up
        if (window) {
            platform.settings.insert(u"TextCache"_s, u"0"_s);
            platform.settings.insert(u"ShowAgain"_s, u"1"_s);
            auto* form = new MainWindow(&platform);
            QSignalSpy loaded(form, &MainWindow::loaded);
            form->Start();
            QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
            Search(*form).SetConverterPath(conv);
            Search(*form).SetJobs(2);
            FileList(*form).AddTexts(paths);
            shown = platform.messages.size();
            Search(*form).StartSearch(kPhrase, MatchOptions{});
            QTRY_VERIFY_WITH_TIMEOUT(ReadPids(pids).size() >= 2, 10000);
            form->close();
            delete form;
        } else {
            ListModel files;
            ResultsModel results;
            MousePointer pointer;
            auto* search = new SearchCommand(platform, files, results, pointer);
            search->SetConverterPath(conv);
            search->SetJobs(2);
            files.AddTexts(paths);
            search->StartSearch(kPhrase, MatchOptions{});
            QTRY_VERIFY_WITH_TIMEOUT(ReadPids(pids).size() >= 2, 10000);
            delete search;
        }
        QCoreApplication::processEvents();
        const QList<int> alive = StillRunning(ReadPids(pids));
        QVERIFY2(alive.isEmpty(),
                 qPrintable(u"still running: "_s + QString::number(alive.value(0))));
        QCOMPARE(platform.messages.size(), shown);
    }

    // The window closed while a scan's pages are read: no recogniser left
    // running, nothing left in TEMP (checked after each test).
    void closedDuringRecognition() {
        QTemporaryDir bin;
        const QString pids = bin.filePath(u"pids"_s);
        // Every file is a scan: pages without text, rendered to (empty) pictures.
        const QString conv = WriteStandIn(bin.path(), u"conv"_s, u"printf '\\f\\f'"_s);
        // Inch-square pages, and their pictures at 300 dots per inch.
        WriteStandIn(
            bin.path(), u"pdfinfo"_s,
            u"printf 'Pages: 2\\nPage 1 MediaBox: 0 0 72 72\\nPage 2 MediaBox: 0 0 72 72\\n'"_s);
        WriteStandIn(bin.path(), u"pdftoppm"_s,
                     u"for a; do last=$a; done\n"
                     u"{ printf 'P5 300 300 255\\n'; head -c 90000 /dev/zero; } > \"$last.pgm\""_s);
        WriteStandIn(
            bin.path(), u"tesseract"_s,
            u"case \"$1\" in\n"
            u"--version) echo 'tesseract 5.3.0'; exit 0 ;;\n"
            u"--list-langs) printf 'List of available languages in \"/none/\" (1):\\neng\\n'; "
            u"exit 0 ;;\n"
            u"esac\n"
            u"echo $$ >> '"_s +
                pids + u"'\nexec sleep 60"_s);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
        FakePlatform platform;
        platform.settings.insert(u"TextCache"_s, u"0"_s);
        platform.settings.insert(u"ShowAgain"_s, u"1"_s);
        platform.answers.push_back(Platform::Answer::Yes);  // read the scans
        auto* form = new MainWindow(&platform);
        QSignalSpy loaded(form, &MainWindow::loaded);
        form->Start();
        QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
        Search(*form).SetConverterPath(conv);
        FileList(*form).AddTexts({fx_.Put(1), fx_.Put(2)});
        Search(*form).StartSearch(kPhrase, MatchOptions{});
        QTRY_VERIFY_WITH_TIMEOUT(ReadPids(pids).size() >= 2, 20000);
        QElapsedTimer closing;
        closing.start();
        form->close();
        delete form;
        qputenv("PATH", path);
        QCOMPARE(StillRunning(ReadPids(pids)), QList<int>());
        // Killed, not waited for: the recognisers would sleep for a minute.
        QVERIFY(closing.elapsed() < 30000);
    }

    void destroyedDuringExport_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("save as text") << u"PushButton4"_s;
        QTest::newRow("copy to the clipboard") << u"PushButton8"_s;
        QTest::newRow("workbook") << u"PushButton13"_s;
    }
    // The work goes on without the window, then ends quietly: no message, a
    // saved file whole or not there, nothing left in TEMP.
    void destroyedDuringExport() {
        QFETCH(QString, button);
        // In a child of its own: should the rest of a command still reach for the
        // window, Qt's debug build stops the process, and that must not end this one.
        TESSALY_RUN_IN_CHILD(false, false, "");
        QTemporaryDir out;
        const QString target = out.filePath(u"saved.txt"_s);
        FakePlatform platform;
        platform.settings.insert(u"TextCache"_s, u"0"_s);
        platform.saveAnswers.push_back(target);
        constexpr int kRows = 200000;
        platform.settings.insert(u"ShowAgain"_s, u"1"_s);
        auto* form = new MainWindow(&platform);
        QSignalSpy loaded(form, &MainWindow::loaded);
        form->Start();
        QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
        Results(*form).AddRows(QList<ResultRow>(
            kRows, ResultRow{u"/some/file.pdf"_s, u"...a needle in the text..."_s}));
        auto* b = form->findChild<QPushButton*>(button);
        QVERIFY(b);
        const int before = static_cast<int>(platform.messages.size());
        b->click();
        delete form;
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(100);
        QCOMPARE(platform.messages.size(), before);
        const QStringList saved = Leftovers(out.path());
        QVERIFY2(saved.isEmpty() || saved == QStringList{u"saved.txt"_s},
                 qPrintable(saved.join(u' ')));
        QCOMPARE(platform.opened, QStringList());
        if (!saved.isEmpty() && button == u"PushButton13"_s) {
            QCOMPARE(QProcess::execute(u"unzip"_s, {u"-tqq"_s, target}), 0);
        } else if (!saved.isEmpty()) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QCOMPARE(bytes.count("\r\n"), kRows + 2);
            QVERIFY(bytes.endsWith("\r\n\r\n"));
        }
        const QStringList left = Leftovers(fx_.TempFolder());
        for (const QString& name : left) {
            QFile::remove(fx_.TempFolder() + u'/' + name);
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
};

QTEST_MAIN(TestFaultsUserActions)
#include "test_faults_useractions.moc"
