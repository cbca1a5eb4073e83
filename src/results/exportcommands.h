#pragma once

#include <QFuture>
#include <QString>

class ResultsModel;
class MousePointer;
class Platform;

namespace results {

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
// The workbook's suggested name in the save dialog; %1 is today's date.
inline constexpr char16_t kWorkbookName[] = u"Tessaly results %1.xlsx";
// Shown when nothing could open the saved workbook; %1 is its full path.
inline constexpr char16_t kWorkbookSavedAt[] =
    u"The workbook has been saved as:\r\r%1\r\rNo program could open it. Open it from there "
    u"with a spreadsheet program.";
}  // namespace ExportText

// The three export commands. Each returns at once, and a save goes on from the
// event loop once its dialog has been answered. The text or the workbook is
// built from a snapshot of the results on a worker thread, with the hourglass
// showing; dialogs, message boxes and the clipboard stay on the
// calling (GUI) thread, the later ones run from its event loop when the work
// is done. The future finishes when the command has ended. The rest of a
// command runs in the pointer's thread and is dropped if the pointer is
// destroyed first.

// "Save Results As Text File".
QFuture<void> SaveResultsAsText(Platform& platform, const ResultsModel& results,
                                MousePointer& pointer);
// "Copy Results To Clipboard".
QFuture<void> CopyResultsToClipboard(Platform& platform, const ResultsModel& results,
                                     MousePointer& pointer);
// "Save Results As Excel File": asks where the workbook goes, writes it there,
// then opens it with the default application; when nothing opens it, the user
// is told where it is.
QFuture<void> SaveResultsAsWorkbook(Platform& platform, const ResultsModel& results,
                                    MousePointer& pointer);

}  // namespace results
