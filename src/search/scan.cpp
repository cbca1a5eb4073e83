#include "search/scan.h"

#include <QChar>

#include <algorithm>

namespace search {

QString LowerCaseKeepingPositions(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    const QChar* src = text.constData();
    QChar* dst = out.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i].unicode();
        if (u < 0x80) {
            dst[i] = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n &&
                   QChar::isLowSurrogate(src[i + 1].unicode())) {
            // A character outside the BMP: map it as one, keep it if its lower
            // case needs a different number of units.
            const char32_t c = QChar::surrogateToUcs4(u, src[i + 1].unicode());
            const char32_t l = QChar::toLower(c);
            if (QChar::requiresSurrogates(l)) {
                dst[i] = QChar(QChar::highSurrogate(l));
                dst[i + 1] = QChar(QChar::lowSurrogate(l));
            } else {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
            }
            ++i;
        } else {
            // QChar::toLower() leaves U+0130 unchanged because its full lower
            // case is two units ("i" and a combining dot); the one-to-one
            // mapping that keeps positions is plain "i".
            const char32_t l = u == 0x0130 ? char32_t(u'i') : QChar::toLower(char32_t(u));
            dst[i] = QChar::requiresSurrogates(l) ? src[i] : QChar(char16_t(l));
        }
    }
    return out;
}

PhraseScanner::PhraseScanner(const QString& text, const QString& phrase, bool ignoreCase)
    : haystack_(ignoreCase ? LowerCaseKeepingPositions(text) : text),
      needle_(ignoreCase ? LowerCaseKeepingPositions(phrase) : phrase) {}

int PhraseScanner::Find(int start) const {
    if (start < 1 || needle_.isEmpty() || start > haystack_.size()) {
        return 0;
    }
    const qsizetype at = haystack_.indexOf(needle_, start - 1, Qt::CaseSensitive);
    return at < 0 ? 0 : static_cast<int>(at + 1);
}

int FindPhrase(const QString& text, const QString& phrase, int start, bool ignoreCase) {
    return PhraseScanner(text, phrase, ignoreCase).Find(start);
}

QString MakeExcerpt(const QString& text, int position) {
    static const QString dots = QStringLiteral("...");
    const int s = position - kExcerptLead;
    if (s < 1) {
        return text.left(kExcerptWidth) + dots;
    }
    return dots + text.mid(s - 1, kExcerptWidth) + dots;
}

int PageCounter::PageAt(int position) {
    const qsizetype upTo = std::clamp<qsizetype>(position - 1, counted_, text_.size());
    const QChar* units = text_.constData();
    page_ += static_cast<int>(std::count(units + counted_, units + upTo, QChar(u'\f')));
    counted_ = upTo;
    return page_;
}

bool PagesWithoutText(const QString& text) {
    bool page = false;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            return false;
        }
        page = page || c == u'\f';
    }
    return page;
}

}  // namespace search
