#pragma once

#include "match/matcher.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tessaly {

// Which texts can hold a phrase, told by three-character sequences: every
// text that holds an occurrence holds, in its IndexedText, every sequence
// that RequiredSequences gives, with either matching, either case and whole
// words or not. The converse need not hold: a text may hold every sequence
// and not the phrase, so a candidate is still scanned.

// The text as the candidate index holds it: folded as the matching folds it
// (white space runs, quotes, hyphens, ligatures, canonical forms), in lower
// case. What no sequence asks for (control characters, halves of surrogate
// pairs) is U+FFFD.
QString IndexedText(const QString& text);

// The sequences a text must hold for the phrase to occur in it, without
// repeats; nothing when the phrase gives none (fewer than three characters),
// so that every text is scanned.
std::optional<QStringList> RequiredSequences(const QString& phrase, const MatchOptions& options);

// The query that finds the texts holding every sequence: each quoted as a
// string, joined by AND.
QString SequenceQuery(const QStringList& sequences);

}  // namespace tessaly
