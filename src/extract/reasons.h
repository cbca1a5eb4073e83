#pragma once

// Why a file could not be read, or what stands in the way of reading it, in
// the words both the window and tessaly-search give; kept in one place so
// that tests can compare them exactly.
namespace tessaly::Reason {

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
// None of the passwords given opened it; %1 is how many were tried.
inline constexpr char16_t kPasswordRejected[] =
    u"password-protected; the password given did not open it";
inline constexpr char16_t kPasswordsRejected[] =
    u"password-protected; none of the %1 passwords given opened it";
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
// %1 is the system's reason: "Permission denied", "Input/output error".
inline constexpr char16_t kUnreadable[] = u"cannot be read: %1";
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

// Text recognition of scanned pages. %1 is a page number.
inline constexpr char16_t kRenderFailed[] = u"page %1 could not be turned into a picture";
inline constexpr char16_t kRecognitionFailed[] = u"text recognition failed on page %1";
inline constexpr char16_t kNoPageSizes[] = u"the size of its pages could not be read";
// %1 x %2 pixels were expected.
inline constexpr char16_t kBadPicture[] = u"the picture did not come out (%1 x %2 pixels expected)";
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
}  // namespace tessaly::Reason
