#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace tessaly {

// Runs the child programs that read PDFs (pdftotext, pdfimages, pdftoppm,
// qpdf, Tesseract): with an argument list, never through a shell, in a
// process group of their own, with a time-out, a stop and a bound on what
// they write.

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
    // Words the caller looks for on standard error (a program's way of saying
    // what went wrong): the first line that holds each is kept.
    QList<QByteArray> watchFor;
    // The program's working folder; none: ours.
    QString workingFolder;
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
    // For each of ShellOptions::watchFor, the first line of standard error
    // that holds it (capped in length), or an empty one.
    QList<QByteArray> watchedLines;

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

}  // namespace tessaly
