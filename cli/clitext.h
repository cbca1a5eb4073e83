#pragma once

// What tessaly-search says to the user, kept in one place so that tests and
// scripts can rely on it word for word; each option's lines in --help stand
// with the option in optiontable.cpp.
namespace CliText {
// Usage errors: what was wrong, which kUsageError frames.
inline constexpr char16_t kNoPhrase[] = u"no phrase given";
inline constexpr char16_t kEmptyPhrase[] = u"the phrase is empty";
inline constexpr char16_t kNoPaths[] = u"no file or folder given";
inline constexpr char16_t kUnknownOption[] = u"unknown option '%1'";
inline constexpr char16_t kNeedsNumber[] = u"option '%1' needs a number";
inline constexpr char16_t kNeedsValue[] = u"option '%1' needs a value";
inline constexpr char16_t kBadJobs[] = u"the number of jobs must be a positive integer, not '%1'";
// %1 is the program's name, %2 the error.
inline constexpr char16_t kUsageError[] =
    u"%1: %2\nUsage: %1 [OPTION]... [--] PHRASE PATH...\n"
    u"Try '%1 --help' for more information.\n";

// What stands after "tessaly-search: NAME: " on standard error.
inline constexpr char16_t kUnreadableFolder[] = u"the folder could not be read";
inline constexpr char16_t kNotRegularFile[] = u"not a regular file";
// After the cache's folder or file; %1 is why it cannot be trusted.
inline constexpr char16_t kCacheNotUsed[] = u"the text cache was not used: %1";
// After the password file's name; %1 is the system's reason.
inline constexpr char16_t kUnreadablePasswordFile[] = u"the password file could not be read: %1";
// A usage error: %1 is the password file, %2 the megabytes, %3 the lines it
// may hold.
inline constexpr char16_t kPasswordFileTooLarge[] =
    u"the password file '%1' is larger than %2 MB or %3 lines";
// After the password file's name when it held no password.
inline constexpr char16_t kNoPassword[] = u"no password given";
// On standard error when the passwords are typed on a terminal.
inline constexpr char16_t kPasswordPrompt[] = u"Password for protected files (empty line ends): ";
// Said once a run when this SQLite cannot hold the candidate index.
inline constexpr char16_t kIndexUnsupported[] =
    u"note: this SQLite has no FTS5 trigram tokenizer, so every text is scanned";
// After the settings file's name; %1 is the value, %2 the default.
inline constexpr char16_t kBadTextCacheMB[] =
    u"TextCacheMB=%1 is not a whole number of megabytes (1 or more): the default, %2, holds";
// The name given to standard output when writing to it fails.
inline constexpr char16_t kStandardOutput[] = u"standard output";
// With --boxes, after a file's name; %1 is why its pages' words could not be
// read.
inline constexpr char16_t kNotPlaced[] = u"occurrences not placed on their pages: %1";

// --help, up to its options.
inline constexpr char16_t kHelpBeforeOptions[] =
    u"Usage: tessaly-search [OPTION]... [--] PHRASE PATH...\n"
    u"Find PHRASE in the text of PDF files and print every occurrence.\n"
    u"\n"
    u"A PATH that is a folder adds the *.pdf files in it and in every folder\n"
    u"below it (hidden folders and names beginning with '~' are left out),\n"
    u"the folder's own files first, then the folders below level by level.\n"
    u"Any other PATH is searched as it is. The text is read with pdftotext.\n"
    u"\n"
    u"Options:\n";
// --help goes on with a line or more for each option, then this one for "--".
inline constexpr char16_t kEndOfOptionsHelp[] =
    u"end of options: what follows is PHRASE and PATHs even\n"
    u"when it begins with '-'";
inline constexpr char16_t kHelpAfterOptions[] =
    u"\n"
    u"Matching: PHRASE is found as a reader sees the text. A space in PHRASE\n"
    u"matches any run of white space, also a line or page break; typographic\n"
    u"apostrophes and quotes equal ' and \"; hyphens and the minus sign equal -;\n"
    u"a hyphen between two letters may also be absent in the text, as where\n"
    u"the converter joined a word broken at a line end: \"right-hand\" finds\n"
    u"\"righthand\" too (but \"righthand\" does not find \"right-hand\");\n"
    u"ligatures equal their letters (\uFB01 is fi); an accented letter matches\n"
    u"however the PDF spells it, but accents are not removed: \"resume\" does\n"
    u"not find \"r\u00E9sum\u00E9\". Soft hyphens and zero-width characters in the\n"
    u"text are ignored. Without --match-case, case is ignored by Unicode's full\n"
    u"case folding: \"STRASSE\" finds \"Stra\u00DFe\", and \u03C2 equals \u03C3. For\n"
    u"example, \"don't stop\" finds \"don\u2019t\" at the end of a line followed by\n"
    u"\"stop\" on the next one.\n"
    u"--exact compares the characters literally instead, one by one (ignoring\n"
    u"case by their lower case: \u00DF is not ss there). -w counts an\n"
    u"occurrence only when the characters on both sides of it are not letters,\n"
    u"digits or '_' (or it stands at the start or end of the text).\n"
    u"\n"
    u"Output, in UTF-8: one line per occurrence, in the order the files were\n"
    u"given and, within a file, in text order:\n"
    u"  PATH<TAB>EXCERPT\n"
    u"or, with -n:\n"
    u"  PATH<TAB>PAGE<TAB>EXCERPT\n"
    u"where PAGE counts from 1 at the file's first page.\n"
    u"--boxes adds a last field, <TAB>PAGE:X0,Y0,X1,Y1[;X0,Y0,X1,Y1...]: the\n"
    u"rectangles the occurrence's characters take on its page, one for each\n"
    u"line it runs over, in PDF user space: points (1/72 inch) from the\n"
    u"origin of the page's own coordinates (where its media box puts it, which\n"
    u"need not be a corner), y upwards, before the page's /Rotate turns it;\n"
    u"X0,Y0 is the lower left corner and X1,Y1 the upper right, with two\n"
    u"decimals, the numbers an annotation's /Rect or /QuadPoints takes. They\n"
    u"come from pdftotext's words (-bbox-layout), a word's box cut in the\n"
    u"share of its characters where the occurrence takes part of it; on a page\n"
    u"read by text recognition, from Tesseract's words. PAGE:none says that\n"
    u"the occurrence could not be placed (its characters are not all on the\n"
    u"page's words, or it runs on to the next page).\n"
    u"A PATH is written as the bytes of its name on disk, also where they are\n"
    u"not UTF-8, so that it can be given back to other programs.\n"
    u"The excerpt is \"...\", 30 characters of text from 15 before the\n"
    u"occurrence, and \"...\"; for an occurrence within the first 15\n"
    u"characters, the first 30 characters and \"...\".\n"
    u"In both PATH and EXCERPT, tab, carriage return, line feed, form feed\n"
    u"and backslash are written as \\t, \\r, \\n, \\f and \\\\; every other\n"
    u"control character (U+0000 to U+001F, U+007F to U+009F, such as ESC)\n"
    u"as \\x and two lower-case hex digits (ESC is \\x1b, U+0085 is \\x85);\n"
    u"the line and paragraph separators U+2028 and U+2029, and the\n"
    u"bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,\n"
    u"U+2066 to U+2069) as \\u and four lower-case hex digits (\\u2028,\n"
    u"\\u202e). So every occurrence stays on one line, in its order, and no\n"
    u"name or text can send the terminal a command. pdftotext ends each page\n"
    u"with a form feed, so an occurrence near a page end shows \\f.\n"
    u"\n"
    u"Files that could not be searched and folders that could not be read are\n"
    u"named on standard error with the reason; so are files whose pages hold\n"
    u"no text (\"no text layer\", often scanned pages), which count as searched,\n"
    u"and files with text whose other pages hold only pictures (\"pages without\n"
    u"text (scanned?): 2, 5\"; three pages or more in a row are written as\n"
    u"\"7\u20139\", a long list is cut short with \"\u2026\", and then the pages are\n"
    u"counted: \"2, 7\u20139, 4 pages\"); with --ocr those pages are read instead,\n"
    u"each page's lines coming at its place, and the lines in list order with\n"
    u"the rest.\n"
    u"\n"
    u"A password-protected file is opened with the first password from\n"
    u"--password-file that fits (with qpdf, which reads it from a pipe on its\n"
    u"standard input); no password appears on any command line or in any file,\n"
    u"and the text of such a file is never kept in the text cache. When none\n"
    u"fits, the file is named \"password-protected\". On a terminal, '-' asks\n"
    u"for the passwords without showing them; a password file may hold at most\n"
    u"1 MB and 1000 lines.\n"
    u"\n"
    u"Texts are cached, with the window, in ~/.cache/Marrowind/Tessaly/text,\n"
    u"together with an index of their three-character sequences, so that a\n"
    u"repeat search reads only the texts that can hold PHRASE. The cached\n"
    u"texts take at most TextCacheMB megabytes (a setting in the [Tessaly]\n"
    u"section of ~/.config/Marrowind/Tessaly.conf; default 1024); TextCache=0\n"
    u"there switches the cache and its indexes off: nothing is written.\n"
    u"\n"
    u"Exit status: 0 when the phrase was found, 1 when it was not, 2 on a usage\n"
    u"error, when the converter is missing (or, with --ocr, Tesseract) or when\n"
    u"no file could be read;\n"
    u"130 when interrupted by Ctrl+C (143 by SIGTERM).\n";
}  // namespace CliText
