#pragma once

// The numbered steps of the export commands, as their error reports show them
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

}  // namespace results::steps
