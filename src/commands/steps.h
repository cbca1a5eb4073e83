#pragma once

// The numbered steps of the file list's and the search's commands, as their
// error reports show them ("at line 122"). The numbers are what users send
// in: they never change.

namespace filelist::steps {

// "Add PDF File(s)"
inline constexpr int kFilesAsk = 112;
inline constexpr int kFilesAddOne = 122;
inline constexpr int kFilesAddMany = 140;

// "Add All PDF File(s) In Folder"
inline constexpr int kFolderAsk = 100;
inline constexpr int kFolderWalk = 108;

// "Clear List"
inline constexpr int kClearList = 100;

// "Load Sample/Example Files"
inline constexpr int kSamplesList = 100;
inline constexpr int kSamplesAdd = 104;
inline constexpr int kSamplesOffer = 106;
inline constexpr int kSamplesOpenFolder = 108;
inline constexpr int kSamplesPhrase = 110;

}  // namespace filelist::steps

namespace tessaly::steps {

// "Start Searching"
inline constexpr int kCheckPhrase = 100;
inline constexpr int kForgotPhrase = 102;
inline constexpr int kCheckFiles = 104;
inline constexpr int kPointerBusy = 106;
inline constexpr int kClearResults = 108;
inline constexpr int kStartRun = 110;
inline constexpr int kClosingMessage = 156;
inline constexpr int kPointerNormal = 158;
inline constexpr int kNoFiles = 160;

}  // namespace tessaly::steps
