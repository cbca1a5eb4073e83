#include "listcells.h"

#include "core/commanderror.h"

QString SubItem(const ListModelBase& list, int row, int k) {
    if (row < 1 || row > list.Count() || k < 1) {
        throw CommandError(
            QStringLiteral("Index out of bounds: row %1, sub-item %2").arg(row).arg(k));
    }
    return list.data(list.index(row - 1, k), ListModelBase::kCellTextRole).toString();
}
