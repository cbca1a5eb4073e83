#pragma once

#include "match/fold.h"
#include "match/scan.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace search {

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
// canonically equal spellings are equal, and soft hyphens and zero-width
// characters are not there; a match never begins or ends between a letter
// and its accents. Each occurrence is at the first unit of the original text
// that takes part in it; those that begin in the same unit are one.
class Matcher {
  public:
    Matcher(const QString& phrase, MatchOptions options);

    // Every occurrence in text order, each with its page.
    QList<Occurrence> FindAll(const QString& text) const;
    // Hands each occurrence to each as it is found, in text order, so that
    // the caller need not hold them all. False when stop was set first.
    bool ForEach(const QString& text, const std::atomic<bool>* stop,
                 const std::function<void(const Occurrence&)>& each) const;

  private:
    // The ASCII units a folded character may begin with (any other unit may
    // begin it too): one range and up to two single units.
    struct AsciiStart {
        char16_t low = 1;
        char16_t high = 0;  // an empty range when below low
        char16_t units[2] = {};
        int count = 0;
        bool Holds(char16_t u) const {
            return (u >= low && u <= high) || (count > 0 && u == units[0]) ||
                   (count > 1 && u == units[1]);
        }
    };
    AsciiStart StartOf(char32_t folded) const;

    QList<Occurrence> FindExact(const QString& text) const;
    template <class Consider>
    qsizetype ForEachBlockCandidate(const char16_t* s, qsizetype n, const Consider& consider) const;
    bool MayBeginAt(const QString& text, qsizetype at) const;
    bool FoldedMatchAt(const QString& text, qsizetype at) const;
    bool MatchesRest(const QString& text, qsizetype at, int skip, FoldedChar first,
                     FoldedStream& stream) const;
    bool WholeWordAt(const QString& text, qsizetype at, qsizetype length) const;

    QString phrase_;
    MatchOptions options_;
    QList<char32_t> folded_;
    bool beginsWithWord_ = false;
    bool endsWithWord_ = false;
    AsciiStart first_;
    AsciiStart second_;
    bool useSecond_ = false;
};

}  // namespace search
