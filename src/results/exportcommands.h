#pragma once

#include <QFuture>
#include <QString>

class ListModel;
class MousePointer;
class Platform;

namespace ExportText {
inline constexpr char16_t kSaveTitle[] = u"Save List";
// The entries "Text Files (*.txt)" and "All Files (*.*)" as Qt's dialog takes
// them; "*.*" would hide the names without a dot here.
inline constexpr char16_t kSaveFilter[] = u"Text Files (*.txt);;All Files (*)";
inline constexpr char16_t kNoResultsToSave[] = u"There are no results to save.";
inline constexpr char16_t kCopied[] =
    u"Results have been copied to the clipboard.\r\rClick a text area where you normally type "
    u"and press Ctrl+V to paste the clipboard.";
inline constexpr char16_t kWorkbookTitle[] = u"Save Workbook";
inline constexpr char16_t kWorkbookFilter[] = u"Excel Workbook (*.xlsx);;All Files (*)";
}  // namespace ExportText

// The three export commands. Each reads a snapshot of the results, builds the
// text or the workbook on a worker thread and returns at once, with the
// hourglass showing; dialogs, message boxes and the clipboard stay on the
// calling (GUI) thread, the later ones run from its event loop when the work
// is done. The future finishes when the command has ended. The rest of a
// command runs in the pointer's thread and is dropped if the pointer is
// destroyed first.

// "Save Results As Text File".
QFuture<void> PushButton4_Click(Platform& platform, const ListModel& results,
                                MousePointer& pointer);
// "Copy Results To Clipboard".
QFuture<void> PushButton8_Click(Platform& platform, const ListModel& results,
                                MousePointer& pointer);
// "Save Results As Excel File": the workbook is opened with the default
// application for the user to save; when nothing can open it, the user is
// asked where to save it.
QFuture<void> PushButton13_Click(Platform& platform, const ListModel& results,
                                 MousePointer& pointer);

// A new empty file, readable by the user only, for a workbook that the user
// has not saved yet: "Tessaly results <date time>.xlsx" in the temporary
// folder. Throws a CommandError when none can be created.
QString NewWorkbookFile();
