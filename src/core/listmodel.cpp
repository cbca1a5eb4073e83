#include "core/listmodel.h"

#include "core/commanderror.h"
#include "core/filename.h"

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ListModel::CheckRow(int row) const {
    if (row < 1 || row > Count()) {
        throw CommandError(
            QStringLiteral("Index out of bounds: row %1 of %2").arg(row).arg(Count()));
    }
}

void ListModel::CheckColumn(int column) const {
    if (column < 1 || column > ColumnCount()) {
        throw CommandError(
            QStringLiteral("Index out of bounds: column %1 of %2").arg(column).arg(ColumnCount()));
    }
}

void ListModel::AddColumn(const QString& header) {
    const int at = ColumnCount();
    beginInsertColumns(QModelIndex(), at, at);
    headers_.append(header);
    widths_.append(1440);
    endInsertColumns();
}

QString ListModel::ColumnHeader(int column) const {
    CheckColumn(column);
    return headers_.at(column - 1);
}

void ListModel::SetColumnWidth(int column, int twips) {
    CheckColumn(column);
    widths_[column - 1] = twips;
    Q_EMIT columnWidthChanged(column, twips);
}

int ListModel::ColumnWidth(int column) const {
    CheckColumn(column);
    return widths_.at(column - 1);
}

int ListModel::Add(const QString& text) {
    const int at = Count();
    beginInsertRows(QModelIndex(), at, at);
    rows_.append(ListRow{{text}, false});
    endInsertRows();
    return at + 1;
}

void ListModel::AddRows(QList<ListRow> rows) {
    if (rows.isEmpty()) {
        return;
    }
    const int at = Count();
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(rows.size()) - 1);
    rows_.append(std::move(rows));
    endInsertRows();
}

void ListModel::AddTexts(const QStringList& texts) {
    QList<ListRow> rows;
    rows.reserve(texts.size());
    for (const QString& t : texts) {
        rows.append(ListRow{{t}, false});
    }
    AddRows(std::move(rows));
}

QString ListModel::Text(int row) const {
    CheckRow(row);
    return rows_.at(row - 1).cells.at(0);
}

QString ListModel::SubItem(int row, int k) const {
    CheckRow(row);
    if (k < 1) {
        throw CommandError(QStringLiteral("Index out of bounds: sub-item %1").arg(k));
    }
    const QStringList& cells = rows_.at(row - 1).cells;
    return k < cells.size() ? cells.at(k) : QString();
}

void ListModel::SetSubItem(int row, int k, const QString& text) {
    CheckRow(row);
    if (k < 1) {
        throw CommandError(QStringLiteral("Index out of bounds: sub-item %1").arg(k));
    }
    QStringList& cells = rows_[row - 1].cells;
    while (cells.size() <= k) {
        cells.append(QString());
    }
    cells[k] = text;
    const QModelIndex i = index(row - 1, k);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
}

bool ListModel::Checked(int row) const {
    CheckRow(row);
    return rows_.at(row - 1).checked;
}

void ListModel::SetChecked(int row, bool on) {
    CheckRow(row);
    rows_[row - 1].checked = on;
    const QModelIndex i = index(row - 1, 0);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void ListModel::Remove(int row) {
    CheckRow(row);
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    rows_.removeAt(row - 1);
    endRemoveRows();
}

void ListModel::Clear() {
    if (rows_.isEmpty()) {
        return;
    }
    beginResetModel();
    // Hand the old rows to a temporary so that a million rows are freed after
    // the views have been told, not while they still point into them.
    QList<ListRow> old;
    old.swap(rows_);
    endResetModel();
}

QStringList ListModel::Texts() const {
    QStringList out;
    out.reserve(rows_.size());
    for (const ListRow& r : rows_) {
        out.append(r.cells.at(0));
    }
    return out;
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) {
        return {};
    }
    const ListRow& r = rows_.at(index.row());
    if (role == Qt::ToolTipRole) {
        // Over any cell of a row: the row's own text, the full path that a
        // narrow column cuts.
        return DisplayFileName(r.cells.value(0));
    }
    if (role == Qt::DisplayRole) {
        // A path keeps the bytes of a name that is not UTF-8 as code points
        // no font can draw; they show as U+FFFD, and the row keeps them.
        QString text = DisplayFileName(index.column() < r.cells.size() ? r.cells.at(index.column())
                                                                       : QString());
        // Rows are one line high: line and page breaks in an excerpt show as
        // spaces here, and stay as they are in what is saved or copied.
        for (QChar& c : text) {
            if (c == u'\n' || c == u'\r' || c == u'\f' || c == u'\t' || c == u'\v') {
                c = u' ';
            }
        }
        return text;
    }
    if (role == Qt::CheckStateRole && checkable_ && index.column() == 0) {
        return r.checked ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !checkable_ || !index.isValid() || index.column() != 0) {
        return false;
    }
    rows_[index.row()].checked = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < ColumnCount()) {
        return headers_.at(section);
    }
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;  // the space around the rows is no item
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (checkable_ && index.column() == 0) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}
