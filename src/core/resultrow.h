#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The search makes these rows and the results list and its exports read them,
// so the row lives here, below both.
namespace results {

// One found place: the file, the text around the phrase and where it is.
struct ResultRow {
    QString path;
    QString excerpt;
    int position = 0;  // 1-based, in the file's text
    int page = 0;      // 0 while not known
};

// The text a row shows in a column of the results list (0-based): the path,
// then the excerpt; "" in any further column.
inline const QString& ColumnText(const ResultRow& row, int column) {
    static const QString empty;
    return column == 0 ? row.path : column == 1 ? row.excerpt : empty;
}

// A frozen copy of the results list. Copying the lists is cheap (they are
// shared until one side changes), so exports can read a snapshot on another
// thread while the window goes on changing the list.
struct ResultsTable {
    QStringList headers;
    QList<ResultRow> rows;
    QList<bool> checked;  // one per row

    int ColumnCount() const { return static_cast<int>(headers.size()); }
    int RowCount() const { return static_cast<int>(rows.size()); }
    // 0-based row and column.
    const QString& Cell(int row, int column) const { return ColumnText(rows.at(row), column); }
};

}  // namespace results
