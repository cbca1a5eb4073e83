#pragma once

#include "core/resultrow.h"

#include <QString>

namespace results {

// Writes the file that "Save Results As Text File" saves: a header line with
// the header of every column whose first-row text is not empty, then one line
// per row with its non-empty texts. Every field is followed by a TAB, so an
// empty text moves the later ones of its line one field to the left; texts go
// in unchanged, TABs and line breaks included, each row's text (a path) as the
// bytes of its name on disk, also where they are not UTF-8, the rest in the
// system's code page (UTF-8 here) without a byte-order mark. Every line ends
// in CR LF, and one more CR LF closes the file. It is written a slice of rows
// at a time so that a big list never stands in memory twice, and replaces an
// existing file only once the new one is complete: on any failure that file
// stays as it was. Throws a CommandError that names the file and the reason.
// A table without rows writes nothing.
void SaveListViewAsText(const ResultsTable& table, const QString& path);

// The clipboard text of "Copy Results To Clipboard": one line per ticked row,
// or per row when none is ticked, without a header. Each text is padded with
// spaces to its column's width (the longest text of the column over all rows,
// ticked or not, counted in 16-bit units) and followed by a TAB, except the
// last text of the line, which keeps neither the TAB nor trailing spaces.
// Every line ends in CR LF.
QString CopyListViewText(const ResultsTable& table);

}  // namespace results
