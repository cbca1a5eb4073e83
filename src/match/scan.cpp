#include "match/scan.h"

#include "match/casetable.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

namespace {

// How much text, and how much comparing, goes by between two looks at the
// stop flag.
constexpr qsizetype kPollUnits = qsizetype(1) << 16;
constexpr qsizetype kPollWork = qsizetype(1) << 20;

bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

const char16_t* Units(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.constData());
}

bool IsOneOf(char16_t u, const char16_t* units, int count) {
    for (int j = 0; j < count; ++j) {
        if (units[j] == u) {
            return true;
        }
    }
    return false;
}

#if defined(__SSE2__)
// The lanes of x that hold a unit a filter lets through. Where the filter has
// one unit, or two that differ in bit 0x20 alone (the two cases of most
// letters of Latin, Greek and Cyrillic), one comparison: (x | bit) == unit.
struct FoldedTest {
    template <class Filter>
    static bool Fits(const Filter& f) {
        return f.count == 1 || (f.count == 2 && (f.units[0] ^ f.units[1]) == 0x20);
    }
    template <class Filter>
    explicit FoldedTest(const Filter& f) {
        const auto bit = char16_t(f.count == 2 ? 0x20 : 0);
        fold = _mm_set1_epi16(short(bit));
        unit = _mm_set1_epi16(short(f.units[0] | bit));
    }
    __m128i operator()(__m128i x) const { return _mm_cmpeq_epi16(_mm_or_si128(x, fold), unit); }
    __m128i fold;
    __m128i unit;
};

// Otherwise one comparison for each of up to N units.
template <int N>
struct AnyOfTest {
    template <class Filter>
    static bool Fits(const Filter& f) {
        return f.count <= N;
    }
    template <class Filter>
    explicit AnyOfTest(const Filter& f) {
        for (int j = 0; j < N; ++j) {
            units[j] = _mm_set1_epi16(short(f.units[std::min(j, f.count - 1)]));
        }
    }
    __m128i operator()(__m128i x) const {
        __m128i m = _mm_cmpeq_epi16(x, units[0]);
        for (int j = 1; j < N; ++j) {
            m = _mm_or_si128(m, _mm_cmpeq_epi16(x, units[j]));
        }
        return m;
    }
    __m128i units[N];
};

__m128i Load(const char16_t* s) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
}

struct Stop {
    qsizetype next;  // where to look on
    qsizetype at;    // the candidate found() stopped at, or -1
};

// Looks at i = from, from + 8, ... while all of i..i+7 may begin an
// occurrence, for the candidates: s[i + a.offset] let through by a and
// s[i + b.offset] by b. Calls found(candidate, page) for each in order and
// stops when it returns true. With kPages, page is 1 plus the form feeds
// before the candidate, counted in *page from i = from on, in the same loads.
template <bool kPages, class TestA, class TestB, class Filter, class Found>
Stop By8(const char16_t* s, qsizetype from, qsizetype last, const Filter& a, const Filter& b,
         int* page, const Found& found) {
    const TestA testA(a);
    const TestB testB(b);
    const __m128i formFeed = _mm_set1_epi16(short(u'\f'));
    const char16_t* const sa = s + a.offset;
    const char16_t* const sb = s + b.offset;
    int p = *page;
    qsizetype i = from;
    for (;;) {
        // The next block that holds a candidate or a form feed, in a loop
        // without calls, so that its constants stay in registers.
        __m128i candidates = _mm_setzero_si128();
        __m128i feedLanes = _mm_setzero_si128();
        for (; i + 8 <= last + 1; i += 8) {
            candidates = _mm_and_si128(testA(Load(sa + i)), testB(Load(sb + i)));
            if constexpr (kPages) {
                feedLanes = _mm_cmpeq_epi16(Load(s + i), formFeed);
            }
            if (_mm_movemask_epi8(_mm_or_si128(candidates, feedLanes)) != 0) {
                break;
            }
        }
        if (i + 8 > last + 1) {
            break;
        }
        // Two bits for each unit.
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(feedLanes));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(candidates));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            const unsigned before = feeds & ((1U << bit) - 1);
            const qsizetype at = i + (bit >> 1);
            if (found(at, p + (before == 0 ? 0 : __builtin_popcount(before) >> 1))) {
                *page = p;
                return {i, at};
            }
            mask &= mask - 1;
            mask &= mask - 1;
        }
        if (feeds != 0) {
            p += __builtin_popcount(feeds) >> 1;
        }
        i += 8;
    }
    *page = p;
    return {i, -1};
}

// By8 with the tests that fit the filters.
template <bool kPages, class TestA, class Filter, class Found>
Stop By8For(const char16_t* s, qsizetype from, qsizetype last, const Filter& a, const Filter& b,
            int* page, const Found& found) {
    if (FoldedTest::Fits(b)) {
        return By8<kPages, TestA, FoldedTest>(s, from, last, a, b, page, found);
    }
    if (AnyOfTest<2>::Fits(b)) {
        return By8<kPages, TestA, AnyOfTest<2>>(s, from, last, a, b, page, found);
    }
    return By8<kPages, TestA, AnyOfTest<4>>(s, from, last, a, b, page, found);
}

template <bool kPages, class Filter, class Found>
Stop By8For(const char16_t* s, qsizetype from, qsizetype last, const Filter& a, const Filter& b,
            int* page, const Found& found) {
    if (FoldedTest::Fits(a)) {
        return By8For<kPages, FoldedTest>(s, from, last, a, b, page, found);
    }
    if (AnyOfTest<2>::Fits(a)) {
        return By8For<kPages, AnyOfTest<2>>(s, from, last, a, b, page, found);
    }
    return By8For<kPages, AnyOfTest<4>>(s, from, last, a, b, page, found);
}
#endif

// How often u occurs in [from, to). Form feeds are rare: blocks of 8 that
// hold none cost one comparison.
qsizetype CountUnit(const char16_t* from, const char16_t* to, char16_t u) {
    qsizetype n = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(u));
    for (; to - from >= 8; from += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(x, wanted)) != 0) {
            n += std::count(from, from + 8, u);
        }
    }
#endif
    return n + std::count(from, to, u);
}

}  // namespace

PhraseScanner::PhraseScanner(QString text, const QString& phrase, bool ignoreCase,
                             qsizetype workAllowance)
    : text_(std::move(text)),
      needle_(ignoreCase ? LowerCaseKeepingPositions(phrase) : phrase),
      ignoreCase_(ignoreCase),
      workAllowance_(workAllowance) {
    if (needle_.isEmpty()) {
        return;
    }
    first_ = UnitsMatching(0);
    second_ = UnitsMatching(needle_.size() - 1);
    // One unit that can be told alone is enough to look for.
    if (first_.count == 0) {
        first_ = second_;
    } else if (second_.count == 0) {
        second_ = first_;
    }
}

PhraseScanner::Filter PhraseScanner::UnitsMatching(qsizetype offset) const {
    Filter f;
    f.offset = offset;
    const char16_t c = needle_.at(offset).unicode();
    if (!ignoreCase_) {
        f.units[0] = c;
        f.count = 1;
    } else if (!QChar::isSurrogate(c)) {
        // A surrogate in the text always maps to a surrogate, so only units
        // that stand alone can lower-case to c.
        f.count = std::max(0, Case().UnitsLoweringTo(c, f.units, kMaxUnits));
    }
    return f;
}

bool PhraseScanner::Matches(qsizetype at) const {
    const char16_t* s = Units(text_) + at;
    const char16_t* p = Units(needle_);
    const qsizetype m = needle_.size();
    if (!ignoreCase_) {
        return std::memcmp(s, p, size_t(m) * sizeof(char16_t)) == 0;
    }
    const CaseTable& table = Case();
    for (qsizetype k = 0; k < m; ++k) {
        const char16_t u = s[k];
        const char16_t l = QChar::isSurrogate(u) ? table.LowerAt(Units(text_), text_.size(), at + k)
                                                 : table.Lower(u);
        if (l != p[k]) {
            return false;
        }
    }
    return true;
}

int PhraseScanner::Find(int start) const {
    const qsizetype n = text_.size();
    const qsizetype m = needle_.size();
    if (start < 1 || m == 0 || start > n || m > n) {
        return 0;
    }
    const qsizetype last = n - m;  // the last index an occurrence may begin at
    qsizetype i = start - 1;
    const char16_t* s = Units(text_);
    const auto matches = [this](qsizetype at) {
        return Matches(at);
    };
    if (first_.count == 0) {
        // Nothing to tell candidates by (a phrase that begins and ends
        // outside the BMP): every position is one.
        for (; i <= last; ++i) {
            if (Matches(i)) {
                return static_cast<int>(i + 1);
            }
        }
        return 0;
    }
#if defined(__SSE2__)
    int page = 1;  // not counted
    const Stop stop = By8For<false>(s, i, last, first_, second_, &page,
                                    [&](qsizetype at, int) { return matches(at); });
    if (stop.at >= 0) {
        return static_cast<int>(stop.at + 1);
    }
    i = stop.next;
#endif
    for (; i <= last; ++i) {
        if (IsOneOf(s[i + first_.offset], first_.units, first_.count) &&
            IsOneOf(s[i + second_.offset], second_.units, second_.count) && matches(i)) {
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

QList<Occurrence> PhraseScanner::FindAll() const {
    QList<Occurrence> found;
    ForEach(nullptr, [&found](const Occurrence& o) { found.append(o); });
    return found;
}

bool PhraseScanner::ForEach(const std::atomic<bool>* stop,
                            const std::function<void(const Occurrence&)>& each) const {
    if (needle_.isEmpty() || needle_.size() > text_.size()) {
        return !Stopped(stop);
    }
    qsizetype linearAfter = -1;
    int linearPage = 1;
    if (!ByCandidates(stop, each, &linearAfter, &linearPage)) {
        return false;
    }
    return linearAfter >= 0 ? ScanOn(linearAfter, linearPage, stop, each) : !Stopped(stop);
}

bool PhraseScanner::ByCandidates(const std::atomic<bool>* stop,
                                 const std::function<void(const Occurrence&)>& each,
                                 qsizetype* linearAfter, int* linearPage) const {
    const qsizetype m = needle_.size();
    const qsizetype last = text_.size() - m;
    const char16_t* s = Units(text_);
    qsizetype work = 0;    // units compared
    qsizetype polled = 0;  // work when stop was last looked at
    bool stopped = false;
    // True when the candidates are to end here.
    const auto take = [&](qsizetype at, int page) {
        work += m;
        if (Matches(at)) {
            each(Occurrence{static_cast<int>(at + 1), page});
        }
        if (work > kWorkPerUnit * at + workAllowance_) {
            *linearAfter = at;
            *linearPage = page;
            return true;
        }
        if (work - polled > kPollWork) {
            polled = work;
            stopped = Stopped(stop);
        }
        return stopped;
    };
    const auto candidate = [&](qsizetype i) {
        return first_.count == 0 || (IsOneOf(s[i + first_.offset], first_.units, first_.count) &&
                                     IsOneOf(s[i + second_.offset], second_.units, second_.count));
    };
    int page = 1;  // of the unit at i
    qsizetype i = 0;
    bool ended = false;  // take said to end
    while (i <= last && !ended) {
        if (Stopped(stop)) {
            return false;
        }
        const qsizetype chunkLast = std::min(last, i + kPollUnits - 1);
#if defined(__SSE2__)
        if (first_.count > 0) {
            const Stop blocks = By8For<true>(s, i, chunkLast, first_, second_, &page, take);
            ended = blocks.at >= 0;
            i = blocks.next;
            if (ended || chunkLast < last) {
                continue;  // the blocks left of this part are the next one's
            }
        }
#endif
        for (; i <= chunkLast && !ended; ++i) {
            ended = candidate(i) && take(i, page);
            page += s[i] == u'\f' ? 1 : 0;
        }
    }
    return !stopped;
}

char16_t PhraseScanner::UnitAt(qsizetype i) const {
    const char16_t u = Units(text_)[i];
    if (!ignoreCase_) {
        return u;
    }
    const CaseTable& table = Case();
    return QChar::isSurrogate(u) ? table.LowerAt(Units(text_), text_.size(), i) : table.Lower(u);
}

// Every occurrence that begins after the unit at after, which is on page, in
// one pass: Knuth-Morris-Pratt over the units as Matches compares them.
bool PhraseScanner::ScanOn(qsizetype after, int page, const std::atomic<bool>* stop,
                           const std::function<void(const Occurrence&)>& each) const {
    const char16_t* p = Units(needle_);
    const qsizetype m = needle_.size();
    std::vector<qsizetype> border(std::size_t(m) + 1, 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && p[i] != p[k]) {
            k = border[std::size_t(k)];
        }
        k += p[i] == p[k] ? 1 : 0;
        border[std::size_t(i) + 1] = k;
    }
    PageCounter pages(text_, after, page);
    qsizetype q = 0;  // units of the needle that end at i
    for (qsizetype i = after + 1; i < text_.size(); ++i) {
        if (i % kPollUnits == 0 && Stopped(stop)) {
            return false;
        }
        const char16_t u = UnitAt(i);
        if (q == m) {
            q = border[std::size_t(m)];
        }
        while (q > 0 && p[q] != u) {
            q = border[std::size_t(q)];
        }
        q += p[q] == u ? 1 : 0;
        if (q == m) {
            const auto position = static_cast<int>(i - m + 2);
            each(Occurrence{position, pages.PageAt(position)});
        }
    }
    return !Stopped(stop);
}

int PageCounter::PageAt(int position) {
    const qsizetype upTo = std::clamp<qsizetype>(position - 1, counted_, text_.size());
    const char16_t* units = Units(text_);
    page_ += static_cast<int>(CountUnit(units + counted_, units + upTo, u'\f'));
    counted_ = upTo;
    return page_;
}

}  // namespace tessaly
