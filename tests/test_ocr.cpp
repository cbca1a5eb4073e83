// Scanned PDFs read by text recognition: tessaly-search --ocr end to end, and
// the engine's cache and stop. The scans are made here, text drawn into
// pictures, so that pdftotext finds nothing on their pages.
#include "cache/textcache.h"
#include "cliharness.h"
#include "extract/converter.h"
#include "pdfmaker.h"
#include "report/describe.h"
#include "search/searchrun.h"
#include "standin.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

using namespace tessaly;

class TestOcr : public QObject {
    Q_OBJECT
  private:
    CliHarness cli_;
    QTemporaryDir cacheHome_;

    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome_.path());
        return env;
    }
    // A scan no run has seen: its cache entries are its own.
    QString FreshScan(const QString& name, QStringList pages) const {
        pages.first() += QStringLiteral(" Ref ") + QUuid::createUuid().toString(QUuid::Id128);
        const QString path = cli_.Path(name);
        return MakeScannedPdf(path, pages) ? path : QString();
    }
    // The processes still running whose command line mentions text.
    static QStringList ProcessesMentioning(const QString& text) {
        QStringList found;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& pid : pids) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8())) {
                found.append(pid);
            }
        }
        return found;
    }

    // Runs the engine over one file; onPage(run, pages done) as pages are read.
    static void RunEngine(const QString& path, const SearchOptions& o, FileResult* result,
                          const std::function<void(SearchRun&, int)>& onPage = {}) {
        SearchRun run({path}, o);
        QObject::connect(&run, &SearchRun::fileFinished, [&](const FileResult& f) { *result = f; });
        if (onPage) {
            QObject::connect(&run, &SearchRun::pagesChanged,
                             [&](int done, int) { onPage(run, done); });
        }
        QSignalSpy completed(&run, &SearchRun::completed);
        QString error;
        QVERIFY2(run.Start(&error), qPrintable(error));
        QVERIFY(completed.wait(120000));
    }

    // The one row on the scanned page, placed by Tesseract's words: on that
    // page, in the line its picture has at the top (A4; the text 120 of 1754
    // pixels down, 120 of 1240 from the left).
    void NarwhalPlaced(const QString& mixed, int scanned) {
        const Outcome narwhal = cli_.Run({"--ocr", "--boxes", "narwhal", mixed}, QString(), Env());
        QCOMPARE(narwhal.Lines().size(), 1);
        const QList<QByteArray> place = narwhal.Lines().first().split('\t').last().split(':');
        QCOMPARE(place.first(), QByteArray::number(scanned));
        const QList<QByteArray> c = place.last().split(',');
        QCOMPARE(c.size(), 4);
        QVERIFY2(c[0].toDouble() > 57 && c[2].toDouble() < 595 && c[1].toDouble() > 740 &&
                     c[3].toDouble() < 790,
                 narwhal.out.constData());
    }

  private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
            QSKIP("tesseract is not installed");
        }
        cli_.SetUp();
        QVERIFY(cacheHome_.isValid());
    }

    // The phrase on page 2 of a two-page scan, in a list with a text PDF and
    // a damaged file: every line in list order, the scan's with its page.
    void cliReadsScans_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");  // PATH<TAB>PAGE of each line
        QTest::newRow("two-page scan") << QStringList{"letter.pdf"} << QStringList{"letter.pdf\t2"};
        QTest::newRow("mixed list")
            << QStringList{"letter.pdf", "damaged.pdf", "fox.pdf", "letter.pdf"}
            << QStringList{"letter.pdf\t2", "fox.pdf\t1", "letter.pdf\t2"};
    }
    void cliReadsScans() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        QVERIFY(!FreshScan(QStringLiteral("letter.pdf"),
                           {QStringLiteral("Dear sir,"), QStringLiteral("A quick brown fox.")})
                     .isEmpty());
        for (int round = 0; round < 2; ++round) {  // read, then from the cache
            const Outcome o =
                cli_.Run(QStringList{"--ocr", "-n", "brown fox"} + files, QString(), Env());
            QStringList lines;
            for (const QByteArray& line : o.Lines()) {
                lines.append(QString::fromUtf8(line).section(u'\t', 0, 1));
            }
            QCOMPARE(lines, expected);
            QCOMPARE(o.code, 0);
            QCOMPARE(o.err.contains("damaged.pdf: the file is damaged"),
                     files.contains("damaged.pdf"));
            QVERIFY2(!o.err.contains("no text layer"), o.err.constData());
        }
        cli_.CheckTempEmpty();
    }

    // A scanned page among text pages, put together with qpdf: named without
    // --ocr; with it, its line comes at its page, between the others'. The
    // second round takes the page's text from the cache.
    void cliReadsScannedPagesInPlace_data() {
        QTest::addColumn<int>("scanned");  // which of the three pages
        QTest::newRow("first") << 1;
        QTest::newRow("middle") << 2;
        QTest::newRow("last") << 3;
    }
    void cliReadsScannedPagesInPlace() {
        QFETCH(int, scanned);
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        if (qpdf.isEmpty()) {
            QSKIP("qpdf is not installed");
        }
        QStringList parts;
        for (int page = 1; page <= 3; ++page) {
            const QString part = cli_.Path(QStringLiteral("part%1.pdf").arg(page));
            const QString text =
                QStringLiteral("Page %1 has a walrus%2.")
                    .arg(page)
                    .arg(page == scanned ? QStringLiteral(" and a narwhal") : QString());
            QVERIFY(page == scanned ? !FreshScan(QFileInfo(part).fileName(), {text}).isEmpty()
                                    : MakePdf(part, {text}));
            parts.append(part);
        }
        const QString mixed = cli_.Path(QStringLiteral("mixed.pdf"));
        QCOMPARE(QProcess::execute(
                     qpdf, QStringList{"--empty", "--pages"} + parts + QStringList{"--", mixed}),
                 0);
        const Outcome plain = cli_.Run({"-n", "walrus", mixed}, QString(), Env());
        QCOMPARE(plain.Lines().size(), 2);
        QVERIFY2(plain.err.contains(QStringLiteral("mixed.pdf: pages without text (scanned?): %1\n")
                                        .arg(scanned)
                                        .toUtf8()),
                 plain.err.constData());
        // Pages that cannot be read lose none of the typed pages' rows.
        QTemporaryDir bin;
        WriteStandIn(bin.path(), QStringLiteral("tesseract"),
                     QStringLiteral("case \"$1\" in --*) exec '%1' \"$@\";; esac\n"
                                    "echo 'Error in pixReadStream' >&2; exit 1")
                         .arg(QStandardPaths::findExecutable(QStringLiteral("tesseract"))));
        QProcessEnvironment failing = Env();
        failing.insert(QStringLiteral("PATH"), bin.path() + u':' + failing.value("PATH"));
        const Outcome unread = cli_.Run({"--ocr", "-n", "walrus", mixed}, QString(), failing);
        QCOMPARE(unread.Lines().size(), 2);
        QVERIFY2(unread.err.contains("pixReadStream"), unread.err.constData());
        QCOMPARE(unread.code, 0);  // rows were found
        for (int round = 0; round < 2; ++round) {
            const Outcome o = cli_.Run({"--ocr", "-n", "walrus", mixed}, QString(), Env());
            QStringList pages;
            for (const QByteArray& line : o.Lines()) {
                pages.append(QString::fromUtf8(line).section(u'\t', 1, 1));
            }
            QCOMPARE(pages, (QStringList{"1", "2", "3"}));
            QVERIFY2(o.Lines().at(scanned - 1).contains("Page " + QByteArray::number(scanned)),
                     o.out.constData());
            QVERIFY2(o.err.isEmpty(), o.err.constData());
            // Only on the scanned page: the typed pages' text, searched
            // before, must not rule the file out.
            NarwhalPlaced(mixed, scanned);
        }
        cli_.CheckTempEmpty();
    }

    // What cannot work is said before anything is searched, with the fix.
    void cliSaysWhatIsMissing_data() {
        QTest::addColumn<bool>("noTesseract");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("no tesseract")
            << true << QStringList{"--ocr"} << QByteArray("sudo apt-get install tesseract-ocr\n");
        QTest::newRow("language") << false << QStringList{"--ocr", "--ocr-lang", "eng+xx_yy"}
                                  << QByteArray(
                                         "'xx_yy' is not installed. Install it with:\n"
                                         "sudo apt-get install tesseract-ocr-xx-yy\n");
        QTest::newRow("not a language list")
            << false << QStringList{"--ocr", "--ocr-lang=eng;rm"}
            << QByteArray("'eng;rm' is not a list of text recognition languages");
        QTest::newRow("value missing") << false << QStringList{"--ocr-lang"}
                                       << QByteArray("option '--ocr-lang' needs a value");
    }
    void cliSaysWhatIsMissing() {
        QFETCH(bool, noTesseract);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, says);
        QProcessEnvironment env = Env();
        QTemporaryDir path;
        if (noTesseract) {
            // Only the converter on PATH.
            QVERIFY(QFile::link(ConverterPath(), path.filePath(QStringLiteral("pdftotext"))));
            env.insert(QStringLiteral("PATH"), path.path());
        }
        const Outcome o = cli_.Run(QStringList{"fox", "fox.pdf"} + options, QString(), env);
        QCOMPARE(o.code, 2);
        QVERIFY(o.out.isEmpty());
        QVERIFY2(o.err.contains(says), o.err.constData());
    }

    // A page's picture: rendered within the pixel limit, and a picture that
    // did not come out, or a recogniser that hangs, is a failure that says
    // so, never a page without text. The steps are the real programs behind
    // stand-ins that record or spoil what they do.
    void pagePictures_data() {
        QTest::addColumn<QString>("renderer");    // after the real pdftoppm has run, or ""
        QTest::addColumn<QString>("recognizer");  // "" for the real tesseract
        QTest::addColumn<double>("maxPixels");
        QTest::addColumn<QString>("reason");  // "" when the phrase is found
        const QString real = QStringLiteral("\"$REAL\" \"$@\" || exit\n");
        const QString hangs =
            QStringLiteral("case \"$1\" in --*) exec tesseract \"$@\";; esac\nexec sleep 60");
        QTest::newRow("within the limit") << real << QString() << 140e6 << QString();
        // An A4 page is 8.7 million pixels at 300 dots per inch.
        QTest::newRow("larger than the limit") << real << QString() << 2e6 << QString();
        QTest::newRow("1 x 1 picture")
            << QStringLiteral(
                   "echo 'Bogus memory allocation size' >&2\n"
                   "printf 'P5 1 1 255\\n\\0' > \"$last.pgm\"")
            << QString() << 140e6
            << QStringLiteral("pixels expected): Bogus memory allocation size");
        QTest::newRow("picture cut short")
            << real + QStringLiteral("truncate -s 1000 \"$last.pgm\"") << QString() << 140e6
            << QStringLiteral("page 1 could not be turned into a picture: the picture did not");
        QTest::newRow("Tesseract hangs")
            << real << hangs << 140e6 << QStringLiteral("Tesseract took too long");
    }
    void pagePictures() {
        QFETCH(QString, renderer);
        QFETCH(QString, recognizer);
        QFETCH(double, maxPixels);
        QFETCH(QString, reason);
        const QString scan = FreshScan(QStringLiteral("page.pdf"), {QStringLiteral("A walrus.")});
        QTemporaryDir bin;
        const QString sizes = bin.filePath(QStringLiteral("sizes"));
        SearchOptions o;
        o.converter = ConverterPath();
        o.phrase = QStringLiteral("walrus");
        o.ocr = SearchOptions::Ocr::Recognize;
        o.tempFolder = cli_.temp_.path();
        o.recognition.maxPagePixels = maxPixels;
        o.recognition.pageTimeout = std::chrono::seconds(3);
        o.recognition.renderer = WriteStandIn(
            bin.path(), QStringLiteral("pdftoppm"),
            QStringLiteral("REAL='%1'\nfor a; do last=$a; done\n%2\n"
                           "head -c 20 \"$last.pgm\" | head -n 2 | tail -n 1 >> '%3'")
                .arg(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")), renderer, sizes));
        if (!recognizer.isEmpty()) {
            o.recognition.recognizer =
                WriteStandIn(bin.path(), QStringLiteral("tesseract"), recognizer);
        }
        FileResult r;
        RunEngine(scan, o, &r);
        if (reason.isEmpty()) {
            QCOMPARE(r.status, FileResult::Status::Searched);
            QCOMPARE(r.hits.size(), 1);
            QFile f(sizes);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<QByteArray> wh = f.readAll().simplified().split(' ');
            QCOMPARE(wh.size(), 2);
            QVERIFY2(wh.at(0).toDouble() * wh.at(1).toDouble() <= maxPixels,
                     wh.join(' ').constData());
        } else {
            QCOMPARE(r.status, FileResult::Status::NoText);
            QVERIFY2(Describe(r.reason).contains(reason), qPrintable(Describe(r.reason)));
            QVERIFY(!r.noTextLayer);
        }
        cli_.CheckTempEmpty();
    }

    // The second search of a scan takes its text from the cache; a stop
    // leaves no process, no picture and no cache entry behind.
    void engineCachesAndStops() {
        const QString scan =
            FreshScan(QStringLiteral("report.pdf"),
                      {QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three."),
                       QStringLiteral("Four."), QStringLiteral("Five, with a walrus.")});
        QTemporaryDir cache;
        SearchOptions o;
        o.converter = ConverterPath();
        o.phrase = QStringLiteral("walrus");
        o.ocr = SearchOptions::Ocr::Recognize;
        o.cache = std::make_shared<TextCache>(cache.path());
        o.tempFolder = cli_.temp_.path();
        QString temp;
        FileResult stopped;
        RunEngine(scan, o, &stopped, [&](SearchRun& r, int done) {
            temp = r.TemporaryFolder();
            if (done >= 1) {
                r.Stop();
            }
        });
        QCOMPARE(stopped.status, FileResult::Status::Stopped);
        QVERIFY(!temp.isEmpty() && !QFileInfo::exists(temp));
        QCOMPARE(ProcessesMentioning(temp), QStringList());
        cli_.CheckTempEmpty();

        for (const bool cached : {false, true}) {
            FileResult r;
            RunEngine(scan, o, &r);
            QCOMPARE(r.status, FileResult::Status::Searched);
            QVERIFY(r.facts.recognized);
            QCOMPARE(r.facts.fromCache, cached);  // the stopped run stored nothing
            QCOMPARE(r.hits.size(), 1);
            QCOMPARE(r.hits.at(0).page, 5);
        }
    }
};

QTEST_MAIN(TestOcr)
#include "test_ocr.moc"
