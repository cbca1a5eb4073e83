// The export builders on any table: the saved text and the clipboard text.
#include "fuzzinput.h"
#include "results/textexport.h"

namespace {

// Column count and rows from the input; a row may hold fewer or more cells
// than there are columns, as the model allows.
TableSnapshot MakeTable(FuzzInput& in) {
    TableSnapshot t;
    const int columns = in.Byte() % 5;
    for (int c = 0; c < columns; ++c) {
        t.headers.append(in.Text(12));
    }
    while (!in.Empty() && t.rows.size() < 64) {
        const uint8_t shape = in.Byte();
        ListRow row;
        row.checked = shape & 0x80;
        const int cells = shape % 7;
        for (int c = 0; c < cells; ++c) {
            row.cells.append(in.Text(40));
        }
        t.rows.append(row);
    }
    return t;
}

QString Cell(const TableSnapshot& t, int r, int c) {
    return t.Cell(r, c);
}

void CheckSaved(const TableSnapshot& t) {
    const QString text = SaveListViewText(t);
    if (t.rows.isEmpty()) {
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    FUZZ_CHECK(text.endsWith(QLatin1String("\r\n")));
    // The header line, then one line per row; each non-empty text followed by
    // a TAB, each line closed by CR LF, nothing else.
    QString expected;
    for (int c = 0; c < t.ColumnCount(); ++c) {
        if (!Cell(t, 0, c).isEmpty()) {
            expected += t.headers.at(c) + u'\t';
        }
    }
    expected += QLatin1String("\r\n");
    for (int r = 0; r < t.RowCount(); ++r) {
        for (int c = 0; c < t.ColumnCount(); ++c) {
            const QString cell = Cell(t, r, c);
            if (!cell.isEmpty()) {
                FUZZ_CHECK(text.contains(cell));
                expected += cell + u'\t';
            }
        }
        expected += QLatin1String("\r\n");
    }
    FUZZ_CHECK(text == expected);
}

void CheckCopied(const TableSnapshot& t) {
    const QString text = CopyListViewText(t);
    int ticked = 0;
    for (const ListRow& row : t.rows) {
        ticked += row.checked ? 1 : 0;
    }
    const int lines = ticked == 0 ? t.RowCount() : ticked;
    FUZZ_CHECK(text.isEmpty() == (lines == 0));
    if (lines == 0) {
        return;
    }
    FUZZ_CHECK(text.endsWith(QLatin1String("\r\n")));
    FUZZ_CHECK(text.count(QLatin1String("\r\n")) >= lines);
    qsizetype from = 0;
    for (int r = 0; r < t.RowCount(); ++r) {
        if (ticked != 0 && !t.rows.at(r).checked) {
            continue;
        }
        // Each copied row's texts, in order; the last one without the
        // trailing spaces.
        for (int c = 0; c < t.ColumnCount(); ++c) {
            QString cell = Cell(t, r, c);
            if (c + 1 == t.ColumnCount()) {
                while (cell.endsWith(u' ')) {
                    cell.chop(1);
                }
            }
            if (cell.isEmpty()) {
                continue;
            }
            const qsizetype at = text.indexOf(cell, from);
            FUZZ_CHECK(at >= 0);
            from = at + cell.size();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const TableSnapshot t = MakeTable(in);
    CheckSaved(t);
    CheckCopied(t);
    return 0;
}
