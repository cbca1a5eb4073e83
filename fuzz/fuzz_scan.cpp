// FindPhrase, PhraseScanner (Find and FindAll, by candidates and in one
// pass), the Matcher as the reader sees the text (by candidates and in one
// pass, against FindFolded, the slow reference), ExcerptMaker and
// MakeExcerpt on any text and phrase, both matching case and ignoring it.
#include "cache/candidaterule.h"
#include "fuzzinput.h"
#include "match/fold.h"
#include "match/matcher.h"
#include "match/scan.h"
#include "reference.h"

#include <algorithm>

using namespace tessaly;

namespace {

// What a user can type: no lone surrogates.
bool WellFormed(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (s.at(i).isSurrogate()) {
            return false;
        }
    }
    return true;
}

bool IsAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

// Where the phrase matches under the scanner's own comparison, found the
// slow way: the scanner must find exactly these positions, in order.
bool MatchesAt(const QString& hay, const QString& needle, int p) {
    return QStringView(hay).sliced(p - 1, needle.size()) == needle;
}

void CheckExcerpt(const QString& text, int position) {
    const QString e = MakeExcerpt(text, position);
    FUZZ_CHECK(e.size() <= kExcerptWidth + 6);
    FUZZ_CHECK(e.endsWith(QLatin1String("...")));
    const int start = position - kExcerptLead;
    if (start < 1) {
        // Near the start: the text from its first unit, no leading dots.
        FUZZ_CHECK(e.chopped(3) == text.left(kExcerptWidth));
    } else {
        FUZZ_CHECK(e.startsWith(QLatin1String("...")));
        const QString body = e.sliced(3).chopped(3);
        FUZZ_CHECK(body == QStringView(text).mid(start - 1, kExcerptWidth));
    }
}

bool SameOccurrences(const QList<Occurrence>& a, const QList<Occurrence>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.position == y.position && x.page == y.page;
    });
}

// allowance: the work the candidates may cost before the one-pass scan.
void Scan(const QString& text, const QString& phrase, bool ignoreCase, qsizetype allowance) {
    const PhraseScanner scanner(text, phrase, ignoreCase);
    const QString hay = ignoreCase ? LowerCaseKeepingPositions(text) : text;
    const QString needle = ignoreCase ? LowerCaseKeepingPositions(phrase) : phrase;
    FUZZ_CHECK(hay.size() == text.size());
    FUZZ_CHECK(needle.size() == phrase.size());
    if (phrase.isEmpty()) {
        FUZZ_CHECK(scanner.Find(1) == 0 && scanner.FindAll().isEmpty());
        return;
    }
    const int last = static_cast<int>(text.size() - phrase.size()) + 1;
    int expected = 0;  // the previous match, found by brute force
    int found = scanner.Find(1);
    int count = 0;
    // FindAll gives the same occurrences in its one pass, with the pages
    // PageCounter gives; ExcerptMaker the same excerpts as MakeExcerpt.
    const QList<Occurrence> all = scanner.FindAll();
    FUZZ_CHECK(SameOccurrences(all, PhraseScanner(text, phrase, ignoreCase, allowance).FindAll()));
    PageCounter pages(text);
    ExcerptMaker excerpts(text, all.size());
    for (;;) {
        int next = 0;
        for (int q = expected + 1; q <= last; ++q) {
            if (MatchesAt(hay, needle, q)) {
                next = q;
                break;
            }
        }
        FUZZ_CHECK(found == next);
        if (found == 0) {
            break;
        }
        FUZZ_CHECK(found >= 1 && found <= last);
        FUZZ_CHECK(FindPhrase(text, phrase, found, ignoreCase) == found);
        if (!ignoreCase) {
            FUZZ_CHECK(QStringView(text).sliced(found - 1, phrase.size()) == phrase);
        } else if (IsAscii(text) && IsAscii(phrase)) {
            FUZZ_CHECK(QStringView(text)
                           .sliced(found - 1, phrase.size())
                           .compare(phrase, Qt::CaseInsensitive) == 0);
        }
        CheckExcerpt(text, found);
        FUZZ_CHECK(count < all.size() && all.at(count).position == found &&
                   all.at(count).page == pages.PageAt(found));
        FUZZ_CHECK(excerpts.Make(found) == MakeExcerpt(text, found));
        expected = found;
        found = scanner.Find(found + 1);
        if (++count > 4096) {
            return;  // enough for one input
        }
    }
    FUZZ_CHECK(count == all.size());
}

// The folded matching finds what the slow reference finds, by candidates
// and in one pass, and the same wherever the text stands in memory (the
// 8-unit blocks fall elsewhere when units are put before it).
void Fold(const QString& text, const QString& phrase, MatchOptions options, qsizetype allowance) {
    const Matcher matcher(phrase, options);
    const QList<Occurrence> found = matcher.FindAll(text);
    FUZZ_CHECK(
        SameOccurrences(found, FindFolded(text, phrase, options.ignoreCase, options.wholeWords)));
    FUZZ_CHECK(SameOccurrences(found, Matcher(phrase, options, allowance).FindAll(text)));
    if (text.isEmpty() || JoinsPrevious(text.at(0).unicode()) ||
        QChar::combiningClass(CodePointAt(text, 0)) != 0) {
        return;  // an accent at the start would join what is put before it
    }
    // A filler the phrase does not hold cannot take part in an occurrence.
    QChar filler(0xE000);  // private use: no word, no space, joins nothing
    while (phrase.contains(filler)) {
        filler = QChar(filler.unicode() + 1);
    }
    for (int shift = 1; shift < 8; shift += 3) {
        const QList<Occurrence> moved = matcher.FindAll(QString(shift, filler) + text);
        FUZZ_CHECK(moved.size() == found.size());
        for (qsizetype k = 0; k < found.size() && k < moved.size(); ++k) {
            FUZZ_CHECK(moved.at(k).position == found.at(k).position + shift);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const QString phrase = in.Text(24);
    const QString text = in.Rest();
    // From the first candidate on, or after some units, in one pass.
    const qsizetype allowance = -8 * qsizetype(flags >> 2) - 1;
    Scan(text, phrase, false, allowance);
    Scan(text, phrase, true, allowance);
    Fold(text, phrase, MatchOptions{(flags & 1) != 0, false, (flags & 2) != 0}, allowance);
    // The candidate index's promise, either matching: a text with an
    // occurrence holds every sequence the phrase asks for.
    for (const bool exact : {false, true}) {
        const MatchOptions options{(flags & 1) != 0, exact, (flags & 2) != 0};
        const std::optional<QStringList> sequences = RequiredSequences(phrase, options);
        if (sequences && !Matcher(phrase, options).FindAll(text).isEmpty()) {
            const QString indexed = IndexedText(text);
            for (const QString& sequence : *sequences) {
                FUZZ_CHECK(indexed.contains(sequence));
            }
        }
    }
    // Every occurrence that matches case is also one that ignores it. A
    // phrase that begins with a lone low surrogate can match the second half
    // of a pair, which the case mapping changes with its first half.
    if (!phrase.isEmpty() && WellFormed(phrase)) {
        const PhraseScanner exact(text, phrase, false);
        const PhraseScanner loose(text, phrase, true);
        for (int p = exact.Find(1), n = 0; p > 0 && n < 256; p = exact.Find(p + 1), ++n) {
            FUZZ_CHECK(loose.Find(p) == p);
        }
    }
    // Positions the caller should never pass, and a few it may.
    const int position = static_cast<int>(static_cast<int8_t>(flags)) * 3;
    CheckExcerpt(text, position);
    CheckExcerpt(text, static_cast<int>(text.size()) + (flags & 7));
    return 0;
}
