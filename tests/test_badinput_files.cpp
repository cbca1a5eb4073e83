// Bad files and odd names: damaged and locked PDFs, files that are no PDF at
// all, names with quotes, newlines, dashes and bytes that are not UTF-8. A run
// ends, every file is either searched or named with a reason, every row
// belongs to the file it names, the temporary folder is left empty and no
// input file changes.
#include "badinputfixture.h"
#include "commands/addcommands.h"
#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "commands/searchcommand.h"
#include "core/filename.h"
#include "fakeplatform.h"
#include "listcells.h"
#include "promises.h"
#include "search/searchrun.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;
using namespace filelist;

using namespace Qt::StringLiterals;

namespace {

// What the user must get for a file.
enum class Expect {
    Found,        // searched; the phrase found `hits` times, each next to its marker
    NoTextLayer,  // searched; no text, so no rows, and named as a scan
    Named,        // not searched, named with a reason
};

struct Case {
    const char* tag;
    QByteArray name;  // raw bytes; may hold a folder part
    Make make;
    Expect expect;
    int hits;
    const char* reason;  // a part of the reason, for Named
};

const QList<Case>& Cases() {
    static const QList<Case> cases{
        {"truncated in half", "truncated.pdf", Make::Truncated, Expect::Named, 0,
         "damaged or not a PDF: Syntax Error"},
        {"xref bytes flipped", "xref flipped.pdf", Make::XrefFlipped, Expect::Found, 1, ""},
        {"startxref cut off", "no startxref.pdf", Make::NoStartXref, Expect::Found, 1, ""},
        {"header, then random bytes", "garbage.pdf", Make::HeaderThenGarbage, Expect::Named, 0,
         "damaged or not a PDF: Syntax Error"},
        {"user password", "user password.pdf", Make::UserPassword, Expect::Named, 0, "password"},
        {"owner password only", "owner password.pdf", Make::OwnerPassword, Expect::Found, 1, ""},
        {"owner password forbids copying", "no copying.pdf", Make::OwnerForbidsCopying,
         Expect::Found, 1, ""},
        {"zero bytes", "empty.pdf", Make::ZeroBytes, Expect::Named, 0, "not a PDF"},
        {"text file named .pdf", "notes.pdf", Make::TextFile, Expect::Named, 0, "not a PDF"},
        {"PNG named .pdf", "picture.pdf", Make::PngFile, Expect::Named, 0, "not a PDF"},
        {"no text layer", "scan.pdf", Make::ImageOnly, Expect::NoTextLayer, 0, ""},
        {"many pages, megabytes of text", "long.pdf", Make::ManyPages, Expect::Found, 2, ""},
        {"spaces", "  two  spaces .pdf", Make::Pdf, Expect::Found, 1, ""},
        {"quotes", "it's \"quoted\".pdf", Make::Pdf, Expect::Found, 1, ""},
        {"newline", "new\nline.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"tab and backslash", "tab\tand back\\slash.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"leading dash", "-f.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"looks like an option", "--help.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"question mark", "what?.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"upper-case extension", "LOUD.PDF", Make::Pdf, Expect::Found, 1, ""},
        {"non-ASCII", "Ünïcödé 日本語 \xf0\x9d\x84\x9e.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"folder with quotes and newline", "it's a\nfolder/inside.pdf", Make::Pdf, Expect::Found, 1,
         ""},
        {"folder with a leading dash", "-rf/inside.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"non-ASCII folder", "Dossier été/inside.pdf", Make::Pdf, Expect::Found, 1, ""},
        // Bytes that are not UTF-8: searched like any other name.
        {"invalid UTF-8 name", "bad \xff\xfe bytes.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"Latin-1 name", "caf\xe9.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"invalid UTF-8 folder", "dir \xff/inside.pdf", Make::Pdf, Expect::Found, 1, ""},
    };
    return cases;
}

// The good files each case is put between.
const Case kFirstGood{"", "a good.pdf", Make::Pdf, Expect::Found, 1, ""};
const Case kLastGood{"", "zz good.pdf", Make::Pdf, Expect::Found, 1, ""};

// The window's file list and results, with the commands that fill them.
struct Commands {
    FakePlatform platform;
    ListModel files;
    ResultsModel results;
    MousePointer pointer;
    SearchCommand search{platform, files, results, pointer};
    FolderAddCommand add{platform, files, pointer};

    explicit Commands(const QString& converter) {
        results.AddColumn(QStringLiteral("Results (File)"));
        results.AddColumn(QStringLiteral(" Where"));
        search.SetConverterPath(converter);
        search.SetJobs(2);
    }
};

}  // namespace

class TestBadInputFiles : public QObject {
    Q_OBJECT
  private:
    BadInputFixture fx_;

    // Writes one case's file under folder; the raw path, or "" on failure.
    QByteArray Put(const QByteArray& folder, const Case& c, const QString& marker) {
        QByteArray path = folder + '/' + c.name;
        const qsizetype slash = c.name.lastIndexOf('/');
        if (slash >= 0) {
            ::mkdir((folder + '/' + c.name.left(slash)).constData(), 0755);
        }
        const QByteArray bytes = fx_.Content(c.make, marker);
        if (bytes.isNull() || !WriteRaw(path, bytes)) {
            return {};
        }
        return path;
    }

    // Every case in one folder, each name made distinct, and what each path
    // as the user sees it holds.
    void PutCorpus(const QByteArray& folder, QMap<QString, QString>& markers,
                   QMap<QString, const Case*>& cases) {
        for (int i = 0; i < Cases().size(); ++i) {
            const Case& c = Cases().at(i);
            if (NeedsQpdf(c.make) && !fx_.HasQpdf()) {
                continue;
            }
            // Some cases share a folder's name: keep them apart.
            Case distinct = c;
            distinct.name = QByteArray::number(i) + ' ' + c.name;
            const QByteArray p = Put(folder, distinct, Marker(i + 10));
            QVERIFY(!p.isEmpty());
            markers.insert(DecodeFileName(p), Marker(i + 10));
            cases.insert(DecodeFileName(p), &c);
        }
    }

    // The checks every run gets: each row belongs to its file and each file
    // that gave no text is named. markers maps a path as the user sees it to
    // the marker of the file that really has that name.
    static void VerifyRows(const QStringList& list, const RunOutcome& out,
                           const QMap<QString, QString>& markers) {
        QVERIFY2(out.completed, "the run did not end");
        QVERIFY(!out.stopped);
        QCOMPARE(out.files.size(), list.size());
        for (int i = 0; i < out.files.size(); ++i) {
            const FileResult& r = out.files.at(i);
            QCOMPARE(r.index, i);
            QCOMPARE(r.path, list.at(i));
            if (r.status != FileResult::Status::Searched) {
                QVERIFY2(r.Unsearched(), qPrintable(r.path));
                QVERIFY2(!r.reason.isEmpty(), qPrintable(r.path));
                continue;
            }
            const QByteArray raw = EncodeFileName(r.path);
            QVERIFY2(markers.contains(r.path) && ::access(raw.constData(), F_OK) == 0,
                     qPrintable(u"searched under a name that is not the file's: "_s + r.path));
            for (const Hit& h : r.hits) {
                const QStringList found = MarkersIn(h.excerpt);
                QVERIFY2(!found.isEmpty(), qPrintable(h.excerpt));
                for (const QString& m : found) {
                    QVERIFY2(m == markers.value(r.path), qPrintable(r.path + u": "_s + h.excerpt));
                }
            }
        }
    }

    // The good files around the case: listed once by the walk, each found.
    static void VerifyGoodNeighbours(const AddRows& walk, const QStringList& list,
                                     const RunOutcome& out, const QList<QByteArray>& goods) {
        for (const QByteArray& g : goods) {
            const QString p = DecodeFileName(g);
            QCOMPARE(walk.rows.count(p), 1);
            const FileResult& r = out.files.at(list.indexOf(p));
            QCOMPARE(r.status, FileResult::Status::Searched);
            QCOMPARE(r.hits.size(), 1);
        }
    }

    // What the case's file gave, each time it was on the list.
    static void VerifyCaseResults(const RunOutcome& out, const QString& shown, const Case& c) {
        QList<FileResult> mine;
        for (const FileResult& r : out.files) {
            if (r.path == shown) {
                mine.append(r);
            }
        }
        QVERIFY2(!mine.isEmpty(), "the file was not on the list at all");
        for (const FileResult& r : std::as_const(mine)) {
            QCOMPARE(r.noTextLayer, c.expect == Expect::NoTextLayer);
            switch (c.expect) {
                case Expect::Found:
                    QCOMPARE(r.status, FileResult::Status::Searched);
                    QCOMPARE(r.hits.size(), c.hits);
                    break;
                case Expect::NoTextLayer:
                    QCOMPARE(r.status, FileResult::Status::Searched);
                    QCOMPARE(r.hits.size(), 0);
                    break;
                case Expect::Named:
                    QVERIFY(r.Unsearched());
                    QVERIFY2(r.reason.contains(QLatin1String(c.reason)), qPrintable(r.reason));
                    break;
            }
        }
    }

    // The results are in the list's order, each row with its own file's marker.
    static void VerifyRowsInListOrder(const ResultsModel& results, const QStringList& list,
                                      const QMap<QString, QString>& markers) {
        int lastIndex = -1;
        for (int row = 1; row <= results.Count(); ++row) {
            const QString path = results.Text(row);
            const QStringList found = MarkersIn(SubItem(results, row, 1));
            QVERIFY2(found == QStringList{markers.value(path)},
                     qPrintable(path + u": "_s + SubItem(results, row, 1)));
            const int index = static_cast<int>(list.indexOf(path));
            QVERIFY2(index >= lastIndex, "rows out of list order");
            lastIndex = index;
        }
    }

    // Each listed file has its rows, or is named in the closing message: as
    // a scan when it had no text layer, with a reason when it was not searched.
    static void VerifyEachFileAccountedFor(const ResultsModel& results, const QStringList& list,
                                           const QMap<QString, const Case*>& cases,
                                           const QString& done) {
        int named = 0;
        for (const QString& path : list) {
            QVERIFY2(cases.contains(path),
                     qPrintable(u"listed under a name no file has: "_s + path));
            const Case& c = *cases.value(path);
            int rows = 0;
            for (int row = 1; row <= results.Count(); ++row) {
                rows += results.Text(row) == path ? 1 : 0;
            }
            QCOMPARE(rows, c.expect == Expect::Found ? c.hits : 0);
            const bool inDone =
                done.contains(QDir::toNativeSeparators(path) + QStringLiteral(" ("));
            QVERIFY2(inDone == (c.expect == Expect::Named), qPrintable(path + u"\n"_s + done));
            named += inDone ? 1 : 0;
            const bool asScan = done.section(u"(scanned pages?):"_s, 1)
                                    .split(u'\n')
                                    .contains(QDir::toNativeSeparators(path));
            QVERIFY2(asScan == (c.expect == Expect::NoTextLayer),
                     qPrintable(path + u"\n"_s + done));
        }
        QVERIFY(named <= kMaxNamedUnsearched);
    }

  private Q_SLOTS:
    void initTestCase() { fx_.SetUp(); }
    void cleanup() { fx_.VerifyTempEmpty(); }

    void badInput_data() {
        QTest::addColumn<int>("which");
        for (int i = 0; i < Cases().size(); ++i) {
            QTest::newRow(Cases().at(i).tag) << i;
        }
    }
    // Each case between two good files, added both by the folder walk and as
    // a dropped file, searched two at a time.
    void badInput() {
        QFETCH(int, which);
        const Case& c = Cases().at(which);
        if (NeedsQpdf(c.make) && !fx_.HasQpdf()) {
            QSKIP("qpdf is not installed");
        }
        const QByteArray folder = fx_.NewFolder();
        const QByteArray a = Put(folder, kFirstGood, Marker(1));
        const QByteArray bad = Put(folder, c, Marker(2));
        const QByteArray z = Put(folder, kLastGood, Marker(3));
        QVERIFY(!a.isEmpty() && !bad.isEmpty() && !z.isEmpty());
        const QMap<QString, QString> markers{{DecodeFileName(a), Marker(1)},
                                             {DecodeFileName(bad), Marker(2)},
                                             {DecodeFileName(z), Marker(3)}};
        const auto before = TreeHashes(folder);

        const AddRows walk = RowsForFolder(DecodeFileName(folder));
        const QString shown = DecodeFileName(bad);  // the path as the list holds it
        const AddRows drop = RowsForDrop({shown});
        const QStringList list = walk.rows + drop.rows;
        const RunOutcome out = RunSearch(list, fx_.Options(), 90000);
        VerifyRows(list, out, markers);
        if (!QTest::currentTestFailed()) {
            VerifyGoodNeighbours(walk, list, out, {a, z});
        }
        if (!QTest::currentTestFailed()) {
            VerifyCaseResults(out, shown, c);
        }
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(TreeHashes(folder), before);
        fx_.VerifyTempEmpty();

        // The folder walk must not lose a file silently: it lists it, or
        // names the folder it could not read.
        QVERIFY2(walk.rows.contains(shown) || !walk.unreadable.isEmpty(),
                 qPrintable(u"not listed by the walk: "_s + shown));
    }

    // The whole corpus in one folder, through "Start Searching": the closing
    // message names every file that gave no text, and every row carries its
    // own file's marker.
    void wholeCorpusThroughTheCommand() {
        const QByteArray folder = fx_.NewFolder();
        QMap<QString, QString> markers;
        QMap<QString, const Case*> cases;
        PutCorpus(folder, markers, cases);
        if (QTest::currentTestFailed()) {
            return;
        }
        const auto before = TreeHashes(folder);
        Commands w(fx_.Converter());
        QSignalSpy walked(&w.add, &FolderAddCommand::walkFinished);
        w.platform.folderAnswers.push_back(DecodeFileName(folder));
        w.add.AddFolder();
        QVERIFY(walked.wait(30000));
        const QStringList list = w.files.Texts();
        QVERIFY(list.size() >= 20);

        QSignalSpy ended(&w.search, &SearchCommand::runEnded);
        w.search.StartSearch(kPhrase, MatchOptions{});
        QVERIFY(ended.wait(90000));
        const QString done = w.platform.messages.last().text;
        QVERIFY2(done.startsWith(QStringLiteral("Done.")), qPrintable(done));
        VerifyRowsInListOrder(w.results, list, markers);
        if (!QTest::currentTestFailed()) {
            VerifyEachFileAccountedFor(w.results, list, cases, done);
        }
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(TreeHashes(folder), before);
    }
};

QTEST_MAIN(TestBadInputFiles)
#include "test_badinput_files.moc"
