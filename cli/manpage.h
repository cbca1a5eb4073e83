#pragma once

#include <QString>

// The manual page tessaly-search(1), in roff: its options are those of
// --help, from the one table in optiontable.cpp, and its sections on
// matching, output, diagnostics, passwords, the cache and the exit status are
// the paragraphs of --help that follow the options; the rest (files, the
// environment, examples) belongs to the page alone.
QString ManPage();
