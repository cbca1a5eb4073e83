#include "match/fold.h"

#include "match/casetable.h"
#include "match/scan.h"

#include <QChar>

#include <cstdint>

namespace tessaly {

namespace {

// What the folding makes of each unit that stands alone, worked out once.
enum : std::uint8_t {
    kSpace = 1,     // a white space character: a run of them is one space
    kAway = 2,      // not there at all
    kMapped = 4,    // stands for other characters (see Mapping)
    kJoins = 8,     // belongs to the cluster before it (an accent, a Hangul vowel)
    kUnstable = 16  // alone, its canonical composed form is another character
};

// The characters that stand for others: typographic quotes, hyphens and
// ligatures. Returns how many it wrote.
int Mapping(char16_t u, char32_t out[3]) {
    switch (u) {
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
        case 0x2032:
        case 0x02BC:
            out[0] = U'\'';
            return 1;
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x201F:
        case 0x2033:
            out[0] = U'"';
            return 1;
        case 0x2010:
        case 0x2011:
        case 0x2212:
            out[0] = U'-';
            return 1;
        case 0xFB00:
            out[0] = U'f';
            out[1] = U'f';
            return 2;
        case 0xFB01:
            out[0] = U'f';
            out[1] = U'i';
            return 2;
        case 0xFB02:
            out[0] = U'f';
            out[1] = U'l';
            return 2;
        case 0xFB03:
            out[0] = U'f';
            out[1] = U'f';
            out[2] = U'i';
            return 3;
        case 0xFB04:
            out[0] = U'f';
            out[1] = U'f';
            out[2] = U'l';
            return 3;
        case 0xFB05:
        case 0xFB06:
            out[0] = U's';
            out[1] = U't';
            return 2;
        default:
            return 0;
    }
}

bool IsSpaceCharacter(char16_t u) {
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000;
}

void Append(QString& s, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        s.append(QChar(QChar::highSurrogate(c)));
        s.append(QChar(QChar::lowSurrogate(c)));
    } else {
        s.append(QChar(char16_t(c)));
    }
}

bool IsAwayCharacter(char16_t u) {
    return u == 0xAD || u == 0x200B || u == 0x200C || u == 0x200D || u == 0x2060 || u == 0xFEFF;
}

class FoldTable {
  public:
    FoldTable() {
        for (char32_t c = 0; c < 0x10000; ++c) {
            const auto u = char16_t(c);
            if (QChar::isSurrogate(c)) {
                continue;
            }
            std::uint8_t f = 0;
            char32_t mapped[3];
            f |= IsSpaceCharacter(u) ? kSpace : 0;
            f |= IsAwayCharacter(u) ? kAway : 0;
            f |= Mapping(u, mapped) > 0 ? kMapped : 0;
            f |= QChar::combiningClass(c) != 0 ? kJoins : 0;
            if (c >= 0x80 && QChar::decompositionTag(c) == QChar::Canonical) {
                const QString d = QChar::decomposition(c);
                // The second of a pair composes with what comes before it,
                // even where it is no accent (some Indic vowel signs).
                if (d.size() == 2 && !d.at(1).isSurrogate()) {
                    flags_[d.at(1).unicode()] |= kJoins;
                }
                const QString alone{QChar(u)};
                f |= alone.normalized(QString::NormalizationForm_C) != alone ? kUnstable : 0;
            }
            // Hangul vowels and final consonants join the syllable before.
            f |= (c >= 0x1161 && c <= 0x1175) || (c >= 0x11A8 && c <= 0x11C2) ? kJoins : 0;
            flags_[c] |= f;
        }
    }
    std::uint8_t operator[](char16_t u) const { return flags_[u]; }

  private:
    std::uint8_t flags_[0x10000] = {};
};

const FoldTable& Table() {
    static const FoldTable table;
    return table;
}

// The code point at i and how many units it takes.
char32_t CodePointAt(const char16_t* s, qsizetype n, qsizetype i, int* units) {
    if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
        *units = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    *units = 1;
    return s[i];
}

bool Joins(const char16_t* s, qsizetype n, qsizetype j) {
    if (!QChar::isSurrogate(s[j])) {
        return (Table()[s[j]] & kJoins) != 0;
    }
    int units = 0;
    const char32_t c = CodePointAt(s, n, j, &units);
    return units == 2 && QChar::combiningClass(c) != 0;
}

}  // namespace

bool IsFoldedSpace(char16_t u) {
    return (Table()[u] & kSpace) != 0;
}

bool IsFoldedAway(char16_t u) {
    return (Table()[u] & kAway) != 0;
}

bool JoinsPrevious(char16_t u) {
    return (Table()[u] & kJoins) != 0 || QChar::isLowSurrogate(u);
}

bool IsFoldedLigature(char16_t u) {
    return (Table()[u] & kMapped) != 0;
}

bool IsPlain(char16_t u) {
    return Table()[u] == 0 && !QChar::isSurrogate(u);
}

bool IsMark(char32_t c) {
    return QChar::isMark(c);
}

int FoldCase(char32_t c, char32_t out[3]) {
    return Case().Fold(c, out);
}

bool IsLetter(char32_t c) {
    return c < 0x80 ? (c | 0x20) - U'a' < 26 : QChar::isLetter(c);
}

bool HyphenMayBeAbsent(const QList<char32_t>& folded, qsizetype i) {
    return folded.at(i) == U'-' && i > 0 && i + 1 < folded.size() && IsLetter(folded.at(i - 1)) &&
           IsLetter(folded.at(i + 1));
}

bool IsWordCharacter(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

char32_t CodePointAt(const QString& text, qsizetype i) {
    int units = 0;
    return CodePointAt(reinterpret_cast<const char16_t*>(text.constData()), text.size(), i, &units);
}

char32_t CharacterBefore(const QString& text, qsizetype at) {
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = at;
    while (i > 0 && IsFoldedAway(s[i - 1])) {
        --i;
    }
    if (i == 0) {
        return 0;
    }
    if (QChar::isLowSurrogate(s[i - 1]) && i >= 2 && QChar::isHighSurrogate(s[i - 2])) {
        return QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
    }
    return s[i - 1];
}

FoldedStream::FoldedStream(const QString& text, qsizetype from, bool ignoreCase)
    : s_(reinterpret_cast<const char16_t*>(text.constData())),
      n_(text.size()),
      pos_(from),
      ignoreCase_(ignoreCase) {}

void PrepareFolding() {
    Table();
    Case();
}

void FoldedStream::Put(char32_t c, qsizetype source, bool canBegin) {
    if (count_ < kMaxCluster) {
        buffer_[count_++] = Slot{c, source, canBegin};
    }
}

// Folds the cluster at pos_ into the buffer; false when it folds to nothing.
bool FoldedStream::Fill() {
    head_ = 0;
    count_ = 0;
    const qsizetype at = pos_;
    const char16_t u = s_[at];
    const std::uint8_t f = Table()[u];
    if ((f & kSpace) != 0) {
        // A run of white space, whatever the folding removes inside it.
        while (pos_ < n_ && (Table()[s_[pos_]] & (kSpace | kAway)) != 0) {
            ++pos_;
        }
        Put(U' ', at, true);
        return true;
    }
    if ((f & kAway) != 0) {
        ++pos_;
        return false;
    }
    if ((f & kMapped) != 0) {
        char32_t mapped[3];
        const int count = Mapping(u, mapped);
        for (int k = 0; k < count; ++k) {
            Put(mapped[k], at, true);
        }
        ++pos_;
        return true;
    }
    // A character and everything that joins it. A longer cluster than this
    // is no writing; it is cut, the same way in the phrase and the text.
    constexpr qsizetype kMaxUnits = 32;
    int units = 0;
    CodePointAt(s_, n_, at, &units);
    qsizetype end = at + units;
    while (end < n_ && end - at < kMaxUnits && Joins(s_, n_, end)) {
        CodePointAt(s_, n_, end, &units);
        end += units;
    }
    FillCluster(end);
    pos_ = end;
    return true;
}

void FoldedStream::FillCluster(qsizetype end) {
    const qsizetype at = pos_;
    int units = 0;
    const char32_t c = CodePointAt(s_, n_, at, &units);
    // What begins with an accent or half a pair joins the cluster before it
    // (cut off by the limit, or after a ligature): no match begins there.
    const bool begins = at == 0 || !(Joins(s_, n_, at) || QChar::isLowSurrogate(s_[at]));
    const bool stable = units == 1 ? (Table()[s_[at]] & kUnstable) == 0
                                   : QChar::decompositionTag(c) != QChar::Canonical;
    if (end == at + units && stable) {
        char32_t f[3] = {c};
        const int count = ignoreCase_ ? Case().Fold(c, f) : 1;
        if (count == 1) {
            Put(f[0], at, begins);
            return;
        }
        // A character that folds to several letters (ß to ss) stands for
        // them as a ligature does: a match may begin at any of them.
        if (!QChar::isMark(f[1]) && (count == 2 || !QChar::isMark(f[2]))) {
            for (int k = 0; k < count; ++k) {
                Put(f[k] == 0x02BC ? U'\'' : f[k], at, k == 0 ? begins : true);
            }
            return;
        }
    }
    QString composed = QString(reinterpret_cast<const QChar*>(s_ + at), end - at)
                           .normalized(QString::NormalizationForm_C);
    bool several = false;  // one character folded to several, as above
    if (ignoreCase_) {
        QString folded;
        const auto* cs = reinterpret_cast<const char16_t*>(composed.constData());
        for (qsizetype k = 0; k < composed.size(); k += units) {
            char32_t f[3];
            const int count = Case().Fold(CodePointAt(cs, composed.size(), k, &units), f);
            several = count > 1 && composed.size() == units;
            for (int j = 0; j < count; ++j) {
                // U+02BC, as in the folding of U+0149, is an apostrophe.
                Append(folded, f[j] == 0x02BC ? U'\'' : f[j]);
            }
        }
        // Folding may leave a letter and its accent apart that compose.
        composed = folded.size() > 1 ? folded.normalized(QString::NormalizationForm_C) : folded;
    }
    const auto* cs = reinterpret_cast<const char16_t*>(composed.constData());
    for (qsizetype k = 0; k < composed.size(); k += units) {
        const char32_t d = CodePointAt(cs, composed.size(), k, &units);
        Put(d, at, k == 0 ? begins : several && !QChar::isMark(d));
    }
}

QList<char32_t> FoldPhrase(const QString& phrase, bool ignoreCase) {
    QList<char32_t> folded;
    FoldedStream stream(phrase, 0, ignoreCase);
    FoldedChar f;
    while (stream.Next(&f)) {
        folded.append(f.c);
    }
    return folded;
}

}  // namespace tessaly
