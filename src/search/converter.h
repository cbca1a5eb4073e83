#pragma once

#include "core/paths.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <optional>

namespace search {

// True when the operating system is 64-bit (the name is the program's own).
bool Is64BitSystem();

// The converter the program uses: pdftotext64 (64-bit systems) or pdftotext32
// in the program folder, else pdftotext on PATH. When none is found, the name
// that was looked for in the program folder.
QString ConverterPath();
QString ConverterPath(const QString& programFolder, bool is64Bit);
// Whether the converter can be started.
bool ConverterAvailable(const QString& converterPath);
// What the user is told when no converter is found.
QString MissingConverterMessage(const QString& converterPath);

// The converter command line as the user sees it in an error report. The
// converter itself is started with an argument list, never through a shell.
QString BuildCommandLine(const QString& converter, const QString& pdfPath, const QString& textPath);

// ShellAndWait's result when the program cannot be started: the base value
// plus the number of the failure (53: file not found, 70: permission denied).
inline constexpr int kStartFailedBase = -2147221504;
inline constexpr int kStartFailedNotFound = kStartFailedBase + 53;
inline constexpr int kStartFailedDenied = kStartFailedBase + 70;

struct ShellOptions {
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
    const std::atomic<bool>* cancel = nullptr;  // checked while waiting
    QStringList environment;                    // NAME=VALUE added to ours
    // Standard output is kept, up to this many bytes; a program that writes
    // more is stopped. 0: standard output is thrown away.
    qint64 maxOutput = 0;
    // Written to the program's standard input, which is then closed; none:
    // the program reads nothing.
    QByteArray input;
};

struct ShellOutcome {
    int exitCode = 0;  // or one of the kStartFailed values
    bool started = false;
    bool crashed = false;        // ended by a signal
    bool timedOut = false;       // killed after the timeout
    bool cancelled = false;      // killed because the run was stopped
    bool tooMuchOutput = false;  // killed for writing more than maxOutput
    QByteArray output;           // standard output, when kept
    // The line of standard error that says what went wrong: the last one that
    // reports an error ("Syntax Error: ...", "Command Line Error: ..."), else
    // the last one that is not a warning; capped in length.
    QString errorLine;
    bool wrongPassword = false;  // the program said the password was incorrect
    // The encoding data the program said it lacked ("Missing language pack
    // for 'Adobe-Japan1' mapping"): it left that text out, though it
    // succeeded.
    QString missingLanguageData;

    // Started, ran to its end by itself and said all went well.
    bool Succeeded() const {
        return started && !crashed && !timedOut && !cancelled && !tooMuchOutput && exitCode == 0;
    }
};

// Starts the program with the arguments and waits for it to end, the time-out,
// the cancel flag or too much output, whichever comes first; a program that is
// still running then is killed. What it wrote to standard output before it
// ended is all read. Blocks the calling thread, so call it from a worker, never
// from the window's thread.
ShellOutcome ShellAndWait(const QString& program, const QStringList& arguments,
                          const ShellOptions& options = {});

// The most text one file may give; a file whose converter writes more is
// named as one that could not be searched.
inline constexpr qint64 kMaxTextBytes = 64LL << 20;

// pdftotext's exit statuses.
inline constexpr int kConverterCannotOpenPdf = 1;
inline constexpr int kConverterNotAllowed = 3;  // the document forbids copying its text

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

}  // namespace search
