#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One row of a list: its text (column 1), its sub-items (columns 2 and on) and
// its check mark.
struct ListRow {
    QStringList cells;  // cells[0] is the row's text; missing cells read as ""
    bool checked = false;
};

// A frozen copy of a list's headers and rows. Copying the rows is cheap (the
// list is shared until one side changes it), so exports can read a snapshot on
// another thread while the window goes on changing the list.
struct TableSnapshot {
    QStringList headers;
    QList<ListRow> rows;

    int ColumnCount() const { return static_cast<int>(headers.size()); }
    int RowCount() const { return static_cast<int>(rows.size()); }
    // 0-based row and column.
    QString Cell(int row, int column) const {
        const QStringList& cells = rows.at(row).cells;
        return column < cells.size() ? cells.at(column) : QString();
    }
};

// The current row of a list view; throws a CommandError when there is none.
using SelectedItemFn = std::function<int()>;

// The model behind a list view: report view with columns and rows numbered
// from 1, as the commands count them. Reads outside the rows or columns throw
// a CommandError, which reaches the handler that asked.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ListModel(QObject* parent = nullptr);

    void SetCheckable(bool on) { checkable_ = on; }

    // Columns.
    void AddColumn(const QString& header);
    int ColumnCount() const { return static_cast<int>(headers_.size()); }
    QString ColumnHeader(int column) const;
    void SetColumnWidth(int column, int twips);
    int ColumnWidth(int column) const;

    // Rows.
    int Count() const { return static_cast<int>(rows_.size()); }
    int Add(const QString& text);             // returns the new row's number
    void AddRows(QList<ListRow> rows);        // appends many rows at once
    void AddTexts(const QStringList& texts);  // appends one row per text
    QString Text(int row) const;
    QString SubItem(int row, int k) const;  // column k + 1
    void SetSubItem(int row, int k, const QString& text);
    bool Checked(int row) const;
    void SetChecked(int row, bool on);
    void Remove(int row);
    void Clear();

    QStringList Texts() const;
    TableSnapshot Snapshot() const { return {headers_, rows_}; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  Q_SIGNALS:
    void columnWidthChanged(int column, int twips);

  private:
    void CheckRow(int row) const;
    void CheckColumn(int column) const;

    QStringList headers_;
    QList<int> widths_;
    QList<ListRow> rows_;
    bool checkable_ = false;
};
