// The workbook, cell by cell, and the workbook command end to end through the
// scripted platform.
#include "core/commanderror.h"
#include "exportfixture.h"
#include "results/exportcommands.h"
#include "results/xlsxexport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace results;

using namespace Qt::StringLiterals;

class TestWorkbookExport : public QObject {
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
        QVERIFY(Finish(SaveResultsAsWorkbook(w.platform, w.results, w.pointer)));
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
        QCOMPARE(
            w.PointerStates(),
            (written ? QList<int>{PointerShape::Hourglass, PointerShape::Normal} : QList<int>()));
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
        QVERIFY(FinishOnFullDisk(
            [&] { return SaveResultsAsWorkbook(w.platform, w.results, w.pointer); }, diskFull));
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
        QCOMPARE(w.PointerStates(), (QList<int>{PointerShape::Hourglass, PointerShape::Normal}));
    }

    void twoPressesGiveTwoWorkbooks() {
        QTemporaryDir folder;
        const QStringList paths{folder.filePath(u"one.xlsx"_s), folder.filePath(u"two.xlsx"_s)};
        Window w(kTwo);
        w.platform.saveAnswers = {paths.at(0), paths.at(1)};
        QVERIFY(Finish(SaveResultsAsWorkbook(w.platform, w.results, w.pointer)));
        QVERIFY(Finish(SaveResultsAsWorkbook(w.platform, w.results, w.pointer)));
        QCOMPARE(w.platform.opened, paths);
        QCOMPARE(Entries(folder.path()), (QStringList{u"one.xlsx"_s, u"two.xlsx"_s}));
    }
};

QTEST_GUILESS_MAIN(TestWorkbookExport)
#include "test_export_workbook.moc"
