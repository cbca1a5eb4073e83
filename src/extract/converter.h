#pragma once

#include "core/paths.h"
#include "extract/process.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaly {

// True when the operating system is 64-bit (the name is the program's own).
bool Is64BitSystem();

// The converter the program uses: pdftotext64 (64-bit systems) or pdftotext32
// in the program folder, else pdftotext on PATH. When none is found, the name
// that was looked for in the program folder.
QString ConverterPath();
QString ConverterPath(const QString& programFolder, bool is64Bit);
// What makes one program different from another: its path, size and time
// of last change.
QByteArray ProgramIdentity(const QString& programPath);
// What poppler's encoding data in folder (poppler-data: CMaps, the
// character collections of CJK fonts) is: the name, size and time of every
// file. Installing or updating it changes what the converter writes for such
// fonts, though the converter itself stays the same.
QByteArray ConverterDataIdentity(const QString& folder);
inline constexpr char16_t kPopplerDataFolder[] = u"/usr/share/poppler";
// The converter's identity: the program and its data.
QByteArray ConverterIdentity(const QString& converterPath);

// Whether the converter can be started.
bool ConverterAvailable(const QString& converterPath);
// What the user is told when no converter is found.
QString MissingConverterMessage(const QString& converterPath);

// The converter command line as the user sees it in an error report. The
// converter itself is started with an argument list, never through a shell.
QString BuildCommandLine(const QString& converter, const QString& pdfPath, const QString& textPath);

// The most text one file may give; a file whose converter writes more is
// named as one that could not be searched.
inline constexpr qint64 kMaxTextBytes = 64LL << 20;

// pdftotext's exit statuses.
inline constexpr int kConverterCannotOpenPdf = 1;
inline constexpr int kConverterNotAllowed = 3;  // the document forbids copying its text

// What the converter says on standard error that decides a file's fate; the
// converter's ShellOptions watch for these.
inline constexpr QByteArrayView kConverterWrongPassword("Incorrect password");
// poppler: "Missing language pack for 'Adobe-Japan1' mapping".
inline constexpr QByteArrayView kConverterMissingLanguage("Missing language pack for '");
QList<QByteArray> ConverterWatchedErrors();
// The converter said the file needs a password it was not given.
bool ConverterWantsPassword(const ShellOutcome& outcome);
// The encoding data the converter said it lacked (for example Adobe-Japan1):
// it left that text out, though it succeeded. "" when it lacked none.
QString MissingLanguageData(const ShellOutcome& outcome);

// A one-line reason for a conversion that gave no text, for the user: what
// kind of trouble it was, then the program's error line. program: how the
// program is named where the trouble is its own ("the converter", "Tesseract").
QString DescribeFailure(const ShellOutcome& outcome);
QString DescribeFailure(const ShellOutcome& outcome, const QString& program);

// The converter's text when it is whole, or nothing with the reason: a
// converter that stopped early writes no text, or text that does not end
// with the end of a page (pdftotext ends every page with a form feed); one
// that lacked a font's language data left that text out.
std::optional<QByteArray> WholeConverterText(const ShellOutcome& outcome, QString* reason);

}  // namespace tessaly
