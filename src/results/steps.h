#pragma once

// The numbered steps of the results commands, as their error reports show them
// ("at line 114"). The numbers are what users send in: they never change.
namespace results::steps {

// "Save Results As Text File"
inline constexpr int kTextAskWhere = 108;
inline constexpr int kTextPointerBusy = 112;
inline constexpr int kTextWrite = 114;
inline constexpr int kTextPointerNormal = 116;

// "Copy Results To Clipboard"
inline constexpr int kCopyText = 100;
inline constexpr int kCopyConfirm = 102;

// "Save Results As Excel File"
inline constexpr int kWorkbookSnapshot = 100;
inline constexpr int kWorkbookAskWhere = 102;
inline constexpr int kWorkbookPointerBusy = 104;
inline constexpr int kWorkbookWrite = 106;
inline constexpr int kWorkbookPointerNormal = 108;
inline constexpr int kWorkbookOpen = 110;
inline constexpr int kWorkbookSavedAt = 112;

// "Clear Results"
inline constexpr int kClearResults = 100;

// "Open Selected File"
inline constexpr int kSelectedAny = 100;
inline constexpr int kSelectedRead = 102;
inline constexpr int kSelectedOpen = 104;
inline constexpr int kSelectedGone = 106;
inline constexpr int kSelectedNone = 108;

// "Open All Files"
inline constexpr int kAllAny = 100;
inline constexpr int kAllPointerBusy = 102;
inline constexpr int kAllDistinct = 104;
inline constexpr int kAllAskMany = 104;
inline constexpr int kAllExists = 110;
inline constexpr int kAllOpen = 112;
inline constexpr int kAllMissing = 114;
inline constexpr int kAllPointerNormal = 118;
inline constexpr int kAllNone = 120;

}  // namespace results::steps
