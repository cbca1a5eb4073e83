#pragma once

// Plain, obviously right versions of what the program does faster or in
// pieces. Tests, fuzzers and benchmarks compare the program against them;
// the program itself never calls them.

#include "core/resultrow.h"
#include "match/scan.h"

#include <QList>
#include <QString>

namespace tessaly {

// The first occurrence of phrase at or after the 1-based position start, or 0.
int FindPhrase(const QString& text, const QString& phrase, int start, bool ignoreCase);

// Every occurrence of the matching as the reader sees the text (Matcher's
// default), found the slow way: the whole text folded at once, every folded
// character that may begin one tried as its start, a hyphen of the phrase
// between two letters tried both present and absent.
QList<Occurrence> FindFolded(const QString& text, const QString& phrase, bool ignoreCase,
                             bool wholeWords);

// The excerpt of a row whose occurrence is at the 1-based position: the text
// from kExcerptLead units before it, kExcerptWidth units long, with "..."
// before it (when something was cut) and after it.
QString MakeExcerpt(const QString& text, int position);

// The whole text of a file the converter wrote. Throws a CommandError naming
// the file when it cannot be read.
QString ReadTextFile(const QString& path);

}  // namespace tessaly

namespace results {

// The saved text of a table, whole: a header line with the header of every
// column whose first-row text is not empty, then one line per row with its
// non-empty texts, each followed by a TAB, every line ending in CR LF. A table
// without rows gives "".
QString SaveListViewText(const ResultsTable& table);

// The text followed by one CR LF in the system's code page, replacing the
// file only once it is whole. Throws a CommandError naming the file.
void WriteTextFile(const QString& text, const QString& path);

}  // namespace results
