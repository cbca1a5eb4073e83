#pragma once

#include "core/secret.h"

#include <QString>

#include <optional>

// The passwords of --password-file: one a line, in the file's order, each
// line's bytes as they are (a file in UTF-16 with its byte-order mark is
// decoded to UTF-8), empty lines left out; "-" reads standard input, and on a
// terminal asks for them on standard error with the typing hidden. A closed
// standard input gives none.
inline constexpr qsizetype kMaxPasswordFileBytes = qsizetype(1) << 20;
inline constexpr qsizetype kMaxPasswordFileLines = 1000;
struct PasswordFile {
    enum class Problem { None, Unreadable, TooLarge };
    Problem problem = Problem::None;
    QString reason;  // the system's, when Unreadable
    Secrets passwords;
};
PasswordFile ReadPasswords(const QString& file);

// When standard input is closed, opens the null device in its place; call
// first thing in main().
void KeepStandardInputOpen();
