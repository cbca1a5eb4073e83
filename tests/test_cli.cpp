// tessaly-search end to end: the built program on real PDFs, read back by the
// real pdftotext.

#include "cliharness.h"
#include "extract/converter.h"
#include "pdfmaker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

using namespace tessaly;

using namespace Qt::StringLiterals;

// Runs the built tessaly-search through the CliHarness base and checks its standard output,
// standard error and exit code for each case. Every test slot pairs with a _data slot whose rows
// QTest feeds one at a time through QFETCH. The slot calls Run or Start, gets back an Outcome, and
// compares its out, err, code and Lines() with the row. Fixtures are found with Path or written
// with Make, and several tests build theirs only when absent, so later rows reuse what the first
// row made. initTestCase must run SetUp before any slot, and cleanup runs CheckTempEmpty after
// every row.
class TestCli : public QObject, private CliHarness {
    Q_OBJECT

  private Q_SLOTS:
    // QTest calls this once before the first slot, so the harness is ready before any Run.
    void initTestCase() { SetUp(); }
    // QTest calls this after every row of a data-driven slot, not once per slot, so a leftover is
    // caught at the row that left it.
    void cleanup() { CheckTempEmpty(); }

    void excerpts_data();
    void excerpts();
    void exitStatus_data();
    void exitStatus();
    void folderIsWalkedInOrder_data();
    void folderIsWalkedInOrder();
    void listOrderWhateverTheJobs_data();
    void listOrderWhateverTheJobs();
    void awkwardPaths_data();
    void awkwardPaths();
    void manyOccurrencesAllArrive();
    void interruptRemovesTemporaryFolder_data();
    void interruptRemovesTemporaryFolder();
    void cacheGivesTheSameRows();
    void settingsFile_data();
    void settingsFile();
};

namespace {

// --boxes rows of the excerpts table.
void AddBoxRows(const QByteArray& f) {
    // A4 in points, 842 high: the first line's baseline at 792 (the
    // writer's margin of 10 and 40 down, 10 and 40 in), each next line 14
    // lower; the font's descent and ascent around it.
    QTest::newRow("boxes, one per line")
        << QStringList{"--boxes", "bank. a second", "fox.pdf"}
        << QList<QByteArray>{f +
                             "...near the river bank.\\nA second ...\t"
                             "1:349.88,789.64,377.63,801.28;50.00,775.64,95.62,787.28"};
    // A box is a page, a colon, then four coordinates in points, with ';' between the lines the
    // match covers. The row above spans a line break and so has two boxes, the second 14 lower
    // (775.64 against 789.64). With -n the page is also its own column. The page-2 match is the
    // first line of its page, so it gets the same heights as the first line of page 1.
    QTest::newRow("boxes with pages, two pages")
        << QStringList{"-n", "--boxes", "fox", "fox.pdf"}
        << QList<QByteArray>{
               f + "1\t...he quick brown fox jumps over ...\t1:135.84,789.64,151.39,801.28",
               f + "1\t...line where the Fox is named ag...\t1:173.56,775.64,191.34,787.28",
               f + "2\t... two ends with fox\\n\\n\\f...\t2:150.69,789.64,166.23,801.28"};
}

}  // namespace

// Each row gives the arguments and the exact stdout lines: path, tab, then a 30-character excerpt
// around the match, with ... where it was cut and control characters written as backslash escapes.
// An empty list means no match.
void TestCli::excerpts_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<QByteArray>>("lines");
    // Every row below searches fox.pdf, so each expected line starts with this path and its tab.
    const QByteArray f = "fox.pdf\t";
    QTest::newRow("ignore case by default")
        << QStringList{"fox", "fox.pdf"}
        << QList<QByteArray>{f + "...he quick brown fox jumps over ...",
                             f + "...line where the Fox is named ag...",
                             f + "... two ends with fox\\n\\n\\f..."};
    QTest::newRow("upper-case phrase, ignore case")
        << QStringList{"--ignore-case", "FOX", "fox.pdf"}
        << QList<QByteArray>{f + "...he quick brown fox jumps over ...",
                             f + "...line where the Fox is named ag...",
                             f + "... two ends with fox\\n\\n\\f..."};
    // --match-case drops the middle line, whose match is the capitalised Fox.
    QTest::newRow("match case, lower")
        << QStringList{"--match-case", "fox", "fox.pdf"}
        << QList<QByteArray>{f + "...he quick brown fox jumps over ...",
                             f + "... two ends with fox\\n\\n\\f..."};
    // Options count wherever they stand, even after the phrase and the path.
    QTest::newRow("match case given last")
        << QStringList{"Fox", "fox.pdf", "--match-case"}
        << QList<QByteArray>{f + "...line where the Fox is named ag..."};
    QTest::newRow("match case, nothing")
        << QStringList{"--match-case", "FOX", "fox.pdf"} << QList<QByteArray>{};
    QTest::newRow("at the start") << QStringList{"quick", "fox.pdf"}
                                  << QList<QByteArray>{f + "The quick brown fox jumps over..."};
    // The boundary rows. A match at the 15th character has a 14-character lead that reaches the
    // text's start, so no leading ... appears. A match at the 16th gets the leading ... (15 + 4 +
    // 11 = 30 characters for " fox").
    QTest::newRow("at position 15") << QStringList{"n fox", "fox.pdf"}
                                    << QList<QByteArray>{f + "The quick brown fox jumps over..."};
    QTest::newRow("at position 16") << QStringList{" fox", "fox.pdf"}
                                    << QList<QByteArray>{f + "...The quick brown fox jumps over...",
                                                         f + "... line where the Fox is named a...",
                                                         f + "...e two ends with fox\\n\\n\\f..."};
    // A newline inside the excerpt becomes the two characters backslash and n, so one match stays
    // one output line.
    QTest::newRow("line break escaped")
        << QStringList{"bank", "fox.pdf"}
        << QList<QByteArray>{f + "...near the river bank.\\nA second ..."};
    // A backslash from the text is doubled, so it cannot be read as an escape the program added.
    QTest::newRow("backslash escaped")
        << QStringList{"temp", "notes.pdf"}
        << QList<QByteArray>{
               "notes.pdf\tPath C:\\\\temp\\\\dir and \xc3\x9cn\xc3\xaf"
               "c\xc3\xb8"
               "d\xc3\xa9 c..."};
    // The phrase matches whatever its case, and the line is written as UTF-8 bytes.
    QTest::newRow("non-ASCII phrase, UTF-8 out") << QStringList{"CAFÉ", "notes.pdf"}
                                                 << QList<QByteArray>{
                                                        "notes.pdf\t...ir and \xc3\x9cn\xc3\xaf"
                                                        "c\xc3\xb8"
                                                        "d\xc3\xa9 caf\xc3\xa9\\n\\n\\f..."};
    // After --, an argument beginning with a dash is the phrase, not an option. This one matches
    // nothing, so exit 1 is expected.
    QTest::newRow("phrase with a dash after --")
        << QStringList{"--match-case", "--", "-fox", "fox.pdf"} << QList<QByteArray>{};
    QTest::newRow("jobs=2 form") << QStringList{"--jobs=2", "quick", "fox.pdf"}
                                 << QList<QByteArray>{f + "The quick brown fox jumps over..."};
    AddBoxRows(f);
}

// Standard error must stay empty in every row. The exit code is 0 when lines are expected and 1
// when none are, so rows with an empty list also check the no-match status.
void TestCli::excerpts() {
    QFETCH(QStringList, args);
    QFETCH(QList<QByteArray>, lines);
    const Outcome o = Run(args);
    QCOMPARE(o.Lines(), lines);
    QCOMPARE(o.err, QByteArray());
    QCOMPARE(o.code, lines.isEmpty() ? 1 : 0);
}

// Every row searches for "fox". The codes show the rule: 0 if anything matched, even with failures
// beside it; 1 if at least one file was searched and none matched; 2 if no file could be searched
// at all.
void TestCli::exitStatus_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("found");
    // The paths appear in the order the arguments gave them, and the loop below compares them
    // index by index.
    QTest::addColumn<QStringList>("complaints");  // the paths named on standard error
    QTest::addColumn<QStringList>("says");        // what each complaint says, in part

    const QString damaged = QStringLiteral("the file is damaged or not a PDF: Syntax Error");
    const QString noLayer = QStringLiteral("no text layer");
    const QString notPdf = QStringLiteral("not a PDF");
    QTest::newRow("found") << QStringList{"fox.pdf"} << 0 << 3 << QStringList{} << QStringList{};
    QTest::newRow("not found") << QStringList{"plain.pdf"} << 1 << 0 << QStringList{}
                               << QStringList{};
    QTest::newRow("empty folder") << QStringList{"empty"} << 1 << 0 << QStringList{}
                                  << QStringList{};
    QTest::newRow("missing file") << QStringList{"missing.pdf"} << 2 << 0
                                  << QStringList{"missing.pdf"} << QStringList{"missing"};
    QTest::newRow("not a PDF") << QStringList{"text.pdf"} << 2 << 0 << QStringList{"text.pdf"}
                               << QStringList{notPdf};
    QTest::newRow("damaged") << QStringList{"damaged.pdf"} << 2 << 0 << QStringList{"damaged.pdf"}
                             << QStringList{damaged};
    QTest::newRow("empty file") << QStringList{"zero.pdf"} << 2 << 0 << QStringList{"zero.pdf"}
                                << QStringList{notPdf};
    QTest::newRow("password") << QStringList{"locked.pdf"} << 2 << 0 << QStringList{"locked.pdf"}
                              << QStringList{"password-protected"};
    QTest::newRow("missing and not a PDF")
        << QStringList{"missing.pdf", "text.pdf"} << 2 << 0
        << QStringList{"missing.pdf", "text.pdf"} << QStringList{"missing", notPdf};
    QTest::newRow("unreadable among matches")
        << QStringList{"missing.pdf", "fox.pdf", "text.pdf"} << 0 << 3
        << QStringList{"missing.pdf", "text.pdf"} << QStringList{"missing", notPdf};
    // An empty reason is a prefix of any text, so these two rows check only that the path is named
    // and the reason is not empty.
    QTest::newRow("unreadable among no matches")
        << QStringList{"plain.pdf", "missing.pdf"} << 1 << 0 << QStringList{"missing.pdf"}
        << QStringList{""};
    QTest::newRow("a device") << QStringList{"/dev/null"} << 2 << 0 << QStringList{"/dev/null"}
                              << QStringList{""};
    // A scan is searched: it counts as such, only it is named.
    QTest::newRow("scan") << QStringList{"scan.pdf"} << 1 << 0 << QStringList{"scan.pdf"}
                          << QStringList{noLayer};
    QTest::newRow("scan among matches") << QStringList{"scan.pdf", "fox.pdf"} << 0 << 3
                                        << QStringList{"scan.pdf"} << QStringList{noLayer};
    // Pages with neither text nor pictures: no scan, and named for it.
    QTest::newRow("blank page") << QStringList{"blank.pdf"} << 1 << 0 << QStringList{"blank.pdf"}
                                << QStringList{"no text (drawings only)"};
    // The scan counts as searched, so beside the damaged file the code is 1 rather than 2, and
    // both are named.
    QTest::newRow("scan and damaged")
        << QStringList{"scan.pdf", "damaged.pdf"} << 1 << 0
        << QStringList{"scan.pdf", "damaged.pdf"} << QStringList{noLayer, damaged};
}

void TestCli::exitStatus() {
    QFETCH(QStringList, paths);
    QFETCH(int, code);
    QFETCH(int, found);
    QFETCH(QStringList, complaints);
    QFETCH(QStringList, says);
    // Without locked.pdf the password row is skipped, rather than failing as a missing file.
    if (paths.contains(QStringLiteral("locked.pdf")) && !QFileInfo::exists(Path("locked.pdf"))) {
        QSKIP("qpdf is not installed");
    }
    const Outcome o = Run(QStringList{"fox"} + paths);
    QCOMPARE(o.code, code);
    QCOMPARE(o.Lines().size(), found);
    // Dropping empty entries removes the one after the final newline, so the list holds only
    // complaint lines.
    QList<QByteArray> errLines = o.err.split('\n');
    errLines.removeAll(QByteArray());
    QCOMPARE(errLines.size(), complaints.size());
    for (qsizetype i = 0; i < complaints.size(); ++i) {
        // Each complaint is the program name, the path as given, ": ", then a reason that is not
        // empty and begins with the expected words.
        const QByteArray prefix = "tessaly-search: " + complaints.at(i).toUtf8() + ": ";
        QVERIFY2(errLines.at(i).startsWith(prefix) && errLines.at(i).size() > prefix.size(),
                 errLines.at(i).constData());
        QVERIFY2(errLines.at(i).mid(prefix.size()).startsWith(says.at(i).toUtf8()),
                 errLines.at(i).constData());
    }
    // Raw converter warnings must not reach standard error.
    QVERIFY2(!o.err.contains("Warning"), o.err.constData());
    // Reasons in our words: the converter's raw lines add nothing to them.
    QVERIFY2(!o.err.contains("Command Line Error"), o.err.constData());
}

// The expected order walks a folder level by level: the files of one folder first, sorted without
// regard to case, then those one level down. That is why sub2/f.pdf comes before
// sub1/deeper/e.pdf. A folder expands in place among the other arguments.
void TestCli::folderIsWalkedInOrder_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("paths");
    const QStringList tree{"tree/.dot.pdf",
                           "tree/a.pdf",
                           "tree/B.PDF",
                           "tree/c.pdf",
                           "tree/sub1/d.pdf",
                           "tree/sub2/f.pdf",
                           "tree/sub1/deeper/e.pdf"};
    QTest::newRow("folder") << QStringList{"tree"} << tree;
    // Repeated trailing separators are dropped, so the paths print as tree/a.pdf rather than
    // tree//a.pdf.
    QTest::newRow("trailing separators") << QStringList{"tree//"} << tree;
    QTest::newRow("folder between files")
        << QStringList{"tree/c.pdf", "tree/sub1", "tree/a.pdf"}
        << QStringList{"tree/c.pdf", "tree/sub1/d.pdf", "tree/sub1/deeper/e.pdf", "tree/a.pdf"};
}

void TestCli::folderIsWalkedInOrder() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, paths);
    const QStringList found{".dot.pdf",          "a.pdf",     "B.PDF", "c.pdf", "sub1/d.pdf",
                            "sub1/deeper/e.pdf", "sub2/f.pdf"};
    // These files must not be searched: a name starting with ~, a non-PDF extension, and a PDF
    // inside a hidden folder. Each holds the marker, so printing any of them fails the comparison.
    const QStringList skipped{"~lock.pdf", "notes.txt", ".hidden/g.pdf"};
    // The tree is built by the first row and reused by the rest.
    if (!QFileInfo::exists(Path(QStringLiteral("tree")))) {
        for (const QString& name : found + skipped) {
            Make(QStringLiteral("tree/") + name, {QStringLiteral("marker in ") + name});
        }
    }
    const Outcome o = Run(QStringList{"marker"} + args);
    QCOMPARE(o.code, 0);
    QCOMPARE(o.err, QByteArray());
    QStringList printed;
    for (const QByteArray& line : o.Lines()) {
        // Only the path field, the text before the first tab, is compared.
        printed.append(QString::fromUtf8(line.left(line.indexOf('\t'))));
    }
    QCOMPARE(printed, paths);
}

void TestCli::listOrderWhateverTheJobs_data() {
    QTest::addColumn<QStringList>("jobs");
    QTest::newRow("1") << QStringList{"--jobs", "1"};
    QTest::newRow("4") << QStringList{"--jobs", "4"};
    // No --jobs at all, so the program's own default applies.
    QTest::newRow("default") << QStringList{};
}

void TestCli::listOrderWhateverTheJobs() {
    QFETCH(QStringList, jobs);
    // A long file first, so that with several jobs the short ones end sooner.
    QStringList names;
    for (int i = 0; i < 9; ++i) {
        const QString name = QStringLiteral("order/%1.pdf").arg(i);
        if (!QFileInfo::exists(Path(name))) {
            // File 0 gets 40 pages and the others one page. Each ends with "mark N" on its last
            // page, its only match.
            QStringList pages(i == 0 ? 40 : 1,
                              QString(QStringLiteral("filler words ")).repeated(8));
            pages.last() += QStringLiteral("\nmark %1").arg(i);
            Make(name, pages);
        }
        names.append(name);
    }
    // The list is 0, 5, 1 to 8, 0. Files 0 and 5 appear twice, so output must follow the argument
    // order, repeats included, one line for each time a file is named.
    const QStringList list = QStringList{names.at(0), names.at(5)} + names.mid(1) + names.mid(0, 1);
    const Outcome o = Run(jobs + QStringList{"mark"} + list);
    QCOMPARE(o.code, 0);
    QStringList printed;
    for (const QByteArray& line : o.Lines()) {
        printed.append(QString::fromUtf8(line.left(line.indexOf('\t'))));
        // baseName of "order/5.pdf" is "5". The excerpt must hold the mark of the file it is
        // printed under, so rows cannot be swapped between files.
        const QByteArray mark = "mark " + QFileInfo(printed.last()).baseName().toUtf8();
        QVERIFY2(line.contains(mark), line.constData());
    }
    QCOMPARE(printed, list);
}

void TestCli::awkwardPaths_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("space") << "with space.pdf"_ba
                           << "with space.pdf"_ba;
    QTest::newRow("quotes") << "it's \"quoted\".pdf"_ba
                            << "it's \"quoted\".pdf"_ba;
    QTest::newRow("leading dash") << "-dash.pdf"_ba
                                  << "-dash.pdf"_ba;
    const QByteArray accents = QStringLiteral("Ünïcødé €.pdf").toUtf8();
    QTest::newRow("non-ASCII") << accents << accents;
    QTest::newRow("CJK") << QStringLiteral("日本語.pdf").toUtf8()
                         << QStringLiteral("日本語.pdf").toUtf8();
    QTest::newRow("tab") << "tab\there.pdf"_ba
                         << "tab\\there.pdf"_ba;
    QTest::newRow("newline") << "new\nline.pdf"_ba
                             << "new\\nline.pdf"_ba;
    QTest::newRow("carriage return") << "cr\rhere.pdf"_ba
                                     << "cr\\rhere.pdf"_ba;
    QTest::newRow("backslash") << "back\\slash.pdf"_ba
                               << "back\\\\slash.pdf"_ba;
    // A name cannot drive the terminal or split a line.
    QTest::newRow("controls") << "esc\x1b[2J del\x7f nel\xc2\x85 ls\xe2\x80\xa8.pdf"_ba
                              << "esc\\x1b[2J del\\x7f nel\\x85 ls\\u2028.pdf"_ba;
    // Nor turn the rest of the line around ("fdpfdp.exe" on a terminal).
    QTest::newRow("right-to-left override") << "fdp\xe2\x80\xae"
                                               "exe.pdf"_ba
                                            << "fdp\\u202eexe.pdf"_ba;
    // Bytes that are not UTF-8 go out as they are on disk.
    QTest::newRow("not UTF-8") << "bad\xffname.pdf"_ba
                               << "bad\xffname.pdf"_ba;
    QTest::newRow("Latin-1") << "caf\xe9.pdf"_ba
                             << "caf\xe9.pdf"_ba;
}

void TestCli::awkwardPaths() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, printed);
    const QString dir = Path(QStringLiteral("awkward"));
    QVERIFY(QDir().mkpath(dir));
    // fox.pdf's bytes are copied under the awkward name, so the expected excerpt is fox.pdf's
    // first line.
    QFile fox(Path(QStringLiteral("fox.pdf")));
    QVERIFY(fox.open(QIODevice::ReadOnly));
    // Made and removed by its bytes: QFile would change those that are not UTF-8.
    struct Removed {
        QByteArray path;
        ~Removed() { ::unlink(path.constData()); }
    } file{QFile::encodeName(dir) + '/' + name};
    // O_EXCL makes creation fail if a file of that name is already there, instead of writing into
    // it.
    const int fd = ::open(file.path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    const QByteArray pdf = fox.readAll();
    QCOMPARE(::write(fd, pdf.constData(), pdf.size()), ssize_t(pdf.size()));
    ::close(fd);
    const QByteArray excerpt = "\tThe quick brown fox jumps over...";

    // The name reaches the program through the shell's glob, byte for byte;
    // QProcess would pass it through a QString.
    const auto inShell = [&](const QString& script) {
        // program_ becomes $0 for the script to exec. The shell runs in dir, where * expands to
        // the one file made.
        return Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, program_}, dir);
    };
    // exec replaces the shell, so the code in the Outcome is the program's own.
    const Outcome given = inShell(QStringLiteral("exec \"$0\" quick -- *"));
    QCOMPARE(given.code, 0);
    QCOMPARE(given.out, printed + excerpt + '\n');

    // Found by walking the folder, the path is the folder name joined to the escaped file name.
    const Outcome folder = Run({QStringLiteral("quick"), QStringLiteral("awkward")});
    QCOMPARE(folder.out, "awkward/" + printed + excerpt + '\n');

    // The trailing ~ names a file that does not exist. exec ends the loop at its first pass, so
    // only one run happens.
    const Outcome missing =
        inShell(QStringLiteral("for f in *; do exec \"$0\" quick -- \"$f~\"; done"));
    QCOMPARE(missing.code, 2);
    // The missing path is escaped the same way in the complaint, which takes exactly one line.
    QVERIFY2(missing.err.startsWith("tessaly-search: " + printed + "~: ") &&
                 missing.err.count('\n') == 1,
             missing.err.constData());
}

void TestCli::manyOccurrencesAllArrive() {
    // Far more output than one write of the program's buffer holds.
    const QString line = QString(QStringLiteral("zq ")).repeated(25);
    const QStringList pages(12, QStringList(50, line).join(u'\n'));
    Make(QStringLiteral("many.pdf"), pages);
    const Outcome o = Run({QStringLiteral("zq"), QStringLiteral("many.pdf")});
    QCOMPARE(o.code, 0);
    const QList<QByteArray> lines = o.Lines();
    QCOMPARE(lines.size(), 12 * 50 * 25);
    for (const QByteArray& l : lines) {
        // Every line must be whole, with the path prefix and the closing ..., so no row was cut or
        // joined to another.
        QVERIFY2(l.startsWith("many.pdf\t") && l.endsWith("..."), l.constData());
    }
}

void TestCli::interruptRemovesTemporaryFolder_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("args");  // before the phrase and the folder
    // false means the signal comes while the program waits on standard input for passwords, before
    // any search.
    QTest::addColumn<bool>("searching");    // else still reading the passwords
    QTest::newRow("Ctrl+C") << int(SIGINT) << QStringList{} << true;
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringList{} << true;
    // A read that the signal does not end.
    QTest::newRow("SIGTERM, passwords from a terminal")
        << int(SIGTERM) << QStringList{"--password-file", "-"} << false;
}

void TestCli::interruptRemovesTemporaryFolder() {
    QFETCH(int, signal);
    QFETCH(QStringList, args);
    QFETCH(bool, searching);
    const QString dir = Path(QStringLiteral("slow"));
    QVERIFY(QDir().mkpath(dir));
    // Each of the six pages starts with "fox", so every file gives 6 result lines.
    Make(QStringLiteral("slow/0000.pdf"),
         QStringList(6, QStringLiteral("fox ") + QString(QStringLiteral("words ")).repeated(12)));
    QFile first(dir + QStringLiteral("/0000.pdf"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    // Each with a content of its own (a comment after the end), as copies of
    // one content would share its conversion.
    for (int i = 1; i < 300; ++i) {
        // The numbers are zero-padded to four digits, 0001 to 0299, so the names sort in numeric
        // order.
        QFile copy(dir + QStringLiteral("/%1.pdf").arg(i, 4, 10, QChar(u'0')));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QVERIFY(copy.write(bytes + "%" + QByteArray::number(i) + "\n") > 0);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The run's temporary folder is made under temp_, where this test counts it.
    env.insert(QStringLiteral("TEMP"), temp_.path());
    p.setProcessEnvironment(env);
    // Its own process group, so that the signal reaches the converters too, as
    // Ctrl+C in a terminal does.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    // --no-cache sends every file through conversion, and two jobs keep converters busy when the
    // signal lands.
    p.start(program_, args + QStringList{QStringLiteral("--no-cache"), QStringLiteral("--jobs"),
                                         QStringLiteral("2"), QStringLiteral("fox"), dir});
    if (searching) {
        QVERIFY(p.waitForReadyRead(60000));  // results are written while the run goes on
        // Exactly one temporary folder exists while searching, and the signal must remove it.
        QVERIFY(QDir(temp_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1);
    } else {
        QTest::qWait(300);  // standard input stays open: the read waits
    }
    // A negative pid sends the signal to the whole group made by setpgid, converters included.
    QCOMPARE(::kill(-static_cast<pid_t>(p.processId()), signal), 0);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // The program exits normally with 128 plus the signal number, for example 130 for SIGINT and
    // 143 for SIGTERM, instead of being killed by the signal.
    QCOMPARE(p.exitCode(), 128 + signal);
    // The interruption is not reported as an error.
    QCOMPARE(p.readAllStandardError(), QByteArray());
    // A run that went on to the end would print 6 lines for each of the 300;
    // on a loaded machine some dozens of files may still finish after the
    // signal, but never most of them.
    const qsizetype lines = p.readAllStandardOutput().count('\n');
    // 1200 is 6 lines for each of 200 files, two thirds of the 1800 a full run prints.
    QVERIFY2(lines < qsizetype(6) * 200, qPrintable(QString::number(lines)));
}

QTEST_MAIN(TestCli)
#include "test_cli.moc"

void TestCli::cacheGivesTheSameRows() {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The cache goes to a fresh folder, so entries counts only what this test's runs write.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path());
    const auto entries = [&] {
        int n = 0;
        QDirIterator it(home.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    };
    Make(QStringLiteral("cached/a.pdf"), {QStringLiteral("one fox here")});
    const QStringList args{QStringLiteral("fox"), Path(QStringLiteral("cached/a.pdf")),
                           Path(QStringLiteral("fox.pdf")), Path(QStringLiteral("scan.pdf"))};
    // Texts converted afresh replace what the cache held for their content.
    const Outcome uncached = Run(QStringList{QStringLiteral("--no-cache")} + args, {}, env);
    // The three texts, whether the scan holds pictures, the index of the
    // files and that of the texts.
    QCOMPARE(entries(), 3 + 1 + 1 + 1);
    const Outcome cold = Run(args, {}, env);
    // The count stays at six after a cached run: its entries replace, not add to, what the
    // uncached run wrote.
    QCOMPARE(entries(), 3 + 1 + 1 + 1);
    const Outcome warm = Run(args, {}, env);
    QCOMPARE(uncached.code, 0);
    // The uncached, cold and warm runs must print the same bytes.
    QCOMPARE(cold.out, uncached.out);
    QCOMPARE(warm.out, cold.out);
    // A scan read from the cache is named as one read by the converter.
    QCOMPARE(uncached.err,
             "tessaly-search: " + Path(QStringLiteral("scan.pdf")).toUtf8() + ": no text layer\n");
    QCOMPARE(cold.err, uncached.err);
    QCOMPARE(warm.err, cold.err);
    QCOMPARE(warm.code, 0);
    // A cache others may change is left alone, and said so once.
    const QString org = home.path() + QStringLiteral("/Marrowind");
    // As Qt permissions, 0x7777 sets every read, write and execute flag, so others may write to
    // the folder.
    QVERIFY(QFile::setPermissions(org, QFile::Permissions(0x7777)));
    const Outcome exposed = Run(args, {}, env);
    // Owner-only rights are restored so that later runs use the cache again.
    QVERIFY(QFile::setPermissions(org, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(exposed.out, cold.out);
    // The results are unchanged, with one extra line saying the cache was skipped.
    QCOMPARE(exposed.err, cold.err + "tessaly-search: " + org.toUtf8() +
                              ": the text cache was not used: writable by others\n");
    QCOMPARE(exposed.code, 0);
    // A changed file is read afresh, never from its old entry.
    Make(QStringLiteral("cached/a.pdf"), {QStringLiteral("no match any more")});
    // New content for cached/a.pdf forces a new conversion. It no longer matches, so one line
    // fewer is printed.
    const Outcome changed = Run(args, {}, env);
    QVERIFY(!changed.out.contains("cached/a.pdf"));
    QCOMPARE(changed.Lines().size(), warm.Lines().size() - 1);
}

void TestCli::settingsFile_data() {
    // With the cache on, a search of fox.pdf leaves 3 files in the cache folder; with TextCache=0
    // it leaves none.
    QTest::addColumn<QByteArray>("conf");  // the file's content; "fifo": a FIFO in its place
    QTest::addColumn<int>("entries");      // in the cache folder afterwards
    QTest::addColumn<QByteArray>("says");  // on standard error after "tessaly-search: FILE: "
    const QByteArray bad =
        " is not a whole number of megabytes (1 or more): the default, 1024, holds\n";
    // The text, the index of the files and that of the texts.
    QTest::newRow("a limit") << "[Tessaly]\nTextCacheMB=5\n"_ba << 3 << QByteArray();
    QTest::newRow("the cache off") << "[Tessaly]\nTextCache=0\n"_ba << 0 << QByteArray();
    // With the cache off, the bad limit is not complained about.
    QTest::newRow("off, with a bad limit")
        << "[Tessaly]\nTextCache=0\nTextCacheMB=0\n"_ba << 0 << QByteArray();
    // A limit of 0 or one that is not a number is named as written, in one line, and the default
    // 1024 MB is used, so the cache still fills.
    QTest::newRow("a limit of 0") << "[Tessaly]\nTextCacheMB=0\n"_ba << 3 << "TextCacheMB=0" + bad;
    QTest::newRow("a limit in words")
        << "[Tessaly]\nTextCacheMB=lots\n"_ba << 3 << "TextCacheMB=lots" + bad;
    // A FIFO with no writer must not hold up the run: it is named, and the defaults are used.
    QTest::newRow("a FIFO") << "fifo"_ba << 3
                            << "not a regular file, so the settings were not read: the defaults "
                               "hold\n"_ba;
}

// What the settings say of the cache holds as in the window; what is wrong
// with them is said once, and the search goes on with the defaults.
void TestCli::settingsFile() {
    QFETCH(QByteArray, conf);
    QFETCH(int, entries);
    QFETCH(QByteArray, says);
    QTemporaryDir config;
    QTemporaryDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    // This is the settings path the program reads under XDG_CONFIG_HOME.
    const QString file = config.path() + QStringLiteral("/Marrowind/Tessaly.conf");
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    if (conf == "fifo") {
        // 0600 is owner read and write, and no process ever opens the FIFO for writing.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conf);
    }
    const Outcome o = Run({QStringLiteral("fox"), QStringLiteral("fox.pdf")}, {}, env);
    QCOMPARE(o.code, 0);
    QCOMPARE(o.Lines().size(), 3);
    // The complaint, when there is one, names the settings file by its full path.
    QCOMPARE(o.err,
             says.isEmpty() ? QByteArray() : "tessaly-search: " + file.toUtf8() + ": " + says);
    int found = 0;
    for (QDirIterator it(cache.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next()) {
        ++found;
    }
    QCOMPARE(found, entries);
}
