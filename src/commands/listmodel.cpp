#include "commands/listmodel.h"

#include "core/commanderror.h"
#include "core/filename.h"

ListModelBase::ListModelBase(QObject* parent) : QAbstractTableModel(parent) {}

void ListModelBase::CheckRow(int row) const {
    if (row < 1 || row > Count()) {
        throw CommandError(
            QStringLiteral("Index out of bounds: row %1 of %2").arg(row).arg(Count()));
    }
}

void ListModelBase::CheckColumn(int column) const {
    if (column < 1 || column > ColumnCount()) {
        throw CommandError(
            QStringLiteral("Index out of bounds: column %1 of %2").arg(column).arg(ColumnCount()));
    }
}

void ListModelBase::AddColumn(const QString& header) {
    const int at = ColumnCount();
    beginInsertColumns(QModelIndex(), at, at);
    headers_.append(header);
    widths_.append(1440);
    endInsertColumns();
}

QString ListModelBase::ColumnHeader(int column) const {
    CheckColumn(column);
    return headers_.at(column - 1);
}

void ListModelBase::SetColumnWidth(int column, int twips) {
    CheckColumn(column);
    widths_[column - 1] = twips;
    Q_EMIT columnWidthChanged(column, twips);
}

int ListModelBase::ColumnWidth(int column) const {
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

QString ListModelBase::Text(int row) const {
    CheckRow(row);
    return CellAt(row - 1, 0);
}

bool ListModelBase::Checked(int row) const {
    CheckRow(row);
    return CheckedAt(row - 1);
}

void ListModelBase::SetChecked(int row, bool on) {
    CheckRow(row);
    SetCheckedAt(row - 1, on);
    const QModelIndex i = index(row - 1, 0);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void ListModelBase::Remove(int row) {
    CheckRow(row);
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    RemoveAt(row - 1);
    endRemoveRows();
}

QStringList ListModel::Texts() const {
    QStringList out;
    out.reserve(rows_.size());
    for (const ListRow& r : rows_) {
        out.append(r.cells.at(0));
    }
    return out;
}

QString ListModelBase::ToolTipAt(int row) const {
    return DisplayFileName(CellAt(row, 0));
}

int ListModelBase::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int ListModelBase::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant ListModelBase::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) {
        return {};
    }
    if (role == Qt::ToolTipRole) {
        return ToolTipAt(index.row());
    }
    if (role == kCellTextRole) {
        return CellAt(index.row(), index.column());
    }
    if (role == Qt::DisplayRole) {
        // A path keeps the bytes of a name that is not UTF-8 as code points
        // no font can draw; they show as U+FFFD, and the row keeps them.
        QString text = DisplayFileName(CellAt(index.row(), index.column()));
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
        return CheckedAt(index.row()) ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool ListModelBase::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !checkable_ || !index.isValid() || index.column() != 0) {
        return false;
    }
    SetCheckedAt(index.row(), value.toInt() == Qt::Checked);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant ListModelBase::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < ColumnCount()) {
        return headers_.at(section);
    }
    return {};
}

Qt::ItemFlags ListModelBase::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;  // the space around the rows is no item
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (checkable_ && index.column() == 0) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

const QString& ListModel::CellAt(int row, int column) const {
    static const QString empty;
    const QStringList& cells = rows_.at(row).cells;
    return column < cells.size() ? cells.at(column) : empty;
}
