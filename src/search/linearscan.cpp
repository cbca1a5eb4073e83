#include "search/linearscan.h"

#include "search/fold.h"

#include <QChar>

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

namespace search {

namespace {

// How many folded characters go by between two looks at the stop flag.
constexpr qsizetype kPollEvery = qsizetype(1) << 16;

bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// What the scan keeps of each of the last folded characters.
struct Entry {
    char32_t c = 0;
    qsizetype source = 0;
    // Hyphens between two letters before this character, since the scan
    // began: those that an occurrence holds stand for hyphens of the
    // phrase that may be absent.
    qsizetype joined = 0;
    bool canBegin = false;
    bool first = false;  // the first character of its source
};

// A unit where a folded character surely begins: not an accent or another
// part of a cluster, not what the folding removes, not inside a run of white
// space. (The limit that cuts long clusters makes some more.)
bool BeginsSurely(const char16_t* s, qsizetype n, qsizetype i) {
    const char16_t u = s[i];
    if (IsFoldedAway(u) || JoinsPrevious(u)) {
        return false;
    }
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
        return !QChar::isMark(QChar::surrogateToUcs4(u, s[i + 1]));
    }
    if (IsFoldedSpace(u)) {
        while (i > 0 && IsFoldedAway(s[i - 1])) {
            --i;
        }
        return i == 0 || !IsFoldedSpace(s[i - 1]);
    }
    return true;
}

// The unit, after floor, where the count-th folded character before the one
// at unit end (counted as the first) surely begins, or floor.
qsizetype Back(const char16_t* s, qsizetype n, qsizetype end, qsizetype count, qsizetype floor) {
    for (qsizetype i = end, seen = 0; i > floor; --i) {
        if (BeginsSurely(s, n, i) && ++seen == count) {
            return i;
        }
    }
    return floor;
}

}  // namespace

class LinearScan::Kmp {
  public:
    explicit Kmp(const LinearScan& scan) : phrase_(scan.folded_), border_(scan.border_) {}
    // Reads c; true when the phrase ends with it.
    bool Step(char32_t c) {
        const auto m = static_cast<int>(phrase_.size());
        if (q_ == m) {
            q_ = border_[m];
        }
        while (q_ > 0 && phrase_[q_] != c) {
            q_ = border_[q_];
        }
        if (phrase_[q_] == c) {
            ++q_;
        }
        return q_ == m;
    }
    // No part of the phrase ends with the last character read.
    bool Empty() const { return q_ == 0; }

  private:
    const QList<char32_t>& phrase_;
    const std::vector<int>& border_;
    int q_ = 0;
};

class LinearScan::ShiftAnd {
  public:
    explicit ShiftAnd(const LinearScan& scan)
        : scan_(scan), state_(std::size_t(scan.words_), 0), last_(int(scan.folded_.size() - 1)) {}
    // Reads c; true when the phrase ends with it. Bit i of the state: the
    // first i + 1 characters of the phrase end here. Only the words up to
    // the highest that holds a bit are worked on.
    bool Step(char32_t c) {
        const std::uint64_t* mask = Mask(c);
        if (mask == nullptr) {
            std::fill_n(state_.begin(), used_, 0);
            used_ = 0;
            return false;
        }
        const int words = scan_.words_;
        // The shift, and a hyphen that may be absent, which is passed over
        // at once, carry into the word above the highest that holds a bit.
        const int upTo = std::min(words, used_ + 1);
        std::uint64_t carry = 1;  // an occurrence may begin at every character
        std::uint64_t passed = 0;
        for (int w = 0; w < upTo; ++w) {
            const std::uint64_t d = state_[w];
            std::uint64_t next = ((d << 1) | carry) & mask[w];
            carry = d >> 63;
            const std::uint64_t before = next & scan_.beforeAbsent_[w];
            next |= (before << 1) | passed;
            passed = before >> 63;
            state_[w] = next;
        }
        used_ = upTo;
        while (used_ > 0 && state_[used_ - 1] == 0) {
            --used_;
        }
        return ((state_[last_ / 64] >> (last_ % 64)) & 1) != 0;
    }
    bool Empty() const { return used_ == 0; }

  private:
    const std::uint64_t* Mask(char32_t c) const {
        const auto words = std::size_t(scan_.words_);
        if (c < 0x80) {
            return scan_.asciiMasks_.data() + c * words;
        }
        const auto it = std::lower_bound(scan_.others_.begin(), scan_.others_.end(), c);
        if (it == scan_.others_.end() || *it != c) {
            return nullptr;
        }
        return scan_.otherMasks_.data() + std::size_t(it - scan_.others_.begin()) * words;
    }

    const LinearScan& scan_;
    std::vector<std::uint64_t> state_;
    int last_;
    int used_ = 0;
};

LinearScan::LinearScan(const QList<char32_t>& folded, bool ignoreCase, bool wholeWords)
    : folded_(folded),
      ignoreCase_(ignoreCase),
      wholeWords_(wholeWords),
      beginsWithWord_(!folded.isEmpty() && IsWordCharacter(folded.first())),
      endsWithWord_(!folded.isEmpty() && IsWordCharacter(folded.last())),
      last_(folded.isEmpty() ? AsciiStart() : StartOf(folded.last(), ignoreCase)) {
    const auto m = static_cast<int>(folded_.size());
    for (int i = 0; i < m; ++i) {
        absent_ += HyphenMayBeAbsent(folded_, i) ? 1 : 0;
    }
    if (absent_ == 0) {
        border_.assign(std::size_t(m) + 1, 0);
        for (int i = 1, k = 0; i < m; ++i) {
            while (k > 0 && folded_[i] != folded_[k]) {
                k = border_[k];
            }
            k += folded_[i] == folded_[k] ? 1 : 0;
            border_[i + 1] = k;
        }
        return;
    }
    words_ = (m + 63) / 64;
    const auto words = std::size_t(words_);
    asciiMasks_.assign(0x80 * words, 0);
    beforeAbsent_.assign(words, 0);
    for (const char32_t c : folded_) {
        if (c >= 0x80) {
            others_.push_back(c);
        }
    }
    std::sort(others_.begin(), others_.end());
    others_.erase(std::unique(others_.begin(), others_.end()), others_.end());
    otherMasks_.assign(others_.size() * words, 0);
    for (int i = 0; i < m; ++i) {
        const char32_t c = folded_[i];
        std::uint64_t* mask =
            c < 0x80 ? asciiMasks_.data() + c * words
                     : otherMasks_.data() +
                           std::size_t(std::lower_bound(others_.begin(), others_.end(), c) -
                                       others_.begin()) *
                               words;
        mask[i / 64] |= std::uint64_t(1) << (i % 64);
        if (HyphenMayBeAbsent(folded_, i)) {
            beforeAbsent_[(i - 1) / 64] |= std::uint64_t(1) << ((i - 1) % 64);
        }
    }
}

bool LinearScan::Run(const QString& text, qsizetype after, const std::atomic<bool>* stop,
                     const std::function<void(qsizetype)>& found) const {
    if (folded_.isEmpty()) {
        return !Stopped(stop);
    }
    if (absent_ == 0) {
        return Scan(Kmp(*this), text, after, stop, found);
    }
    return Scan(ShiftAnd(*this), text, after, stop, found);
}

template <class Automaton>
bool LinearScan::Scan(Automaton automaton, const QString& text, qsizetype after,
                      const std::atomic<bool>* stop,
                      const std::function<void(qsizetype)>& found) const {
    const qsizetype m = folded_.size();
    // The last m + 2 characters: an occurrence, the one after it, and the
    // one before its first where a hyphen may stand.
    qsizetype size = 4;
    while (size < m + 2) {
        size *= 2;
    }
    const qsizetype mask = size - 1;
    std::vector<Entry> ring(static_cast<std::size_t>(size));
    const auto at = [&](qsizetype i) -> Entry& { return ring[std::size_t(i & mask)]; };

    // Where the occurrence that ends at index end begins. Without hyphens
    // that may be absent it is m long. Otherwise it is m - absent_ long and
    // one more for each hyphen it holds between two letters (it cannot hold
    // one between two letters that the phrase does not): the number r of
    // them is where g(r), the hyphens between (start, end) minus r, first
    // reaches 0, as g falls by 0 or 1 a step. It stays 0 one step more only
    // where the character at the start is such a hyphen; then the
    // occurrence begins before it, unless the phrase begins with '-'.
    const auto startOf = [&](qsizetype end) {
        const qsizetype none = end - (m - absent_) + 1;
        if (absent_ == 0) {
            return none;
        }
        const auto g = [&](qsizetype r) {
            return at(end).joined - at(none - r + 1).joined - r;
        };
        qsizetype low = 0;
        qsizetype high = std::min(absent_, none);
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            if (g(middle) <= 0) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        return at(none - low).c == folded_.first() ? none - low : none - low - 1;
    };

    // Found at their end, handed out in the order of their starts: with
    // hyphens that may be absent, one that begins later may end first.
    std::deque<std::pair<qsizetype, qsizetype>> pending;  // (start index, source)
    qsizetype handed = after;                             // the last source handed out
    const auto handOut = [&](qsizetype upTo) {
        while (!pending.empty() && pending.front().first <= upTo) {
            const qsizetype source = pending.front().second;
            pending.pop_front();
            if (source > handed) {  // those that begin in one unit are one
                handed = source;
                found(source);
            }
        }
    };
    const auto check = [&](qsizetype end, const Entry* next) {
        const qsizetype start = startOf(end);
        const Entry& first = at(start);
        if (!first.canBegin || first.source <= after) {
            return;
        }
        if (next != nullptr && next->source == at(end).source && IsMark(next->c)) {
            return;  // it would end between a letter and its accents
        }
        if (wholeWords_ &&
            ((beginsWithWord_ &&
              (!first.first || IsWordCharacter(CharacterBefore(text, first.source)))) ||
             (endsWithWord_ && next != nullptr && IsWordCharacter(next->c)))) {
            return;
        }
        auto it = pending.end();
        while (it != pending.begin() && std::prev(it)->first > start) {
            --it;
        }
        pending.insert(it, {start, first.source});
    };

    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    FoldedStream stream(text, after, ignoreCase_);
    FoldedChar f;
    qsizetype e = 0;          // the index of the next folded character since the last jump
    qsizetype polled = 0;     // characters and units gone by since stop was looked at
    qsizetype stopper = -1;   // the next unit the phrase's last character may come from
    bool ended = false;       // the phrase ended with the character before
    for (;;) {
        if (!ended && automaton.Empty() && stream.AtClusterEnd() && stream.Position() > stopper) {
            // No match under way: none ends before the next stopper, nor
            // begins more than m + 1 characters before it.
            const qsizetype from = stream.Position();
            for (stopper = from; stopper < n;) {
                const qsizetype to = std::min(n, stopper + kPollEvery);
                stopper = NextStart(s, stopper, to, last_);
                if (stopper < to) {
                    break;
                }
                if (Stopped(stop)) {
                    return false;
                }
            }
            if (stopper == n) {
                break;
            }
            const qsizetype back = Back(s, n, stopper, m + 1, from);
            if (back > from) {
                handOut(e);
                stream = FoldedStream(text, back, ignoreCase_);
                e = 0;
            }
        }
        if (!stream.Next(&f)) {
            break;
        }
        Entry& x = at(e);
        x = Entry{f.c, f.source, 0, f.canBegin, true};
        if (e > 0) {
            const Entry& before = at(e - 1);
            x.first = before.source != f.source;
            const bool joined = before.c == U'-' && e > 1 && IsLetter(at(e - 2).c) && IsLetter(f.c);
            x.joined = before.joined + (joined ? 1 : 0);
        }
        if (ended) {
            check(e - 1, &x);
        }
        ended = automaton.Step(f.c);
        handOut(e - m + 1);
        ++e;
        if (++polled == kPollEvery) {
            polled = 0;
            if (Stopped(stop)) {
                return false;
            }
        }
    }
    if (ended) {
        check(e - 1, nullptr);
    }
    handOut(e + m);
    return !Stopped(stop);
}

}  // namespace search
