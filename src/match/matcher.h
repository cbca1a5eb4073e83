#pragma once

#include "match/fold.h"
#include "match/foldstart.h"
#include "match/linearscan.h"
#include "match/scan.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace tessaly {

struct MatchOptions {
    bool ignoreCase = true;
    // The characters as they are, unit by unit, instead of as the reader
    // sees them.
    bool exactCharacters = false;
    // Nothing of a word (letter, digit, combining mark, '_') may touch the
    // occurrence on a side where the phrase itself ends in one.
    bool wholeWords = false;
};

// A phrase prepared once for a whole run, and the occurrences it has in a
// text. As the reader sees it (the default), a run of white space equals any
// other, typographic quotes, hyphens and ligatures equal their plain letters,
// canonically equal spellings are equal, soft hyphens and zero-width
// characters are not there, a hyphen of the phrase between two letters may
// be absent in the text, and case is ignored by Unicode's full case folding;
// a match never begins or ends between a letter and its accents. Each
// occurrence is at the first unit of the original text that takes part in
// it; those that begin in the same unit are one.
//
// Candidates are found 8 units at a time and checked one by one; where that
// checking has cost more than kWorkPerUnit folded characters for each unit
// of the text so far, plus the allowance, the rest of the text is scanned in
// one pass (LinearScan, PhraseScanner alike), so that no phrase takes more
// than time in proportion to the text.
class Matcher {
  public:
    static constexpr qsizetype kWorkPerUnit = 8;
    static constexpr qsizetype kWorkAllowance = qsizetype(1) << 16;

    // Tests and the fuzzer give a small or negative allowance, to reach the
    // one-pass scan on short texts.
    Matcher(const QString& phrase, MatchOptions options, qsizetype workAllowance = kWorkAllowance);

    // Every occurrence in text order, each with its page.
    QList<Occurrence> FindAll(const QString& text) const;
    // Hands each occurrence to each as it is found, in text order, so that
    // the caller need not hold them all. Looks at stop at least every 64K
    // units of the text and every 1M characters of checking. False when
    // stop was set first.
    bool ForEach(const QString& text, const std::atomic<bool>* stop,
                 const std::function<void(const Occurrence&)>& each) const;
    // Where the occurrence that begins at index at (position - 1) of text
    // ends: the index just after the last unit that takes part in it (after
    // the whole cluster or ligature its last character comes from); -1 when
    // none begins there. Checks the one occurrence again, so the scan itself
    // keeps to its start.
    qsizetype EndOf(const QString& text, qsizetype at) const;

  private:
    bool ForEachExact(const QString& text, const std::atomic<bool>* stop,
                      const std::function<void(const Occurrence&)>& each) const;
    template <class Consider>
    bool ForEachCandidate(const char16_t* s, qsizetype from, qsizetype to, qsizetype n,
                          const Consider& consider) const;
    template <class Consider>
    qsizetype ForEachBlockCandidate(const char16_t* s, qsizetype from, qsizetype to, qsizetype n,
                                    const Consider& consider) const;
    bool MayBeginAt(const QString& text, qsizetype at) const;
    // end: when not null, where a match found ends (as EndOf).
    bool FoldedMatchAt(const QString& text, qsizetype at, qsizetype* work,
                       qsizetype* end = nullptr) const;
    bool MatchesRest(const QString& text, qsizetype at, int skip, FoldedChar first,
                     FoldedStream& stream, qsizetype* work, qsizetype* end) const;
    bool WholeWordAt(const QString& text, qsizetype at, qsizetype length) const;

    QString phrase_;
    MatchOptions options_;
    qsizetype workAllowance_;
    QList<char32_t> folded_;
    QList<bool> mayBeAbsent_;  // for each folded character: a hyphen that may be absent
    LinearScan linear_;
    bool beginsWithWord_ = false;
    bool endsWithWord_ = false;
    AsciiStart first_;
    AsciiStart second_;
    bool useSecond_ = false;
};

}  // namespace tessaly
