// "Start Searching" end to end through the scripted platform: every message,
// in order, and the rows it leaves in the results list.
#include "cache/textcache.h"
#include "commands/errorreport.h"
#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "commands/searchcommand.h"
#include "commands/windowtext.h"
#include "extract/scannedpages.h"
#include "fakeplatform.h"
#include "listcells.h"
#include "pdfmaker.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using results::ResultRow;

using namespace tessaly;
using namespace Qt::StringLiterals;

class TestSearchCommand : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;
    QTemporaryDir temp_;
    // Path from RealConverter; when it is empty, initTestCase skips every test.
    QString converter_;

    // One search window's parts; search is declared last and members are constructed in
    // declaration order, so the platform, list, results and pointer it refers to exist before it.
    struct Window {
        FakePlatform platform;
        ListModel files;
        ResultsModel results;
        MousePointer pointer;
        SearchCommand search{platform, files, results, pointer};
        Window(const QString& converter) {
            // The results list gets its two columns before any rows are added.
            results.AddColumn(QStringLiteral("Results (File)"));
            results.AddColumn(QStringLiteral(" Where"));
            search.SetConverterPath(converter);
        }
        // Starts a run and waits until its closing message has been shown.
        void Search(const QString& phrase, bool ignoreCase = true) {
            // The spy is attached before the start so no runEnded from the run is missed; when the
            // start is refused nothing runs and there is nothing to wait for.
            QSignalSpy ended(&search, &SearchCommand::runEnded);
            // Only the first option is set; the others keep their defaults.
            search.StartSearch(phrase, MatchOptions{ignoreCase});
            if (search.Running()) {
                QVERIFY(ended.wait(60000));
            }
        }
    };

    QString Pdf(const QString& name, const QString& text) {
        QString path = dir_.path() + u'/' + name;
        // A file that cannot be written stops the whole test program, not only the test.
        if (!MakePdf(path, {text})) {
            qFatal("could not write %s", qPrintable(path));
        }
        return path;
    }
    // A path in dir_ that nothing creates.
    QString Missing(const QString& name) const { return dir_.path() + u'/' + name; }

  private Q_SLOTS:
    void initTestCase() {
        converter_ = RealConverter();
        if (converter_.isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
        // Run temporary files go to temp_, where cleanup can see them.
        qputenv("TEMP", temp_.path().toLocal8Bit());
    }
    void cleanup() {
        // After every test the run's temporary directory must be empty.
        QCOMPARE(QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void refusedStartsLeaveTheResults_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("warning");
        // Three spaces count as no phrase, and that is reported with a warning icon.
        QTest::newRow("blank phrase") << QStringLiteral("   ") << true
                                      << QStringLiteral("You forgot to input find what.") << true;
        // With both faults, only the missing phrase is named.
        QTest::newRow("blank phrase, empty list")
            << QString() << false << QStringLiteral("You forgot to input find what.") << true;
        // An empty list is told with no icon.
        QTest::newRow("empty list")
            << QStringLiteral("salad") << false << QStringLiteral("No files added.") << false;
    }
    void refusedStartsLeaveTheResults() {
        QFETCH(QString, phrase);
        QFETCH(bool, withFiles);
        QFETCH(QString, message);
        QFETCH(bool, warning);
        Window w(converter_);
        // An old row that a refused start must leave in place.
        w.results.AddRows({ResultRow{QStringLiteral("old.pdf"), QStringLiteral("old row")}});
        if (withFiles) {
            w.files.Add(Pdf(QStringLiteral("a.pdf"), QStringLiteral("salad")));
        }
        w.Search(phrase);
        // Exactly one message, the expected one.
        QCOMPARE(w.platform.Texts(), QStringList{message});
        QCOMPARE(w.platform.messages.at(0).title, QStringLiteral("Tessaly"));
        QCOMPARE(w.platform.messages.at(0).icon,
                 warning ? Platform::Icon::Warning : Platform::Icon::None);
        QCOMPARE(w.results.Count(), 1);
        QCOMPARE(w.pointer.State(), PointerShape::Normal);
        QVERIFY(!w.search.Running());
    }

    void missingConverterIsNamedAndNothingRuns() {
        QTemporaryDir emptyPath;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", emptyPath.path().toLocal8Bit());
        // Neither the given path nor PATH leads to a converter.
        Window w(QStringLiteral("/nowhere/pdftotext64"));
        w.results.AddRows({ResultRow{QStringLiteral("old.pdf"), QStringLiteral("old row")}});
        w.files.Add(Pdf(QStringLiteral("a.pdf"), QStringLiteral("salad")));
        w.Search(QStringLiteral("salad"));
        // PATH is restored before the checks, since a failing QCOMPARE returns at once and would
        // skip it.
        qputenv("PATH", oldPath);
        QCOMPARE(w.platform.messages.size(), 1);
        const QString text = w.platform.messages.at(0).text;
        // The message names the program and the package that holds it.
        QVERIFY2(text.contains(QStringLiteral("pdftotext")) &&
                     text.contains(QStringLiteral("poppler-utils")),
                 qPrintable(text));
        // Nothing ran, so there is no closing "Done.".
        QVERIFY(!text.contains(QStringLiteral("Done.")));
        QCOMPARE(w.results.Count(), 1);
    }

    void rowsComeInListOrderThenDone() {
        Window w(converter_);
        // Four jobs may convert at once, yet rows must appear in list order.
        w.search.SetJobs(4);
        w.results.AddRows({ResultRow{QStringLiteral("old.pdf"), QStringLiteral("old row")}});
        const QString a = Pdf(QStringLiteral("a b.pdf"), QStringLiteral("salad one, salad two"));
        const QString b = Pdf(QStringLiteral("b.pdf"), QStringLiteral("no match"));
        const QString c = Pdf(QStringLiteral("c.pdf"), QStringLiteral("SALAD"));
        // a is listed twice and is searched both times.
        w.files.AddTexts({a, b, c, a});
        QList<int> pointerStates;
        connect(&w.pointer, &MousePointer::changed, this, [&](int s) { pointerStates.append(s); });
        QSignalSpy progress(&w.search, &SearchCommand::progressChanged);
        w.Search(QStringLiteral("salad"));
        QCOMPARE(w.platform.Texts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(w.platform.messages.at(0).icon, Platform::Icon::None);
        // The pointer changes exactly twice: hourglass while running, normal after.
        QCOMPARE(pointerStates, (QList<int>{PointerShape::Hourglass, PointerShape::Normal}));
        // The old row is gone: a has two hits, b none, c one with case ignored by default, a two
        // again, 2 + 0 + 1 + 2 = 5.
        QCOMPARE(w.results.Count(), 5);
        const QStringList paths{a, a, c, a, a};
        for (int i = 1; i <= 5; ++i) {
            QCOMPARE(w.results.Text(i), paths.at(i - 1));
            QVERIFY(!w.results.Checked(i));
        }
        // Sub-item 1 of row 1 is the excerpt: the converted text, two line feeds and a form feed,
        // then the "..." every excerpt ends with.
        QCOMPARE(SubItem(w.results, 1, 1), QStringLiteral("salad one, salad two\n\n\f..."));
        QList<int> positions;  // where in its file's text each row was found
        for (const ResultRow& row : w.results.Snapshot().rows) {
            positions.append(row.position);
        }
        // "salad one, " is 11 units, so the second hit in a is at 12.
        QCOMPARE(positions, (QList<int>{1, 12, 1, 1, 12}));
        QVERIFY(progress.size() >= 2);
        // The last progress is 4 of 4: every list entry, the repeated a included.
        QCOMPARE(progress.last().at(0).toInt(), 4);
        QCOMPARE(progress.last().at(1).toInt(), 4);
    }

    // The closing message offers a password; the files it opens give their
    // rows after the others, those it does not are offered another, and the
    // next search opens them with it unasked. Nothing keeps the password.
    void aPasswordTypedOpensFilesForTheSession() {
        Window w(converter_);
        const QString a = Pdf(u"a.pdf"_s, u"salad"_s);
        const QString b = dir_.path() + u"/b.pdf"_s;
        const QString c = dir_.path() + u"/c.pdf"_s;
        // b and c are copies of a encrypted with different user passwords; a qpdf that fails or is
        // missing skips the test.
        for (const auto& [file, password] : {std::pair{b, u"Kite-Lane-7"_s}, {c, u"Moth-3"_s}}) {
            if (QProcess::execute(u"qpdf"_s, {u"--encrypt"_s, password, u"owner"_s, u"256"_s,
                                              u"--"_s, a, file}) != 0) {
                QSKIP("qpdf is not installed");
            }
        }
        // b is listed before a.
        w.files.AddTexts({b, a, c});
        // Yes to the offer of a password, then No to trying another.
        w.platform.answers = {Platform::Answer::Yes, Platform::Answer::No};
        // The one password typed opens b only.
        w.platform.passwordAnswers = {u"Kite-Lane-7"_s};
        QSignalSpy progress(&w.search, &SearchCommand::progressChanged);
        w.Search(u"salad"_s);
        const QString locked = u" (password-protected)"_s;
        // The first closing message names b and c; after the typed password opened b, the second
        // names only c.
        QCOMPARE(w.platform.Texts(),
                 (QStringList{u"Done.\n\n2 files could not be searched:\n"_s + b + locked + u'\n' +
                                  c + locked +
                                  u"\n\nEnter a password for the 2 password-protected files? "
                                  "It is tried on each of them."_s,
                              u"Done.\n\n1 file could not be searched:\n"_s + c +
                                  u" (password-protected; the password given did not open it)"
                                  u"\n\nTry another password?"_s}));
        QCOMPARE(w.platform.passwordPrompts,
                 QStringList{u"Password for the 2 password-protected files:"_s});
        QCOMPARE(progress.last(), (QList<QVariant>{2, 2}));  // the second run counts its own
        QCOMPARE(w.results.Count(), 2);
        QCOMPARE(w.results.Text(1), a);
        QCOMPARE(w.results.Text(2), b);

        w.platform.messages.clear();
        // The second search opens b with the session's password, asking nothing.
        w.Search(u"salad"_s);
        QCOMPARE(w.platform.Texts(),
                 QStringList{u"Done.\n\n1 file could not be searched:\n"_s + c + locked +
                             u"\n\nEnter a password for the password-protected file?"_s});
        QCOMPARE(w.platform.passwordPrompts.size(), 1);  // asked no more
        // Two rows again, now b first in list order, then a; c stays locked.
        QCOMPARE(w.results.Count(), 2);
        QCOMPARE(w.results.Text(1), b);
        // Nothing written to settings contains the password.
        QVERIFY(!w.platform.settingWrites.join(u' ').contains(u"Kite"_s));
    }

    // A search with both a scan and a protected file offers both, one after
    // the other: the password once the scan has been read.
    void aPasswordIsOfferedAfterTheScanIsRead() {
        // Reading the scan needs tesseract.
        if (QStandardPaths::findExecutable(u"tesseract"_s).isEmpty()) {
            QSKIP("tesseract is not installed");
        }
        Window w(converter_);
        const QString locked = dir_.path() + u"/locked.pdf"_s;
        if (QProcess::execute(u"qpdf"_s, {u"--encrypt"_s, u"Kite"_s, u"owner"_s, u"256"_s, u"--"_s,
                                          Pdf(u"a.pdf"_s, u"salad"_s), locked}) != 0) {
            QSKIP("qpdf is not installed");
        }
        const QString scan = dir_.path() + u"/scan.pdf"_s;
        // A PDF whose page is an image of the text, with no text layer.
        QVERIFY(MakeScannedPdf(scan, {u"A green salad."_s}));
        w.files.AddTexts({locked, scan});
        w.platform.answers = {Platform::Answer::Yes, Platform::Answer::No};
        w.Search(u"salad"_s);
        QCOMPARE(w.results.Count(), 1);
        // Only the scan gives a row; the locked file stays unsearched.
        QCOMPARE(w.results.Text(1), scan);
        QCOMPARE(w.platform.messages.size(), 2);
        // The second of the two messages is the password offer.
        QVERIFY2(w.platform.Texts().last().endsWith(
                     u"Enter a password for the password-protected file?"_s),
                 qPrintable(w.platform.Texts().last()));
    }

    // Said in the closing message of the first run only, not after every run.
    void aCacheOthersCanChangeIsNamedOnce() {
        Window w(converter_);
        QTemporaryDir home;
        const QString cache = home.path() + QStringLiteral("/text");
        // 0x7777 sets every read, write and execute flag, so others may write to the cache
        // directory.
        QVERIFY(QDir().mkdir(cache) && QFile::setPermissions(cache, QFile::Permissions(0x7777)));
        w.search.SetCache(std::make_shared<TextCache>(cache));
        w.files.AddTexts({Pdf(QStringLiteral("a.pdf"), QStringLiteral("salad"))});
        w.Search(QStringLiteral("salad"));
        w.Search(QStringLiteral("salad"));
        const QString note = QString::fromUtf16(WindowText::kCacheNotUsed)
                                 .arg(QDir::toNativeSeparators(cache), u"writable by others"_s);
        // The note is in the first closing message only; both runs still begin with "Done.".
        QCOMPARE(w.platform.Texts(), (QStringList{u"Done.\n\n"_s + note, u"Done."_s}));
        QCOMPARE(w.results.Count(), 1);  // the second run's row, every file converted
    }

    void thePhraseIsTakenWhenTheRunStarts() {
        Window w(converter_);
        QString phrase = QStringLiteral("salad");
        w.files.AddTexts({Pdf(QStringLiteral("p.pdf"), QStringLiteral("salad soup"))});
        QSignalSpy ended(&w.search, &SearchCommand::runEnded);
        // The phrase is passed as a variable; changing that variable after the start must not
        // change the run.
        w.search.StartSearch(phrase, MatchOptions{});
        phrase = QStringLiteral("soup");  // what the box says now changes nothing
        QVERIFY(ended.wait(60000));
        QCOMPARE(w.results.Count(), 1);
        // The one row's excerpt starts with "salad", not "soup".
        QCOMPARE(SubItem(w.results, 1, 1).left(5), QStringLiteral("salad"));
    }

    void filesWithoutTextAreNamedInTheClosingMessage() {
        Window w(converter_);
        const QString good = Pdf(QStringLiteral("good.pdf"), QStringLiteral("salad"));
        const QString gone1 = Missing(QStringLiteral("gone one.pdf"));
        const QString gone2 = Missing(QStringLiteral("gone two.pdf"));
        // Ends in .pdf but holds only the bytes "salad".
        const QString notPdf = dir_.path() + QStringLiteral("/text.pdf");
        QFile f(notPdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("salad");
        f.close();
        // List order: two missing files around the good one and the non-PDF.
        w.files.AddTexts({gone1, good, notPdf, gone2});
        w.Search(QStringLiteral("salad"));
        QCOMPARE(w.results.Count(), 1);
        QCOMPARE(w.results.Text(1), good);
        // Files gone before their turn are no error of the program's: only
        // the summary names them, once, with the others.
        QCOMPARE(w.platform.messages.size(), 1);
        const QString done = w.platform.messages.at(0).text;
        QVERIFY2(done.startsWith(QStringLiteral("Done.\n\n3 files could not be searched:\n")),
                 qPrintable(done));
        QVERIFY(done.contains(gone1) && done.contains(gone2) && done.contains(notPdf));
        // The summary names them in list order.
        QVERIFY(done.indexOf(gone1) < done.indexOf(notPdf) &&
                done.indexOf(notPdf) < done.indexOf(gone2));
        QVERIFY2(done.contains(notPdf + QStringLiteral(" (not a PDF)\n")), qPrintable(done));
        QVERIFY2(done.contains(gone1 + QStringLiteral(" (missing)\n")), qPrintable(done));
    }

    // The pages of a file with scanned ones, as the closing message and
    // tessaly-search name them.
    void pageRanges_data() {
        // Runs of three or more pages are joined with an en dash and followed by the total page
        // count; a run of two stays two numbers.
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("written");
        QTest::newRow("one") << QList<int>{2} << u"2"_s;
        // Nothing joined, so no count.
        QTest::newRow("two in a row stay two") << QList<int>{2, 3, 9} << u"2, 3, 9"_s;
        QTest::newRow("three in a row") << QList<int>{1, 2, 3} << u"1\u20133, 3 pages"_s;
        // Total: 1 + 4 + 1 + 3 = 9 pages.
        QTest::newRow("runs and single pages") << QList<int>{2, 5, 6, 7, 8, 10, 12, 13, 14}
                                               << u"2, 5\u20138, 10, 12\u201314, 9 pages"_s;
        QList<int> all;
        QList<int> odd;
        // Pages 2 to 100000 make 99,999; the odd ones among them, 3 to 99999, make 49,999.
        for (int page = 2; page <= 100000; ++page) {
            all.append(page);
            if (page % 2 == 1) {
                odd.append(page);
            }
        }
        QTest::newRow("all but the first") << all << u"2\u2013100000, 99,999 pages"_s;
        // No two odd pages are in a row, so none join; twenty are named, 3 to 41, then "…" and the
        // count.
        QTest::newRow("too many to name")
            << odd
            << u"3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39, "
               u"41, \u2026, 49,999 pages"_s;
    }
    void pageRanges() {
        QFETCH(QList<int>, pages);
        QFETCH(QString, written);
        QCOMPARE(PageRanges(pages), written);
    }

    // Rows show pages joined into one range when each is at most 6 after the one before.
    void listingRanges_data() {
        using Ranges = QList<std::pair<int, int>>;
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<Ranges>("ranges");
        QTest::newRow("none") << QList<int>{} << Ranges{};
        // Steps of 1, 2 and 3 all join into 4 to 10.
        QTest::newRow("near pages share a listing") << QList<int>{4, 5, 7, 10} << Ranges{{4, 10}};
        QTest::newRow("a book's first and last blank pages apart")
            << QList<int>{16, 66, 1134} << Ranges{{16, 16}, {66, 66}, {1134, 1134}};
        // 1 to 8 is 7 apart, too far; 8 to 14 is 6, so they share a range.
        QTest::newRow("just too far") << QList<int>{1, 8, 14} << Ranges{{1, 1}, {8, 14}};
    }
    void listingRanges() {
        QFETCH(QList<int>, pages);
        using Ranges = QList<std::pair<int, int>>;
        QFETCH(Ranges, ranges);
        QCOMPARE(ListingRanges(pages), ranges);
    }

    // start and end are prefix and suffix of the message; failures of -1 adds one drawings-only
    // file instead of failures.
    void doneMessage_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("none") << 0 << 0 << false << QStringLiteral("Done.")
                              << QStringLiteral("Done.");
        QTest::newRow("one") << 1 << 0 << false
                             << QStringLiteral(
                                    "Done.\n\n1 file could not be searched:\n/f0.pdf (r0)")
                             << QStringLiteral("(r0)");
        QTest::newRow("ten, all named")
            << 10 << 0 << false
            << QStringLiteral("Done.\n\n10 files could not be searched:\n/f0.pdf (r0)")
            << QStringLiteral("\n/f9.pdf (r9)");
        // Ten are named; the eleventh is counted, singular.
        QTest::newRow("eleven") << 11 << 0 << false << QStringLiteral("Done.\n\n11 files")
                                << QStringLiteral("\n/f9.pdf (r9)\n...and 1 more file.");
        // 25 − 10 = 15 more files.
        QTest::newRow("twenty-five") << 25 << 0 << false << QStringLiteral("Done.")
                                     << QStringLiteral("\n/f9.pdf (r9)\n...and 15 more files.");
        QTest::newRow("one scan")
            << 0 << 1 << false
            << QStringLiteral("Done.\n\n1 file has no text layer (scanned pages?):\n/s0.pdf")
            << QStringLiteral("(scanned pages?):\n/s0.pdf");
        // Failures come first, then a blank line and the scans, also cut at ten: 12 − 10 = 2 more.
        QTest::newRow("both groups, scans after")
            << 1 << 12 << false
            << QStringLiteral(
                   "Done.\n\n1 file could not be searched:\n/f0.pdf (r0)\n\n"
                   "12 files have no text layer (scanned pages?):\n/s0.pdf\n")
            << QStringLiteral("\n/s9.pdf\n...and 2 more files.");
        QTest::newRow("stopped") << 0 << 0 << true
                                 << QStringLiteral("Search stopped: 3 of 7 files were searched.")
                                 << QStringLiteral("kept.");
        // Searched, so not among those that could not be: a group of their own.
        QTest::newRow("drawings only") << -1 << 0 << false
                                       << QStringLiteral(
                                              "Done.\n\n1 file has no text, only "
                                              "drawings:\n/d.pdf")
                                       << QStringLiteral("/d.pdf");
    }
    void doneMessage() {
        QFETCH(int, failures);
        QFETCH(int, scans);
        QFETCH(bool, stopped);
        QFETCH(QString, start);
        QFETCH(QString, end);
        RunSummary summary;
        // 3 searched of the 7 given to DoneMessage.
        summary.searched = 3;
        for (int i = 0; i < failures; ++i) {
            summary.unsearched.append(
                {QStringLiteral("/f%1.pdf").arg(i), QStringLiteral("r%1").arg(i)});
        }
        for (int i = 0; i < scans; ++i) {
            summary.withoutTextLayer.append(QStringLiteral("/s%1.pdf").arg(i));
        }
        if (failures < 0) {
            summary.drawingsOnly.append(QStringLiteral("/d.pdf"));
        }
        const QString text = DoneMessage(summary, stopped, 7);
        QVERIFY2(text.startsWith(start), qPrintable(text));
        QVERIFY2(text.endsWith(end), qPrintable(text));
        // No list ever names an eleventh entry.
        QVERIFY(!text.contains(QStringLiteral("/f10.pdf")) &&
                !text.contains(QStringLiteral("/s10.pdf")));
    }

    void aSecondStartDuringARunIsIgnored() {
        QTemporaryDir bin;
        Window w(WriteStandIn(bin.path(), QStringLiteral("slow"),
                              QStringLiteral("sleep 1; printf 'salad\\f'")));
        w.files.AddTexts({Pdf(QStringLiteral("s.pdf"), QStringLiteral("x"))});
        QSignalSpy ended(&w.search, &SearchCommand::runEnded);
        w.search.StartSearch(QStringLiteral("salad"), MatchOptions{});
        QVERIFY(w.search.Running());
        // A repeated start and a blank one while running are both ignored; the blank one gives no
        // warning.
        w.search.StartSearch(QStringLiteral("salad"), MatchOptions{});
        w.search.StartSearch(QString(), MatchOptions{});
        QVERIFY(ended.wait(60000));
        // A further 200 ms lets a second runEnded show if one were coming.
        QTest::qWait(200);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(w.platform.Texts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(w.results.Count(), 1);
    }

    void stoppingKeepsTheRowsFoundSoFar() {
        QTemporaryDir bin;
        // The first file converts at once, the second hangs until stopped.
        Window w(
            WriteStandIn(bin.path(), QStringLiteral("conv"),
                         QStringLiteral("case \"$(cat \"$1\")\" in *hang*) exec sleep 60;; esac\n"
                                        "printf 'salad\\f'")));
        // One job, so files are converted one at a time in list order.
        w.search.SetJobs(1);
        const QString quick = dir_.path() + QStringLiteral("/quick.pdf");
        const QString hang = dir_.path() + QStringLiteral("/hang.pdf");
        for (const auto& [path, body] : {std::pair{quick, "quick"}, std::pair{hang, "hang"}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(FakePdf(body));
        }
        // quick, hang, quick: the second quick is never reached.
        w.files.AddTexts({quick, hang, quick});
        QSignalSpy ended(&w.search, &SearchCommand::runEnded);
        QSignalSpy progress(&w.search, &SearchCommand::progressChanged);
        w.search.StartSearch(QStringLiteral("salad"), MatchOptions{});
        // Waits until the first file's row is in.
        QTRY_COMPARE_WITH_TIMEOUT(w.results.Count(), 1, 20000);
        w.search.Stop();
        QVERIFY(ended.wait(20000));
        QCOMPARE(w.results.Count(), 1);
        // The bar keeps the honest count: the files the stop skipped are not done.
        QCOMPARE(progress.last(), (QVariantList{1, 3}));
        QCOMPARE(w.platform.messages.size(), 1);
        QVERIFY2(w.platform.messages.at(0).text.startsWith(
                     QStringLiteral("Search stopped: 1 of 3 files")),
                 qPrintable(w.platform.messages.at(0).text));
        QCOMPARE(w.pointer.State(), PointerShape::Normal);
    }

    void aRunThatCannotStartIsReported() {
        // A TEMP under /dev/null cannot be a directory, so the run cannot make its temporary
        // files.
        qputenv("TEMP", "/dev/null/x");
        Window w(converter_);
        w.files.AddTexts({Pdf(QStringLiteral("t.pdf"), QStringLiteral("salad"))});
        w.Search(QStringLiteral("salad"));
        // Restored before the checks, which may return early.
        qputenv("TEMP", temp_.path().toLocal8Bit());
        QCOMPARE(w.platform.messages.size(), 1);
        QVERIFY(w.platform.messages.at(0).text.contains(QStringLiteral("at line 110\r\r")));
        QVERIFY(w.platform.messages.at(0).text.endsWith(QStringLiteral("\rexe: ")));
        // The pointer is back to normal and nothing runs.
        QCOMPARE(w.pointer.State(), PointerShape::Normal);
        QVERIFY(!w.search.Running());
    }
};

QTEST_MAIN(TestSearchCommand)
#include "test_searchcommand.moc"
