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
// after ": " where it gave one. %1 names the program that failed.
inline constexpr char16_t kTheConverter[] = u"the converter";
inline constexpr char16_t kTesseract[] = u"Tesseract";
inline constexpr char16_t kRenderer[] = u"pdftoppm";
inline constexpr char16_t kNotFound[] = u"%1 could not be started (not found)";
inline constexpr char16_t kDenied[] = u"%1 could not be started (permission denied)";
inline constexpr char16_t kTookTooLong[] = u"%1 took too long and was stopped";
inline constexpr char16_t kCrashed[] = u"%1 crashed";
inline constexpr char16_t kPassword[] = u"password-protected";
// Why a password could not even be tried on a password-protected file.
inline constexpr char16_t kNoDecrypter[] =
    u"password-protected; opening it needs qpdf, which is not installed "
    u"(sudo apt-get install qpdf)";
// What became of the copy qpdf writes without the encryption; %1 is a size
// in MB.
inline constexpr char16_t kDecryptedCutShort[] = u"qpdf's decrypted copy was cut short";
inline constexpr char16_t kDecryptedTooLarge[] = u"the decrypted file is larger than %1 MB";
inline constexpr char16_t kNotPdf[] = u"not a PDF";
inline constexpr char16_t kMissing[] = u"missing";
inline constexpr char16_t kCopyForbidden[] =
    u"the file is password-protected against copying its text";
inline constexpr char16_t kDamaged[] = u"the file is damaged or not a PDF";
inline constexpr char16_t kFailed[] = u"%1 failed (exit code %2)";
inline constexpr char16_t kWroteNoText[] = u"the converter wrote no text";
inline constexpr char16_t kCutShort[] = u"the converter's text was cut short";
// The converter left out the text of fonts whose encoding data (%1, for
// example Adobe-Japan1) is not installed.
inline constexpr char16_t kMissingLanguageData[] =
    u"part of its text needs poppler's language data for %1, which is not installed "
    u"(sudo apt-get install poppler-data)";
inline constexpr char16_t kTooMuchText[] = u"%1 wrote more than %2 MB of text";
inline constexpr char16_t kStoppedFile[] = u"stopped";

// A file that was searched but whose pages hold no text: pictures (a scan),
// or neither text nor pictures.
inline constexpr char16_t kNoTextLayer[] = u"no text layer";
inline constexpr char16_t kDrawingsOnly[] = u"no text (drawings only)";
// A file with text whose other pages hold only pictures; %1 lists them.
inline constexpr char16_t kScannedPages[] = u"pages without text (scanned?): %1";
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

// Text recognition of scanned pages. %1 is a page number.
inline constexpr char16_t kRenderFailed[] = u"page %1 could not be turned into a picture";
inline constexpr char16_t kRecognitionFailed[] = u"text recognition failed on page %1";
inline constexpr char16_t kNoPageSizes[] = u"the size of its pages could not be read";
// %1 x %2 pixels were expected.
inline constexpr char16_t kBadPicture[] = u"the picture did not come out (%1 x %2 pixels expected)";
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
// %1 is the program: pdftoppm or pdfinfo.
inline constexpr char16_t kNoRenderer[] =
    u"Text recognition needs %1, which was not found. "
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
