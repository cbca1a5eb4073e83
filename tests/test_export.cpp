// The text file, the clipboard text and the workbook, byte for byte and cell by
// cell, and the three export commands end to end through the scripted platform.
#include "core/commanderror.h"
#include "core/errorreport.h"
#include "core/listmodel.h"
#include "core/mousepointer.h"
#include "core/resultsmodel.h"
#include "fakeplatform.h"
#include "results/exportcommands.h"
#include "results/textexport.h"
#include "results/xlsxexport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

using namespace results;

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ListRow)

namespace {
ListRow R(const QStringList& cells, bool ticked = false) {
    return ListRow{cells, ticked};
}

// The cells of a row, as the list shows them, typed: path, then excerpt.
ResultRow Typed(const ListRow& row) {
    return ResultRow{row.cells.value(0), row.cells.value(1)};
}

ResultsTable Table(const QList<ListRow>& rows,
                   const QStringList& headers = {u"Results (File)"_s, u" Where"_s}) {
    ResultsTable t{headers, {}, {}};
    for (const ListRow& row : rows) {
        t.rows.append(Typed(row));
        t.checked.append(row.checked);
    }
    return t;
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// What a workbook holds, read back from its XML: "A1=text" for every
// non-empty cell, the column widths, and whether any cell is not a string.
struct Sheet {
    QStringList cells;
    QMap<int, double> widths;
    bool nonString = false;
    QString error;
};

QByteArray Unzip(const QString& xlsx, const QString& member) {
    QProcess p;
    p.start(u"unzip"_s, {u"-p"_s, xlsx, member});
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

Sheet ReadSheet(const QString& xlsx) {
    Sheet sheet;
    QStringList shared;
    // Absent when the strings stand in the cells themselves.
    const QByteArray strings = Unzip(xlsx, u"xl/sharedStrings.xml"_s);
    QXmlStreamReader sst(strings);
    while (!strings.isEmpty() && !sst.atEnd()) {
        if (sst.readNext() == QXmlStreamReader::StartElement && sst.name() == u"si") {
            shared.append(QString());
        } else if (sst.isStartElement() && sst.name() == u"t") {
            shared.last() += sst.readElementText();
        }
    }
    const QByteArray xml = Unzip(xlsx, u"xl/worksheets/sheet1.xml"_s);
    if (xml.isEmpty()) {
        sheet.error = u"no sheet1.xml"_s;
        return sheet;
    }
    QXmlStreamReader r(xml);
    QString ref, type, text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"col") {
            const auto a = r.attributes();
            for (int c = a.value("min"_L1).toInt(); c <= a.value("max"_L1).toInt(); ++c) {
                sheet.widths[c] = a.value("width"_L1).toDouble();
            }
        } else if (r.isStartElement() && r.name() == u"c") {
            ref = r.attributes().value("r"_L1).toString();
            type = r.attributes().value("t"_L1).toString();
            text.clear();
            sheet.nonString |= type != u"s" && type != u"inlineStr";
        } else if (r.isStartElement() && r.name() == u"f") {
            sheet.nonString = true;
        } else if (r.isStartElement() && r.name() == u"v" && type == u"s") {
            text = shared.value(r.readElementText().toInt());
        } else if (r.isStartElement() && r.name() == u"t") {
            text += r.readElementText();
        } else if (r.isEndElement() && r.name() == u"c" && !text.isEmpty()) {
            sheet.cells.append(ref + u'=' + text);
        }
    }
    if (r.hasError() || sst.hasError()) {
        sheet.error = r.errorString() + sst.errorString();
    }
    return sheet;
}

struct Window {
    FakePlatform platform;
    ResultsModel results;
    MousePointer pointer;
    QSignalSpy pointerSpy{&pointer, &MousePointer::changed};
    explicit Window(const QList<ListRow>& rows = {}) {
        results.AddColumn(u"Results (File)"_s);
        results.AddColumn(u" Where"_s);
        results.SetCheckable(true);
        const ResultsTable t = Table(rows);
        results.AddRows(t.rows);
        for (int r = 0; r < t.RowCount(); ++r) {
            results.SetChecked(r + 1, t.checked.at(r));
        }
    }
    QList<int> PointerStates() const {
        QList<int> states;
        for (const QList<QVariant>& args : pointerSpy) {
            states.append(args.at(0).toInt());
        }
        return states;
    }
};

// The commands return while their work runs; the rest comes from the event loop.
bool Finish(QFuture<void> f) {
    return QTest::qWaitFor([&] { return f.isFinished(); }, 60000);
}

const QString kReportTail =
    u"\r\rPlease email screenshot of this message to "_s + QString::fromUtf16(kSupportAddress);

const QList<ListRow> kTwo{R({u"/docs/a.pdf"_s, u"one salad"_s}),
                          R({u"/docs/bb.pdf"_s, u"two salad"_s})};
}  // namespace

class TestExport : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir temp_;  // the TEMP folder of the workbook command
    QTemporaryDir dir_;
    QTemporaryDir home_;  // where the workbook's save dialog starts

    QString Path(const QString& name) const { return dir_.filePath(name); }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(temp_.isValid() && dir_.isValid() && home_.isValid());
        qputenv("TEMP", QFile::encodeName(temp_.path()));
        qputenv("HOME", QFile::encodeName(home_.path()));
    }

    void textForms_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("copied");
        QTest::newRow("two results, none ticked")
            << kTwo
            << u"Results (File)\t Where\t\r\n/docs/a.pdf\tone salad\t\r\n/docs/bb.pdf\ttwo salad\t\r\n"_s
            << u"/docs/a.pdf \tone salad\r\n/docs/bb.pdf\ttwo salad\r\n"_s;
        QTest::newRow("empty first-row excerpt")
            << QList<ListRow>{R({u"/a.pdf"_s, u""_s}), R({u"/b.pdf"_s, u"salad"_s})}
            << u"Results (File)\t\r\n/a.pdf\t\r\n/b.pdf\tsalad\t\r\n"_s
            << u"/a.pdf\t\r\n/b.pdf\tsalad\r\n"_s;
        QTest::newRow("empty path moves left in the file, keeps its place in the copy")
            << QList<ListRow>{R({u"/a.pdf"_s, u"x"_s}), R({u""_s, u"salad"_s}), R({u"/c.pdf"_s})}
            << u"Results (File)\t Where\t\r\n/a.pdf\tx\t\r\nsalad\t\r\n/c.pdf\t\r\n"_s
            << u"/a.pdf\tx\r\n      \tsalad\r\n/c.pdf\t\r\n"_s;
        QTest::newRow("tab and line break inside texts")
            << QList<ListRow>{R({u"/a.pdf"_s, u"one\ttwo\r\nthree"_s})}
            << u"Results (File)\t Where\t\r\n/a.pdf\tone\ttwo\r\nthree\t\r\n"_s
            << u"/a.pdf\tone\ttwo\r\nthree\r\n"_s;
        QTest::newRow("trailing spaces of the last text")
            << QList<ListRow>{R({u"/a.pdf"_s, u"salad  "_s}), R({u"/b.pdf "_s, u"   "_s})}
            << u"Results (File)\t Where\t\r\n/a.pdf\tsalad  \t\r\n/b.pdf \t   \t\r\n"_s
            << u"/a.pdf \tsalad\r\n/b.pdf \t\r\n"_s;
        QTest::newRow("unticked long path widens the ticked lines")
            << QList<ListRow>{R({u"/a.pdf"_s, u"x"_s}, true), R({u"/long/path/b.pdf"_s, u"y"_s}),
                              R({u"/c.pdf"_s, u"z"_s}, true)}
            << u"Results (File)\t Where\t\r\n/a.pdf\tx\t\r\n/long/path/b.pdf\ty\t\r\n/c.pdf\tz\t\r\n"_s
            << u"/a.pdf          \tx\r\n/c.pdf          \tz\r\n"_s;
        QTest::newRow("widths count 16-bit units")
            << QList<ListRow>{R({u"\U0001D11E.pdf"_s, u"a"_s}), R({u"abcdefg.pdf"_s, u"b"_s})}
            << u"Results (File)\t Where\t\r\n\U0001D11E.pdf\ta\t\r\nabcdefg.pdf\tb\t\r\n"_s
            << u"\U0001D11E.pdf     \ta\r\nabcdefg.pdf\tb\r\n"_s;
        QTest::newRow("empty list") << QList<ListRow>{} << QString() << QString();
    }
    void textForms() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(QString, saved);
        QFETCH(QString, copied);
        QCOMPARE(SaveListViewText(Table(rows)), saved);
        QCOMPARE(CopyListViewText(Table(rows)), copied);
    }

    void fileBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8 without a mark")
            << u"\u00e9\u20ac\U0001D11E\t\r\n"_s
            << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\t\r\n\r\n");
        QTest::newRow("empty text") << QString() << QByteArray("\r\n");
        // A surrogate pair across the encoder's 1 MiB pieces must stay whole.
        const QString big = QString((1 << 20) - 1, u'a') + u"\U0001D11E"_s + u"z"_s;
        QTest::newRow("pair across pieces") << big << big.toUtf8() + "\r\n";
    }
    void fileBytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const QString path = Path(u"bytes.txt"_s);
        QVERIFY(Put(
            path, QByteArray(3 << 20, 'x')));  // a longer file is replaced, not overwritten in part
        WriteTextFile(text, path);
        QCOMPARE(Bytes(path), bytes);
    }

    // Rows written in slices give the same bytes as the text built whole,
    // across slice ends and with empty cells and non-ASCII text.
    void slicedSaveMatchesWholeText() {
        QList<ListRow> rows;
        for (int i = 0; i < 10000; ++i) {
            rows.append(R({i % 13 == 0 ? QString() : u"/d/\u00e9%1.pdf"_s.arg(i),
                           i % 7 == 0 ? QString() : u"x\U0001D11E"_s.repeated(i % 5)}));
        }
        const QString whole = Path(u"whole.txt"_s), sliced = Path(u"sliced.txt"_s);
        WriteTextFile(SaveListViewText(Table(rows)), whole);
        SaveListViewAsText(Table(rows), sliced);
        QCOMPARE(Bytes(sliced), Bytes(whole));
        QVERIFY(Bytes(whole).size() > 100000);
        SaveListViewAsText(Table({}), Path(u"none.txt"_s));
        QVERIFY(!QFile::exists(Path(u"none.txt"_s)));
    }

    void writeFailuresNameTheFile_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << u"no such folder/out.txt"_s;
        QTest::newRow("target is a folder") << u"."_s;
    }
    void writeFailuresNameTheFile() {
        QFETCH(QString, path);
        const QString full = Path(path);
        try {
            WriteTextFile(u"x"_s, full);
            QFAIL("no failure");
        } catch (const CommandError& e) {
            QVERIFY2(e.description().startsWith(u"Cannot write "_s + full + u": "_s),
                     qPrintable(e.description()));
            QVERIFY(e.description().size() > full.size() + 15);  // a reason follows
        }
    }

    // The write fails part way (the file-size limit stands in for a full disk):
    // the report is shown, the pointer comes back and the old file is intact.
    void failedSaveKeepsTheOldFile() {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"results.txt"_s);
        const QByteArray good("good results\r\n");
        QVERIFY(Put(path, good));
        Window w({R({u"/a.pdf"_s, QString(1 << 20, u'x')})});
        w.platform.saveAnswers.push_back(path);

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = rlim_t{64} * 1024;
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool finished = Finish(PushButton4_Click(w.platform, w.results, w.pointer));
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);

        QVERIFY(finished);
        QCOMPARE(w.platform.messages.size(), 1);
        const auto& m = w.platform.messages.at(0);
        QCOMPARE(m.title, u"Application Error"_s);
        QCOMPARE(m.icon, Platform::Icon::Warning);
        QVERIFY2(m.text.startsWith(u"Cannot write "_s + path + u": "_s), qPrintable(m.text));
        QVERIFY2(m.text.endsWith(u"\r\nin Tessaly11/7/2013.Form1.PushButton4_Click at line 114"_s +
                                 kReportTail),
                 qPrintable(m.text));
        QCOMPARE(w.PointerStates(), (QList<int>{MousePointer::kBusy, MousePointer::kNormal}));
        QCOMPARE(Bytes(path), good);
        QCOMPARE(Entries(folder.path()), QStringList{u"results.txt"_s});
    }

    void readOnlyFolderKeepsTheFile() {
        if (geteuid() == 0) {
            // Root may write into any folder, so the check runs again as nobody.
            if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty()) {
                QSKIP("running as root without setpriv");
            }
            const QStringList asNobody{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s};
            if (QProcess::execute(
                    u"setpriv"_s,
                    asNobody + QStringList{u"test"_s, u"-x"_s,
                                           QCoreApplication::applicationFilePath()}) != 0) {
                QSKIP("nobody cannot run this test program from where it was built");
            }
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(u"setpriv"_s, asNobody + QStringList{QCoreApplication::applicationFilePath(),
                                                         u"readOnlyFolderKeepsTheFile"_s});
            QVERIFY(p.waitForFinished(60000));
            const QByteArray out = p.readAll();
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, out.constData());
            QVERIFY2(out.contains("PASS   : TestExport::readOnlyFolderKeepsTheFile()"),
                     out.constData());
            return;
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(u"results.txt"_s);
        const QByteArray good("good results\r\n");
        QVERIFY(Put(path, good));
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        Window w(kTwo);
        w.platform.saveAnswers.push_back(path);
        const bool finished = Finish(PushButton4_Click(w.platform, w.results, w.pointer));
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(finished);
        QCOMPARE(w.platform.messages.size(), 1);
        QVERIFY2(w.platform.messages.at(0).text.startsWith(u"Cannot write "_s + path),
                 qPrintable(w.platform.Texts().join(u'|')));
        QVERIFY(w.platform.messages.at(0).text.contains(u"PushButton4_Click at line 114"_s));
        QCOMPARE(Bytes(path), good);
        QCOMPARE(w.pointer.State(), MousePointer::kNormal);
    }

    void workbookCells_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("two results")
            << kTwo
            << QStringList{u"A1=Results (File)"_s, u"B1= Where"_s,       u"A2=/docs/a.pdf"_s,
                           u"B2=one salad"_s,      u"A3=/docs/bb.pdf"_s, u"B3=two salad"_s};
        QTest::newRow("= removed from the excerpt only")
            << QList<ListRow>{R({u"/a=b.pdf"_s, u"x=y =z"_s})}
            << QStringList{u"A1=Results (File)"_s, u"B1= Where"_s, u"A2=/a=b.pdf"_s, u"B2=xy z"_s};
        QTest::newRow("formulas and numbers stay text")
            << QList<ListRow>{R({u"=SUM(A1)"_s, u"=1+1"_s}), R({u"42"_s, u"-3.5"_s})}
            << QStringList{u"A1=Results (File)"_s,
                           u"B1= Where"_s,
                           u"A2==SUM(A1)"_s,
                           u"B2=1+1"_s,
                           u"A3=42"_s,
                           u"B3=-3.5"_s};
        QTest::newRow("empty first excerpt: no B1, later excerpts in B")
            << QList<ListRow>{R({u"/a.pdf"_s, u""_s}), R({u"/b.pdf"_s, u"salad"_s})}
            << QStringList{u"A1=Results (File)"_s, u"A2=/a.pdf"_s, u"A3=/b.pdf"_s, u"B3=salad"_s};
        QTest::newRow("empty path moves the excerpt to A")
            << QList<ListRow>{R({u"/a.pdf"_s, u"x"_s}), R({u""_s, u"salad"_s})}
            << QStringList{u"A1=Results (File)"_s, u"B1= Where"_s, u"A2=/a.pdf"_s, u"B2=x"_s,
                           u"A3=salad"_s};
        QTest::newRow("control character") << QList<ListRow>{R({u"/a.pdf"_s, u"page\fbreak"_s})}
                                           << QStringList{u"A1=Results (File)"_s, u"B1= Where"_s,
                                                          u"A2=/a.pdf"_s, u"B2=page_x000C_break"_s};
    }
    void workbookCells() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(QStringList, cells);
        const QString path = Path(u"cells.xlsx"_s);
        WriteWorkbook(Table(rows), path);
        const Sheet sheet = ReadSheet(path);
        QCOMPARE(sheet.error, QString());
        QCOMPARE(sheet.cells, cells);
        QVERIFY(!sheet.nonString);
    }

    // Units that XML 1.0 cannot carry are written as the format's _xHHHH_
    // escapes, once, so the sheet stays readable; a literal escape-like text
    // keeps its underscore escaped.
    void workbookForbiddenCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("U+FFFE") << u"a\uFFFEb"_s << u"a_xFFFE_b"_s;
        QTest::newRow("U+FFFF") << u"a\uFFFFb"_s << u"a_xFFFF_b"_s;
        QTest::newRow("lone high surrogate") << u"a"_s + QChar(0xD83D) + u"b"_s << u"a_xD83D_b"_s;
        QTest::newRow("lone low surrogate") << u"a"_s + QChar(0xDC80) << u"a_xDC80_"_s;
        QTest::newRow("U+0001") << u"a\u0001b"_s << u"a_x0001_b"_s;
        QTest::newRow("U+000B") << u"a\u000Bb"_s << u"a_x000B_b"_s;
        QTest::newRow("U+0000") << QStringView(u"a\0b", 3).toString() << u"a_x0000_b"_s;
        QTest::newRow("literal escape") << u"_x0041_"_s << u"_x005F_x0041_"_s;
    }
    void workbookForbiddenCharacters() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const QString path = Path(u"forbidden.xlsx"_s);
        WriteWorkbook(Table({R({u"/d/"_s + text, text})}, {text, u"B"_s}), path);
        const Sheet sheet = ReadSheet(path);
        QCOMPARE(sheet.error, QString());
        QCOMPARE(sheet.cells, (QStringList{u"A1="_s + written, u"B1=B"_s, u"A2=/d/"_s + written,
                                           u"B2="_s + written}));
    }

    // "=" only: the excerpt counts as not empty for the header, and its cell
    // stays empty.
    void equalsOnly() {
        const QString path = Path(u"equals.xlsx"_s);
        WriteWorkbook(Table({R({u"/a.pdf"_s, u"=="_s})}, {u"A"_s, u"B"_s}), path);
        QCOMPARE(ReadSheet(path).cells, (QStringList{u"A1=A"_s, u"B1=B"_s, u"A2=/a.pdf"_s}));
    }

    void workbookWidthsAndLongTexts() {
        const QString path = Path(u"widths.xlsx"_s);
        const QString huge(40000, u'\u00e9');
        WriteWorkbook(
            Table({R({u"/a.pdf"_s, QString(300, u'x')}), R({u"/much/longer.pdf"_s, huge})}), path);
        const Sheet sheet = ReadSheet(path);
        QCOMPARE(sheet.error, QString());
        QCOMPARE(sheet.widths.keys(), (QList<int>{1, 2}));
        // The library adds its cell padding, less than one character.
        QVERIFY2(sheet.widths[1] >= 16 && sheet.widths[1] < 17,
                 qPrintable(QString::number(sheet.widths[1])));
        QVERIFY2(sheet.widths[2] >= 255 && sheet.widths[2] < 256,
                 qPrintable(QString::number(sheet.widths[2])));
        QVERIFY(sheet.cells.contains(u"B3="_s + huge.first(kMaxCellText)));
    }

    void workbookFailures_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << 2 << u"no such folder/book.xlsx"_s;
        QTest::newRow("more rows than a sheet holds") << kMaxWorkbookRows + 1 << u"big.xlsx"_s;
    }
    void workbookFailures() {
        QFETCH(int, rows);
        QFETCH(QString, path);
        const QString full = Path(path);
        const QList<ListRow> many(rows, R({u"/a.pdf"_s, u"x"_s}));  // one shared row, cheap
        try {
            WriteWorkbook(Table(many), full);
            QFAIL("no failure");
        } catch (const CommandError& e) {
            QVERIFY2(e.description().startsWith(u"Cannot write the workbook "_s + full + u": "_s),
                     qPrintable(e.description()));
        }
        QVERIFY(!QFile::exists(full));
    }

    void saveCommand_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("pointer");
        const QList<int> busyThenNormal{MousePointer::kBusy, MousePointer::kNormal};
        QTest::newRow("saved") << kTwo << true << QStringList()
                               << QByteArray(
                                      "Results (File)\t Where\t\r\n/docs/a.pdf\tone salad\t\r\n"
                                      "/docs/bb.pdf\ttwo salad\t\r\n\r\n")
                               << busyThenNormal;
        QTest::newRow("cancelled")
            << kTwo << false << QStringList() << QByteArray() << QList<int>();
        QTest::newRow("empty list, told after the dialog")
            << QList<ListRow>{} << true << QStringList{u"There are no results to save."_s}
            << QByteArray() << busyThenNormal;
    }
    void saveCommand() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(bool, answer);
        QFETCH(QStringList, messages);
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, pointer);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"out"_s);  // no extension is added
        Window w(rows);
        if (answer) {
            w.platform.saveAnswers.push_back(path);
        }
        QVERIFY(Finish(PushButton4_Click(w.platform, w.results, w.pointer)));
        QCOMPARE(w.platform.dialogTitles, QStringList{u"Save List"_s});
        QCOMPARE(w.platform.dialogFilters, QStringList{u"Text Files (*.txt);;All Files (*)"_s});
        QCOMPARE(w.platform.Texts(), messages);
        for (const auto& m : w.platform.messages) {
            QCOMPARE(m.title, u"Tessaly"_s);
            QCOMPARE(m.icon, Platform::Icon::None);
        }
        QCOMPARE(Entries(folder.path()), file.isNull() ? QStringList() : QStringList{u"out"_s});
        QCOMPARE(Bytes(path), file);
        QCOMPARE(w.PointerStates(), pointer);
    }

    void copyCommand_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("none ticked copies all")
            << kTwo << true << u"/docs/a.pdf \tone salad\r\n/docs/bb.pdf\ttwo salad\r\n"_s;
        QTest::newRow("ticked only")
            << QList<ListRow>{R({u"/a.pdf"_s, u"x"_s}), R({u"/b.pdf"_s, u"y"_s}, true)} << true
            << u"/b.pdf\ty\r\n"_s;
        QTest::newRow("empty list leaves the clipboard")
            << QList<ListRow>{} << false << u"before"_s;
    }
    void copyCommand() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(bool, set);
        QFETCH(QString, clipboard);
        Window w(rows);
        w.platform.clipboard = u"before"_s;
        QVERIFY(Finish(PushButton8_Click(w.platform, w.results, w.pointer)));
        QCOMPARE(w.platform.clipboardSet, set);
        QCOMPARE(w.platform.clipboard, clipboard);
        QCOMPARE(w.platform.Texts(),
                 QStringList{
                     u"Results have been copied to the clipboard.\r\rClick a text area where you "
                     "normally type and press Ctrl+V to paste the clipboard."_s});
        QCOMPARE(w.platform.messages.at(0).title, u"Tessaly"_s);
        QCOMPARE(w.platform.messages.at(0).icon, Platform::Icon::None);
        QCOMPARE(w.pointer.State(), MousePointer::kNormal);
    }

    void workbookCommand_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("documents");  // the folder the dialog starts in
        QTest::newRow("saved and opened") << kTwo << true << true << u"Documents"_s;
        QTest::newRow("saved, nothing opens it") << kTwo << true << false << u"Documents"_s;
        QTest::newRow("cancelled, no documents folder") << kTwo << false << true << QString();
        QTest::newRow("empty list does nothing")
            << QList<ListRow>{} << true << true << u"Documents"_s;
    }
    // The workbook goes where the user said, replacing what was there, and is
    // then opened; when nothing opens it, the user is told where it is.
    // Nothing is left in TEMP or beside it.
    void workbookCommand() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(bool, save);
        QFETCH(bool, opens);
        QFETCH(QString, documents);
        QDir home(home_.path());
        QVERIFY(documents.isEmpty() ? home.rmpath(u"Documents"_s) || !home.exists(u"Documents"_s)
                                    : home.mkpath(documents));
        QTemporaryDir folder;
        const QString target = folder.filePath(u"book.xlsx"_s);
        QVERIFY(Put(target, "old"));
        Window w(rows);
        w.platform.openSucceeds = opens;
        if (save) {
            w.platform.saveAnswers.push_back(target);
        }
        QVERIFY(Finish(PushButton13_Click(w.platform, w.results, w.pointer)));
        const bool asked = !rows.isEmpty();
        const bool written = asked && save;
        const QString suggested =
            QDir(home.filePath(documents))
                .filePath(u"Tessaly results "_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s) +
                          u".xlsx"_s);
        QCOMPARE(w.platform.dialogTitles, asked ? QStringList{u"Save Workbook"_s} : QStringList());
        QCOMPARE(w.platform.dialogSuggestions, asked ? QStringList{suggested} : QStringList());
        QCOMPARE(w.platform.opened, written ? QStringList{target} : QStringList());
        QCOMPARE(w.platform.Texts(),
                 written && !opens
                     ? QStringList{u"The workbook has been saved as:\r\r"_s + target +
                                   u"\r\rNo program could open it. Open it from there with a "
                                   "spreadsheet program."_s}
                     : QStringList());
        for (const auto& m : w.platform.messages) {
            QCOMPARE(m.title, u"Tessaly"_s);
        }
        if (written) {
            QCOMPARE(ReadSheet(target).cells,
                     (QStringList{u"A1=Results (File)"_s, u"B1= Where"_s, u"A2=/docs/a.pdf"_s,
                                  u"B2=one salad"_s, u"A3=/docs/bb.pdf"_s, u"B3=two salad"_s}));
        } else {
            QCOMPARE(Bytes(target), QByteArray("old"));
        }
        QCOMPARE(Entries(folder.path()), QStringList{u"book.xlsx"_s});
        QCOMPARE(Entries(temp_.path()), QStringList());
        QCOMPARE(w.PointerStates(),
                 (written ? QList<int>{MousePointer::kBusy, MousePointer::kNormal} : QList<int>()));
    }

    // The write fails (no folder, too many rows, the disk full part way): one
    // report, nothing opened, the file that was there intact and no scratch
    // file left.
    void workbookCommandFailsOnce_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("missing folder") << u"gone/book.xlsx"_s << 2 << false;
        QTest::newRow("more rows than a sheet holds")
            << u"book.xlsx"_s << kMaxWorkbookRows + 1 << false;
        QTest::newRow("disk full part way") << u"book.xlsx"_s << 20000 << true;
    }
    void workbookCommandFailsOnce() {
        QFETCH(QString, target);
        QFETCH(int, rows);
        QFETCH(bool, diskFull);
        QTemporaryDir folder;
        const QString path = folder.filePath(target);
        Put(path, "old");
        QList<ListRow> list(rows, R({u"/a.pdf"_s, u"x"_s}));
        for (int i = 0; i < rows && diskFull; ++i) {  // texts that do not compress away
            list[i].cells[1] = QString::number(i * 7919.123, 'f');
        }
        Window w(list);
        w.platform.saveAnswers.push_back(path);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = rlim_t{64} * 1024;
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (diskFull) {
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const bool finished = Finish(PushButton13_Click(w.platform, w.results, w.pointer));
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        QVERIFY(finished);
        QCOMPARE(w.platform.messages.size(), 1);
        QVERIFY2(w.platform.messages.at(0).text.startsWith(u"Cannot write the workbook "_s + path),
                 qPrintable(w.platform.messages.at(0).text));
        QVERIFY2(
            w.platform.messages.at(0).text.endsWith(
                u"\r\nin Tessaly11/7/2013.Form1.PushButton13_Click at line 106"_s + kReportTail),
            qPrintable(w.platform.messages.at(0).text));
        QCOMPARE(w.platform.opened, QStringList());
        QCOMPARE(Entries(QFileInfo(path).path()), QFileInfo::exists(QFileInfo(path).path())
                                                      ? QStringList{u"book.xlsx"_s}
                                                      : QStringList());
        if (QFileInfo::exists(path)) {
            QCOMPARE(Bytes(path), QByteArray("old"));
        }
        QCOMPARE(Entries(temp_.path()), QStringList());
        QCOMPARE(w.PointerStates(), (QList<int>{MousePointer::kBusy, MousePointer::kNormal}));
    }

    void twoPressesGiveTwoWorkbooks() {
        QTemporaryDir folder;
        const QStringList paths{folder.filePath(u"one.xlsx"_s), folder.filePath(u"two.xlsx"_s)};
        Window w(kTwo);
        w.platform.saveAnswers = {paths.at(0), paths.at(1)};
        QVERIFY(Finish(PushButton13_Click(w.platform, w.results, w.pointer)));
        QVERIFY(Finish(PushButton13_Click(w.platform, w.results, w.pointer)));
        QCOMPARE(w.platform.opened, paths);
        QCOMPARE(Entries(folder.path()), (QStringList{u"one.xlsx"_s, u"two.xlsx"_s}));
    }
};

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
