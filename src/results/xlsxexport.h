#pragma once

#include "core/resultrow.h"

#include <QString>

namespace results {

// Writes the table as a one-sheet workbook: row 1 holds the header of every
// column whose first-row text is not empty, then one row per table row. Empty
// texts take no cell, so the later texts of a row move one cell to the left;
// from the second column on every "=" is removed (after the emptiness test).
// Every value is a string, never a formula or a number; units that XML cannot
// carry are written as the format's _xHHHH_ escapes. Column widths fit the
// longest text. Creates the file, or replaces it once the new one is complete.
// Throws one CommandError naming the file and the reason on any failure, and
// leaves no partly written file and no scratch file.
void WriteWorkbook(const ResultsTable& table, const QString& path);

// What one worksheet can take: the header row plus this many rows.
inline constexpr int kMaxWorkbookRows = 1048575;
// Longer cell texts are cut to this many 16-bit units.
inline constexpr qsizetype kMaxCellText = 32767;

}  // namespace results
