#include "commands/filelistcommands.h"

#include "commands/errorreport.h"
#include "commands/listmodel.h"
#include "commands/steps.h"

namespace filelist {

void RemoveSelectedRow(ListModel& list, const SelectedItemFn& selectedItem) {
    try {
        list.Remove(selectedItem());
    } catch (const std::exception&) {
        // No current row: nothing to remove.
    }
}

void ClearFileList(Platform& platform, ListModel& fileList) {
    Guard g(platform, QString::fromUtf16(Location::kClearFileList));
    g.Step(steps::kClearList, [&] { fileList.Clear(); });
}

}  // namespace filelist
