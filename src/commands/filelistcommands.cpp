#include "commands/filelistcommands.h"

#include "commands/errorreport.h"
#include "commands/listmodel.h"

namespace filelist {

void RemoveSelectedRow(ListModel& list, const SelectedItemFn& selectedItem) {
    try {
        list.Remove(selectedItem());
    } catch (const std::exception&) {
        // No current row: nothing to remove.
    }
}

void PushButton9_Click(Platform& platform, ListModel& fileList) {
    Guard g(platform, QString::fromUtf16(Location::PushButton9));
    g.Step(100, [&] { fileList.Clear(); });
}

}  // namespace filelist
