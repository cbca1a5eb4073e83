// Faults of the environment while the program works: files that go away or
// become unreadable, a TEMP that cannot be written, folders that close during
// a walk, the lists changed during a run, the window destroyed mid-work. The
// promise is the same as for bad input: the work ends, nothing is lost
// without a word, no row is shown under the wrong file, nothing is left
// behind.
#include "fakeplatform.h"
#include "filelist/addcommands.h"
#include "promises.h"
#include "results/exportcommands.h"
#include "search/searchcommand.h"
#include "search/searchrun.h"
#include "shell/form1.h"
#include "core/listmodel.h"
#include "core/mousepointer.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString kPhrase = u"needle"_s;

QStringList MarkersIn(const QString& text) {
    static const QRegularExpression re(u"mk\\d+x"_s);
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        found.append(it.next().captured());
    }
    return found;
}

// The stand-in copies its "PDF" as the text, so a plain file is its own text.
// A file whose text begins with "slow" takes a while, "hang" never ends.
const QString kCopyingConverter =
    u"echo $$ >> \"$(dirname \"$0\")/pids\"\n"
    "case \"$(head -c 4 \"$1\")\" in slow) sleep 1;; hang) exec sleep 60;; esac\n"
    "cat \"$1\" > \"$2\""_s;

struct Window {
    FakePlatform platform;
    ListModel files;
    ListModel results;
    MousePointer pointer;
    SearchCommand search{platform, files, results, pointer};
    explicit Window(const QString& converter, int jobs = 1) {
        results.AddColumn(u"Results (File)"_s);
        results.AddColumn(u" Where"_s);
        search.SetConverterPath(converter);
        search.SetJobs(jobs);
    }
    bool Search() {
        QSignalSpy ended(&search, &SearchCommand::runEnded);
        search.PushButton7_Click(kPhrase, true);
        return !search.Running() || ended.wait(60000);
    }
};

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;
    QTemporaryDir temp_;  // TEMP of every run
    QTemporaryDir bin_;
    QString converter_;
    int files_ = 0;

    // A plain file that the copying stand-in turns into the text
    // "<lead> needle mk<n>x ... needle mk<n>x": two rows per file.
    QString Put(int n, const QString& lead = QString(), const QString& folder = QString()) {
        const QString path =
            (folder.isEmpty() ? dir_.path() : folder) + u"/file %1.pdf"_s.arg(++files_);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            qFatal("cannot write %s", qPrintable(path));
        }
        const QString marker = u"mk%1x"_s.arg(n);
        f.write((lead + u" needle "_s + marker + u" and then some filler text, needle "_s + marker)
                    .toUtf8());
        return path;
    }

    // Every row carries its own file's marker.
    void VerifyRowsBelong(const ListModel& results, const QMap<QString, QString>& markers) {
        for (int row = 1; row <= results.Count(); ++row) {
            const QStringList found = MarkersIn(results.SubItem(row, 1));
            QVERIFY2(found == QStringList{markers.value(results.Text(row))},
                     qPrintable(results.Text(row) + u": "_s + results.SubItem(row, 1)));
        }
    }

    void VerifyTempEmpty() {
        const QStringList left = Leftovers(temp_.path());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

    void VerifyNoConverterRunning() {
        const QList<int> alive = StillRunning(ReadPids(bin_.filePath(u"pids"_s)));
        QVERIFY2(alive.isEmpty(),
                 qPrintable(u"converter still running: "_s + QString::number(alive.value(0))));
    }

  private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid() && temp_.isValid() && bin_.isValid());
        converter_ = WriteStandIn(bin_.path(), u"conv"_s, kCopyingConverter);
        qputenv("TEMP", QFile::encodeName(temp_.path()));
    }
    void init() { QFile::remove(bin_.filePath(u"pids"_s)); }
    void cleanup() {
        VerifyTempEmpty();
        VerifyNoConverterRunning();
    }

    void fileGoesAwayAfterAdding_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("duringRun");
        QTest::newRow("deleted before the search") << u"delete"_s << false;
        QTest::newRow("deleted while earlier files convert") << u"delete"_s << true;
        QTest::newRow("replaced by a folder") << u"folder"_s << true;
        QTest::newRow("renamed") << u"rename"_s << true;
    }
    void fileGoesAwayAfterAdding() {
        QFETCH(QString, how);
        QFETCH(bool, duringRun);
        Window w(converter_);
        const QString first = Put(1, u"slow"_s);
        const QString gone = Put(2);
        const QString last = Put(3);
        w.files.AddTexts({first, gone, last});
        const auto vanish = [&] {
            if (how == u"rename"_s) {
                QFile::rename(gone, gone + u".moved"_s);
                return;
            }
            QFile::remove(gone);
            if (how == u"folder"_s) {
                QDir().mkpath(gone);
            }
        };
        if (!duringRun) {
            vanish();
        }
        QSignalSpy ended(&w.search, &SearchCommand::runEnded);
        w.search.PushButton7_Click(kPhrase, true);
        if (duringRun) {
            QTest::qWait(300);  // the first file takes a second
            vanish();
        }
        QVERIFY(ended.wait(30000));
        VerifyRowsBelong(w.results, {{first, u"mk1x"_s}, {last, u"mk3x"_s}});
        QCOMPARE(w.results.Count(), 4);
        const QString done = w.platform.messages.last().text;
        QVERIFY2(done.startsWith(u"Done.\n\n1 file could not be searched:\n"_s + gone +
                                 u" (Cannot copy"_s),
                 qPrintable(done));
        // The failed copy is reported once, at its line.
        QCOMPARE(w.platform.messages.size(), 2);
        QVERIFY(w.platform.messages.at(0).text.contains(u"at line 114"_s));
        QDir().rmdir(gone);
    }

    void fileBecomesUnreadable_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the file") << false;
        QTest::newRow("the folder it is in") << true;
    }
    void fileBecomesUnreadable() {
        TESSALY_REQUIRE_PERMISSIONS();
        QFETCH(bool, folder);
        Window w(converter_);
        const QString closedFolder = dir_.filePath(u"closed"_s);
        QVERIFY(QDir().mkpath(closedFolder));
        const QString good = Put(1);
        const QString locked = Put(2, QString(), closedFolder);
        w.files.AddTexts({good, locked, good});
        QVERIFY(::chmod(QFile::encodeName(folder ? closedFolder : locked).constData(), 0) == 0);
        QVERIFY(w.Search());
        ::chmod(QFile::encodeName(folder ? closedFolder : locked).constData(), 0755);
        VerifyRowsBelong(w.results, {{good, u"mk1x"_s}});
        QCOMPARE(w.results.Count(), 4);
        const QString done = w.platform.messages.last().text;
        QVERIFY2(
            done.contains(locked + u" (Cannot copy"_s) && done.contains(u"Permission denied"_s),
            qPrintable(done));
    }

    void tempCannotBeWritten_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("TEMP is a file") << u"file"_s;
        QTest::newRow("TEMP is missing") << u"missing"_s;
        QTest::newRow("TEMP is read-only") << u"read-only"_s;
    }
    // Nothing starts, one report names the folder, and nothing is written
    // there; the workbook export, which needs no TEMP, saves where it is told.
    void tempCannotBeWritten() {
        TESSALY_REQUIRE_PERMISSIONS();
        QFETCH(QString, kind);
        const QString target = dir_.filePath(u"temp-"_s + kind);
        if (kind == u"file"_s) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        } else if (kind == u"read-only"_s) {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0555) == 0);
        }
        qputenv("TEMP", QFile::encodeName(target));
        Window w(converter_);
        w.files.AddTexts({Put(1)});
        const bool ended = w.Search();
        w.results.AddRows({ListRow{{u"/a.pdf"_s, u"needle"_s}}});
        const QString book = dir_.filePath(u"book-"_s + kind + u".xlsx"_s);
        w.platform.saveAnswers.push_back(book);
        QFuture<void> exported = PushButton13_Click(w.platform, w.results, w.pointer);
        QTRY_VERIFY_WITH_TIMEOUT(exported.isFinished(), 30000);
        QCoreApplication::processEvents();
        qputenv("TEMP", QFile::encodeName(temp_.path()));
        QVERIFY(ended);
        QVERIFY(!w.search.Running());
        QCOMPARE(w.platform.messages.size(), 1);
        const QString report = w.platform.messages.at(0).text;
        QVERIFY2(report.contains(target) && report.contains(u"at line 110\r\r"_s),
                 qPrintable(report));
        QCOMPARE(w.platform.opened, QStringList{book});
        QVERIFY(QFileInfo(book).size() > 0);
        QCOMPARE(w.pointer.State(), MousePointer::kNormal);
        if (kind == u"file"_s) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("keep"));
        } else if (kind == u"read-only"_s) {
            QCOMPARE(Leftovers(target), QStringList());
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    // Someone empties TEMP while a run goes on: the files after that are named,
    // never searched with text that is not theirs.
    void runFolderRemovedDuringRun() {
        QList<QString> paths{Put(1, u"slow"_s)};
        for (int n = 2; n <= 4; ++n) {
            paths.append(Put(n));
        }
        SearchOptions o;
        o.converter = converter_;
        o.phrase = kPhrase;
        o.jobs = 1;
        const RunOutcome out = RunSearch(paths, o, 30000, [](SearchRun& run) {
            QTest::qWait(300);
            QDir(run.TemporaryFolder()).removeRecursively();
        });
        QVERIFY(out.completed);
        QCOMPARE(out.files.size(), 4);
        for (const FileResult& r : out.files) {
            const QString own = u"mk%1x"_s.arg(paths.indexOf(r.path) + 1);
            if (r.status == FileResult::Status::Searched) {
                for (const Hit& h : r.hits) {
                    QCOMPARE(MarkersIn(h.excerpt), QStringList{own});
                }
            } else {
                QVERIFY2(r.Unsearched() && !r.reason.isEmpty(), qPrintable(r.path));
            }
        }
        for (const FileResult& r : out.files) {
            qInfo("%s: %s", qPrintable(QFileInfo(r.path).fileName()), qPrintable(r.reason));
        }
    }

    // Folders closed one after another while the walk goes through them: each
    // folder's files are listed, or the folder is named.
    void foldersCloseDuringAWalk() {
        TESSALY_REQUIRE_PERMISSIONS();
        QTemporaryDir tree;
        QStringList folders;
        for (int d = 0; d < 40; ++d) {
            for (int e = 0; e < 5; ++e) {
                const QString f = tree.path() + u"/d%1/e%2"_s.arg(d, 2, 10, QChar(u'0')).arg(e);
                QVERIFY(QDir().mkpath(f));
                folders.append(f);
                for (int n = 0; n < 3; ++n) {
                    QFile file(f + u"/f%1.pdf"_s.arg(n));
                    QVERIFY(file.open(QIODevice::WriteOnly));
                }
            }
        }
        std::atomic<bool> go{false};
        std::thread closer([&] {
            while (!go) {
                std::this_thread::yield();
            }
            for (qsizetype i = folders.size() - 1; i >= 0; i -= 7) {
                ::chmod(QFile::encodeName(folders.at(i)).constData(), 0);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        go = true;
        AddRows rows = RowsForFolder(tree.path());
        closer.join();
        for (const QString& f : std::as_const(folders)) {
            ::chmod(QFile::encodeName(f).constData(), 0755);
        }
        int closed = 0;
        for (const QString& f : std::as_const(folders)) {
            const int listed = static_cast<int>(
                std::count_if(rows.rows.cbegin(), rows.rows.cend(),
                              [&](const QString& r) { return r.startsWith(f + u'/'); }));
            const bool named = rows.unreadable.contains(f);
            QVERIFY2(listed == 3 || (listed == 0 && named),
                     qPrintable(f + u": "_s + QString::number(listed)));
            closed += named ? 1 : 0;
        }
        QCOMPARE(rows.rows.removeDuplicates(), 0);
        qInfo("%d of %lld folders were closed before the walk reached them", closed,
              folders.size());
        // The message names them (at most ten, and counts the rest).
        if (!rows.unreadable.isEmpty()) {
            QVERIFY(UnreadableFoldersMessage(rows.unreadable).contains(rows.unreadable.first()));
        }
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
        Window w(WriteStandIn(bin.path(), u"conv"_s, u"sleep 0.1\ncat \"$1\" > \"$2\""_s), 2);
        QStringList paths;
        QMap<QString, QString> markers;
        for (int n = 1; n <= 16; ++n) {
            paths.append(Put(n));
            markers.insert(paths.last(), u"mk%1x"_s.arg(n));
        }
        w.files.AddTexts(paths);
        QSignalSpy ended(&w.search, &SearchCommand::runEnded);
        w.search.PushButton7_Click(kPhrase, true);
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
        const QStringList paths{Put(1), Put(2), Put(3)};
        FakePlatform platform;
        qsizetype shown = 0;  // messages of the start-up
        if (window) {
            platform.settings.insert(u"TextCache"_s, u"0"_s);
            auto* form = new Form1(&platform);
            form->SetSplashPause(0);
            QSignalSpy loaded(form, &Form1::loaded);
            form->Form_Load();
            QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
            form->search().SetConverterPath(conv);
            form->search().SetJobs(2);
            form->fileList().AddTexts(paths);
            shown = platform.messages.size();
            form->search().PushButton7_Click(kPhrase, true);
            QTRY_VERIFY_WITH_TIMEOUT(ReadPids(pids).size() >= 2, 10000);
            form->close();
            delete form;
        } else {
            ListModel files;
            ListModel results;
            MousePointer pointer;
            auto* search = new SearchCommand(platform, files, results, pointer);
            search->SetConverterPath(conv);
            search->SetJobs(2);
            files.AddTexts(paths);
            search->PushButton7_Click(kPhrase, true);
            QTRY_VERIFY_WITH_TIMEOUT(ReadPids(pids).size() >= 2, 10000);
            delete search;
        }
        QCoreApplication::processEvents();
        const QList<int> alive = StillRunning(ReadPids(pids));
        QVERIFY2(alive.isEmpty(),
                 qPrintable(u"still running: "_s + QString::number(alive.value(0))));
        QCOMPARE(platform.messages.size(), shown);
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
        auto* form = new Form1(&platform);
        form->SetSplashPause(0);
        QSignalSpy loaded(form, &Form1::loaded);
        form->Form_Load();
        QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
        form->results().AddRows(
            QList<ListRow>(kRows, ListRow{{u"/some/file.pdf"_s, u"...a needle in the text..."_s}}));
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
        const QStringList left = Leftovers(temp_.path());
        for (const QString& name : left) {
            QFile::remove(temp_.filePath(name));
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
