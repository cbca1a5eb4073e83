#pragma once

#include "commands/listmodel.h"

class ListModel;
class Platform;

namespace filelist {

// Double-click and the Delete key: remove the current row. Nothing selected
// is not an error the user hears about.
void RemoveSelectedRow(ListModel& list, const SelectedItemFn& selectedItem);

// "Clear List".
void ClearFileList(Platform& platform, ListModel& fileList);

}  // namespace filelist
