#pragma once

#include "core/paths.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace search {

// True when the operating system is 64-bit (the name is the program's own).
bool Is64BitWindows();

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
};

struct ShellOutcome {
    int exitCode = 0;  // or one of the kStartFailed values
    bool started = false;
    bool crashed = false;    // ended by a signal
    bool timedOut = false;   // killed after the timeout
    bool cancelled = false;  // killed because the run was stopped
    // The line of standard error that says what went wrong: the last one that
    // reports an error ("Syntax Error: ...", "Command Line Error: ..."), else
    // the last one that is not a warning; capped in length.
    QString errorLine;
    bool wrongPassword = false;  // the program said the password was incorrect

    // Started, ran to its end by itself and said all went well.
    bool Succeeded() const {
        return started && !crashed && !timedOut && !cancelled && exitCode == 0;
    }
};

// Starts the program with the arguments and waits for it to end, the time-out
// or the cancel flag, whichever comes first; a program that is still running
// then is killed. Blocks the calling thread, so call it from a worker, never
// from the window's thread.
ShellOutcome ShellAndWait(const QString& program, const QStringList& arguments,
                          const ShellOptions& options = {});

// pdftotext's exit statuses.
inline constexpr int kConverterCannotOpenPdf = 1;
inline constexpr int kConverterNotAllowed = 3;  // the document forbids copying its text

// A one-line reason for a conversion that gave no text, for the user: what
// kind of trouble it was, then the program's error line.
QString DescribeFailure(const ShellOutcome& outcome);

}  // namespace search
