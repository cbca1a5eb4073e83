// Password-protected PDFs in tessaly-search: opened with the passwords of
// --password-file, never with a password on a child program's command line,
// and never with their text in the text cache. Every child program is a
// stand-in first on PATH that notes its command line, then runs the real one.
#include "cliharness.h"
#include "standin.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

class TestPasswords : public QObject, private CliHarness {
    Q_OBJECT
  private:
    QTemporaryDir bin_;
    QString Log() const { return bin_.filePath(u"commands.log"_s); }

    void Encrypt(const QString& from, const QString& to, const QString& password) const {
        QCOMPARE(QProcess::execute(u"qpdf"_s, {u"--encrypt"_s, password, u"Owner-Gull-9"_s,
                                               u"256"_s, u"--"_s, Path(from), Path(to)}),
                 0);
    }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The cache's entries: every file but the indexes'.
    static int CacheEntries(const QString& folder) {
        int n = 0;
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            n += it.next().contains(u".sqlite"_s) ? 0 : 1;  // the indexes
        }
        return n;
    }

  private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"qpdf"_s).isEmpty()) {
            QSKIP("qpdf is not installed");
        }
        SetUp();
        Encrypt(u"fox.pdf"_s, u"secret.pdf"_s, u"Tern-Quay-42"_s);
        Encrypt(u"fox.pdf"_s, u"secret2.pdf"_s, u"Tern-Quay-42"_s);
        Encrypt(u"fox.pdf"_s, u"other.pdf"_s, u"Pike-Moor-7"_s);
        // A password that is not UTF-8 (caf\xe9): only a shell hands qpdf its bytes.
        QCOMPARE(QProcess::execute(u"sh"_s, {u"-c"_s,
                                             u"qpdf --password-mode=bytes --encrypt \"$(printf "
                                             u"'caf\\351')\" o 256 -- \"$0\" \"$1\""_s,
                                             Path(u"fox.pdf"_s), Path(u"latin1.pdf"_s)}),
                 0);
        for (const QString& name :
             {u"pdftotext"_s, u"qpdf"_s, u"pdfimages"_s, u"pdfinfo"_s, u"pdftoppm"_s}) {
            const QString real = QStandardPaths::findExecutable(name);
            QVERIFY2(!real.isEmpty(), qPrintable(name));
            // With CUT set, qpdf's copy is cut short as a full disk cuts it,
            // though qpdf says all went well.
            const QString cut =
                name == u"qpdf"
                    ? u"[ -n \"$CUT\" ] && { '%1' \"$@\" | head -c 900; exit 0; }\n"_s.arg(real)
                    : QString();
            WriteStandIn(bin_.path(), name,
                         u"printf '%s\\n' \"$0 $*\" >> '%1'\n"_s.arg(Log()) + cut +
                             u"exec '%1' \"$@\""_s.arg(real));
        }
    }
    void cleanup() { CheckTempEmpty(); }

    void passwordFile_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("passwords");  // the password file's content
        QTest::addColumn<QString>("from");          // "file", "stdin" or "closed" (stdin)
        QTest::addColumn<QStringList>("lines");     // PATH<TAB>PAGE
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("named");  // "password-protected"
        QTest::addColumn<QByteArray>("reason");  // on standard error, else ""
        QTest::newRow("right password after a wrong one")
            << QStringList{"secret.pdf"} << "Wren-Hill-1\r\nTern-Quay-42\n"_ba << u"file"_s
            << QStringList{"secret.pdf\t2"} << 0 << QStringList() << QByteArray();
        QTest::newRow("wrong password")
            << QStringList{"secret.pdf"} << "Wren-Hill-1\n"_ba << u"file"_s << QStringList() << 2
            << QStringList{"secret.pdf"} << QByteArray();
        QTest::newRow("decrypted copy cut short")
            << QStringList{"secret.pdf"} << "Tern-Quay-42\n"_ba << u"file"_s << QStringList() << 2
            << QStringList() << "secret.pdf: qpdf's decrypted copy was cut short\n"_ba;
        QTest::newRow("two files one password, on standard input")
            << QStringList{"secret.pdf", "fox.pdf", "other.pdf", "secret2.pdf"}
            << "Tern-Quay-42\n"_ba << u"stdin"_s
            << QStringList{"secret.pdf\t2", "fox.pdf\t2", "secret2.pdf\t2"} << 0
            << QStringList{"other.pdf"} << QByteArray();
        // A line's bytes reach qpdf as they are; UTF-16 with its byte-order
        // mark is read as text.
        QTest::newRow("Latin-1 password")
            << QStringList{"latin1.pdf"} << "caf\xe9\n"_ba << u"file"_s
            << QStringList{"latin1.pdf\t2"} << 0 << QStringList() << QByteArray();
        QTest::newRow("UTF-16 file with its byte-order mark")
            << QStringList{"secret.pdf"}
            << QByteArray::fromRawData(reinterpret_cast<const char*>(u"\uFEFFTern-Quay-42\r\n"), 30)
            << u"file"_s << QStringList{"secret.pdf\t2"} << 0 << QStringList() << QByteArray();
        QTest::newRow("closed standard input: no password given")
            << QStringList{"secret.pdf"} << QByteArray() << u"closed"_s << QStringList() << 2
            << QStringList{"secret.pdf"} << "-: no password given\n"_ba;
        // More than 1,000 lines or 1 MB is refused as a usage error that
        // names the file, before any file is searched.
        QTest::newRow("1001 lines")
            << QStringList{"secret.pdf"} << "x\n"_ba.repeated(1001) << u"stdin"_s << QStringList()
            << 2 << QStringList() << "the password file '-' is larger than 1 MB or 1000 lines"_ba;
        QTest::newRow("1 MB and a byte")
            << QStringList{"secret.pdf"} << QByteArray((1 << 20) + 1, 'x') << u"file"_s
            << QStringList() << 2 << QStringList()
            << "is larger than 1 MB or 1000 lines\nUsage:"_ba;
    }
    void passwordFile() {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, passwords);
        QFETCH(QString, from);
        const bool standardInput = from != u"file";
        QFETCH(QStringList, lines);
        QFETCH(int, code);
        QFETCH(QStringList, named);
        QFETCH(QByteArray, reason);
        QFile::remove(Log());
        QTemporaryDir cache;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CACHE_HOME"_s, cache.path());
        env.insert(u"PATH"_s, bin_.path() + u':' + env.value(u"PATH"_s));
        if (!reason.isEmpty()) {
            env.insert(u"CUT"_s, u"1"_s);
        }
        const QString passwordFile = bin_.filePath(u"passwords"_s);
        QFile f(passwordFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(passwords) >= 0);
        f.close();
        const QStringList args = QStringList{"-n", "--password-file"} +
                                 QStringList{standardInput ? u"-"_s : passwordFile} +
                                 QStringList{"Page two ends"} + files;
        const Outcome o =
            from == u"closed"
                ? Start(u"sh"_s, QStringList{u"-c"_s, u"exec \"$0\" \"$@\" <&-"_s, program_} + args,
                        {}, env)
                : Start(program_, args, {}, env, standardInput ? passwords : QByteArray());

        QStringList got;
        for (const QByteArray& line : o.Lines()) {
            got.append(QString::fromUtf8(line).section(u'\t', 0, 1));
        }
        QCOMPARE(got, lines);
        QCOMPARE(o.code, code);
        QCOMPARE(o.err.count("password-protected"), named.size());
        // The password read did not open it; with none read, it is only locked.
        const QByteArray locked =
            passwords.trimmed().isEmpty() || from == u"closed"_s
                ? ": password-protected"
                : ": password-protected; the password given did not open it\n";
        for (const QString& name : named) {
            QVERIFY2(o.err.contains(name.toUtf8() + locked), o.err.constData());
        }
        QVERIFY2(o.err.contains(reason), o.err.constData());
        // Every password was handed over through qpdf's standard input, and
        // none stood on a command line.
        const QByteArray log = ReadAll(Log());
        const bool tried = !o.err.contains("Usage:") && !o.err.contains("no password given");
        QVERIFY2(tried == log.contains("/qpdf --password-file=- --decrypt "), log.constData());
        for (const QByteArray& password : passwords.split('\n')) {
            QVERIFY2(!log.contains(password.trimmed()) || password.trimmed().isEmpty(),
                     log.constData());
        }
        // Only the unprotected file's text is kept.
        QCOMPARE(CacheEntries(cache.path()), files.count(u"fox.pdf"_s));
    }

    // On a terminal the prompt comes on standard error, what is typed is not
    // shown, and the terminal is as it was once the passwords are read.
    void typedPasswordsAreNotShown() {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QByteArray slave = ::ptsname(master);
        const int terminal = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        const auto closing = qScopeGuard([&] {
            ::close(terminal);
            ::close(master);
        });
        QTemporaryDir cache;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TEMP"_s, temp_.path());
        env.insert(u"XDG_CACHE_HOME"_s, cache.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(data_.path());
        p.setStandardInputFile(QString::fromLocal8Bit(slave));
        p.start(program_,
                {u"-n"_s, u"--password-file"_s, u"-"_s, u"Page two ends"_s, u"secret.pdf"_s});
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += p.readAllStandardError())
                .startsWith("Password for protected files (empty line ends): "),
            20000);
        QCOMPARE(::write(master, "Tern-Quay-42\n\n", 15), 15);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().startsWith("secret.pdf\t2\t"));
        QByteArray shown(4096, '\0');
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        shown.resize(std::max<ssize_t>(::read(master, shown.data(), shown.size()), 0));
        QVERIFY2(!shown.contains("Tern"), shown.constData());
        termios after{};
        QVERIFY(::tcgetattr(terminal, &after) == 0 && (after.c_lflag & ECHO) != 0);
    }
};

QTEST_MAIN(TestPasswords)
#include "test_passwords.moc"
