// The search engine end to end: real PDFs through the real converter, and
// stand-in converters for the ways a conversion can go wrong.
#include "cache/textcache.h"
#include "core/system.h"
#include "pdfmaker.h"
#include "promises.h"
#include "report/describe.h"
#include "search/searchrun.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <mutex>

using namespace tessaly;
using namespace Qt::StringLiterals;

namespace {

using Outcome = RunOutcome;

// A run driven to its end; one that does not end fails the test.
Outcome Run(const QStringList& paths, const SearchOptions& o, int waitMs = 60000,
            const std::function<void(SearchRun&)>& during = {}) {
    // QTest::qFail only records the failure; the outcome is still returned, so the caller's later
    // checks run on whatever the run gathered before the wait ran out.
    Outcome out = RunSearch(paths, o, waitMs, during);
    if (!out.completed) {
        QTest::qFail("the run did not complete", __FILE__, __LINE__);
    }
    return out;
}

// Gathers a file's excerpts in hit order, so a whole file's matches compare as one list; a file
// without hits gives an empty list.
QStringList Excerpts(const FileResult& r) {
    QStringList e;
    for (const Hit& h : r.hits) {
        e.append(h.excerpt);
    }
    return e;
}

}  // namespace

// Each private slot is a case run by QTest. The PDFs that Pdf and SinkFiles write go to dir_, and
// every run gets temp_ as its TEMP through Options. After each case, cleanup checks that temp_ is
// empty again, so a run that leaves a work folder behind fails the case that made it.
class TestSearchRun : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;
    QTemporaryDir temp_;  // the runs' TEMP, checked empty after each
    // The converter found by RealConverter in initTestCase; Options uses it as every run's default
    // converter.
    QString pdftotext_;

    // Writes a real PDF with MakePdf, one string per page. A failure is fatal for the whole
    // program, because the case cannot go on without its file.
    QString Pdf(const QString& name, const QStringList& pages) {
        QString path = dir_.path() + u'/' + name;
        if (!MakePdf(path, pages)) {
            qFatal("could not write %s", qPrintable(path));
        }
        return path;
    }
    // Depends on initTestCase having set pdftotext_ and temp_; cases then change the converter,
    // jobs, timeout, cache or tempFolder as they need.
    SearchOptions Options(const QString& phrase, bool ignoreCase = true) const {
        SearchOptions o;
        o.converter = pdftotext_;
        o.phrase = phrase;
        o.match.ignoreCase = ignoreCase;
        o.tempFolder = temp_.path();
        return o;
    }
    // Files whose texts hold rows[i] occurrences of "x", each a content of
    // its own; a negative count lists the file before it again (and becomes
    // its count).
    QStringList SinkFiles(QList<int>& rows) const {
        QStringList paths;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // A negative count needs a file before it, so it cannot be the first entry.
            if (rows.at(i) < 0) {
                // rows is changed in place so the caller's expected counts see the copy's count;
                // {1500, -1} becomes {1500, 1500} with the same path listed twice.
                rows[i] = rows.at(i - 1);
                paths.append(paths.last());
                continue;
            }
            // The name follows the entry's index, so the file for entry 3 is sink3.pdf even when
            // copies come before it.
            paths.append(dir_.path() + QStringLiteral("/sink%1.pdf").arg(i));
            QFile f(paths.last());
            // The text is "x " repeated n times, then "end" and the index. Two rows for entry 3
            // give "x x end3". The tag makes every file's text different, and it is what the
            // converter script in rowSinkInListOrder greps for (end0) to slow the first file.
            if (!f.open(QIODevice::WriteOnly) ||
                f.write(FakePdf(QByteArray("x ").repeated(rows.at(i)) + "end" +
                                QByteArray::number(i))) < 0) {
                qFatal("could not write %s", qPrintable(paths.last()));
            }
        }
        return paths;
    }
    // Hidden entries are listed too. The message names whatever is left. QVERIFY2 returns only
    // from this helper, but the failure still counts for the current case.
    void VerifyTempEmpty() {
        const QStringList left =
            QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

  private Q_SLOTS:
    // QSKIP here skips every case, since they all need pdftotext either directly or for the
    // follow-up runs.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(temp_.isValid());
        pdftotext_ = RealConverter();
        if (pdftotext_.isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
    }
    // Runs after every case and after each data row, so leftovers are blamed on the row that made
    // them.
    void cleanup() { VerifyTempEmpty(); }

    // The results must be the same whether files are converted one at a time or four at a time.
    void realPdfsInListAndTextOrder_data() {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("four at a time") << 4;
    }
    void realPdfsInListAndTextOrder() {
        QFETCH(int, jobs);
        const QString a =
            Pdf(QStringLiteral("a.pdf"), {QStringLiteral("Green salad first.\nThen SALAD again."),
                                          QStringLiteral("Page two has Salad too.")});
        const QString b = Pdf(QStringLiteral("b.pdf"), {QStringLiteral("Nothing to see here.")});
        const QString c = Pdf(QStringLiteral("c d é.pdf"), {QStringLiteral("salad at the start")});
        SearchOptions o = Options(QStringLiteral("salad"));
        o.jobs = jobs;
        // a is listed twice. The name of c has spaces and a non-ASCII letter, so the path must
        // reach the converter unchanged.
        const Outcome out = Run({a, b, c, a}, o);
        QCOMPARE(out.stopped, false);
        QCOMPARE(out.files.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(out.files.at(i).index, i);
            QCOMPARE(out.files.at(i).status, FileResult::Status::Searched);
        }
        QCOMPARE(out.files.at(0).path, a);
        // Case is ignored, so the three hits are "salad" and "SALAD" on page one and "Salad" on
        // page two.
        QCOMPARE(out.files.at(0).hits.size(), 3);
        // The excerpt keeps the line break from the text and is cut off with "..." shortly after
        // the match.
        QCOMPARE(out.files.at(0).hits.at(0).excerpt,
                 QStringLiteral("Green salad first.\nThen SALAD ..."));
        QVERIFY(out.files.at(0).hits.at(0).position < out.files.at(0).hits.at(1).position);
        QVERIFY(out.files.at(0).hits.at(1).position < out.files.at(0).hits.at(2).position);
        QVERIFY(Excerpts(out.files.at(0)).at(2).contains(QStringLiteral("Salad too.")));
        QCOMPARE(out.files.at(1).hits.size(), 0);
        QCOMPARE(out.files.at(2).hits.size(), 1);
        // A match at the very start of the text has position 1, so positions count from 1.
        QCOMPARE(out.files.at(2).hits.at(0).position, 1);
        // The same file listed twice is searched twice.
        QCOMPARE(Excerpts(out.files.at(3)), Excerpts(out.files.at(0)));
    }

    // The text holds "Crème brûlée" once as written and "crème BRÛLÉE" once more, followed by a
    // line break and "dessert". The counts show that case folding covers accented capitals, that a
    // line break in the text matches a space in the phrase, and that the phrase's outer spaces
    // match the space or line break around either occurrence.
    void caseAndNonAsciiText_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<int>("hits");
        QTest::newRow("capitals, ignoring case") << QStringLiteral("CRÈME BRÛLÉE") << true << 2;
        QTest::newRow("capitals, matching case") << QStringLiteral("CRÈME BRÛLÉE") << false << 0;
        QTest::newRow("exact case") << QStringLiteral("Crème brûlée") << false << 1;
        QTest::newRow("split by a line break") << QStringLiteral("brûlée dessert") << true << 1;
        QTest::newRow("spaces around a word") << QStringLiteral(" brûlée ") << true << 2;
    }
    void caseAndNonAsciiText() {
        QFETCH(QString, phrase);
        QFETCH(bool, ignoreCase);
        QFETCH(int, hits);
        const QString pdf =
            Pdf(QStringLiteral("crème.pdf"),
                {QStringLiteral("Crème brûlée is on the menu.\ncrème BRÛLÉE\ndessert")});
        const Outcome out = Run({pdf}, Options(phrase, ignoreCase));
        QCOMPARE(out.files.size(), 1);
        QCOMPARE(out.files.at(0).hits.size(), hits);
    }

    // With three jobs, file 0 sleeps for a second while the others finish. Its row must still come
    // out first, and each path must keep its own place.
    void laterFilesWaitForEarlierOnes() {
        // The first file's conversion is the slowest; its rows still come first.
        QTemporaryDir bin;
        // The script sleeps only when the file's content contains "slow" and then prints the fake
        // text.
        const QString conv = WriteStandIn(
            bin.path(), QStringLiteral("slowfirst"),
            QStringLiteral("case \"$(cat \"$1\")\" in *slow*) sleep 1;; esac\n") + PrintFakeText());
        QStringList paths;
        for (int i = 0; i < 6; ++i) {
            const QString p = dir_.path() + QStringLiteral("/plain%1.pdf").arg(i);
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Only file 0 holds "slow".
            f.write(FakePdf(i == 0 ? "slow word" : "fast word"));
            paths.append(p);
        }
        SearchOptions o = Options(QStringLiteral("word"));
        o.converter = conv;
        o.jobs = 3;
        const Outcome out = Run(paths, o);
        QCOMPARE(out.files.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(out.files.at(i).path, paths.at(i));
            QCOMPARE(out.files.at(i).hits.size(), 1);
        }
    }

    // Each row is a converter script and the status, reason fragment, excerpts and drawingsOnly
    // flag that its output must produce.
    void standInConverters_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<QStringList>("excerpts");
        QTest::addColumn<bool>("drawings");  // named as having no text, drawings only
        using S = FileResult::Status;
        QTest::newRow("UTF-16 little-endian")
            << QStringLiteral("printf '\\377\\376s\\000a\\000l\\000a\\000d\\000\\f\\000'")
            << int(S::Searched) << QString() << QStringList{QStringLiteral("salad\f...")} << false;
        QTest::newRow("UTF-16 big-endian")
            << QStringLiteral("printf '\\376\\377\\000S\\000a\\000l\\000a\\000d\\000\\f'")
            << int(S::Searched) << QString() << QStringList{QStringLiteral("Salad\f...")} << false;
        QTest::newRow("UTF-8") << QStringLiteral("printf 'caf\\303\\251 salad\\f'")
                               << int(S::Searched) << QString()
                               << QStringList{QStringLiteral("café salad\f...")} << false;
        // No text and no picture on its pages: not a scan.
        QTest::newRow("pages without text")
            << QStringLiteral("printf '\\f \\n\\f'") << int(S::Searched) << QString()
            << QStringList{} << true;
        // The last page lacks its closing form feed, so the text counts as cut short and none of
        // it is searched, not even the whole first page.
        QTest::newRow("exits 0 with the text cut short")
            << QStringLiteral("printf 'salad\\fsal'") << int(S::NoText)
            << QStringLiteral("cut short") << QStringList{} << false;
        QTest::newRow("exits 0 without writing")
            << QStringLiteral("exit 0") << int(S::NoText) << QStringLiteral("no text")
            << QStringList{} << false;
        // The reason quotes the first line written to stderr. The text printed before the failing
        // exit is not searched.
        QTest::newRow("fails with a message")
            << QStringLiteral(
                   "echo 'Syntax Error: broken xref' >&2; echo second >&2; printf 'salad\\f'; "
                   "exit 1")
            << int(S::NoText)
            << QStringLiteral("the file is damaged or not a PDF: Syntax Error: broken xref")
            << QStringList{} << false;
        // The script kills itself with a signal after one whole page; that page is thrown away and
        // the reason says the converter crashed.
        QTest::newRow("killed after a page")
            << QStringLiteral("printf 'salad\\f'; kill -SEGV $$") << int(S::NoText)
            << QStringLiteral("crashed") << QStringList{} << false;
        // exec makes the sleep the converter process itself, and the 500 ms timeout set below ends
        // it.
        QTest::newRow("hangs") << QStringLiteral("exec sleep 30") << int(S::NoText)
                               << QStringLiteral("took too long") << QStringList{} << false;
    }
    void standInConverters() {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, reasonPart);
        QFETCH(QStringList, excerpts);
        QFETCH(bool, drawings);
        QTemporaryDir bin;
        QTemporaryDir cache;
        const QString pdf = Pdf(QStringLiteral("any.pdf"), {QStringLiteral("x")});
        const QString next = Pdf(QStringLiteral("next.pdf"), {QStringLiteral("salad")});
        SearchOptions o = Options(QStringLiteral("salad"));
        o.converter = WriteStandIn(bin.path(), QStringLiteral("conv"),
                                   QStringLiteral("case \"$1\" in *) ;; esac\n") + script);
        // This short timeout bounds the "hangs" row; the other rows end well before it.
        o.timeout = std::chrono::milliseconds(500);
        o.jobs = 1;
        // Each row gets a fresh cache folder, so the check below sees only entries made by this
        // run.
        o.cache = std::make_shared<TextCache>(cache.path());
        const Outcome out = Run({pdf}, o);
        QCOMPARE(out.files.size(), 1);
        const FileResult& r = out.files.at(0);
        QCOMPARE(int(r.status), status);
        QVERIFY2(Describe(r.reason).contains(reasonPart), qPrintable(Describe(r.reason)));
        QCOMPARE(Excerpts(r), excerpts);
        QCOMPARE(r.facts.drawingsOnly, drawings);
        // noTextLayer stays false in every row, including the one with drawings only.
        QVERIFY(!r.noTextLayer);
        QCOMPARE(r.Unsearched(), status != int(FileResult::Status::Searched));
        // Only a text received whole is kept.
        // Entries live in folders of their own, beside the index of the files.
        const bool cached =
            !QDir(cache.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
        // A folder in the cache exists exactly when the file was searched, so partial or failed
        // output is never stored.
        QCOMPARE(cached, !r.Unsearched());
        // The real converter goes on normally after a stand-in's failure.
        const Outcome after = Run({next}, Options(QStringLiteral("salad")));
        // This run uses the real converter and the default options without a cache.
        QCOMPARE(after.files.at(0).hits.size(), 1);
    }

    void unreadableFilesAreNamedAndSkipped() {
        const QString good = Pdf(QStringLiteral("good.pdf"), {QStringLiteral("salad")});
        // This path is never created.
        const QString missing = dir_.path() + QStringLiteral("/gone.pdf");
        // The file contains the phrase but is not a PDF. It must be reported as "not a PDF" with
        // no hits, so its raw bytes are never searched.
        const QString notPdf = dir_.path() + QStringLiteral("/notes.pdf");
        {
            QFile f(notPdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("salad, but not a PDF");
        }
        // A folder whose name ends in .pdf is reported as CopyFailed.
        const QString folder = dir_.path() + QStringLiteral("/folder.pdf");
        QVERIFY(QDir().mkpath(folder));
        const Outcome out = Run({missing, notPdf, folder, good}, Options(QStringLiteral("salad")));
        QCOMPARE(out.files.size(), 4);
        QCOMPARE(out.files.at(0).status, FileResult::Status::Missing);
        QCOMPARE(Describe(out.files.at(0).reason), QStringLiteral("missing"));
        QCOMPARE(out.files.at(1).status, FileResult::Status::NoText);
        QCOMPARE(Describe(out.files.at(1).reason), QStringLiteral("not a PDF"));
        QCOMPARE(out.files.at(2).status, FileResult::Status::CopyFailed);
        QCOMPARE(out.files.at(3).hits.size(), 1);
        // Nothing of an earlier file is ever scanned under a later one.
        QCOMPARE(out.files.at(1).hits.size(), 0);
    }

    // Five files run through a converter that sleeps for 60 s, two at a time. Stop is called after
    // 300 ms, so the run must end long before any converter would.
    void stopEndsARunAtOnce() {
        QTemporaryDir bin;
        SearchOptions o = Options(QStringLiteral("x"));
        o.converter =
            WriteStandIn(bin.path(), QStringLiteral("hang"), QStringLiteral("exec sleep 60"));
        o.jobs = 2;
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            paths.append(Pdf(QStringLiteral("s%1.pdf").arg(i), {QStringLiteral("x")}));
        }
        QElapsedTimer t;
        t.start();
        // waitMs is 10 s; if Stop did not end the run, Run would fail the case.
        const Outcome out = Run(paths, o, 10000, [](SearchRun& run) {
            // The run is the timer's context object, so the timer cannot fire after the run is
            // gone.
            QTimer::singleShot(300, &run, [&run] { run.Stop(); });
        });
        QVERIFY(out.stopped);
        QVERIFY(t.elapsed() < 10000);
        // Every file, including the ones never started, is marked Stopped and is not counted as
        // unsearched.
        for (const FileResult& r : out.files) {
            QCOMPARE(r.status, FileResult::Status::Stopped);
            QVERIFY(!r.Unsearched());
        }
    }

    // A run removes the work folders that runs killed before it left in TEMP
    // (their lock is free), and nothing else.
    void leftBehindFoldersAreRemoved_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lock");  // "free", "held", "none", "link"
        QTest::addColumn<bool>("removed");
        // A folder with a six-character suffix after the prefix counts as a run's work folder; the
        // seven-character one in the last row is left alone.
        QTest::newRow("left by a killed run") << u"tessaly-AbC123"_s << u"free"_s << true;
        QTest::newRow("in use by a run") << u"tessaly-AbC124"_s << u"held"_s << false;
        QTest::newRow("no lock") << u"tessaly-AbC125"_s << u"none"_s << false;
        QTest::newRow("a link to a folder") << u"tessaly-AbC126"_s << u"link"_s << false;
        QTest::newRow("not our name") << u"tessaly-AbC1234"_s << u"free"_s << false;
    }
    void leftBehindFoldersAreRemoved() {
        QFETCH(QString, name);
        QFETCH(QString, lock);
        QFETCH(bool, removed);
        QTemporaryDir temp;
        QTemporaryDir elsewhere;
        // Each row uses its own TEMP, so only this folder and the run's own can appear in it.
        const QString folder = temp.filePath(name);
        // For the link row, the contents live elsewhere, and the folder in TEMP is a symbolic link
        // to them.
        const QString real = lock == u"link"_s ? elsewhere.filePath(u"real"_s) : folder;
        // A job folder holding a file makes the folder look like one left by a run.
        QVERIFY(QDir().mkpath(real + u"/job0"_s));
        QVERIFY(QFile(real + u"/job0/tmp.pdf"_s).open(QIODevice::WriteOnly));
        if (lock == u"link"_s) {
            QVERIFY(QFile::link(real, folder));
        }
        // -1 stands for no lock held. ReleaseLock is called after the run in every row, including
        // the ones that hold none.
        int held = -1;
        if (lock == u"held"_s) {
            // The lock is held for the whole run and released only after Run returns.
            held = HoldLock(folder + u"/lock"_s);
            QVERIFY(held >= 0);
        } else if (lock != u"none"_s) {
            // For "free", the lock file exists but nobody holds it.
            QVERIFY(QFile(real + u"/lock"_s).open(QIODevice::WriteOnly));
        }
        SearchOptions o = Options(QStringLiteral("salad"));
        o.tempFolder = temp.path();
        const Outcome out = Run({Pdf(QStringLiteral("one.pdf"), {QStringLiteral("salad")})}, o);
        ReleaseLock(held);
        QCOMPARE(out.files.at(0).hits.size(), 1);
        QCOMPARE(QFileInfo::exists(folder), !removed);
        // The lock file survives unless the folder was removed. For the link row, this checks the
        // target, which must not be cleared through the link.
        QVERIFY(QFileInfo::exists(real + u"/lock"_s) || lock == u"none"_s || removed);
        // The run's own folder is gone with it.
        QCOMPARE(
            QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
            removed ? QStringList() : QStringList{name});
    }

    // The converter appends its pid and then execs sleep, so the recorded pid is the sleeping
    // process itself.
    void destroyingARunLeavesNothingBehind() {
        QTemporaryDir bin;
        SearchOptions o = Options(QStringLiteral("x"));
        o.converter = WriteStandIn(
            bin.path(), QStringLiteral("hang"),
            QStringLiteral("echo $$ >> ") + bin.path() + QStringLiteral("/pids\nexec sleep 60"));
        // Created on the heap so that it can be deleted while its converter is still running.
        auto* run = new SearchRun({Pdf(QStringLiteral("h.pdf"), {QStringLiteral("x")})}, o);
        QString error;
        QVERIFY(run->Start(&error));
        // Waits until the converter has started and written its pid.
        QTRY_VERIFY(QFile::exists(bin.path() + QStringLiteral("/pids")));
        delete run;
        QFile pids(bin.path() + QStringLiteral("/pids"));
        QVERIFY(pids.open(QIODevice::ReadOnly));
        const int pid = pids.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        // Signal 0 only tests whether the process exists; a nonzero result means it is gone after
        // the delete.
        QVERIFY2(::kill(pid, 0) != 0, "the converter is still running");
    }

    void runThatCannotMakeItsFolderDoesNotStart() {
        SearchOptions o = Options(QStringLiteral("x"));
        // /dev/null is not a folder, so nothing can be made under it, and Start must fail before
        // any file is looked at.
        o.tempFolder = QStringLiteral("/dev/null/no");
        SearchRun run({QStringLiteral("/nonexistent.pdf")}, o);
        QString error;
        QVERIFY(!run.Start(&error));
        QVERIFY2(error.contains(QStringLiteral("/dev/null/no")), qPrintable(error));
    }

    // Sizes are given in kilobytes; order lists the indexes in the order ConversionOrder returns
    // them.
    void giantFilesAreConvertedFirst_data() {
        QTest::addColumn<QList<int>>("kilobytes");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("similar sizes keep the list order")
            << QList<int>{10, 30, 20, 40} << QList<int>{0, 1, 2, 3};
        // The 4000 KB file among 10 KB ones moves to the front, and the rest keep the list order.
        QTest::newRow("a giant at the end goes first")
            << QList<int>{10, 10, 10, 10, 10, 10, 4000} << QList<int>{6, 0, 1, 2, 3, 4, 5};
        // The second waits for a few small files: the other worker is not
        // held up by a giant too.
        QTest::newRow("two giants, largest first")
            << QList<int>{2000, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3000, 5}
            << QList<int>{10, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 11};
        // A 200 KB file among 1 KB ones keeps its place, so being many times larger than the rest
        // does not make a file a giant.
        QTest::newRow("small files are never giants")
            << QList<int>{1, 1, 1, 1, 1, 1, 200} << QList<int>{0, 1, 2, 3, 4, 5, 6};
    }
    void giantFilesAreConvertedFirst() {
        QFETCH(QList<int>, kilobytes);
        QFETCH(QList<int>, order);
        QTemporaryDir d;
        QStringList paths;
        for (qsizetype i = 0; i < kilobytes.size(); ++i) {
            paths.append(d.path() + QStringLiteral("/f%1.pdf").arg(i));
            QFile f(paths.last());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize gives each file its size without any PDF content, so the order depends only
            // on the sizes.
            QVERIFY(f.resize(qint64(kilobytes.at(i)) * 1024));
        }
        // A missing path is added at the end and is expected to stay last.
        paths.append(d.path() + QStringLiteral("/missing.pdf"));
        order.append(int(kilobytes.size()));
        const std::vector<int> got = ConversionOrder(paths);
        QCOMPARE(QList<int>(got.begin(), got.end()), order);
    }

    // With a row sink, every row reaches the sink or fileFinished exactly
    // once, in list and text order, whichever file ends first and however
    // few rows the run may hold; the files' counts say how many went out.
    void rowSinkInListOrder_data() {
        // The file's text holds that many occurrences of "x"; SinkFiles turns each -1 into the
        // count of the file before it.
        QTest::addColumn<QList<int>>("rows");  // of each file; -1: the file before it again
        QTest::addColumn<int>("jobs");
        // Passed to SetRowSink as the bound on how many rows the run may hold.
        QTest::addColumn<int>("mostHeld");
        QTest::newRow("one file, out at once") << QList<int>{3000} << 1 << 100;
        QTest::newRow("several jobs, a small bound")
            << QList<int>{700, 0, 1200, 5, 900, 2000, 0, 300} << 3 << 256;
        QTest::newRow("the bound never reached") << QList<int>{10, 20, 30} << 2 << 65536;
        // Converted first, so no worker may wait for the files before it.
        QTest::newRow("a giant last") << QList<int>{900, 40, 800, 30, 20, 600000} << 2 << 256;
        QTest::newRow("a giant last, one job")
            << QList<int>{900, 40, 800, 30, 20, 600000} << 1 << 256;
        QTest::newRow("copies of a content") << QList<int>{1500, -1, -1, 7, -1} << 2 << 256;
    }
    void rowSinkInListOrder() {
        QFETCH(QList<int>, rows);
        QFETCH(int, jobs);
        QFETCH(int, mostHeld);
        QTemporaryDir bin;
        SearchOptions o = Options(QStringLiteral("x"));
        // The first file's conversion is the slowest: the others find their
        // rows before their turn.
        o.converter =
            WriteStandIn(bin.path(), QStringLiteral("conv"),
                         QStringLiteral("grep -q end0 \"$1\" && sleep 0.3\n") + PrintFakeText());
        o.jobs = jobs;
        const QStringList paths = SinkFiles(rows);
        // Protects the log, which both the sink and the fileFinished handler append to.
        std::mutex logged;
        QList<std::pair<int, int>> log;  // file, position, in the order handed out
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        const auto note = [&](const FileResult& file, const QList<Hit>& hits) {
            const std::lock_guard lock(logged);
            for (const Hit& h : hits) {
                log.append({file.index, h.position});
            }
        };
        SearchRun run(paths, o);
        run.SetRowSink(
            [&](const FileResult& file, const QList<Hit>& hits) {
                // fetch_add returns the count from before the call, so a nonzero value means
                // another sink call was still inside.
                if (inside.fetch_add(1) != 0) {
                    overlapped = true;
                }
                note(file, hits);
                inside.fetch_sub(1);
                return true;
            },
            mostHeld);
        QList<FileResult> files;
        bool completed = false;
        // Rows not handed to the sink arrive in the finished file's hits and go to the same log,
        // so the log holds every row once.
        connect(&run, &SearchRun::fileFinished, this, [&](const FileResult& r) {
            note(r, r.hits);
            files.append(r);
        });
        connect(&run, &SearchRun::completed, this, [&] { completed = true; });
        QString error;
        QVERIFY(run.Start(&error));
        QTRY_VERIFY_WITH_TIMEOUT(completed, 60000);
        QVERIFY(!overlapped);
        QList<std::pair<int, int>> expected;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(files.at(i).index, int(i));
            // The rows handed to the sink plus those left in hits must add up to the file's count,
            // so no row is lost or sent twice.
            QCOMPARE(files.at(i).handedOut + files.at(i).hits.size(), qsizetype(rows.at(i)));
            for (int k = 0; k < rows.at(i); ++k) {
                // Each "x " takes two characters and positions count from 1, so occurrence k is at
                // 1 + 2k: 1, 3, 5 and so on.
                expected.append({int(i), 1 + 2 * k});
            }
        }
        QCOMPARE(log, expected);
    }

    // Two runs share the same TEMP and run at the same time, each with twenty copies of its own
    // file; neither may see the other's text.
    void twoRunsAtOnceKeepTheirOwnFiles() {
        const QString a = Pdf(QStringLiteral("one.pdf"), {QStringLiteral("alpha salad")});
        const QString b = Pdf(QStringLiteral("two.pdf"), {QStringLiteral("beta salad")});
        QList<FileResult> ra, rb;
        int done = 0;
        SearchRun runA(QStringList(20, a), Options(QStringLiteral("salad")));
        SearchRun runB(QStringList(20, b), Options(QStringLiteral("salad")));
        connect(&runA, &SearchRun::fileFinished, this, [&](const FileResult& r) { ra.append(r); });
        connect(&runB, &SearchRun::fileFinished, this, [&](const FileResult& r) { rb.append(r); });
        connect(&runA, &SearchRun::completed, this, [&] { ++done; });
        connect(&runB, &SearchRun::completed, this, [&] { ++done; });
        QString error;
        QVERIFY(runA.Start(&error));
        QVERIFY(runB.Start(&error));
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, 60000);
        QCOMPARE(ra.size(), 20);
        QCOMPARE(rb.size(), 20);
        for (const FileResult& r : ra) {
            // The real converter's page text ends with two line breaks and a form feed, and the
            // excerpt keeps them before the "...".
            QCOMPARE(Excerpts(r), QStringList{QStringLiteral("alpha salad\n\n\f...")});
        }
        for (const FileResult& r : rb) {
            QCOMPARE(Excerpts(r), QStringList{QStringLiteral("beta salad\n\n\f...")});
        }
    }
};

// QTEST_MAIN creates the application object that the runs' signals and timers need, then runs
// every slot in turn.
QTEST_MAIN(TestSearchRun)
#include "test_searchrun.moc"
