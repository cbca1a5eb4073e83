/*
 * Finds which ASCII units a folded character may come from as the first unit of its cluster, then
 * scans UTF-16 text for the next unit that is one of them or not ASCII at all. StartOf builds the
 * AsciiStart once, and NextStart uses it on each scan.
 */
#include "match/foldstart.h"

#include <QString>

namespace tessaly {

AsciiStart StartOf(char32_t folded, bool ignoreCase) {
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
        // Decomposition puts the base letter first, so é gives e and then its accent.
        base = decomposed.isEmpty() ? folded : decomposed.at(0).unicode();
    }
    // A base that is still not ASCII leaves the start empty, and only non-ASCII units then stop
    // NextStart.
    if (base < 0x80) {
        start.units[start.count++] = char16_t(base);
        if (ignoreCase && base >= 'a' && base <= 'z') {
            start.units[start.count++] = char16_t(base - 32);
        }
    }
    return start;
}

qsizetype NextStart(const char16_t* s, qsizetype from, qsizetype to, const AsciiStart& start) {
    qsizetype i = from;
#if defined(__SSE2__)
    const StartLanes lanes(start, true);
    for (; i + 8 <= to; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit =
            _mm_or_si128(lanes(x), _mm_cmpeq_epi16(AsciiLanes(x), _mm_setzero_si128()));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) {
            // Each 16-bit lane sets two mask bits, so halving the index of the lowest set bit
            // gives the unit offset.
            return i + (__builtin_ctz(mask) >> 1);
        }
    }
#endif
    // Covers the tail shorter than a block, or the whole range without SSE2.
    for (; i < to; ++i) {
        if (s[i] >= 0x80 || start.Holds(s[i])) {
            return i;
        }
    }
    return to;
}

}  // namespace tessaly
