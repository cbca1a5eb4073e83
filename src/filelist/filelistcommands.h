#pragma once

#include <functional>

class ListModel;
class Platform;

// The current row of a list view; throws a CommandError when there is none.
using SelectedItemFn = std::function<int()>;

// Double-click and the Delete key: remove the current row. Nothing selected
// is not an error the user hears about.
void RemoveSelectedRow(ListModel& list, const SelectedItemFn& selectedItem);

// "Clear List".
void PushButton9_Click(Platform& platform, ListModel& fileList);
