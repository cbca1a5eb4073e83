#pragma once

#include <QChar>

#include <utility>
#include <vector>

namespace search {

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

  private:
    static char16_t LowerOfUnit(char16_t u);

    char16_t lower_[0x10000];
    std::vector<std::pair<char16_t, char16_t>> raised_;
};

// The one table, built on first use.
const CaseTable& Case();

}  // namespace search
