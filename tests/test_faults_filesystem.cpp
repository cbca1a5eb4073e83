// Faults of the file system while the program works: files that go away or
// become unreadable, a TEMP that cannot be written or is emptied during a
// run, folders that close during a walk. The work ends, nothing is lost
// without a word, no row is shown under the wrong file, nothing is left
// behind.
#include "commands/addcommands.h"
#include "commands/searchcommand.h"
#include "faultfixture.h"
#include "promises.h"
#include "results/exportcommands.h"
#include "search/searchrun.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using results::ResultRow;

using namespace tessaly;
using namespace filelist;
using namespace results;

using namespace Qt::StringLiterals;

class TestFaultsFileSystem : public QObject {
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
        Window w(fx_.Converter());
        const QString first = fx_.Put(1, u"slow"_s);
        const QString gone = fx_.Put(2);
        const QString last = fx_.Put(3);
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
        w.search.StartSearch(kPhrase, MatchOptions{});
        if (duringRun) {
            QTest::qWait(300);  // the first file takes a second
            vanish();
        }
        QVERIFY(ended.wait(30000));
        VerifyRowsBelong(w.results, {{first, u"mk1x"_s}, {last, u"mk3x"_s}});
        QCOMPARE(w.results.Count(), 4);
        const QString done = w.platform.messages.last().text;
        // A file that is gone is named once, in the summary; one that became
        // a folder cannot be copied, which is reported once, at its line.
        const bool folder = how == u"folder"_s;
        QVERIFY2(done.startsWith(u"Done.\n\n1 file could not be searched:\n"_s + gone +
                                 (folder ? u" (Cannot copy"_s : u" (missing)"_s)),
                 qPrintable(done));
        QCOMPARE(w.platform.messages.size(), folder ? 2 : 1);
        QCOMPARE(w.platform.messages.at(0).text.contains(u"at line 114"_s), folder);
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
        Window w(fx_.Converter());
        const QString closedFolder = fx_.FilePath(u"closed"_s);
        QVERIFY(QDir().mkpath(closedFolder));
        const QString good = fx_.Put(1);
        const QString locked = fx_.Put(2, QString(), closedFolder);
        w.files.AddTexts({good, locked, good});
        QVERIFY(::chmod(QFile::encodeName(folder ? closedFolder : locked).constData(), 0) == 0);
        QVERIFY(w.Search());
        ::chmod(QFile::encodeName(folder ? closedFolder : locked).constData(), 0755);
        VerifyRowsBelong(w.results, {{good, u"mk1x"_s}});
        QCOMPARE(w.results.Count(), 4);
        // A file the user may not read is named once, with its reason, in the
        // closing message: no error report before it.
        QCOMPARE(w.platform.messages.size(), 1);
        const QString done = w.platform.messages.last().text;
        QVERIFY2(done.contains(locked + u" (cannot be read: Permission denied)"_s),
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
        const QString target = fx_.FilePath(u"temp-"_s + kind);
        if (kind == u"file"_s) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        } else if (kind == u"read-only"_s) {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0555) == 0);
        }
        qputenv("TEMP", QFile::encodeName(target));
        Window w(fx_.Converter());
        w.files.AddTexts({fx_.Put(1)});
        const bool ended = w.Search();
        w.results.AddRows({ResultRow{u"/a.pdf"_s, u"needle"_s}});
        const QString book = fx_.FilePath(u"book-"_s + kind + u".xlsx"_s);
        w.platform.saveAnswers.push_back(book);
        QFuture<void> exported = SaveResultsAsWorkbook(w.platform, w.results, w.pointer);
        QTRY_VERIFY_WITH_TIMEOUT(exported.isFinished(), 30000);
        QCoreApplication::processEvents();
        qputenv("TEMP", QFile::encodeName(fx_.TempFolder()));
        QVERIFY(ended);
        QVERIFY(!w.search.Running());
        QCOMPARE(w.platform.messages.size(), 1);
        const QString report = w.platform.messages.at(0).text;
        QVERIFY2(report.contains(target) && report.contains(u"at line 110\r\r"_s),
                 qPrintable(report));
        QCOMPARE(w.platform.opened, QStringList{book});
        QVERIFY(QFileInfo(book).size() > 0);
        QCOMPARE(w.pointer.State(), PointerShape::Normal);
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
        QList<QString> paths{fx_.Put(1, u"slow"_s)};
        for (int n = 2; n <= 4; ++n) {
            paths.append(fx_.Put(n));
        }
        SearchOptions o;
        o.converter = fx_.Converter();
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
};

QTEST_MAIN(TestFaultsFileSystem)
#include "test_faults_filesystem.moc"
