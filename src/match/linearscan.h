#pragma once

#include "match/foldstart.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace tessaly {

// The matching as the reader sees the text (Matcher's), in one pass over the
// folded text, whatever the phrase and the text: time in proportion to the
// text (Knuth-Morris-Pratt), or, for a phrase with hyphens that may be
// absent, to the text times the phrase's length in 64ths at worst (the
// bit-parallel Shift-And, whose states of a hyphen that may be absent are
// also those of the character before it). Where no match is under way, it
// skips, 8 units at a time, to the next unit the phrase's last character
// may come from, and folds only as much text before it as an occurrence
// ending there could take. Matcher turns to it where trying candidates one
// by one would cost more.
class LinearScan {
  public:
    LinearScan(const QList<char32_t>& folded, bool ignoreCase, bool wholeWords);

    // Hands found the unit of every occurrence that begins after unit
    // after, in text order, reading the text from after (where a cluster
    // begins) on. False when stop was set first.
    bool Run(const QString& text, qsizetype after, const std::atomic<bool>* stop,
             const std::function<void(qsizetype)>& found) const;

  private:
    class Kmp;
    class ShiftAnd;
    template <class Automaton>
    class Pass;

    QList<char32_t> folded_;
    bool ignoreCase_;
    bool wholeWords_;
    bool beginsWithWord_;
    bool endsWithWord_;
    qsizetype absent_ = 0;  // hyphens that may be absent
    AsciiStart last_;       // where the phrase's last character may come from
    // Knuth-Morris-Pratt: the longest proper border of each prefix.
    std::vector<int> border_;
    // Shift-And: the positions of each character of the phrase, one bit a
    // position in words of 64, for ASCII by its code and for the others in
    // the order of others_; and the positions just before a hyphen that may
    // be absent.
    int words_ = 0;
    std::vector<std::uint64_t> asciiMasks_;
    std::vector<char32_t> others_;
    std::vector<std::uint64_t> otherMasks_;
    std::vector<std::uint64_t> beforeAbsent_;
};

}  // namespace tessaly
