// tessaly-search's options, usage errors, help and version, what it says
// without a converter, how it escapes the fields of its lines, and -n's page
// column.

#include "cliharness.h"
#include "extract/converter.h"
#include "options.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace tessaly;
using namespace Qt::StringLiterals;

// Checks the command-line front end of tessaly-search: usage errors and their exit code, help and
// version output, the message when no converter is found, the page column of -n, and the escaping
// of output fields. Most slots run the built program through CliHarness's Run and inspect its
// Outcome. matchingOptions calls ParseArguments directly, and escapedUtf8 calls EscapeField and
// AppendEscapedUtf8, so those two test the parser and escaper without a process. initTestCase runs
// SetUp once, and cleanup runs CheckTempEmpty after every row.
class TestCliUsage : public QObject, private CliHarness {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { SetUp(); }
    void cleanup() { CheckTempEmpty(); }
    void usageErrors_data();
    void usageErrors();
    void firstMistakeNamedAsTyped_data();
    void firstMistakeNamedAsTyped();
    void pageNumbers_data();
    void pageNumbers();
    void matchingOptions_data();
    void matchingOptions();
    void helpAndVersion();
    void missingConverter();
    void escapedUtf8_data();
    void escapedUtf8();
};

void TestCliUsage::pageNumbers_data() {
    // Each string is one page's text. expected lists the page of each match in output order, one
    // entry per match.
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("first and last page")
        << QStringList{"marker on the first", "nothing here", "the last marker"}
        << QList<int>{1, 3};
    QTest::newRow("twice on one page")
        << QStringList{"nothing", "nothing", "marker and marker again"} << QList<int>{3, 3};
    // A match ending one page and one starting the next each keep their own page number.
    QTest::newRow("either side of a page end")
        << QStringList{"this page ends with marker", "marker begins this one"} << QList<int>{1, 2};
    QTest::newRow("no page has it") << QStringList{"nothing", "at all"} << QList<int>{};
}

// -n puts the page between path and excerpt and changes nothing else.
void TestCliUsage::pageNumbers() {
    QFETCH(QStringList, pages);
    QFETCH(QList<int>, expected);
    Make(u"pages.pdf"_s, pages);
    const QStringList args{u"marker"_s, u"pages.pdf"_s};
    const Outcome plain = Run(args);
    const Outcome numbered = Run(QStringList{u"-n"_s} + args);
    // --page-number is the long form of -n and must give identical output.
    QCOMPARE(Run(args + QStringList{u"--page-number"_s}).out, numbered.out);
    QCOMPARE(numbered.code, plain.code);
    QList<int> got;
    QList<QByteArray> withoutPages;
    for (const QByteArray& line : numbered.Lines()) {
        // A numbered line must have exactly three tab fields. Removing the middle one must give
        // back the plain line, so -n adds only that column.
        QList<QByteArray> fields = line.split('\t');
        QCOMPARE(fields.size(), 3);
        got.append(fields.takeAt(1).toInt());
        withoutPages.append(fields.join('\t'));
    }
    QCOMPARE(got, expected);
    QCOMPARE(withoutPages, plain.Lines());
}

// Every row is a misuse that must exit 2, print nothing on stdout, and point to --help on stderr.
void TestCliUsage::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("phrase only") << QStringList{"fox"};
    QTest::newRow("empty phrase") << QStringList{"", "fox.pdf"};
    QTest::newRow("jobs 0") << QStringList{"--jobs", "0", "fox", "fox.pdf"};
    QTest::newRow("jobs negative") << QStringList{"--jobs", "-2", "fox", "fox.pdf"};
    QTest::newRow("jobs not a number") << QStringList{"--jobs", "four", "fox", "fox.pdf"};
    QTest::newRow("jobs with a tail") << QStringList{"--jobs", "3x", "fox", "fox.pdf"};
    QTest::newRow("jobs= empty") << QStringList{"--jobs=", "fox", "fox.pdf"};
    QTest::newRow("jobs without a value") << QStringList{"fox", "fox.pdf", "--jobs"};
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "fox", "fox.pdf"};
    // Without --, a dash-led argument is taken as an option and fails as an unknown one.
    QTest::newRow("dash phrase without --") << QStringList{"-fox", "fox.pdf"};
    QTest::newRow("only --") << QStringList{"--"};
}

void TestCliUsage::usageErrors() {
    QFETCH(QStringList, args);
    const Outcome o = Run(args);
    QCOMPARE(o.code, 2);
    QCOMPARE(o.out, QByteArray());
    QVERIFY2(o.err.startsWith("tessaly-search: ") && o.err.contains("--help"), o.err.constData());
}

void TestCliUsage::firstMistakeNamedAsTyped_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("firstLine");  // empty: the help comes first
    const QByteArray unknown = "tessaly-search: unknown option ";
    const QByteArray jobs = "tessaly-search: the number of jobs must be a positive integer, not ";
    // -j takes an attached number (-j12 works), but -j=3 and -jobs are reported whole as unknown
    // options.
    QTest::newRow("-j=3") << QStringList{"-j=3", "fox", "fox.pdf"} << unknown + "'-j=3'";
    QTest::newRow("-j0") << QStringList{"-j0", "fox", "fox.pdf"} << jobs + "'0'";
    QTest::newRow("-jobs") << QStringList{"-jobs", "2", "fox", "fox.pdf"} << unknown + "'-jobs'";
    QTest::newRow("--i") << QStringList{"--i", "fox", "fox.pdf"} << unknown + "'--i'";
    QTest::newRow("-fox") << QStringList{"-fox", "fox.pdf"} << unknown + "'-fox'";
    QTest::newRow("with a value") << QStringList{"--help=1"} << unknown + "'--help=1'";
    // Only the first mistake in argument order is named: the bad job count here, the unknown
    // option in the next row.
    QTest::newRow("jobs first") << QStringList{"--jobs", "0", "--frob", "fox", "fox.pdf"}
                                << jobs + "'0'";
    QTest::newRow("unknown first") << QStringList{"--frob", "--jobs", "0"} << unknown + "'--frob'";
    // -h before any mistake prints the help on stdout and exits 0, ignoring what follows.
    QTest::newRow("help first") << QStringList{"-h", "--frob", "--jobs", "0"} << QByteArray();
    QTest::newRow("no value") << QStringList{"fox", "fox.pdf", "-j"}
                              << "tessaly-search: option '-j' needs a number"_ba;
    QTest::newRow("no path") << QStringList{"-i", "fox", "--"}
                             << "tessaly-search: no file or folder given"_ba;
}

void TestCliUsage::firstMistakeNamedAsTyped() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, firstLine);
    const Outcome o = Run(args);
    // An empty firstLine means help: exit 0 and the usage text on stdout. Otherwise the program
    // exits 2 and stdout does not begin with the usage.
    QCOMPARE(o.code, firstLine.isEmpty() ? 0 : 2);
    QCOMPARE(o.err.left(o.err.indexOf('\n')), firstLine);
    QCOMPARE(o.out.startsWith("Usage: tessaly-search"), firstLine.isEmpty());
}

void TestCliUsage::matchingOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("word");
    // 0 means no job count was given.
    QTest::addColumn<int>("jobs");
    QTest::newRow("neither") << QStringList{"fox", "a.pdf"} << false << false << 0;
    QTest::newRow("--exact") << QStringList{"--exact", "fox", "a.pdf"} << true << false << 0;
    QTest::newRow("-w after the paths") << QStringList{"fox", "a.pdf", "-w"} << false << true << 0;
    QTest::newRow("--word with --exact")
        << QStringList{"--word", "fox", "--exact", "a.pdf"} << true << true << 0;
    // After --, -w is the phrase and a.pdf the path, so neither flag is set.
    QTest::newRow("after --: the phrase")
        << QStringList{"--", "-w", "a.pdf"} << false << false << 0;
    // The jobs written every way getopt takes them.
    QTest::newRow("-j 2") << QStringList{"-j", "2", "fox", "a.pdf"} << false << false << 2;
    QTest::newRow("-j12") << QStringList{"fox", "-j12", "a.pdf"} << false << false << 12;
    QTest::newRow("--jobs=3 and -w")
        << QStringList{"--jobs=3", "-w", "fox", "a.pdf"} << false << true << 3;
    QTest::newRow("--jobs 4") << QStringList{"fox", "a.pdf", "--jobs", "4"} << false << false << 4;
}

// The options reach the search as they were given, wherever they stand.
void TestCliUsage::matchingOptions() {
    QFETCH(QStringList, args);
    QFETCH(bool, exact);
    QFETCH(bool, word);
    QFETCH(int, jobs);
    // The list holds no program name, only the arguments after it.
    const CliOptions o = ParseArguments(args);
    QCOMPARE(o.action, CliOptions::Action::Search);
    QCOMPARE(o.match.exactCharacters, exact);
    QCOMPARE(o.match.wholeWords, word);
    QCOMPARE(o.jobs, jobs);
    QCOMPARE(o.paths, QStringList{u"a.pdf"_s});
}

void TestCliUsage::helpAndVersion() {
    const Outcome help = Run({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    for (const char* part :
         {"Usage: tessaly-search", "--match-case", "--jobs N", "--exact", "-w, --word",
          "\\t, \\r, \\n", "\\u202e", "U+2066 to U+2069", "a pipe", "Exit status"}) {
        QVERIFY2(help.out.contains(part), part);
    }
    QVERIFY2(!help.out.contains("private file"), "qpdf reads the password from a pipe");
    const Outcome version = Run({QStringLiteral("--version")});
    QCOMPARE(version.code, 0);
    // The version line is built from the TESSALY_VERSION macro, so the test follows whatever the
    // build defines.
    QCOMPARE(version.out, QByteArray("tessaly-search " TESSALY_VERSION "\n"));
}

void TestCliUsage::missingConverter() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PATH points at an empty folder, so the converter is not found there. The message must name
    // the one beside the program, with the 64- or 32-bit name chosen by Is64BitSystem.
    env.insert(QStringLiteral("PATH"), data_.filePath(QStringLiteral("empty")));
    const Outcome o = Run({QStringLiteral("fox"), QStringLiteral("fox.pdf")}, {}, env);
    QCOMPARE(o.code, 2);
    QCOMPARE(o.out, QByteArray());
    const QString lookedFor =
        QFileInfo(program_).absolutePath() +
        (Is64BitSystem() ? QStringLiteral("/pdftotext64") : QStringLiteral("/pdftotext32"));
    QCOMPARE(QString::fromUtf8(o.err), MissingConverterMessage(lookedFor) + u'\n');
}

void TestCliUsage::escapedUtf8_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("escaped");
    // Tab, carriage return, newline, form feed and backslash get letter escapes.
    QTest::newRow("the five of old") << u"a\tb\rc\nd\fe\\f"_s << u"a\\tb\\rc\\nd\\fe\\\\f"_s;
    // Other C0 characters, NUL included, become \x with two lowercase hex digits.
    QTest::newRow("other C0") << u"\x1b[2J\x01"_s + QChar(0) << u"\\x1b[2J\\x01\\x00"_s;
    QTest::newRow("DEL and C1") << u"\x7f\u0085\u009b"_s << u"\\x7f\\x85\\x9b"_s;
    QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029"_s << u"a\\u2028b\\u2029"_s;
    // Each would reorder what follows it on a terminal.
    QTest::newRow("bidirectional controls")
        << u"\u202aa\u202bb\u202cc\u202dd\u202ee\u2066f\u2067g\u2068h\u2069i\u200ej\u200fk\u061c"_s
        << u"\\u202aa\\u202bb\\u202cc\\u202dd\\u202ee\\u2066f\\u2067g\\u2068h\\u2069i\\u200ej"
           u"\\u200fk\\u061c"_s;
    // Their neighbours are text.
    QTest::newRow("beside the controls") << u"\u061b\u061d\u200d\u2010\u2027\u202f\u2065\u206a"_s
                                         << u"\u061b\u061d\u200d\u2010\u2027\u202f\u2065\u206a"_s;
    // A backslash already in the text is doubled, so it cannot read as an escape.
    QTest::newRow("an escape's look-alike") << u"\\x1b"_s << u"\\\\x1b"_s;
    QTest::newRow("printable, two and three bytes") << u"~ \u00a0caf\u00e9 \u20ac \u4e2d \u2027"_s
                                                    << u"~ \u00a0caf\u00e9 \u20ac \u4e2d \u2027"_s;
    QTest::newRow("beyond the BMP") << u"\U0001F600x"_s << u"\U0001F600x"_s;
    // An excerpt may cut a pair in two at either end.
    QTest::newRow("high surrogate at the end")
        << u"ab"_s + QChar(0xD83D) << u"ab"_s + QChar(0xD83D);
    QTest::newRow("low surrogate at the start")
        << QChar(0xDE00) + u"ab"_s << QChar(0xDE00) + u"ab"_s;
    QTest::newRow("high before a pair")
        << QString(QChar(0xD83D)) + u"\U0001F600"_s << QString(QChar(0xD83D)) + u"\U0001F600"_s;
}

// Every control character is escaped, and the bytes say the same as the text.
void TestCliUsage::escapedUtf8() {
    QFETCH(QString, field);
    QFETCH(QString, escaped);
    QCOMPARE(EscapeField(field), escaped);
    QByteArray out("path\t");
    // AppendEscapedUtf8 appends after what out already holds, and must give the same bytes as
    // escaping first and then encoding as UTF-8.
    AppendEscapedUtf8(out, field);
    QCOMPARE(out, "path\t" + escaped.toUtf8());
}

QTEST_MAIN(TestCliUsage)
#include "test_cli_usage.moc"
