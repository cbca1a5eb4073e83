// Lower case that keeps every unit in its place, so that a position found in
// the lower-cased text is the same position in the text.
#include "match/casetable.h"

#include "match/casefolddata.h"
#include "match/scan.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tessaly {

CaseTable::CaseTable() {
    for (char32_t u = 0; u < 0x10000; ++u) {
        lower_[u] = LowerOfUnit(char16_t(u));
        if (lower_[u] != u) {
            raised_.emplace_back(lower_[u], char16_t(u));
        }
    }
    std::sort(raised_.begin(), raised_.end());
    for (char32_t u = 0; u < 0x10000; ++u) {
        fold_[u] = char16_t(u);
    }
    for (const casefolding::Run& run : casefolding::kRuns) {
        for (char32_t c = run.first; c <= run.last; c += run.step) {
            const auto to = char32_t(std::int64_t(c) + run.delta);
            if (c < 0x10000) {
                fold_[c] = char16_t(to);
            } else {
                foldAbove_.emplace_back(c, to);
            }
        }
    }
    static_assert(std::size(casefolding::kSeveral) < 0x800);
    for (std::size_t k = 0; k < std::size(casefolding::kSeveral); ++k) {
        fold_[casefolding::kSeveral[k].from] = char16_t(0xD800 + k);
    }
    fold_[0x0130] = u'i';
}

int CaseTable::Several(char16_t marker, char32_t out[3]) const {
    const char32_t* to = casefolding::kSeveral[marker - 0xD800].to;
    int n = 0;
    while (n < 3 && to[n] != 0) {
        out[n] = to[n];
        ++n;
    }
    return n;
}

char32_t CaseTable::FoldAbove(char32_t c) const {
    const auto it =
        std::lower_bound(foldAbove_.begin(), foldAbove_.end(), std::pair<char32_t, char32_t>(c, 0));
    return it != foldAbove_.end() && it->first == c ? it->second : c;
}

int CaseTable::UnitsLoweringTo(char16_t c, char16_t* out, int max) const {
    int n = 0;
    if (lower_[c] == c) {
        out[n++] = c;
    }
    const auto range =
        std::equal_range(raised_.begin(), raised_.end(), std::pair<char16_t, char16_t>(c, 0),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        if (n == max) {
            return -1;
        }
        out[n++] = it->second;
    }
    return n;
}

char16_t CaseTable::LowerOfUnit(char16_t u) {
    if (u < 0x80) {
        return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u;
    }
    if (QChar::isSurrogate(u)) {
        return u;  // no case of its own; a pair is mapped in LowerAt
    }
    // QChar::toLower() leaves U+0130 unchanged because its full lower
    // case is two units ("i" and a combining dot); the one-to-one
    // mapping that keeps positions is plain "i".
    if (u == 0x0130) {
        return u'i';
    }
    const char32_t l = QChar::toLower(char32_t(u));
    return QChar::requiresSurrogates(l) ? u : char16_t(l);
}

const CaseTable& Case() {
    static const CaseTable table;
    return table;
}

QString LowerCaseKeepingPositions(const QString& text) {
    const CaseTable& table = Case();
    QString out(text.size(), Qt::Uninitialized);
    const auto* src = reinterpret_cast<const char16_t*>(text.constData());
    auto* dst = reinterpret_cast<char16_t*>(out.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        dst[i] = QChar::isSurrogate(src[i]) ? table.LowerAt(src, n, i) : table.Lower(src[i]);
    }
    return out;
}

char32_t LowerCase(char32_t c) {
    if (c >= 0x10000) {
        return QChar::toLower(c);
    }
    return QChar::isSurrogate(c) ? c : Case().Lower(char16_t(c));
}

}  // namespace tessaly
