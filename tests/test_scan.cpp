/*
 * Checks the phrase search on QString text, where positions are 1-based UTF-16 unit indexes and 0
 * means nothing was found. The unit-exact search is run three ways that must agree: FindPhrase
 * called again from one unit after each hit, a PhraseScanner's Find, and its FindAll. Matcher,
 * whose rows show spaces, quotes, ligatures, accents, case and hyphens being folded, is checked
 * against its one-pass mode and the FindFolded reference. Further slots cover stopping a run from
 * its callback, page numbers from form feeds, position-keeping lower-casing and the excerpt shown
 * for a hit. Each _data slot fills rows with QTest::newRow, and QtTest then runs the slot of the
 * same name once per row, reading the columns with QFETCH.
 */
#include "match/matcher.h"
#include "match/scan.h"
#include "reference.h"

#include <QTest>

#include <atomic>

using namespace tessaly;

using namespace Qt::StringLiterals;

namespace {

// Every occurrence the way the search run walks them: each search starts one
// unit after the previous occurrence began.
QList<int> AllByFindPhrase(const QString& text, const QString& phrase, bool ignoreCase) {
    QList<int> found;
    // FindPhrase gives 0 once nothing is left, which ends the loop; restarting at p + 1 rather
    // than past the phrase lets hits overlap, so "aa" in "aaaa" gives 1, 2 and 3.
    for (int p = FindPhrase(text, phrase, 1, ignoreCase); p >= 1;
         p = FindPhrase(text, phrase, p + 1, ignoreCase)) {
        found.append(p);
    }
    return found;
}

QList<int> AllByScanner(const QString& text, const QString& phrase, bool ignoreCase) {
    // Built once and then queried from each next start, the same walk as AllByFindPhrase; Find is
    // callable on a const scanner.
    const PhraseScanner scanner(text, phrase, ignoreCase);
    QList<int> found;
    for (int p = scanner.Find(1); p >= 1; p = scanner.Find(p + 1)) {
        found.append(p);
    }
    return found;
}

QList<int> AllByFindAll(const QString& text, const QString& phrase, bool ignoreCase) {
    QList<int> found;
    // FindAll gives every occurrence in one call; only the positions are kept so the three walks
    // compare against the same expected list.
    for (const Occurrence& o : PhraseScanner(text, phrase, ignoreCase).FindAll()) {
        found.append(o.position);
    }
    return found;
}

// Keeps only the positions of Matcher's occurrences, dropping their other fields, so rows can list
// plain numbers.
QList<int> Positions(const QList<Occurrence>& found) {
    QList<int> positions;
    for (const Occurrence& o : found) {
        positions.append(o.position);
    }
    return positions;
}

// 62 units, none repeated, so each excerpt window in makeExcerpt_data can be written as a left or
// mid slice of it.
const QString kAlphabet =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

// Rows of TestScan::readerMatching.
void SpacesQuotesAndLigatures() {
    // Columns are text, phrase, options and expected positions; an empty options string means case
    // ignored, characters folded and no whole-word rule. Here U+2019 in the text matches the ASCII
    // apostrophe, found at unit 3 after "I ".
    QTest::newRow("typographic apostrophe")
        << u"I don\u2019t"_s << u"don't"_s << u""_s << QList<int>{3};
    QTest::newRow("apostrophe in the phrase")
        << u"don't"_s << u"don\u2018t"_s << u""_s << QList<int>{1};
    // With x the characters must be equal, so U+2019 and the ASCII apostrophe differ and nothing
    // is found.
    QTest::newRow("exact keeps the apostrophe apart")
        << u"don\u2019t"_s << u"don't"_s << u"x"_s << QList<int>{};
    QTest::newRow("double quotes") << u"\u201ehi\u201d"_s << u"\"hi\""_s << u""_s << QList<int>{1};
    // Both the minus sign and the non-breaking hyphen match '-'; "e−mail " is 7 units, so the
    // second hit is at 8.
    QTest::newRow("minus and hyphen")
        << u"e\u2212mail e\u2011mail"_s << u"e-mail"_s << u""_s << QList<int>{1, 8};
    // The en dash is not folded to a hyphen, so "1-2" is not found.
    QTest::newRow("en dash stays") << u"1\u20132"_s << u"1-2"_s << u""_s << QList<int>{};
    // CR LF between the words matches the single space of the phrase; the hit still starts at 1.
    QTest::newRow("line break between words")
        << u"for\r\nexample"_s << u"for example"_s << u""_s << QList<int>{1};
    // The phrase's two spaces are matched over the form feed and the no-break space.
    QTest::newRow("two spaces match a page break")
        << u"a\f\u00a0b"_s << u"a  b"_s << u""_s << QList<int>{1};
    // Of the white-space run at units 2 to 4, only its first unit starts a hit for " y", so 2 is
    // reported and 3 and 4 are not.
    QTest::newRow("a run of white space begins once")
        << u"x \n\u2003y"_s << u" y"_s << u""_s << QList<int>{2};
    // Under x a line feed does not match a space.
    QTest::newRow("exact: a line break is no space")
        << u"for\nexample"_s << u"for example"_s << u"x"_s << QList<int>{};
    // U+FB01 in the text stands for "fi"; the hit starts at the ligature's unit 3.
    QTest::newRow("ligature in the text")
        << u"a \ufb01gure"_s << u"figure"_s << u""_s << QList<int>{3};
    QTest::newRow("ligature in the phrase")
        << u"figure"_s << u"\ufb01gure"_s << u""_s << QList<int>{1};
    // The match begins at the ligature's second letter, yet the position reported is the
    // ligature's own unit, 4.
    QTest::newRow("begins inside a ligature")
        << u"con\ufb01gure"_s << u"igure"_s << u""_s << QList<int>{4};
    // The ff ligature at unit 2 holds two f's; both would start at unit 2, and only one occurrence
    // is given.
    QTest::newRow("two in one ligature are one")
        << u"o\ufb00"_s << u"f"_s << u""_s << QList<int>{2};
}
void AccentsCaseAndWords() {
    // u followed by a combining diaeresis matches the precomposed ü.
    QTest::newRow("decomposed text")
        << u"Mu\u0308ller"_s << u"M\u00fcller"_s << u""_s << QList<int>{1};
    QTest::newRow("decomposed phrase")
        << u"M\u00fcller"_s << u"Mu\u0308ller"_s << u""_s << QList<int>{1};
    // A hit may not end between a letter and a combining mark that follows it: "mu" is found
    // neither in the decomposed nor the precomposed name, nor before q with its mark.
    QTest::newRow("no end before an accent")
        << u"Mu\u0308ller M\u00fcller q\u0308"_s << u"mu"_s << u""_s << QList<int>{};
    // q with a diaeresis still is not cut apart: only the bare q at unit 4 is found.
    QTest::newRow("no end before an accent without composed form")
        << u"q\u0308 q"_s << u"q"_s << u""_s << QList<int>{4};
    // Folding keeps accents: "resume" does not find "résumé".
    QTest::newRow("accents are not removed")
        << u"r\u00e9sum\u00e9"_s << u"resume"_s << u""_s << QList<int>{};
    // The dot below and the circumflex in either order are canonically equivalent and match.
    QTest::newRow("accents in canonical order")
        << u"a\u0323\u0302"_s << u"a\u0302\u0323"_s << u""_s << QList<int>{1};
    // Decomposed É, T and precomposed É match "été" once accents and case are both folded.
    QTest::newRow("case on top of accents")
        << u"E\u0301T\u00c9"_s << u"\u00e9t\u00e9"_s << u""_s << QList<int>{1};
    // With c, case must match while the apostrophe is still folded: "DON’T " is 6 units, so only
    // the lower-case word at 7 is found.
    QTest::newRow("match case on top")
        << u"DON\u2019T don\u2019t"_s << u"don't"_s << u"c"_s << QList<int>{7};
    // Soft hyphen, zero-width space and U+FEFF inside words are passed over, so "example abc" runs
    // across them from unit 1.
    QTest::newRow("soft hyphen and zero width")
        << u"exam\u00adple a\u200bb\ufeffc"_s << u"example abc"_s << u""_s << QList<int>{1};
    QTest::newRow("overlapping") << u"aaaa"_s << u"aa"_s << u""_s << QList<int>{1, 2, 3};
    // 20 dashes put "Thé" at 21 and "thé" at 29; the plain "the" at 25 has no accent and is not
    // found.
    const QString dashes = QString(20, u'-');
    QTest::newRow("long, both kinds of candidates")
        << dashes + u"Th\u00e9 the th\u00e9"_s << u"th\u00e9"_s << u""_s << QList<int>{21, 29};
    // Whole words: "the" inside "other" at 6 and after the underscore at 11 are refused, the
    // underscore counting as part of a word; the one in parentheses at 16 is found.
    QTest::newRow("whole words") << u"the other_the (the)"_s << u"the"_s << u"w"_s
                                 << QList<int>{1, 16};
    // The i inside the ligature and the i of "fi" at 4 both follow an f, so neither is a whole
    // word.
    QTest::newRow("whole words: a ligature's letter is a letter")
        << u"\ufb01 fi"_s << u"i"_s << u"w"_s << QList<int>{};
    // The phrase's ends are not word characters, so its neighbours are not checked: "-" is found
    // between x and 1 at 2 and after x at 6.
    QTest::newRow("whole words: an end that is no word is free")
        << u"x-1 x-"_s << u"-"_s << u"w"_s << QList<int>{2, 6};
    // With x and w, "catalog" goes on past "cat" and é before "cat" at 14 is a letter, leaving
    // only 1.
    QTest::newRow("whole words, exact")
        << u"cat catalog \u00e9cat"_s << u"cat"_s << u"xw"_s << QList<int>{1};
}
void HyphensAndCaseFolding() {
    // A hyphen in the phrase between two letters may be absent in the text or be U+2010: hits at
    // 1, at 12 after "right-hand " and at 22 after "righthand ".
    QTest::newRow("a hyphen between letters may be absent")
        << u"right-hand righthand right\u2010hand"_s << u"right-hand"_s << u""_s
        << QList<int>{1, 12, 22};
    // Not the other way round: a phrase without the hyphen does not find "right-hand".
    QTest::newRow("no hyphen in the phrase, none in the text")
        << u"right-hand righthand"_s << u"righthand"_s << u""_s << QList<int>{12};
    // An absent hyphen is not replaced by a space, and two hyphens do not count as one.
    QTest::newRow("an absent hyphen is no space")
        << u"right hand right--hand"_s << u"right-hand"_s << u""_s << QList<int>{};
    // Each hyphen is optional on its own, so "jackin-thebox" at 17 matches with two of the three
    // missing.
    QTest::newRow("each of two hyphens may be absent")
        << u"jack-in-the-box jackin-thebox"_s << u"jack-in-the-box"_s << u""_s << QList<int>{1, 17};
    // A hyphen that begins the phrase is required: "-ray" is found in "x-ray" at 2 and alone at
    // 12, not in "xray".
    QTest::newRow("hyphens at the ends and by a digit stay")
        << u"x-ray xray -ray covid19 covid-19"_s << u"-ray"_s << u""_s << QList<int>{2, 12};
    // A hyphen next to a digit is required, so "covid19" is not found.
    QTest::newRow("a hyphen by a digit stays")
        << u"covid19 covid-19"_s << u"covid-19"_s << u""_s << QList<int>{9};
    // Under x the hyphen must be there.
    QTest::newRow("exact: the hyphen stays")
        << u"right-hand righthand"_s << u"right-hand"_s << u"x"_s << QList<int>{1};
    // Under w the optional hyphen still applies, and "righthanded" is refused for the letters
    // after it.
    QTest::newRow("whole words, hyphen absent")
        << u"righthanded righthand"_s << u"right-hand"_s << u"w"_s << QList<int>{13};
    // ß folds to ss both ways: the phrase's ß finds "STRASSE" at 1, "Straße" at 9 and "strasse" at
    // 16.
    QTest::newRow("sharp s is ss")
        << u"STRASSE Stra\u00dfe strasse"_s << u"STRA\u00dfE"_s << u""_s << QList<int>{1, 9, 16};
    // With c, ß only matches ß.
    QTest::newRow("match case: sharp s is not ss")
        << u"STRASSE Stra\u00dfe"_s << u"Stra\u00dfe"_s << u"c"_s << QList<int>{9};
    // Final ς, σ and Σ fold alike, and Ο with a combining acute matches Ό; the second word begins
    // at 8 after six letters and a space.
    QTest::newRow("final sigma, accents decomposed")
        << u"\u03b4\u03c1\u03cc\u03bc\u03bf\u03c2 \u0394\u03a1\u039f\u0301\u039c\u039f\u03a3"_s
        << u"\u0394\u03a1\u038c\u039c\u039f\u03a3"_s << u""_s << QList<int>{1, 8};
    // With c, final ς and σ differ.
    QTest::newRow("match case: final sigma is not sigma")
        << u"\u03b4\u03c1\u03cc\u03bc\u03bf\u03c2"_s << u"\u03b4\u03c1\u03cc\u03bc\u03bf\u03c3"_s
        << u"c"_s << QList<int>{};
    // Long s folds to s; "ſtate " is 6 units, so "State" is at 7.
    QTest::newRow("long s") << u"\u017ftate State"_s << u"state"_s << u""_s << QList<int>{1, 7};
    // With c, long s is kept apart from s.
    QTest::newRow("match case: long s is not s")
        << u"\u017ftate state"_s << u"state"_s << u"c"_s << QList<int>{7};
    // The match starts with the second letter of the ffi ligature at unit 2 and is reported there.
    QTest::newRow("begins inside a three-letter ligature")
        << u"o\ufb03ce"_s << u"FIC"_s << u""_s << QList<int>{2};
    // Both s of ß are at unit 3, and one occurrence is reported.
    QTest::newRow("sharp s: one occurrence for both s")
        << u"Ma\u00dfe"_s << u"s"_s << u""_s << QList<int>{3};
    // A hit may start at the second s of ß; it is reported at ß's unit 3.
    QTest::newRow("begins at the second s of sharp s")
        << u"Ma\u00dfe"_s << u"SE"_s << u""_s << QList<int>{3};
    // For w, that second s has a letter before it, so "se" is inside a word.
    QTest::newRow("whole words: the second s of sharp s is inside")
        << u"Ma\u00dfe"_s << u"se"_s << u"w"_s << QList<int>{};
    // ß standing alone at 6 and "ss" at 8 are whole words; the ß in "Maße" is not.
    QTest::newRow("whole words: sharp s alone")
        << u"Ma\u00dfe \u00df ss"_s << u"SS"_s << u"w"_s << QList<int>{6, 8};
    // İ matches plain i when case is ignored.
    QTest::newRow("dotted capital I folds to i")
        << u"\u0130STANBUL"_s << u"istanbul"_s << u""_s << QList<int>{1};
}

}  // namespace

class TestScan : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Rows for the unit-exact search, which folds nothing but case and only when the row's flag
    // asks.
    void occurrences_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("overlapping") << u"aaaa"_s << u"aa"_s << false << QList<int>{1, 2, 3};
        QTest::newRow("at both ends") << u"ab-ab"_s << u"ab"_s << false << QList<int>{1, 4};
        QTest::newRow("phrase longer than text") << u"ab"_s << u"abc"_s << false << QList<int>{};
        // With the flag false, only the lower-case "cat" at 5 is found.
        QTest::newRow("match case misses other case")
            << u"Cat cat CAT"_s << u"cat"_s << false << QList<int>{5};
        QTest::newRow("ignore case finds every mixture")
            << u"Cat cAt CAT"_s << u"CAT"_s << true << QList<int>{1, 5, 9};
        // Even ignoring case, a space is not matched by a line feed, unlike Matcher's folding.
        QTest::newRow("space does not match line break")
            << u"two\nwords two words"_s << u"two words"_s << true << QList<int>{11};
        // The dot is matched literally, not as any character.
        QTest::newRow("no wildcards") << u"abc a.c"_s << u"a.c"_s << false << QList<int>{5};
        // The decomposed form at 6 is not equal unit by unit and is not found.
        QTest::newRow("no normalisation")
            << u"caf\u00e9 cafe\u0301"_s << u"caf\u00e9"_s << false << QList<int>{1};
        QTest::newRow("accented letters ignore case")
            << u"\u00c9t\u00e9 \u00e9T\u00c9"_s << u"\u00e9t\u00e9"_s << true << QList<int>{1, 5};
        // U+0130 lower-cases to two units in full case mapping; positions
        // after it must not move.
        QTest::newRow("dotted capital I before occurrence")
            << u"\u0130stanbul abc"_s << u"ABC"_s << true << QList<int>{10};
        // İ in the phrase matches both plain i and İ.
        QTest::newRow("dotted capital I in phrase")
            << u"istanbul \u0130STANBUL"_s << u"\u0130stanbul"_s << true << QList<int>{1, 10};
        // Each emoji is a surrogate pair of two units, putting the x's at 3 and 6.
        QTest::newRow("outside the BMP counts two units")
            << u"\U0001F600x\U0001F600x"_s << u"x"_s << false << QList<int>{3, 6};
        // The two letters outside the BMP are two units each; "a" at 1 and a space at 4 place them
        // at 2 and 5.
        QTest::newRow("outside the BMP ignore case")
            << u"a\U00010400 \U00010428"_s << u"\U00010400"_s << true << QList<int>{2, 5};
        QTest::newRow("outside the BMP match case")
            << u"a\U00010400 \U00010428"_s << u"\U00010400"_s << false << QList<int>{2};
        // Long enough to be scanned 8 units at a time: occurrences at the
        // first unit, at the start of the second 8, and ending the text.
        const QString dashes = QString(28, u'-');
        // The text is "tHe-----the" at units 1 to 11, 28 dashes at 12 to 39 and "THE" at 40, 42
        // units in all.
        QTest::newRow("long, first unit changes case")
            << u"tHe-----the"_s + dashes + u"THE"_s << u"the"_s << true << QList<int>{1, 9, 40};
        QTest::newRow("long, match case at the very end")
            << u"tHe-----the"_s + dashes + u"THE"_s << u"THE"_s << false << QList<int>{40};
        // Ten a's hold nine overlapping two-unit hits, 1 to 9.
        QTest::newRow("long overlapping run")
            << QString(10, u'a') << u"aA"_s << true << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        // Three units lower-case to "k": k, K and the Kelvin sign.
        QTest::newRow("long, Kelvin sign") << QString(10, u'-') + u"\u212aelvin kelvin KELVIN"_s
                                           << u"kelvin"_s << true << QList<int>{11, 18, 25};
        // Eight dashes put D at 9 with the pair at 10 and 11; eight more dashes put d at 20.
        QTest::newRow("long, phrase ends outside the BMP")
            << u"--------D\U00010428--------d\U00010400"_s << u"d\U00010428"_s << true
            << QList<int>{9, 20};
        // Here the phrase starts with a surrogate pair: the small letter at 9 and 10, the capital
        // at 20 and 21.
        QTest::newRow("long, phrase begins outside the BMP")
            << u"--------\U00010428e--------\U00010400E"_s << u"\U00010400E"_s << true
            << QList<int>{9, 20};
    }
    // The three walks must give the same list for every row.
    void occurrences() {
        QFETCH(QString, text);
        QFETCH(QString, phrase);
        QFETCH(bool, ignoreCase);
        QFETCH(QList<int>, expected);
        QCOMPARE(AllByFindPhrase(text, phrase, ignoreCase), expected);
        QCOMPARE(AllByScanner(text, phrase, ignoreCase), expected);
        QCOMPARE(AllByFindAll(text, phrase, ignoreCase), expected);
    }

    // The matching as the reader sees it: each rule once, in both directions
    // where the text and the phrase may swap. Options: c match case, x exact
    // characters, w whole words.
    void readerMatching_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QList<int>>("expected");

        SpacesQuotesAndLigatures();
        AccentsCaseAndWords();
        HyphensAndCaseFolding();
    }

    void readerMatching() {
        QFETCH(QString, text);
        QFETCH(QString, phrase);
        QFETCH(QString, options);
        QFETCH(QList<int>, expected);
        // c turns case matching on, so ignoreCase is its negation; x and w set the other two
        // flags.
        const MatchOptions o{!options.contains(u'c'), options.contains(u'x'),
                             options.contains(u'w')};
        // First with Matcher's default allowance.
        QCOMPARE(Positions(Matcher(phrase, o).FindAll(text)), expected);
        // The same by the one-pass scan, taking over after the first
        // candidate, and by the slow reference.
        QCOMPARE(Positions(Matcher(phrase, o, -1).FindAll(text)), expected);
        // FindFolded takes no flag for exact characters, so rows with x are only checked by the
        // two Matcher runs.
        if (!o.exactCharacters) {
            QCOMPARE(Positions(FindFolded(text, phrase, o.ignoreCase, o.wholeWords)), expected);
        }
    }

    // A stop set when the first occurrence is handed out takes effect before
    // the last, far on: in the candidates, the one-pass scan (a phrase that
    // makes checking candidates one by one costly, or a negative
    // allowance) and the exact scan.
    void stop_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<qsizetype>("allowance");
        // 601 units: 300 times "a " and then "b".
        const QString runaway = u"a "_s.repeated(300) + u"b"_s;
        QTest::newRow("candidates") << u"a-b"_s << false << Matcher::kWorkAllowance;
        QTest::newRow("one pass") << u"a-b"_s << false << qsizetype(-1);
        QTest::newRow("one pass, costly phrase") << runaway << false << Matcher::kWorkAllowance;
        QTest::newRow("exact") << u"a-b"_s << true << Matcher::kWorkAllowance;
        QTest::newRow("exact, one pass") << runaway << true << qsizetype(-1);
    }
    void stop() {
        QFETCH(QString, phrase);
        QFETCH(bool, exact);
        QFETCH(qsizetype, allowance);
        // The phrase at both ends with 2^20 "a " pairs, over two million units, between them.
        const QString text = phrase + u"a "_s.repeated(1 << 20) + phrase;
        const Matcher matcher(phrase, MatchOptions{true, exact, false}, allowance);
        // Confirms first that the run would find exactly two.
        QCOMPARE(matcher.FindAll(text).size(), 2);
        std::atomic<bool> stop = false;
        QList<int> handed;
        // The callback sets the flag on the first hit; ForEach must return false and hand out
        // nothing more, so the copy at the far end is never delivered.
        QVERIFY(!matcher.ForEach(text, &stop, [&](const Occurrence& o) {
            handed.append(o.position);
            stop = true;
        }));
        QCOMPARE(handed, QList<int>{1});
    }

    // The page of an occurrence is 1 plus the form feeds before it, counted
    // by FindAll in its one pass and by PageCounter after Find.
    void pages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QList<int>>("expected");

        // A feed before the second a puts it on page 2.
        QTest::newRow("feed just before") << u"a\fa"_s << u"a"_s << QList<int>{1, 2};
        // The first feed is on page 1, as only feeds before a hit count, and the second is on page
        // 2.
        QTest::newRow("the occurrence is a feed") << u"\f\f"_s << u"\f"_s << QList<int>{1, 2};
        // Feeds before and after occurrences within one 8 and the next, and
        // one after the last occurrence, which ends the text.
        QTest::newRow("long") << u"-\f-x\f---\f\fx-----x\f"_s << u"x"_s << QList<int>{2, 5, 5};
    }
    void pages() {
        QFETCH(QString, text);
        QFETCH(QString, phrase);
        QFETCH(QList<int>, expected);
        QList<int> byFindAll;
        // Pages as FindAll reports them in its own pass.
        for (const Occurrence& o : PhraseScanner(text, phrase, false).FindAll()) {
            byFindAll.append(o.page);
        }
        QCOMPARE(byFindAll, expected);
        const PhraseScanner scanner(text, phrase, false);
        // The counter is asked for positions in rising order, as the Find walk gives them.
        PageCounter counter(text);
        QList<int> byCounter;
        for (int p = scanner.Find(1); p >= 1; p = scanner.Find(p + 1)) {
            byCounter.append(counter.PageAt(p));
        }
        QCOMPARE(byCounter, expected);
    }

    // start is a 1-based unit index; a start past the text, however far, or an empty text gives 0.
    void findPhraseStart_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");

        QTest::newRow("start on occurrence") << u"xabxab"_s << u"ab"_s << 2 << 2;
        // Starting at 3 skips the hit at 2 and finds the one at 5.
        QTest::newRow("start past first") << u"xabxab"_s << u"ab"_s << 3 << 5;
        QTest::newRow("start at last unit") << u"abc"_s << u"c"_s << 3 << 3;
        QTest::newRow("start just beyond end") << u"abc"_s << u"c"_s << 4 << 0;
        QTest::newRow("start far beyond end") << u"abc"_s << u"a"_s << 1000 << 0;
        QTest::newRow("empty text") << QString() << u"a"_s << 1 << 0;
    }
    void findPhraseStart() {
        QFETCH(QString, text);
        QFETCH(QString, phrase);
        QFETCH(int, start);
        QFETCH(int, expected);
        // No row differs in case, so both flag values must give the same answer.
        QCOMPARE(FindPhrase(text, phrase, start, false), expected);
        QCOMPARE(FindPhrase(text, phrase, start, true), expected);
    }

    // Each expected string has the same length as its input, so a position in the lower-cased text
    // is the same position in the original.
    void lowerCaseKeepsPositions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("ascii") << u"AbC 1-Z"_s << u"abc 1-z"_s;
        QTest::newRow("latin") << u"\u00c0\u00c9\u00d6"_s << u"\u00e0\u00e9\u00f6"_s;
        // İ lower-cases to the single unit i here, one unit for one unit.
        QTest::newRow("dotted capital I") << u"\u0130X"_s << u"ix"_s;
        QTest::newRow("greek and cyrillic") << u"\u03a3\u0416"_s << u"\u03c3\u0436"_s;
        // The surrogate pair is lower-cased as one code point and stays two units.
        QTest::newRow("outside the BMP") << u"\U00010400A"_s << u"\U00010428a"_s;
        // Unpaired high and low surrogates around A are left as they are.
        QTest::newRow("lone surrogates kept")
            << QChar(0xd801) + u"A"_s + QChar(0xdc00) << QChar(0xd801) + u"a"_s + QChar(0xdc00);
    }
    void lowerCaseKeepsPositions() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LowerCaseKeepingPositions(text), expected);
    }

    // Rows show a 30-unit window starting 15 units before the hit, clamped at the text's start and
    // always followed by "..."; a leading "..." appears from position 16 on.
    void makeExcerpt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");

        const QString dots = u"..."_s;
        QTest::newRow("position 1") << kAlphabet << 1 << kAlphabet.left(30) + dots;
        QTest::newRow("position 15") << kAlphabet << 15 << kAlphabet.left(30) + dots;
        QTest::newRow("position 16") << kAlphabet << 16 << dots + kAlphabet.left(30) + dots;
        // Position 17 is index 16; 16 − 15 = 1, so the window is mid(1, 30).
        QTest::newRow("position 17") << kAlphabet << 17 << dots + kAlphabet.mid(1, 30) + dots;
        // Index 59 − 15 = 44; only 18 units remain, and the trailing "..." is still added.
        QTest::newRow("window cut by end") << kAlphabet << 60 << dots + kAlphabet.mid(44) + dots;
        // Text shorter than the window is shown whole, still with "...".
        QTest::newRow("short text") << u"0123456789"_s << 3 << u"0123456789..."_s;
        // Tabs, CR LF and form feeds are kept as they are.
        QTest::newRow("nothing cleaned") << u"a\tb\r\nc\fd"_s << 4 << u"a\tb\r\nc\fd..."_s;
        QTest::newRow("byte-order mark kept") << u"\ufeffabc"_s << 2 << u"\ufeffabc..."_s;
    }
    void makeExcerpt() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, expected);
        QCOMPARE(MakeExcerpt(text, position), expected);
        // An ExcerptMaker over the same text must give the same excerpt as MakeExcerpt.
        ExcerptMaker maker(text, 1);
        QCOMPARE(maker.Make(position), expected);
    }

    // Excerpts share one block, yet each behaves as a string of its own.
    void excerptsShareNothingVisible() {
        // Declared outside the block so it outlives the maker.
        QString c;
        {
            ExcerptMaker maker(kAlphabet, 3);
            QString a = maker.Make(1);
            QString b = maker.Make(20);
            c = maker.Make(40);
            // Changing a and b shows neither in the other nor in c.
            a.append(u'!');
            b[0] = u'#';
            QCOMPARE(a, kAlphabet.left(30) + u"...!"_s);
            // Make(20) is index 19, so the window starts at 4; b[0] replaced the first dot.
            QCOMPARE(b, u"#.."_s + kAlphabet.mid(4, 30) + u"..."_s);
        }
        // c still holds its excerpt after the maker is gone.
        QCOMPARE(c, MakeExcerpt(kAlphabet, 40));
        // The last one holding the block may grow into it.
        c.append(u"tail"_s);
        QCOMPARE(c, MakeExcerpt(kAlphabet, 40) + u"tail"_s);
    }

    // A long phrase found late shows only its first 15 units; found at the
    // start it shows whole.
    void makeExcerptLongPhrase() {
        const QString phrase = u"twenty characters!!!"_s;
        // 20 dashes, the 20-unit phrase, then "tail"; the phrase starts at 21.
        const QString late = QString(20, u'-') + phrase + u"tail"_s;
        const int at = FindPhrase(late, phrase, 1, false);
        QCOMPARE(at, 21);
        // The window from index 5 holds 15 dashes and the phrase's first 15 units, 30 in all.
        QCOMPARE(MakeExcerpt(late, at), u"..."_s + QString(15, u'-') + phrase.left(15) + u"..."_s);
        const QString early = phrase + u" and more text after it"_s;
        // At position 1 the window begins with the phrase, and its 30 units hold all 20.
        QVERIFY(MakeExcerpt(early, FindPhrase(early, phrase, 1, true)).startsWith(phrase));
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "test_scan.moc"
