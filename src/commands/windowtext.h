#pragma once

// What the window says of a search: its closing message, its questions and
// its slips, kept in one place so that tests can compare it exactly. Why a
// file could not be read is src/report's to say (report/reasons.h).
namespace WindowText {
inline constexpr char16_t kForgotPhrase[] = u"You forgot to input find what.";
inline constexpr char16_t kNoFiles[] = u"No files added.";
inline constexpr char16_t kDone[] = u"Done.";
inline constexpr char16_t kStopped[] =
    u"Search stopped: %1 of %2 files were searched. The rows found so far are kept.";

// The closing message's groups; %1 is a count.
inline constexpr char16_t kOneUnsearched[] = u"1 file could not be searched:";
inline constexpr char16_t kManyUnsearched[] = u"%1 files could not be searched:";
inline constexpr char16_t kOneWithoutTextLayer[] = u"1 file has no text layer (scanned pages?):";
inline constexpr char16_t kManyWithoutTextLayer[] =
    u"%1 files have no text layer (scanned pages?):";
inline constexpr char16_t kOneDrawingsOnly[] = u"1 file has no text, only drawings:";
inline constexpr char16_t kManyDrawingsOnly[] = u"%1 files have no text, only drawings:";
// Said once a session; %1 is the folder or file, %2 why it cannot be trusted.
inline constexpr char16_t kCacheNotUsed[] =
    u"The text cache was not used, so every file was converted: %1 (%2).";
inline constexpr char16_t kOneMore[] = u"...and 1 more file.";
inline constexpr char16_t kManyMore[] = u"...and %1 more files.";
// The closing message's group of such files, each named with its pages.
inline constexpr char16_t kOneWithScannedPages[] = u"1 file has pages without text (scanned?):";
inline constexpr char16_t kManyWithScannedPages[] = u"%1 files have pages without text (scanned?):";
inline constexpr char16_t kOnePage[] = u"page %1";
inline constexpr char16_t kManyPages[] = u"pages %1";
// The closing question when such pages are among what can be read: %1 the
// scans and pages, %2 the seconds.
inline constexpr char16_t kAskRecognition[] =
    u"Read %1 with text recognition? This takes about %2 seconds a page.";
inline constexpr char16_t kOneScannedFile[] = u"1 scanned file";
inline constexpr char16_t kManyScannedFiles[] = u"%1 scanned files";
inline constexpr char16_t kOneScannedPage[] = u"1 scanned page of a typed file";
inline constexpr char16_t kManyScannedPages[] = u"%1 scanned pages of typed files";
inline constexpr char16_t kAnd[] = u" and ";
// Above the languages Tesseract has, in the closing question.
inline constexpr char16_t kOcrLanguagesLabel[] = u"Text recognition languages:";
// The first line when reading scans was stopped; %1 of %2 files.
inline constexpr char16_t kRecognitionStopped[] =
    u"Text recognition stopped: %1 of %2 scanned files were read. The rows found so far are kept.";
// The closing message's question; %1 is the number of files, %2 (%1 for
// one file) the seconds.
inline constexpr char16_t kAskOneScan[] =
    u"Read 1 scanned file with text recognition? This takes about %1 seconds a page.";
inline constexpr char16_t kAskManyScans[] =
    u"Read %1 scanned files with text recognition? This takes about %2 seconds a page.";
// Scans the user declined to read earlier in the session are not asked about
// again; %1 is the number of files.
inline constexpr char16_t kOneHeldBack[] =
    u"1 file with scanned pages you chose not to read is not offered again; to read it, "
    u"right-click the results and choose \"Read Scanned Pages\".";
inline constexpr char16_t kManyHeldBack[] =
    u"%1 files with scanned pages you chose not to read are not offered again; to read "
    u"them, right-click the results and choose \"Read Scanned Pages\".";
}  // namespace WindowText
