// The candidate index: which texts a search may leave unread, and that a
// damaged index never changes a row.

#include "cache/candidaterule.h"
#include "cache/sqlitefile.h"
#include "cliharness.h"
#include "match/matcher.h"
#include "standin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

using namespace tessaly;
using namespace Qt::StringLiterals;

// Tests that the candidate index only ever leaves out texts without an occurrence, and that a
// damaged, missing or shared index never changes a search's output. Each case runs the command
// line with its own temporary cache folder, so a run never reads or writes the user's cache.
class TestCandidates : public QObject, private CliHarness {
    Q_OBJECT

    static void RuleRows();
    static void FoldingRuleRows();

  private Q_SLOTS:
    // Runs once, before the first test function.
    void initTestCase() { SetUp(); }
    // Runs after every test function and after every data row, so any case that leaves a temporary
    // file fails on that row.
    void cleanup() { CheckTempEmpty(); }

    void rule_data();
    void rule();
    void damagedIndex_data();
    void damagedIndex();
    void replacedText();
    void twoAtOnce();
    void judged_data();
    void judged();
};

// AddRuleRow streams its values in this column order. A column added, removed or moved here must
// be matched there, or QTest rejects the row's types.
void TestCandidates::rule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("narrowed");   // the phrase gives sequences
    QTest::addColumn<bool>("candidate");  // the text holds all of them
    QTest::addColumn<bool>("found");
    RuleRows();
    FoldingRuleRows();
}

// text, phrase, exact, match case, whole words, narrowed, candidate, found
static void AddRuleRow(const char* name, const QString& text, const QString& phrase, bool exact,
                       bool matchCase, bool wholeWords, bool narrowed, bool candidate, bool found) {
    // Appends to the data table of the test function whose _data slot is running.
    QTest::newRow(name) << text << phrase << exact << matchCase << wholeWords << narrowed
                        << candidate << found;
}

void TestCandidates::RuleRows() {
    // Two characters give no required sequences (narrowed false). The loop in rule() then runs
    // over an empty list, so holdsAll stays true and the text is a candidate even though the pair
    // is absent.
    AddRuleRow("two characters scan all", u"no such pair"_s, u"xy"_s, false, false, false, false,
               true, false);
    AddRuleRow("ligature folds to two", u"no such pair"_s, u"\uFB01"_s, false, false, false, false,
               true, false);
    // The pieces of zebra appear in separate words (zebu, ebro, bra). The text is a candidate, yet
    // the matcher finds nothing, which is allowed.
    AddRuleRow("every sequence, not the phrase", u"zebu ebro bra"_s, u"zebra"_s, false, false,
               false, true, true, false);
    // No word in the text holds bra, so the text may be skipped. This is allowed only because the
    // phrase is absent too.
    AddRuleRow("a sequence missing", u"the zebu"_s, u"zebra"_s, false, false, false, true, false,
               false);
    AddRuleRow("ligature in the text", u"the o\uFB03ce"_s, u"office"_s, false, false, false, true,
               true, true);
    AddRuleRow("white space run across pages", u"new\n\f  line"_s, u"new line"_s, false, false,
               false, true, true, true);
    AddRuleRow("typographic apostrophe", u"don\u2019t stop"_s, u"don't stop"_s, false, false, false,
               true, true, true);
    AddRuleRow("decomposed accent", u"cafe\u0301 au lait"_s, u"caf\u00e9 au"_s, false, false, false,
               true, true, true);
    AddRuleRow("match case", u"a ZEBRA here"_s, u"ZEBRA"_s, false, true, false, true, true, true);
    AddRuleRow("match case, other case", u"a zebra here"_s, u"ZEBRA"_s, false, true, false, true,
               true, false);
    AddRuleRow("whole words", u"zebras"_s, u"zebra"_s, false, false, true, true, true, false);
    AddRuleRow("exact: an accent after the last letter", u"cafe\u0301"_s, u"cafe"_s, true, false,
               false, true, true, true);
    AddRuleRow("exact: two spaces", u"a  zebra"_s, u"a  zebra"_s, true, false, false, true, true,
               true);
    AddRuleRow("exact: Kelvin sign, case ignored", u"3 \u212Aelvin"_s, u"kelvin"_s, true, false,
               false, true, true, true);
    AddRuleRow("exact: dotted capital I", u"\u0130stanbul"_s, u"istanbul"_s, true, false, false,
               true, true, true);
    // A phrase that starts with a combining accent gives no sequences, so every text is read.
    AddRuleRow("exact: begins with an accent", u"e\u0301te\u0301"_s, u"\u0301te\u0301"_s, true,
               false, false, false, true, true);
    AddRuleRow("exact: a sequence missing", u"the zebu"_s, u"zebra"_s, true, false, false, true,
               false, false);
    AddRuleRow("quotes in the phrase", u"say \"hi\" now"_s, u"\"hi\""_s, false, false, false, true,
               true, true);
}

// Characters outside the BMP, accents, hyphens that may be absent, and
// full case folding.
void TestCandidates::FoldingRuleRows() {
    AddRuleRow("outside the BMP", u"the \U0001D11E clef, \U0001F600 grin"_s, u"\U0001D11E clef"_s,
               false, false, false, true, true, true);
    AddRuleRow("outside the BMP, exact", u"the \U0001D11E clef"_s, u"\U0001D11E clef"_s, true,
               false, false, true, true, true);
    AddRuleRow("accented capitals, case ignored", u"\u00c9T\u00c9 \u00e0 Paris"_s,
               u"\u00e9t\u00e9 \u00e0"_s, false, false, false, true, true, true);
    AddRuleRow("a hyphen that may be absent", u"the righthand rule"_s, u"right-hand"_s, false,
               false, false, true, true, true);
    // The phrase is only letters and hyphens. Without the hyphen it shrinks to "ab", which gives
    // no sequences, and the matcher still finds "ab".
    AddRuleRow("a phrase of letters and hyphens alone", u"ab"_s, u"a-b"_s, false, false, false,
               false, true, true);
    // In exact mode the hyphen must be present, so the text is neither a candidate nor a match.
    AddRuleRow("exact: the hyphen is there", u"the righthand rule"_s, u"right-hand"_s, true, false,
               false, true, false, false);
    AddRuleRow("full case folding", u"die Stra\u00DFe"_s, u"STRASSE"_s, false, false, false, true,
               true, true);
    AddRuleRow("final sigma", u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s,
               u"\u039B\u038C\u0393\u039F\u03A3"_s, false, false, true, true, true, true);
    AddRuleRow("match case, sharp s", u"STRASSE"_s, u"Stra\u00DFe"_s, false, true, false, true,
               true, false);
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
    const std::optional<QStringList> sequences =
        RequiredSequences(phrase, MatchOptions{!matchCase, exact, wholeWords});
    // Sequences are checked against the indexed form of the text, not the raw text. This is how
    // the ligature in the text and the decomposed accent still match the folded phrase.
    const QString indexed = IndexedText(text);
    // Starts true so that a phrase with no sequences (nullopt, read as an empty list) leaves every
    // text a candidate.
    bool holdsAll = true;
    for (const QString& s : sequences.value_or(QStringList())) {
        holdsAll = holdsAll && indexed.contains(s);
    }
    // The matcher is built with the same options passed to RequiredSequences, so the two judge the
    // same search.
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
    QTest::newRow("a pipe as its journal") << u"pipe"_s;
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
    // The baseline comes from a run with --no-cache. The later runs are compared to it byte for
    // byte.
    const Outcome uncached = Run(QStringList{u"--no-cache"_s} + args, {}, env);
    // Page one of a.pdf and the capitalised Zebra on page two give two lines. c.pdf only holds
    // pieces of the phrase.
    QCOMPARE(uncached.Lines().size(), 2);
    QCOMPARE(Run(args, {}, env).out, uncached.out);  // the index is there now
    const QString folder = home.path() + u"/Marrowind/Tessaly/text"_s;
    const QString index = folder + u"/candidates.sqlite"_s;
    QFile file(index);
    // The index must be larger than one 4096-byte page, so that the zeros case, which starts at
    // 4096, still has bytes to overwrite.
    QVERIFY(file.size() > 4096);
    if (damage == u"delete") {
        QVERIFY(file.remove());
    } else if (damage == u"pipe") {
        // A named pipe where SQLite expects its rollback journal, so opening the journal behaves
        // like a pipe, not a file.
        QCOMPARE(::mkfifo(QFile::encodeName(index + u"-journal"_s).constData(), 0600), 0);
    } else if (damage == u"entries") {
        // Deletes every subfolder of the text folder but keeps candidates.sqlite, whose rows then
        // name entries that are gone.
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            QVERIFY(QDir(it.next()).removeRecursively());
        }
    } else {
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == u"truncate") {
            QVERIFY(file.resize(file.size() / 2));
        } else {
            // The garbage case overwrites from byte 0, including the SQLite header. The zeros case
            // keeps the first page and blanks the rest.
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

// A text converted again replaces the index's row of the same entry: the
// converter's data may change what it writes without the converter changing.
void TestCandidates::replacedText() {
    QTemporaryDir home;
    QTemporaryDir bin;
    const QString text = bin.filePath(u"text"_s);
    WriteStandIn(bin.path(), u"pdftotext"_s, u"cat '"_s + text + u"'"_s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CACHE_HOME"_s, home.path());
    env.insert(u"PATH"_s, bin.path() + u':' + env.value(u"PATH"_s));
    const auto say = [&](const QByteArray& words) {
        QFile f(text);
        // The form feed ends the page, as pdftotext marks page ends.
        return f.open(QIODevice::WriteOnly) && f.write(words + "\f") > 0;
    };
    Make(u"kanji/a.pdf"_s, {u"anything"_s});
    const QStringList args{u"Tokyo"_s, Path(u"kanji"_s)};
    QVERIFY(say("Kyoto office"));
    // This run caches and indexes "Kyoto office", which has no Tokyo.
    QCOMPARE(Run(args, {}, env).Lines().size(), 0);
    QVERIFY(say("Tokyo office"));
    QCOMPARE(Run(QStringList{u"--no-cache"_s} + args, {}, env).Lines().size(), 1);
    // A cached run must now find Tokyo, even though the index first held the Kyoto text for the
    // same entry.
    QCOMPARE(Run(args, {}, env).Lines().size(), 1);
    // A second phrase, searched with the cache, gives one line from the single page.
    QCOMPARE(Run(QStringList{u"kyo"_s, Path(u"kanji"_s)}, {}, env).Lines().size(), 1);
}

// Two searches filling one cache at once both give every row, and so do the
// searches that use what they left.
void TestCandidates::twoAtOnce() {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CACHE_HOME"_s, home.path());
    constexpr int kFiles = 16;
    for (int i = 0; i < kFiles; ++i) {
        Make(u"both/%1.pdf"_s.arg(i), {u"zebra number %1"_s.arg(i), u"a zebra again"_s});
    }
    const QStringList args{u"-n"_s, u"zebra"_s, Path(u"both"_s)};
    const QStringList one{u"-n"_s, u"number 7"_s, Path(u"both"_s)};
    const Outcome all = Run(QStringList{u"--no-cache"_s} + args);
    // Two pages with zebra in each of the 16 files give 32 lines.
    QCOMPARE(all.Lines().size(), 2 * kFiles);
    // Both runs start at once against the same empty cache. Capturing by reference is fine because
    // result() is awaited before the function returns.
    QFuture<Outcome> first = QtConcurrent::run([&] { return Run(args, {}, env); });
    QFuture<Outcome> second = QtConcurrent::run([&] { return Run(args, {}, env); });
    QCOMPARE(first.result().out, all.out);
    QCOMPARE(second.result().out, all.out);
    // A third run reads the cache the two left behind.
    QCOMPARE(Run(args, {}, env).out, all.out);
    // Only 7.pdf holds "number 7": the files are numbered 0 to 15, so there is no "number 17".
    QCOMPARE(Run(one, {}, env).Lines().size(), 1);
}

// An SQLite without FTS5 or its trigram tokenizer is not a damaged index:
// the file is kept and every text is scanned.
void TestCandidates::judged_data() {
    // code is the SQLite result code as text: 1 is SQLITE_ERROR, 11 SQLITE_CORRUPT and 5
    // SQLITE_BUSY.
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("code");
    // Kept as an int and compared as an int, so the enum needs no QTest support.
    QTest::addColumn<int>("health");
    using sqlite::Health;
    QTest::newRow("no trigram tokenizer")
        << u"no such tokenizer: trigram"_s << u"1"_s << int(Health::Unsupported);
    QTest::newRow("no FTS5") << u"no such module: fts5"_s << u"1"_s << int(Health::Unsupported);
    QTest::newRow("malformed") << u"database disk image is malformed"_s << u"11"_s
                               << int(Health::Damaged);
    QTest::newRow("locked") << u"database is locked"_s << u"5"_s << int(Health::Unavailable);
}

void TestCandidates::judged() {
    QFETCH(QString, said);
    QFETCH(QString, code);
    QFETCH(int, health);
    // The message goes in as the database text with an empty driver text, so Judge works from that
    // message and the code alone.
    QCOMPARE(int(sqlite::Judge(QSqlError(QString(), said, QSqlError::StatementError, code))),
             health);
}

QTEST_MAIN(TestCandidates)
#include "test_candidates.moc"
