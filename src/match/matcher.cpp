#include "match/matcher.h"

#include "match/fold.h"

#include <QChar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace search {

namespace {

const char16_t* Units(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.constData());
}

char32_t LastCodePoint(const QString& s) {
    return s.isEmpty() ? 0 : CharacterBefore(s, s.size());
}

#if defined(__SSE2__)
// The lanes of a block that hold one of the ASCII units a folded character
// may begin with: a range and two units, without a branch (an unused range
// or unit is U+FFFF, a non-character, whose lanes are only looked at again).
struct StartLanes {
    template <class Start>
    explicit StartLanes(const Start& start, bool used) {
        const bool range = start.high >= start.low;
        low = _mm_set1_epi16(short(!used ? 0 : range ? start.low : 0xFFFF));
        span = _mm_set1_epi16(short(!used ? 0xFFFF : range ? start.high - start.low : 0));
        unit0 = _mm_set1_epi16(short(start.count > 0 ? start.units[0] : 0xFFFF));
        unit1 = _mm_set1_epi16(short(start.count > 1 ? start.units[1] : 0xFFFF));
    }
    __m128i operator()(__m128i x) const {
        // x - low, saturated at span, is zero only inside the range (below
        // it, x - low wraps around to a large number).
        const __m128i over = _mm_subs_epu16(_mm_sub_epi16(x, low), span);
        return _mm_or_si128(_mm_cmpeq_epi16(over, _mm_setzero_si128()),
                            _mm_or_si128(_mm_cmpeq_epi16(x, unit0), _mm_cmpeq_epi16(x, unit1)));
    }
    __m128i low, span, unit0, unit1;
};

// The lanes that hold an ASCII unit.
__m128i AsciiLanes(__m128i x) {
    return _mm_cmpeq_epi16(_mm_and_si128(x, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
}
#endif

}  // namespace

Matcher::Matcher(const QString& phrase, MatchOptions options) : phrase_(phrase), options_(options) {
    if (options_.exactCharacters) {
        beginsWithWord_ = !phrase.isEmpty() && IsWordCharacter(CodePointAt(phrase, 0));
        endsWithWord_ = IsWordCharacter(LastCodePoint(phrase));
        return;
    }
    PrepareFolding();
    folded_ = FoldPhrase(phrase, options_.ignoreCase);
    if (folded_.isEmpty()) {
        return;
    }
    beginsWithWord_ = IsWordCharacter(folded_.first());
    endsWithWord_ = IsWordCharacter(folded_.last());
    first_ = StartOf(folded_.at(0));
    // After an ASCII unit that begins an occurrence, the next unit begins the
    // second folded character, unless it is not ASCII (an accent, a quote,
    // a ligature...). White space runs have no length to count on.
    useSecond_ = folded_.size() > 1 && folded_.at(0) != U' ';
    if (useSecond_) {
        second_ = StartOf(folded_.at(1));
    }
}

Matcher::AsciiStart Matcher::StartOf(char32_t folded) const {
    AsciiStart start;
    if (folded == U' ') {
        start.low = 0x09;
        start.high = 0x0D;
        start.units[start.count++] = u' ';
        return start;
    }
    char32_t base = folded;
    if (base >= 0x80) {
        // A letter with accents may be spelled as its ASCII letter followed
        // by combining accents.
        const QString decomposed =
            QString::fromUcs4(&folded, 1).normalized(QString::NormalizationForm_D);
        base = decomposed.isEmpty() ? folded : decomposed.at(0).unicode();
    }
    if (base < 0x80) {
        start.units[start.count++] = char16_t(base);
        if (options_.ignoreCase && base >= 'a' && base <= 'z') {
            start.units[start.count++] = char16_t(base - 32);
        }
    }
    return start;
}

// Blocks of 8 units whose candidates are those that begin the first folded
// character and are followed by one that may begin the second, and every
// unit that is not ASCII. The inner loop makes no call, so that its
// constants stay in registers. Returns where the blocks ended.
template <class Consider>
qsizetype Matcher::ForEachBlockCandidate(const char16_t* s, qsizetype n,
                                         const Consider& consider) const {
    qsizetype i = 0;
#if defined(__SSE2__)
    const StartLanes firstLanes(first_, true);
    const StartLanes secondLanes(second_, useSecond_);
    for (;;) {
        unsigned mask = 0;
        for (; i + 9 <= n; i += 8) {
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
        if (i + 9 > n) {
            break;
        }
        while (mask != 0) {
            consider(i + (__builtin_ctz(mask) >> 1));
            mask &= mask - 1;
            mask &= mask - 1;
        }
        i += 8;
    }
#else
    (void)s;
    (void)n;
    (void)consider;
#endif
    return i;
}

QList<Occurrence> Matcher::FindAll(const QString& text) const {
    if (options_.exactCharacters) {
        return FindExact(text);
    }
    QList<Occurrence> found;
    if (folded_.isEmpty()) {
        return found;
    }
    const char16_t* s = Units(text);
    const qsizetype n = text.size();
    const auto consider = [&](qsizetype i) {
        if (MayBeginAt(text, i) && FoldedMatchAt(text, i)) {
            found.append(Occurrence{static_cast<int>(i + 1), 1});
        }
    };
    qsizetype i = ForEachBlockCandidate(s, n, consider);
    for (; i < n; ++i) {
        const char16_t u = s[i];
        if (u >= 0x80 || (first_.Holds(u) && (!useSecond_ || i + 1 == n || s[i + 1] >= 0x80 ||
                                              second_.Holds(s[i + 1])))) {
            consider(i);
        }
    }
    PageCounter pages(text);
    for (Occurrence& o : found) {
        o.page = pages.PageAt(o.position);
    }
    return found;
}

bool Matcher::ForEach(const QString& text, const std::atomic<bool>* stop,
                      const std::function<void(const Occurrence&)>& each) const {
    for (const Occurrence& o : FindAll(text)) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            return false;
        }
        each(o);
    }
    return stop == nullptr || !stop->load(std::memory_order_relaxed);
}

bool Matcher::MayBeginAt(const QString& text, qsizetype at) const {
    const char16_t* s = Units(text);
    const char16_t u = s[at];
    if (u >= 0x80) {
        if (IsPlain(u) && (at + 1 == text.size() || !JoinsPrevious(s[at + 1]))) {
            // The common case of a letter of another script: it is what it is.
            return (options_.ignoreCase ? LowerCase(u) : char32_t(u)) == folded_.at(0);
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

bool Matcher::FoldedMatchAt(const QString& text, qsizetype at) const {
    FoldedStream stream(text, at, options_.ignoreCase);
    FoldedChar f;
    if (!stream.Next(&f) || f.source != at) {
        return false;
    }
    if (f.c == folded_.at(0) && MatchesRest(text, at, 0, f, stream)) {
        return true;
    }
    if (!IsFoldedLigature(Units(text)[at])) {
        return false;
    }
    // Inside a ligature, an occurrence may also begin at a later letter; all
    // of them are one occurrence, at the ligature.
    for (int skip = 1; skip < FoldedStream::kMaxCluster; ++skip) {
        FoldedStream again(text, at, options_.ignoreCase);
        for (int k = 0; k <= skip; ++k) {
            if (!again.Next(&f) || f.source != at || !f.canBegin) {
                return false;
            }
        }
        if (f.c == folded_.at(0) && MatchesRest(text, at, skip, f, again)) {
            return true;
        }
    }
    return false;
}

// Whether the rest of the phrase follows its first folded character, first,
// which is the skip-th of the cluster at at; stream stands just after it.
bool Matcher::MatchesRest(const QString& text, qsizetype at, int skip, FoldedChar first,
                          FoldedStream& stream) const {
    FoldedChar f = first;
    for (qsizetype k = 1; k < folded_.size(); ++k) {
        if (!stream.Next(&f) || f.c != folded_.at(k)) {
            return false;
        }
    }
    FoldedChar after;
    const bool more = stream.Next(&after);
    if (more && after.source == f.source && IsMark(after.c)) {
        return false;  // it would end between a letter and its accents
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
    return !(endsWithWord_ && more && IsWordCharacter(after.c));
}

QList<Occurrence> Matcher::FindExact(const QString& text) const {
    QList<Occurrence> found = PhraseScanner(text, phrase_, options_.ignoreCase).FindAll();
    if (options_.wholeWords) {
        found.removeIf([&](const Occurrence& o) {
            return !WholeWordAt(text, o.position - 1, phrase_.size());
        });
    }
    return found;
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

}  // namespace search
