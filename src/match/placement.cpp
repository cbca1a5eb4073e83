#include "match/placement.h"

#include "match/fold.h"

#include <QStringView>
#include <QtEndian>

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

WordAlignment::WordAlignment(const QString& text, const QList<QString>& words) : text_(text) {
    const QStringView t(text);
    words_.reserve(words.size());
    qsizetype p = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QStringView w(words.at(i));
        Span& span = words_.emplace_back(Span{-1, 0, static_cast<int>(w.size())});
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
        span.start = static_cast<int>(at);
        span.units = static_cast<int>(units);
        found_.append(static_cast<int>(i));
        p = at + units;
    }
}

// Eight bytes a word, little-endian: where it starts (-1: not in the text),
// then how many of its units stand there and its length, 16 bits each.
// Nothing for a page with a word of more units than that (which no page of
// words matches).
QByteArray WordAlignment::Saved() const {
    constexpr int kMostUnits = 0xFFFF;
    QByteArray saved(words_.size() * kSavedWordSize, Qt::Uninitialized);
    char* out = saved.data();
    for (const Span& s : words_) {
        if (s.length > kMostUnits) {
            return {};
        }
        qToLittleEndian(qint32(s.start), out);
        qToLittleEndian(quint16(s.units), out + 4);
        qToLittleEndian(quint16(s.length), out + 6);
        out += kSavedWordSize;
    }
    return saved;
}

std::optional<WordAlignment> WordAlignment::FromSaved(const QString& text, QByteArrayView saved,
                                                      qsizetype wordCount) {
    if (saved.size() != wordCount * kSavedWordSize) {
        return std::nullopt;
    }
    WordAlignment a;
    a.text_ = text;
    a.words_.reserve(wordCount);
    const char* in = saved.data();
    qsizetype end = 0;  // where the last word found ends
    for (qsizetype i = 0; i < wordCount; ++i, in += kSavedWordSize) {
        const Span s{qFromLittleEndian<qint32>(in), qFromLittleEndian<quint16>(in + 4),
                     qFromLittleEndian<quint16>(in + 6)};
        const bool found = s.start >= 0;
        if (s.units > s.length || (found && s.units == 0) ||
            (!found && (s.start != -1 || s.units != 0)) ||
            (found && (s.start < end || s.start + qsizetype(s.units) > text.size()))) {
            return std::nullopt;  // not an alignment of this text
        }
        if (found) {
            a.found_.append(static_cast<int>(i));
            end = s.start + qsizetype(s.units);
        }
        a.words_.append(s);
    }
    return a;
}

std::optional<QList<WordAlignment::Piece>> WordAlignment::PiecesOf(qsizetype begin,
                                                                   qsizetype end) const {
    QList<Piece> pieces;
    // The first word found that ends after begin.
    auto next = std::partition_point(found_.cbegin(), found_.cend(), [&](int w) {
        return words_.at(w).start + words_.at(w).units <= begin;
    });
    end = std::min(end, text_.size());
    for (qsizetype u = std::max<qsizetype>(0, begin); u < end;) {
        if (next != found_.cend() && words_.at(*next).start <= u) {
            const Span& s = words_.at(*next);
            const qsizetype stop = std::min<qsizetype>(end, s.start + s.units);
            const double length = s.length;
            pieces.append(Piece{*next, static_cast<double>(u - s.start) / length,
                                static_cast<double>(stop - s.start) / length});
            u = stop;
            ++next;
        } else if (IsBreak(text_.at(u).unicode())) {
            ++u;
        } else {
            return std::nullopt;  // a unit of no word
        }
    }
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    return pieces;
}

}  // namespace tessaly
