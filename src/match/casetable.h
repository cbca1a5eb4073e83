#pragma once

#include <QChar>

#include <utility>
#include <vector>

namespace tessaly {

// The lower case of every unit that stands alone (everything but a surrogate
// pair), and the way back: for each unit whose lower case differs, the pair
// (lower case, unit), ordered by lower case. The scanner's own table: what
// LowerCaseKeepingPositions and LowerCase (scan.h) are made of.
class CaseTable {
  public:
    CaseTable();

    char16_t Lower(char16_t u) const { return lower_[u]; }

    // The lower case of the unit at i, in the context of its neighbours: the
    // two halves of a surrogate pair are mapped as one character.
    char16_t LowerAt(const char16_t* s, qsizetype n, qsizetype i) const {
        const char16_t u = s[i];
        if (!QChar::isSurrogate(u)) {
            return lower_[u];
        }
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                const char32_t l = QChar::toLower(QChar::surrogateToUcs4(u, s[i + 1]));
                return QChar::requiresSurrogates(l) ? QChar::highSurrogate(l) : u;
            }
            return u;
        }
        if (i > 0 && QChar::isHighSurrogate(s[i - 1])) {
            const char32_t l = QChar::toLower(QChar::surrogateToUcs4(s[i - 1], u));
            return QChar::requiresSurrogates(l) ? QChar::lowSurrogate(l) : u;
        }
        return u;
    }

    // Every unit that stands alone and lower-cases to c, at most max of them;
    // -1 when there are more.
    int UnitsLoweringTo(char16_t c, char16_t* out, int max) const;

    // Unicode's full case folding of c (ß is ss, ς is σ, ſ is s): the
    // characters it writes to out, one to three. U+0130 (İ) folds to plain
    // "i" as its lower case does, not to "i" and a combining dot, so that
    // "istanbul" still finds "İSTANBUL".
    int Fold(char32_t c, char32_t out[3]) const {
        if (c < 0x10000 && !QChar::isSurrogate(c)) {
            const char16_t f = fold_[c];
            if (!QChar::isSurrogate(f)) {
                out[0] = f;
                return 1;
            }
            return Several(f, out);
        }
        out[0] = c < 0x10000 ? c : FoldAbove(c);
        return 1;
    }

  private:
    static char16_t LowerOfUnit(char16_t u);
    int Several(char16_t marker, char32_t out[3]) const;
    char32_t FoldAbove(char32_t c) const;

    char16_t lower_[0x10000];
    std::vector<std::pair<char16_t, char16_t>> raised_;
    // A unit's folding, or, where it folds to several characters, a
    // surrogate (no character folds to one) that numbers them.
    char16_t fold_[0x10000];
    std::vector<std::pair<char32_t, char32_t>> foldAbove_;  // outside the BMP
};

// The one table, built on first use.
const CaseTable& Case();

}  // namespace tessaly
