// The candidate index: which texts a search may leave unread, and that a
// damaged index never changes a row.

#include "cliharness.h"
#include "search/candidaterule.h"
#include "search/matcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace search;
using namespace Qt::StringLiterals;

class TestCandidates : public QObject, private CliHarness {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { SetUp(); }
    void cleanup() { CheckTempEmpty(); }

    void rule_data();
    void rule();
    void damagedIndex_data();
    void damagedIndex();
};

void TestCandidates::rule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("narrowed");   // the phrase gives sequences
    QTest::addColumn<bool>("candidate");  // the text holds all of them
    QTest::addColumn<bool>("found");
    // text, phrase, exact, match case, whole words, narrowed, candidate, found
    const auto row = [](const char* name, const QString& text, const QString& phrase, bool exact,
                        bool matchCase, bool wholeWords, bool narrowed, bool candidate,
                        bool found) {
        QTest::newRow(name) << text << phrase << exact << matchCase << wholeWords << narrowed
                            << candidate << found;
    };
    row("two characters scan all", u"no such pair"_s, u"xy"_s, false, false, false, false, true,
        false);
    row("ligature folds to two", u"no such pair"_s, u"\uFB01"_s, false, false, false, false, true,
        false);
    row("every sequence, not the phrase", u"zebu ebro bra"_s, u"zebra"_s, false, false, false, true,
        true, false);
    row("a sequence missing", u"the zebu"_s, u"zebra"_s, false, false, false, true, false, false);
    row("ligature in the text", u"the o\uFB03ce"_s, u"office"_s, false, false, false, true, true,
        true);
    row("white space run across pages", u"new\n\f  line"_s, u"new line"_s, false, false, false,
        true, true, true);
    row("typographic apostrophe", u"don\u2019t stop"_s, u"don't stop"_s, false, false, false, true,
        true, true);
    row("decomposed accent", u"cafe\u0301 au lait"_s, u"caf\u00e9 au"_s, false, false, false, true,
        true, true);
    row("match case", u"a ZEBRA here"_s, u"ZEBRA"_s, false, true, false, true, true, true);
    row("match case, other case", u"a zebra here"_s, u"ZEBRA"_s, false, true, false, true, true,
        false);
    row("whole words", u"zebras"_s, u"zebra"_s, false, false, true, true, true, false);
    row("exact: an accent after the last letter", u"cafe\u0301"_s, u"cafe"_s, true, false, false,
        true, true, true);
    row("exact: two spaces", u"a  zebra"_s, u"a  zebra"_s, true, false, false, true, true, true);
    row("exact: Kelvin sign, case ignored", u"3 \u212Aelvin"_s, u"kelvin"_s, true, false, false,
        true, true, true);
    row("exact: dotted capital I", u"\u0130stanbul"_s, u"istanbul"_s, true, false, false, true,
        true, true);
    row("exact: begins with an accent", u"e\u0301te\u0301"_s, u"\u0301te\u0301"_s, true, false,
        false, false, true, true);
    row("exact: a sequence missing", u"the zebu"_s, u"zebra"_s, true, false, false, true, false,
        false);
    row("quotes in the phrase", u"say \"hi\" now"_s, u"\"hi\""_s, false, false, false, true, true,
        true);
    row("a hyphen that may be absent", u"the righthand rule"_s, u"right-hand"_s, false, false,
        false, true, true, true);
    row("a phrase of letters and hyphens alone", u"ab"_s, u"a-b"_s, false, false, false, false,
        true, true);
    row("exact: the hyphen is there", u"the righthand rule"_s, u"right-hand"_s, true, false, false,
        true, false, false);
    row("full case folding", u"die Stra\u00DFe"_s, u"STRASSE"_s, false, false, false, true, true,
        true);
    row("final sigma", u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s, u"\u039B\u038C\u0393\u039F\u03A3"_s,
        false, false, true, true, true, true);
    row("match case, sharp s", u"STRASSE"_s, u"Stra\u00DFe"_s, false, true, false, true, true,
        false);
}

void TestCandidates::rule() {
    QFETCH(QString, text);
    QFETCH(QString, phrase);
    QFETCH(bool, exact);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(bool, narrowed);
    QFETCH(bool, candidate);
    QFETCH(bool, found);
    const std::optional<QStringList> sequences = RequiredSequences(phrase, exact);
    const QString indexed = IndexedText(text);
    bool holdsAll = true;
    for (const QString& s : sequences.value_or(QStringList())) {
        holdsAll = holdsAll && indexed.contains(s);
    }
    const bool hit =
        !Matcher(phrase, MatchOptions{!matchCase, exact, wholeWords}).FindAll(text).isEmpty();
    QCOMPARE(sequences.has_value(), narrowed);
    QCOMPARE(holdsAll, candidate);
    QCOMPARE(hit, found);
    // What the index is for: a text with an occurrence is never left out.
    QVERIFY(!hit || holdsAll);
}

void TestCandidates::damagedIndex_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("deleted") << u"delete"_s;
    QTest::newRow("not a database") << u"garbage"_s;
    QTest::newRow("pages overwritten") << u"zeros"_s;
    QTest::newRow("cut short") << u"truncate"_s;
    QTest::newRow("cached texts gone") << u"entries"_s;
}

void TestCandidates::damagedIndex() {
    QFETCH(QString, damage);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CACHE_HOME"_s, home.path());
    Make(u"idx/a.pdf"_s, {u"one zebra here"_s, u"and a Zebra there"_s});
    Make(u"idx/b.pdf"_s, {u"nothing of note"_s});
    Make(u"idx/c.pdf"_s, {u"zebu ebro bra"_s});
    const QStringList args{u"-n"_s, u"zebra"_s, Path(u"idx"_s)};
    const Outcome uncached = Run(QStringList{u"--no-cache"_s} + args, {}, env);
    QCOMPARE(uncached.Lines().size(), 2);
    QCOMPARE(Run(args, {}, env).out, uncached.out);  // the index is there now
    const QString folder = home.path() + u"/Marrowind/Tessaly/text"_s;
    const QString index = folder + u"/candidates.sqlite"_s;
    QFile file(index);
    QVERIFY(file.size() > 4096);
    if (damage == u"delete") {
        QVERIFY(file.remove());
    } else if (damage == u"entries") {
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            QVERIFY(QDir(it.next()).removeRecursively());
        }
    } else {
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == u"truncate") {
            QVERIFY(file.resize(file.size() / 2));
        } else {
            QVERIFY(file.seek(damage == u"garbage" ? 0 : 4096));
            QVERIFY(file.write(QByteArray(int(file.size() - file.pos()),
                                          damage == u"garbage" ? 'x' : '\0')) > 0);
        }
        file.close();
    }
    // Right rows while damaged, and again once the index is made anew.
    QCOMPARE(Run(args, {}, env).out, uncached.out);
    QCOMPARE(Run(args, {}, env).out, uncached.out);
}

QTEST_MAIN(TestCandidates)
#include "test_candidates.moc"
