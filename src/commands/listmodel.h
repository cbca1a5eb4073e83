#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <tuple>
#include <utility>

// One row of a list: its text (column 1), its sub-items (columns 2 and on) and
// its check mark.
struct ListRow {
    QStringList cells;  // cells[0] is the row's text; missing cells read as ""
    bool checked = false;
};

// The current row of a list view; throws a CommandError when there is none.
using SelectedItemFn = std::function<int()>;

// What every list view's model does, whatever its rows hold: report view with
// columns and rows numbered from 1, as the commands count them. Reads outside
// the rows or columns throw a CommandError, which reaches the handler that
// asked.
class ListModelBase : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ListModelBase(QObject* parent = nullptr);

    // data() for this role gives a cell's text as it is saved and copied;
    // DisplayRole shows its line breaks as spaces.
    static constexpr int kCellTextRole = Qt::UserRole;

    void SetCheckable(bool on) { checkable_ = on; }

    // Columns.
    void AddColumn(const QString& header);
    int ColumnCount() const { return static_cast<int>(headers_.size()); }
    QString ColumnHeader(int column) const;
    void SetColumnWidth(int column, int twips);
    int ColumnWidth(int column) const;

    // Rows.
    int Count() const { return RowTotal(); }
    QString Text(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool on);
    void Remove(int row);
    virtual void Clear() = 0;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  Q_SIGNALS:
    void columnWidthChanged(int column, int twips);

  protected:
    // The rows as the subclass keeps them; 0-based.
    virtual int RowTotal() const = 0;
    virtual const QString& CellAt(int row, int column) const = 0;  // "" past the row's cells
    virtual bool CheckedAt(int row) const = 0;
    virtual void SetCheckedAt(int row, bool on) = 0;
    virtual void RemoveAt(int row) = 0;
    // Over any cell of the row: its text, the full path a narrow column cuts.
    virtual QString ToolTipAt(int row) const;

    void CheckRow(int row) const;
    const QStringList& Headers() const { return headers_; }

    // Empties the lists. The old rows go to temporaries so that a million rows
    // are freed after the views have been told, not while they still point
    // into them.
    template <typename... Lists>
    void ClearLists(Lists&... lists) {
        if ((lists.isEmpty() && ...)) {
            return;
        }
        beginResetModel();
        const std::tuple<Lists...> old{std::exchange(lists, Lists())...};
        endResetModel();
    }

  private:
    void CheckColumn(int column) const;

    QStringList headers_;
    QList<int> widths_;
    bool checkable_ = false;
};

// A list whose rows are plain texts, as the file list's paths.
class ListModel : public ListModelBase {
    Q_OBJECT
  public:
    using ListModelBase::ListModelBase;

    int Add(const QString& text);             // returns the new row's number
    void AddRows(QList<ListRow> rows);        // appends many rows at once
    void AddTexts(const QStringList& texts);  // appends one row per text
    void Clear() override { ClearLists(rows_); }

    QStringList Texts() const;

  protected:
    int RowTotal() const override { return static_cast<int>(rows_.size()); }
    const QString& CellAt(int row, int column) const override;
    bool CheckedAt(int row) const override { return rows_.at(row).checked; }
    void SetCheckedAt(int row, bool on) override { rows_[row].checked = on; }
    void RemoveAt(int row) override { rows_.removeAt(row); }

  private:
    QList<ListRow> rows_;
};
