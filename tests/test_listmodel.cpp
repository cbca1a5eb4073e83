// The list control's operations, counted from 1, as the commands use them.
#include "commands/listmodel.h"
#include "commands/resultsmodel.h"
#include "core/commanderror.h"
#include "listcells.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Tests ListModel and ResultsModel through the list operations, where rows and columns are counted
// from 1, and through Qt's model calls, where the same rows and columns are counted from 0.
class TestListModel : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Add returns the new row's number counted from 1, and AddTexts appends in the order given,
    // keeping the repeated "two".
    void rowsKeepTheOrderAdded() {
        ListModel m;
        // Every change below also passes Qt's checks of a model's signals.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.AddColumn(QStringLiteral("A"));
        // The leading space is kept: both ColumnHeader(2) and headerData section 1 read " B" back
        // unchanged.
        m.AddColumn(QStringLiteral(" B"));
        QCOMPARE(m.Add(QStringLiteral("one")), 1);
        QCOMPARE(m.Add(QStringLiteral("two")), 2);
        m.AddTexts({QStringLiteral("three"), QStringLiteral("two")});
        QCOMPARE(m.Count(), 4);
        QCOMPARE(m.Texts(), (QStringList{QStringLiteral("one"), QStringLiteral("two"),
                                         QStringLiteral("three"), QStringLiteral("two")}));
        // Remove(2) drops the first "two" only; the later duplicate moves up to row 3.
        m.Remove(2);
        QCOMPARE(m.Texts(), (QStringList{QStringLiteral("one"), QStringLiteral("three"),
                                         QStringLiteral("two")}));
        QCOMPARE(m.ColumnHeader(2), QStringLiteral(" B"));
        QCOMPARE(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral(" B"));
        m.Clear();
        QCOMPARE(m.Count(), 0);
    }

    // With two rows the valid numbers are 1 and 2, so each case lies just outside that range or
    // below it.
    void outOfRangeFails_data() {
        QTest::addColumn<int>("row");
        QTest::newRow("zero") << 0;
        QTest::newRow("past the end") << 3;
        QTest::newRow("negative") << -1;
    }
    void outOfRangeFails() {
        QFETCH(int, row);
        ListModel m;
        m.AddColumn(QStringLiteral("A"));
        m.AddTexts({QStringLiteral("a"), QStringLiteral("b")});
        // Each call must throw CommandError instead of clamping the row, and the count check after
        // them shows the failed Remove left both rows in place.
        QVERIFY_THROWS_EXCEPTION(CommandError, m.Text(row));
        QVERIFY_THROWS_EXCEPTION(CommandError, m.Remove(row));
        QVERIFY_THROWS_EXCEPTION(CommandError, SubItem(m, row, 1));
        QVERIFY_THROWS_EXCEPTION(CommandError, m.Checked(row));
        QCOMPARE(m.Count(), 2);
        // The list has only column 1, so the "past the end" case asks for column 2 and the other
        // cases ask for 0 and -1.
        QVERIFY_THROWS_EXCEPTION(CommandError, m.ColumnHeader(row == 3 ? 2 : row));
    }

    void subItemsAndCheckMarks() {
        ListModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.SetCheckable(true);
        m.AddColumn(QStringLiteral("Results (File)"));
        m.AddColumn(QStringLiteral(" Where"));
        const int r = m.Add(QStringLiteral("/a.pdf"));
        // Column 2 was never given a value for this row, so it reads back as an empty string
        // rather than failing.
        QCOMPARE(SubItem(m, r, 1), QString());  // never set reads as empty
        // The first member of ListRow lists the row's cells in column order.
        m.AddRows({ListRow{{QStringLiteral("/b.pdf"), QStringLiteral("...x...")}}});
        QCOMPARE(SubItem(m, r + 1, 1), QStringLiteral("...x..."));
        // Qt's index (1, 1) is list row 2, column 2, the same cell that SubItem reads.
        QCOMPARE(m.data(m.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("...x..."));
        QVERIFY(!m.Checked(r));
        QVERIFY(m.flags(m.index(0, 0)) & Qt::ItemIsUserCheckable);
        // Ticking through setData with CheckStateRole, as a view does, is seen by Checked;
        // SetChecked then clears it through the other path.
        QVERIFY(m.setData(m.index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m.Checked(r));
        m.SetChecked(r, false);
        QCOMPARE(m.data(m.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    void breaksShowAsSpacesButStayInTheText() {
        ListModel m;
        m.AddColumn(QStringLiteral("A"));
        m.AddColumn(QStringLiteral("B"));
        m.AddRows(
            {ListRow{{QStringLiteral("/a.pdf"), QStringLiteral("one\ntwo\r\nthree\ffour\tfive")}}});
        // In the display text each of \n, \r, \f and \t becomes a space, so "\r\n" becomes two
        // spaces and gives "two  three"; SubItem still returns the breaks.
        QCOMPARE(m.data(m.index(0, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("one two  three four five"));
        QCOMPARE(SubItem(m, 1, 1), QStringLiteral("one\ntwo\r\nthree\ffour\tfive"));
        // A byte of a name that is not UTF-8 shows as U+FFFD and stays a byte.
        const QString bad = QStringLiteral("/bad") + QChar(0xdcff) + QStringLiteral(".pdf");
        m.Add(bad);
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
            QCOMPARE(m.data(m.index(1, 0), role).toString(), QStringLiteral("/bad\ufffd.pdf"));
        }
        // Text returns the name with its lone surrogate unchanged, even though both display and
        // tooltip show U+FFFD.
        QCOMPARE(m.Text(2), bad);
    }

    // A single AddRows of 100000 rows must raise exactly one rowsInserted signal, and an empty
    // AddRows raises none.
    void batchesAreOneInsertion() {
        ListModel m;
        m.AddColumn(QStringLiteral("A"));
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QList<ListRow> rows;
        for (int i = 0; i < 100000; ++i) {
            rows.append(ListRow{{QString::number(i)}, false});
        }
        m.AddRows(std::move(rows));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(m.Count(), 100000);
        // Row 100000 is the last one, and it holds "99999" because i starts at 0.
        QCOMPARE(m.Text(100000), QStringLiteral("99999"));
        m.AddRows({});
        QCOMPARE(inserted.size(), 1);
    }

    void snapshotsDoNotChangeWithTheList() {
        ResultsModel m;
        m.AddColumn(QStringLiteral("A"));
        m.AddColumn(QStringLiteral("B"));
        m.AddRows(
            {{QStringLiteral("a"), QStringLiteral("x"), 7}, {QStringLiteral("b"), QString()}});
        m.SetChecked(1, true);
        // The snapshot keeps its own rows and check marks: SetChecked, Remove, Clear and AddRows
        // afterwards leave it as it was taken.
        const results::ResultsTable s = m.Snapshot();
        m.SetChecked(1, false);
        m.Remove(2);
        m.Clear();
        m.AddRows({{QStringLiteral("c"), QString()}});
        QCOMPARE(s.RowCount(), 2);
        QCOMPARE(s.ColumnCount(), 2);
        // Snapshot cells are counted from 0, unlike the list's rows.
        QCOMPARE(s.Cell(0, 1), QStringLiteral("x"));
        QCOMPARE(s.rows.at(0).position, 7);
        QCOMPARE(s.Cell(1, 1), QString());
        // One flag for each row, in row order, as they stood when the snapshot was taken.
        QCOMPARE(s.checked, (QList<bool>{true, false}));
    }

    // The results list answers the list control as a list of texts does.
    void typedRowsShowAsTexts() {
        ResultsModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.SetCheckable(true);
        m.AddColumn(QStringLiteral("A"));
        m.AddColumn(QStringLiteral("B"));
        m.AddRows({{QStringLiteral("/a.pdf"), QStringLiteral("one\ntwo")},
                   {QStringLiteral("/b.pdf"), QString()}});
        QCOMPARE(m.Text(1), QStringLiteral("/a.pdf"));
        QCOMPARE(SubItem(m, 1, 1), QStringLiteral("one\ntwo"));
        QCOMPARE(SubItem(m, 2, 1), QString());
        QCOMPARE(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("one two"));
        // The tooltip of the second column is the row's file path, not the text of that cell.
        QCOMPARE(m.data(m.index(0, 1), Qt::ToolTipRole).toString(), QStringLiteral("/a.pdf"));
        // Qt row 1 is list row 2, so only the second result is ticked.
        QVERIFY(m.setData(m.index(1, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m.Checked(2) && !m.Checked(1));
        // Removing row 1 moves row 2 up together with its check mark, which leaves row 2 past the
        // end.
        m.Remove(1);
        QCOMPARE(m.Text(1), QStringLiteral("/b.pdf"));
        QVERIFY(m.Checked(1));
        QVERIFY_THROWS_EXCEPTION(CommandError, m.Text(2));
    }
};

QTEST_GUILESS_MAIN(TestListModel)
#include "test_listmodel.moc"
