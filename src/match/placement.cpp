#include "match/placement.h"

#include "match/fold.h"

#include <QStringView>

#include <algorithm>

namespace tessaly {

namespace {

// How far on a word that is not where it should be is looked for.
constexpr qsizetype kLookAhead = 256;

bool IsBreak(char16_t u) {
    return IsFoldedSpace(u) || IsFoldedAway(u);
}

bool IsHyphen(char16_t u) {
    return u == u'-' || u == u'\u2010' || u == u'\u2011' || u == u'\u00AD';
}

// How many units of word stand at text[at]: all, all but a final hyphen the
// converter dropped where it joined the word to the next line's, or none.
qsizetype MatchedUnits(QStringView text, qsizetype at, QStringView word) {
    if (text.mid(at).startsWith(word)) {
        return word.size();
    }
    const qsizetype kept = word.size() - 1;
    if (kept > 0 && IsHyphen(word.back().unicode()) && text.mid(at).startsWith(word.left(kept)) &&
        (at + kept == text.size() || !IsHyphen(text.at(at + kept).unicode()))) {
        return kept;
    }
    return 0;
}

qsizetype SkipBreaks(QStringView text, qsizetype at) {
    while (at < text.size() && IsBreak(text.at(at).unicode())) {
        ++at;
    }
    return at;
}

}  // namespace

WordAlignment::WordAlignment(const QString& text, const QList<QString>& words)
    : word_(text.size(), -1), offset_(text.size(), 0), text_(text) {
    const QStringView t(text);
    qsizetype p = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QStringView w(words.at(i));
        wordLength_.append(static_cast<int>(w.size()));
        if (w.isEmpty()) {
            continue;
        }
        qsizetype at = SkipBreaks(t, p);
        qsizetype units = MatchedUnits(t, at, w);
        if (units == 0) {
            // Further on only when the next word follows it there too, so
            // that a word is never put on another's place.
            const qsizetype later = t.mid(0, std::min(t.size(), at + kLookAhead)).indexOf(w, at);
            const bool nextFollows = later >= 0 && (i + 1 == words.size() ||
                                                    MatchedUnits(t, SkipBreaks(t, later + w.size()),
                                                                 words.at(i + 1)) > 0);
            if (!nextFollows) {
                continue;  // not in the text: it takes no unit
            }
            at = later;
            units = w.size();
        }
        for (qsizetype k = 0; k < units; ++k) {
            word_[at + k] = static_cast<int>(i);
            offset_[at + k] = static_cast<int>(k);
        }
        p = at + units;
        ++found_;
    }
}

std::optional<QList<WordAlignment::Piece>> WordAlignment::PiecesOf(qsizetype begin,
                                                                   qsizetype end) const {
    QList<Piece> pieces;
    for (qsizetype u = std::max<qsizetype>(0, begin); u < std::min(end, word_.size()); ++u) {
        const int w = word_.at(u);
        if (w < 0) {
            if (!IsBreak(text_.at(u).unicode())) {
                return std::nullopt;
            }
            continue;
        }
        const double length = wordLength_.at(w);
        const double from = offset_.at(u) / length;
        const double to = (offset_.at(u) + 1) / length;
        if (!pieces.isEmpty() && pieces.last().word == w) {
            pieces.last().to = to;
        } else {
            pieces.append(Piece{w, from, to});
        }
    }
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    return pieces;
}

}  // namespace tessaly
