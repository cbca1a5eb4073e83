#include "match/matcher.h"

#include "match/fold.h"
#include "match/foldstart.h"

#include <QChar>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

namespace {

// How much text, and how much checking of candidates, goes by between two
// looks at the stop flag.
constexpr qsizetype kPollUnits = qsizetype(1) << 16;
constexpr qsizetype kPollWork = qsizetype(1) << 20;

bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

const char16_t* Units(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.constData());
}

char32_t LastCodePoint(const QString& s) {
    return s.isEmpty() ? 0 : CharacterBefore(s, s.size());
}

}  // namespace

Matcher::Matcher(const QString& phrase, MatchOptions options, qsizetype workAllowance)
    : phrase_(phrase),
      options_(options),
      workAllowance_(workAllowance),
      folded_(options.exactCharacters ? QList<char32_t>()
                                      : (PrepareFolding(), FoldPhrase(phrase, options.ignoreCase))),
      linear_(folded_, options.ignoreCase, options.wholeWords) {
    if (options_.exactCharacters) {
        beginsWithWord_ = !phrase.isEmpty() && IsWordCharacter(CodePointAt(phrase, 0));
        endsWithWord_ = IsWordCharacter(LastCodePoint(phrase));
        return;
    }
    if (folded_.isEmpty()) {
        return;
    }
    for (qsizetype i = 0; i < folded_.size(); ++i) {
        mayBeAbsent_.append(HyphenMayBeAbsent(folded_, i));
    }
    beginsWithWord_ = IsWordCharacter(folded_.first());
    endsWithWord_ = IsWordCharacter(folded_.last());
    first_ = StartOf(folded_.at(0), options_.ignoreCase);
    // After an ASCII unit that begins an occurrence, the next unit begins the
    // second folded character, unless it is not ASCII (an accent, a quote,
    // a ligature...). White space runs have no length to count on, and a
    // hyphen that may be absent may not be there.
    useSecond_ = folded_.size() > 1 && folded_.at(0) != U' ' && !mayBeAbsent_.at(1);
    if (useSecond_) {
        second_ = StartOf(folded_.at(1), options_.ignoreCase);
    }
}

// Blocks of 8 units whose candidates are those that begin the first folded
// character and are followed by one that may begin the second, and every
// unit that is not ASCII, from from until the last block that ends by to. The
// inner loop makes no call, so that its constants stay in registers. Returns
// where the blocks ended, or -1 when consider said to stop.
template <class Consider>
qsizetype Matcher::ForEachBlockCandidate(const char16_t* s, qsizetype from, qsizetype to,
                                         qsizetype n, const Consider& consider) const {
    qsizetype i = from;
#if defined(__SSE2__)
    const StartLanes firstLanes(first_, true);
    const StartLanes secondLanes(second_, useSecond_);
    const qsizetype end = std::min(to, n - 1);  // each block looks one unit further
    for (;;) {
        unsigned mask = 0;
        for (; i + 8 <= end; i += 8) {
            const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
            const __m128i second =
                _mm_or_si128(secondLanes(x1), _mm_cmpeq_epi16(AsciiLanes(x1), _mm_setzero_si128()));
            const __m128i candidates =
                _mm_or_si128(_mm_and_si128(firstLanes(x0), second),
                             _mm_cmpeq_epi16(AsciiLanes(x0), _mm_setzero_si128()));
            mask = static_cast<unsigned>(_mm_movemask_epi8(candidates));
            if (mask != 0) {
                break;
            }
        }
        if (i + 8 > end) {
            break;
        }
        while (mask != 0) {
            if (!consider(i + (__builtin_ctz(mask) >> 1))) {
                return -1;
            }
            mask &= mask - 1;
            mask &= mask - 1;
        }
        i += 8;
    }
#else
    (void)s;
    (void)to;
    (void)n;
    (void)consider;
#endif
    return i;
}

// Every candidate in [from, to) in order; false when consider said to stop.
template <class Consider>
bool Matcher::ForEachCandidate(const char16_t* s, qsizetype from, qsizetype to, qsizetype n,
                               const Consider& consider) const {
    qsizetype i = ForEachBlockCandidate(s, from, to, n, consider);
    if (i < 0) {
        return false;
    }
    for (; i < to; ++i) {
        const char16_t u = s[i];
        if ((u >= 0x80 || (first_.Holds(u) && (!useSecond_ || i + 1 == n || s[i + 1] >= 0x80 ||
                                               second_.Holds(s[i + 1])))) &&
            !consider(i)) {
            return false;
        }
    }
    return true;
}

QList<Occurrence> Matcher::FindAll(const QString& text) const {
    QList<Occurrence> found;
    ForEach(text, nullptr, [&found](const Occurrence& o) { found.append(o); });
    return found;
}

bool Matcher::ForEach(const QString& text, const std::atomic<bool>* stop,
                      const std::function<void(const Occurrence&)>& each) const {
    if (options_.exactCharacters) {
        return ForEachExact(text, stop, each);
    }
    if (folded_.isEmpty()) {
        return !Stopped(stop);
    }
    PageCounter pages(text);
    const auto hand = [&](qsizetype at) {
        const auto position = static_cast<int>(at + 1);
        each(Occurrence{position, pages.PageAt(position)});
    };
    qsizetype work = 0;    // folded characters read to check candidates
    qsizetype polled = 0;  // work when stop was last looked at
    qsizetype linearAfter = -1;
    bool stopped = false;
    const auto consider = [&](qsizetype i) {
        if (!MayBeginAt(text, i)) {
            return true;
        }
        if (FoldedMatchAt(text, i, &work)) {
            hand(i);
        }
        if (work > kWorkPerUnit * i + workAllowance_) {
            linearAfter = i;
            return false;
        }
        if (work - polled > kPollWork) {
            polled = work;
            stopped = Stopped(stop);
        }
        return !stopped;
    };
    const char16_t* s = Units(text);
    const qsizetype n = text.size();
    for (qsizetype from = 0; from < n && linearAfter < 0; from += kPollUnits) {
        const qsizetype to = std::min(n, from + kPollUnits);
        if (Stopped(stop) || (!ForEachCandidate(s, from, to, n, consider) && stopped)) {
            return false;
        }
    }
    if (linearAfter >= 0) {
        // The occurrences that begin at linearAfter have been handed out.
        return linear_.Run(text, linearAfter, stop, hand);
    }
    return !Stopped(stop);
}

bool Matcher::MayBeginAt(const QString& text, qsizetype at) const {
    const char16_t* s = Units(text);
    const char16_t u = s[at];
    if (u >= 0x80) {
        if (IsPlain(u) && (at + 1 == text.size() || !JoinsPrevious(s[at + 1]))) {
            // The common case of a letter of another script: it is what it
            // is, unless it folds to several letters, of which any may begin.
            char32_t f[3] = {u};
            return (options_.ignoreCase && FoldCase(u, f) > 1) || f[0] == folded_.at(0);
        }
        if (IsFoldedAway(u) || (at > 0 && JoinsPrevious(u))) {
            return false;  // nothing there, or inside a cluster
        }
    }
    if (IsFoldedSpace(u)) {
        // A run of white space begins once, at its first character.
        qsizetype before = at;
        while (before > 0 && IsFoldedAway(s[before - 1])) {
            --before;
        }
        return before == 0 || !IsFoldedSpace(s[before - 1]);
    }
    return true;
}

bool Matcher::FoldedMatchAt(const QString& text, qsizetype at, qsizetype* work,
                            qsizetype* end) const {
    FoldedStream stream(text, at, options_.ignoreCase);
    FoldedChar f;
    if (!stream.Next(&f) || f.source != at || !f.canBegin) {
        return false;
    }
    if (f.c == folded_.at(0) && MatchesRest(text, at, 0, f, stream, work, end)) {
        return true;
    }
    const char16_t u = Units(text)[at];
    char32_t several[3];
    if (!IsFoldedLigature(u) && !(options_.ignoreCase && FoldCase(u, several) > 1)) {
        return false;
    }
    // Inside a ligature, or the letters one character folds to, an
    // occurrence may also begin at a later letter; all of them are one
    // occurrence, at the ligature.
    for (int skip = 1; skip < FoldedStream::kMaxCluster; ++skip) {
        FoldedStream again(text, at, options_.ignoreCase);
        for (int k = 0; k <= skip; ++k) {
            if (!again.Next(&f) || f.source != at || !f.canBegin) {
                return false;
            }
        }
        if (f.c == folded_.at(0) && MatchesRest(text, at, skip, f, again, work, end)) {
            return true;
        }
    }
    return false;
}

// Whether the rest of the phrase follows its first folded character, first,
// which is the skip-th of the cluster at at; stream stands just after it. A
// hyphen that may be absent takes the text's next character when that is a
// hyphen, and nothing otherwise (what follows it in the phrase is a letter).
// Adds the folded characters it read to *work.
bool Matcher::MatchesRest(const QString& text, qsizetype at, int skip, FoldedChar first,
                          FoldedStream& stream, qsizetype* work, qsizetype* end) const {
    FoldedChar f = first;
    FoldedChar next;
    bool more = stream.Next(&next);
    for (qsizetype k = 1; k < folded_.size(); ++k) {
        ++*work;
        if (mayBeAbsent_.at(k) && !(more && next.c == U'-')) {
            continue;
        }
        if (!more || next.c != folded_.at(k)) {
            return false;
        }
        f = next;
        more = stream.Next(&next);
    }
    if (more && next.source == f.source && IsMark(next.c)) {
        return false;  // it would end between a letter and its accents
    }
    if (end != nullptr) {
        // After the cluster the last character came from; inside a
        // ligature, after its unit.
        *end = !more ? text.size()
               : next.source > f.source
                   ? next.source
                   : f.source + (QChar::isHighSurrogate(text.at(f.source).unicode()) ? 2 : 1);
    }
    if (!options_.wholeWords) {
        return true;
    }
    if (beginsWithWord_) {
        // Before a ligature's second letter stands its first.
        if (skip > 0 || IsWordCharacter(CharacterBefore(text, at))) {
            return false;
        }
    }
    return !(endsWithWord_ && more && IsWordCharacter(next.c));
}

qsizetype Matcher::EndOf(const QString& text, qsizetype at) const {
    if (at < 0 || at >= text.size()) {
        return -1;
    }
    if (options_.exactCharacters) {
        return at + phrase_.size() <= text.size() ? at + phrase_.size() : -1;
    }
    if (folded_.isEmpty()) {
        return -1;
    }
    qsizetype work = 0;
    qsizetype end = -1;
    return FoldedMatchAt(text, at, &work, &end) ? end : -1;
}

bool Matcher::ForEachExact(const QString& text, const std::atomic<bool>* stop,
                           const std::function<void(const Occurrence&)>& each) const {
    const PhraseScanner scanner(text, phrase_, options_.ignoreCase, workAllowance_);
    return scanner.ForEach(stop, [&](const Occurrence& o) {
        if (!options_.wholeWords || WholeWordAt(text, o.position - 1, phrase_.size())) {
            each(o);
        }
    });
}

bool Matcher::WholeWordAt(const QString& text, qsizetype at, qsizetype length) const {
    if (beginsWithWord_ && at > 0) {
        const char16_t* s = Units(text);
        const char32_t before = QChar::isLowSurrogate(s[at - 1]) && at >= 2
                                    ? CodePointAt(text, at - 2)
                                    : char32_t(s[at - 1]);
        if (IsWordCharacter(before)) {
            return false;
        }
    }
    const qsizetype end = at + length;
    return !(endsWithWord_ && end < text.size() && IsWordCharacter(CodePointAt(text, end)));
}

}  // namespace tessaly
