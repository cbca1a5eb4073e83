#include "commands/resultsmodel.h"

#include "core/filename.h"

void ResultsModel::AddRows(QList<results::ResultRow> rows) {
    if (rows.isEmpty()) {
        return;
    }
    const int at = Count();
    const qsizetype n = rows.size();
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(n) - 1);
    rows_.append(std::move(rows));
    checked_.resize(checked_.size() + n, false);
    endInsertRows();
}

QString ResultsModel::ToolTipAt(int row) const {
    const results::ResultRow& r = rows_.at(row);
    const QString path = DisplayFileName(r.path);
    return r.page > 0 ? path + QStringLiteral("\nPage %1").arg(r.page) : path;
}
