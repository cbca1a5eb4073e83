#pragma once

// What the search subsystem says to the user, kept in one place so that tests
// can compare it exactly.
namespace search::SearchText {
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
// Said once a session; %1 is the folder or file, %2 why it cannot be trusted.
inline constexpr char16_t kCacheNotUsed[] =
    u"The text cache was not used, so every file was converted: %1 (%2).";
inline constexpr char16_t kOneMore[] = u"...and 1 more file.";
inline constexpr char16_t kManyMore[] = u"...and %1 more files.";

// Why a file was not searched. The converter's decisive error line follows
// after ": " where it gave one.
inline constexpr char16_t kNotFound[] = u"the converter could not be started (not found)";
inline constexpr char16_t kDenied[] = u"the converter could not be started (permission denied)";
inline constexpr char16_t kTookTooLong[] = u"the converter took too long and was stopped";
inline constexpr char16_t kCrashed[] = u"the converter crashed";
inline constexpr char16_t kPassword[] = u"the file is password-protected";
inline constexpr char16_t kCopyForbidden[] =
    u"the file is password-protected against copying its text";
inline constexpr char16_t kDamaged[] = u"the file is damaged or not a PDF";
inline constexpr char16_t kFailed[] = u"the converter failed (exit code %1)";
inline constexpr char16_t kWroteNoText[] = u"the converter wrote no text";
inline constexpr char16_t kTooMuchText[] = u"the converter wrote more than %1 MB of text";
inline constexpr char16_t kStoppedFile[] = u"stopped";

// A file that was searched but whose pages hold no text.
inline constexpr char16_t kNoTextLayer[] = u"no text layer";

// Text recognition of scanned pages. %1 is a page number.
inline constexpr char16_t kRenderFailed[] = u"page %1 could not be turned into a picture";
inline constexpr char16_t kRecognitionFailed[] = u"text recognition failed on page %1";
// The first line when reading scans was stopped; %1 of %2 files.
inline constexpr char16_t kRecognitionStopped[] =
    u"Text recognition stopped: %1 of %2 scanned files were read. The rows found so far are kept.";
// The closing message's question; %1 is the number of files, %2 (%1 for
// one file) the seconds.
inline constexpr char16_t kAskOneScan[] =
    u"Read 1 scanned file with text recognition? This takes about %1 seconds a page.";
inline constexpr char16_t kAskManyScans[] =
    u"Read %1 scanned files with text recognition? This takes about %2 seconds a page.";
// Why text recognition cannot be used at all. A command stands on a line of
// its own, so that a message box never breaks it at a hyphen.
inline constexpr char16_t kNoRecognizer[] =
    u"Text recognition needs Tesseract, which is not installed. "
    u"Install it with:\nsudo apt-get install tesseract-ocr";
inline constexpr char16_t kNoRenderer[] =
    u"Text recognition needs pdftoppm, which was not found. "
    u"Install it with:\nsudo apt-get install poppler-utils";
inline constexpr char16_t kRecognizerBroken[] =
    u"Tesseract (%1) does not answer; text recognition "
    u"cannot be used. Reinstall it with:\n"
    u"sudo apt-get install --reinstall tesseract-ocr";
// %1 is what was given.
inline constexpr char16_t kBadOcrLanguages[] =
    u"'%1' is not a list of text recognition languages (for example eng or eng+deu)";
// %1 is the language, %2 its Debian package.
inline constexpr char16_t kNoOcrLanguage[] =
    u"The text recognition language '%1' is not installed. Install it with:\n"
    u"sudo apt-get install %2";
}  // namespace search::SearchText
