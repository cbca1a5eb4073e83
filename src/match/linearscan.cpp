#include "match/linearscan.h"

#include "match/fold.h"

#include <QChar>

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

namespace tessaly {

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

// One pass over one text: the last characters read, and the occurrences
// found but not yet handed out.
template <class Automaton>
class LinearScan::Pass {
  public:
    Pass(const LinearScan& scan, const QString& text, qsizetype after,
         const std::function<void(qsizetype)>& found)
        : scan_(scan),
          automaton_(scan),
          text_(text),
          s_(reinterpret_cast<const char16_t*>(text.constData())),
          n_(text.size()),
          m_(scan.folded_.size()),
          after_(after),
          handed_(after),
          found_(found),
          stream_(text, after, scan.ignoreCase_) {
        // The last m + 2 characters: an occurrence, the one after it, and
        // the one before its first where a hyphen may stand.
        qsizetype size = 4;
        while (size < m_ + 2) {
            size *= 2;
        }
        ring_.resize(std::size_t(size));
        mask_ = size - 1;
    }

    bool Run(const std::atomic<bool>* stop) {
        qsizetype polled = 0;  // characters and units gone by since stop was looked at
        FoldedChar f;
        for (;;) {
            if (!ended_ && automaton_.Empty() && stream_.AtClusterEnd() &&
                stream_.Position() > stopper_ && !Skip(stop, &polled)) {
                break;
            }
            if (stopped_ || !stream_.Next(&f)) {
                break;
            }
            Read(f);
            if (++polled >= kPollEvery) {
                polled = 0;
                stopped_ = Stopped(stop);
            }
        }
        if (stopped_) {
            return false;
        }
        if (ended_) {
            Check(e_ - 1, nullptr);
        }
        HandOut(e_ + m_);
        return !Stopped(stop);
    }

  private:
    Entry& At(qsizetype i) { return ring_[std::size_t(i & mask_)]; }

    void Read(const FoldedChar& f) {
        Entry& x = At(e_);
        x = Entry{f.c, f.source, 0, f.canBegin, true};
        if (e_ > 0) {
            const Entry& before = At(e_ - 1);
            x.first = before.source != f.source;
            const bool joined =
                before.c == U'-' && e_ > 1 && IsLetter(At(e_ - 2).c) && IsLetter(f.c);
            x.joined = before.joined + (joined ? 1 : 0);
        }
        if (ended_) {
            Check(e_ - 1, &x);
        }
        ended_ = automaton_.Step(f.c);
        HandOut(e_ - m_ + 1);
        ++e_;
    }

    // With no match under way, none ends before the next unit the phrase's
    // last character may come from, nor begins more than m + 1 characters
    // before it: goes on from there. False when there is no such unit.
    bool Skip(const std::atomic<bool>* stop, qsizetype* polled) {
        const qsizetype from = stream_.Position();
        for (stopper_ = from; stopper_ < n_;) {
            const qsizetype to = std::min(n_, stopper_ + kPollEvery - *polled);
            stopper_ = NextStart(s_, stopper_, to, scan_.last_);
            if (stopper_ < to) {
                *polled += stopper_ - from;
                break;
            }
            *polled = 0;
            if (Stopped(stop)) {
                stopped_ = true;
                return false;
            }
        }
        if (stopper_ == n_) {
            return false;
        }
        const qsizetype back = Back(s_, n_, stopper_, m_ + 1, from);
        if (back > from) {
            HandOut(e_);
            stream_ = FoldedStream(text_, back, scan_.ignoreCase_);
            e_ = 0;
        }
        return true;
    }

    // Where the occurrence that ends at index end begins. Without hyphens
    // that may be absent it is m long. Otherwise it is m - absent_ long
    // and one more for each hyphen it holds between two letters (it cannot
    // hold one between two letters that the phrase does not): the number r
    // of them is where g(r), the hyphens in (start, end) minus r, first
    // reaches 0, as g falls by 0 or 1 a step. It stays 0 one step more only
    // where the character at the start is such a hyphen; then the
    // occurrence begins before it, unless the phrase begins with '-'.
    qsizetype StartOf(qsizetype end) {
        const qsizetype none = end - (m_ - scan_.absent_) + 1;
        if (scan_.absent_ == 0) {
            return none;
        }
        const auto g = [&](qsizetype r) {
            return At(end).joined - At(none - r + 1).joined - r;
        };
        qsizetype low = 0;
        qsizetype high = std::min(scan_.absent_, none);
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            if (g(middle) <= 0) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        return At(none - low).c == scan_.folded_.first() ? none - low : none - low - 1;
    }

    // The occurrence that ends at index end, with next after it, if any.
    void Check(qsizetype end, const Entry* next) {
        const qsizetype start = StartOf(end);
        const Entry& first = At(start);
        if (!first.canBegin || first.source <= after_) {
            return;
        }
        if (next != nullptr && next->source == At(end).source && IsMark(next->c)) {
            return;  // it would end between a letter and its accents
        }
        if (scan_.wholeWords_ &&
            ((scan_.beginsWithWord_ &&
              (!first.first || IsWordCharacter(CharacterBefore(text_, first.source)))) ||
             (scan_.endsWithWord_ && next != nullptr && IsWordCharacter(next->c)))) {
            return;
        }
        auto it = pending_.end();
        while (it != pending_.begin() && std::prev(it)->first > start) {
            --it;
        }
        pending_.insert(it, {start, first.source});
    }

    // Occurrences are found at their end and handed out in the order of
    // their starts (with hyphens that may be absent, one that begins later
    // may end first): those that begin at upTo or before.
    void HandOut(qsizetype upTo) {
        while (!pending_.empty() && pending_.front().first <= upTo) {
            const qsizetype source = pending_.front().second;
            pending_.pop_front();
            if (source > handed_) {  // those that begin in one unit are one
                handed_ = source;
                found_(source);
            }
        }
    }

    const LinearScan& scan_;
    Automaton automaton_;
    const QString& text_;
    const char16_t* s_;
    qsizetype n_;
    qsizetype m_;
    qsizetype after_;
    qsizetype handed_;  // the last source handed out
    const std::function<void(qsizetype)>& found_;
    FoldedStream stream_;
    std::vector<Entry> ring_;
    qsizetype mask_ = 0;
    std::deque<std::pair<qsizetype, qsizetype>> pending_;  // (start index, source)
    qsizetype e_ = 0;         // the index of the next character since the last skip
    qsizetype stopper_ = -1;  // the unit skipped to last
    bool ended_ = false;      // the phrase ended with the character before
    bool stopped_ = false;
};

bool LinearScan::Run(const QString& text, qsizetype after, const std::atomic<bool>* stop,
                     const std::function<void(qsizetype)>& found) const {
    if (folded_.isEmpty()) {
        return !Stopped(stop);
    }
    if (absent_ == 0) {
        return Pass<Kmp>(*this, text, after, found).Run(stop);
    }
    return Pass<ShiftAnd>(*this, text, after, found).Run(stop);
}

}  // namespace tessaly
