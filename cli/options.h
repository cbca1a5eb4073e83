#pragma once

#include "match/matcher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What tessaly-search was asked to do, read from its arguments.
struct CliOptions {
    enum class Action { Search, Help, Version, UsageError };
    Action action = Action::Search;
    QString error;  // for UsageError: what was wrong, without the program name
    // --match-case, --exact (characters compared literally), -w (only
    // occurrences that are whole words)
    tessaly::MatchOptions match;
    int jobs = 0;  // 0: one per core
    bool useCache = true;
    bool pageNumbers = false;  // -n: each line gives the occurrence's page
    bool boxes = false;        // --boxes: each line gives where the occurrence sits on its page
    bool ocr = false;          // --ocr: scanned pages are read by text recognition
    QString ocrLanguages;      // --ocr-lang; "": the setting, else English
    QString passwordFile;      // --password-file; "-": standard input
    QString phrase;
    QStringList paths;
};

inline constexpr char kProgramName[] = "tessaly-search";

// Exit statuses, as grep has them, so that scripts can tell "not found" from
// "could not look".
inline constexpr int kExitFound = 0;
inline constexpr int kExitNotFound = 1;
inline constexpr int kExitTrouble = 2;

// Options may come before, between or after PHRASE and the PATHs, until "--";
// whatever follows "--" is taken as it is. Reading stops at the first of
// --help, --version and a mistake.
CliOptions ParseArguments(const QStringList& arguments);

// Both made from the one table of options in optiontable.cpp.
QString HelpText();
// The options as --help lists them, "--" last: the names as they stand there
// ("-j, --jobs N") and the description's lines, for the manual page.
struct OptionHelp {
    QString names;
    QStringList description;
};
QList<OptionHelp> OptionHelps();
QString VersionText();
// The lines that follow a usage error on standard error.
QString UsageErrorText(const QString& error);

// Writes tab, CR, LF, form feed and backslash as \t, \r, \n, \f and \\, the
// other control characters (U+0000..U+001F, U+007F..U+009F) as \xhh, and
// U+2028 and U+2029 and the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069) as \uhhhh (hex digits in lower case), so
// that a field never breaks the one-line-per-occurrence format, sends a
// terminal a command or reorders the line, and the original can be recovered.
QString EscapeField(const QString& field);
// Appends EscapeField(field).toUtf8() to out without building either: the
// escapes and the UTF-8 are written straight into out's bytes. A surrogate
// without its other half becomes '?', as in QString::toUtf8().
void AppendEscapedUtf8(QByteArray& out, QStringView field);

// A trailing separator is dropped so that a folder's files come out as
// "dir/a.pdf" however the folder was typed; a root folder is left alone.
QString WithoutTrailingSeparators(QString folder);

struct RunTally {
    qint64 found = 0;  // occurrences printed
    int searched = 0;  // files whose text was scanned
    int troubles = 0;  // files that could not be searched, folders that could not be read
};

// 0 when something was found, else 2 when there was trouble and no file could
// be read at all, else 1.
int ExitStatus(const RunTally& tally);
