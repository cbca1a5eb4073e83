#include "core/resultsmodel.h"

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
