#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

// The ASCII units a folded character may come from, as the first unit of
// its cluster (any unit that is not ASCII may be one too): one range and up
// to two single units.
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

AsciiStart StartOf(char32_t folded, bool ignoreCase);

// The first unit in [from, to) that is not ASCII or that start holds; to
// when there is none.
qsizetype NextStart(const char16_t* s, qsizetype from, qsizetype to, const AsciiStart& start);

#if defined(__SSE2__)
// The lanes of a block that hold one of the ASCII units of a start: a range
// and two units, without a branch (an unused range or unit is U+FFFF, a
// non-character, whose lanes are only looked at again).
struct StartLanes {
    StartLanes(const AsciiStart& start, bool used) {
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
inline __m128i AsciiLanes(__m128i x) {
    return _mm_cmpeq_epi16(_mm_and_si128(x, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
}
#endif

}  // namespace tessaly
