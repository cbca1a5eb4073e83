#include "extract/converter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace tessaly;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A stand-in converter: a shell script with the given body.
QString WriteScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body,
                    bool executable = true) {
    QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return {};
    }
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) {
        perms |= QFile::ExeOwner;
    }
    f.setPermissions(perms);
    return path;
}

// Puts an environment variable back as it was when the test ends.
auto RestoreLater(const char* name) {
    const bool had = qEnvironmentVariableIsSet(name);
    return qScopeGuard([name, had, old = qgetenv(name)] {
        if (had) {
            qputenv(name, old);
        } else {
            qunsetenv(name);
        }
    });
}

}  // namespace

class TestConverter : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void converterPath_data() {
        QTest::addColumn<QStringList>("beside");  // name, or name + "*" for executable
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<bool>("is64Bit");
        QTest::addColumn<QString>("expected");  // "P/" beside the program, "S/" on PATH

        const QStringList both{u"pdftotext64*"_s, u"pdftotext32*"_s};
        QTest::newRow("64-bit beside") << both << true << true << u"P/pdftotext64"_s;
        QTest::newRow("32-bit beside") << both << true << false << u"P/pdftotext32"_s;
        QTest::newRow("other bitness only, PATH")
            << QStringList{u"pdftotext32*"_s} << true << true << u"S/pdftotext"_s;
        QTest::newRow("not executable, PATH")
            << QStringList{u"pdftotext64"_s} << true << true << u"S/pdftotext"_s;
        QTest::newRow("folder of that name, PATH")
            << QStringList{u"pdftotext64/"_s} << true << true << u"S/pdftotext"_s;
        QTest::newRow("nothing, 64-bit") << QStringList{} << false << true << u"P/pdftotext64"_s;
        QTest::newRow("nothing, 32-bit") << QStringList{} << false << false << u"P/pdftotext32"_s;
    }
    void converterPath() {
        QFETCH(QStringList, beside);
        QFETCH(bool, onPath);
        QFETCH(bool, is64Bit);
        QFETCH(QString, expected);

        QTemporaryDir program;
        QTemporaryDir path;
        QVERIFY(program.isValid() && path.isValid());
        for (const QString& name : beside) {
            if (name.endsWith(u'/')) {
                QVERIFY(QDir(program.path()).mkdir(name.chopped(1)));
            } else {
                const bool exe = name.endsWith(u'*');
                QVERIFY(
                    !WriteScript(program, exe ? name.chopped(1) : name, "exit 0", exe).isEmpty());
            }
        }
        if (onPath) {
            QVERIFY(!WriteScript(path, u"pdftotext"_s, "exit 0").isEmpty());
        }
        const auto restorePath = RestoreLater("PATH");
        qputenv("PATH", path.path().toLocal8Bit());

        // Only the prefix: a temporary folder's random name may hold "S/" too.
        expected = (expected.startsWith(u'P') ? program.path() : path.path()) + expected.mid(1);
        QCOMPARE(ConverterPath(program.path(), is64Bit), expected);
    }

    void buildCommandLine() {
        QCOMPARE(BuildCommandLine(u"/opt/my tools/pdftotext"_s, u"/tmp/a b/tmp.pdf"_s,
                                  u"/tmp/a b/tmp.txt"_s),
                 uR"("/opt/my tools/pdftotext" "/tmp/a b/tmp.pdf" "/tmp/a b/tmp.txt")"_s);
        QCOMPARE(BuildCommandLine(u"c"_s, QString(), u"t"_s), uR"("c" "" "t")"_s);
    }

    void tempFolder_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << true << u"/srv/my temp"_s << u"/srv/my temp"_s;
        QTest::newRow("unset") << false << QString() << QDir::tempPath();
        QTest::newRow("empty") << true << QString() << QDir::tempPath();
    }
    void tempFolder() {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const auto restoreTemp = RestoreLater("TEMP");
        if (set) {
            qputenv("TEMP", value.toLocal8Bit());
        } else {
            qunsetenv("TEMP");
        }
        const QString temp = TempFolder();
        QCOMPARE(temp, expected);
        QVERIFY(!temp.isEmpty() && temp != u"/"_s);
    }

    void exitAndErrorLine_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<QString>("reason");  // how DescribeFailure begins

        const QByteArray warning = "echo 'Syntax Warning: May not be a PDF file' >&2; ";
        QTest::newRow("success") << "exit 0"_ba << 0 << QString() << QString();
        QTest::newRow("other failure")
            << "exit 99"_ba << 99 << QString() << u"the converter failed (exit code 99)"_s;
        QTest::newRow("last error after a warning")
            << warning +
                   "echo 'Syntax Error: one' >&2; echo 'Syntax Error (120): two' >&2; "
                   "echo 'Syntax Warning: after' >&2; exit 1"
            << 1 << u"Syntax Error (120): two"_s << u"the file is damaged or not a PDF"_s;
        QTest::newRow("wrong password")
            << "echo 'Command Line Error: Incorrect password' >&2; exit 1"_ba << 1
            << u"Command Line Error: Incorrect password"_s << u"password-protected"_s;
        QTest::newRow("copying forbidden")
            << "echo 'Permission Error: Copying of text from this document is not allowed.' >&2; "
               "exit 3"_ba
            << 3 << u"Permission Error: Copying of text from this document is not allowed."_s
            << u"the file is password-protected against copying its text"_s;
        QTest::newRow("only warnings")
            << warning + "exit 1" << 1 << QString() << u"the file is damaged or not a PDF"_s;
        QTest::newRow("no error line: last that is not a warning")
            << "echo 'cannot go on' >&2; echo 'Syntax Warning: x' >&2; exit 2"_ba << 2
            << u"cannot go on"_s << u"the converter failed (exit code 2)"_s;
        QTest::newRow("crlf line end")
            << R"(printf 'Syntax Error: first\r\nsecond' >&2; exit 1)"_ba << 1
            << u"Syntax Error: first"_s << u"the file is damaged or not a PDF"_s;
        QTest::newRow("standard output not taken")
            << "echo 'Syntax Error: out'; echo err >&2; exit 0"_ba << 0 << u"err"_s << QString();
        QTest::newRow("long line capped")
            << R"(printf 'Syntax Error: ' >&2; head -c 100000 /dev/zero | tr '\0' x >&2; exit 1)"_ba
            << 1 << u"Syntax Error: "_s + QString(486, u'x') + u"..."_s
            << u"the file is damaged or not a PDF"_s;
        // Far more than a pipe holds: the converter must not block writing it,
        // and the error at the end is still found.
        QTest::newRow("megabytes of warnings, then the error")
            << "yes 'Syntax Warning: noise' | head -n 300000 >&2; "
               "echo 'Syntax Error: the real one' >&2; exit 1"_ba
            << 1 << u"Syntax Error: the real one"_s << u"the file is damaged or not a PDF"_s;
    }
    void exitAndErrorLine() {
        QFETCH(QByteArray, body);
        QFETCH(int, exitCode);
        QFETCH(QString, errorLine);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString script = WriteScript(dir, u"conv"_s, body);

        ShellOptions options;
        options.timeout = 60s;
        options.watchFor = ConverterWatchedErrors();
        const ShellOutcome o = ShellAndWait(script, {}, options);
        QVERIFY(o.started);
        QVERIFY(!o.crashed && !o.timedOut && !o.cancelled);
        QCOMPARE(o.exitCode, exitCode);
        QCOMPARE(o.errorLine, errorLine);
        if (exitCode != 0) {
            // The converter's own words add nothing to a wrong password.
            const bool alone = errorLine.isEmpty() || ConverterWantsPassword(o);
            QCOMPARE(DescribeFailure(o), alone ? reason : reason + u": "_s + errorLine);
        }
    }

    void startFailures() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ShellOutcome missing = ShellAndWait(dir.filePath(u"pdftotext64"_s), {});
        QVERIFY(!missing.started);
        QCOMPARE(missing.exitCode, kStartFailedNotFound);

        const QString plain = WriteScript(dir, u"plain"_s, "exit 0", false);
        const ShellOutcome denied = ShellAndWait(plain, {});
        QVERIFY(!denied.started);
        QCOMPARE(denied.exitCode, kStartFailedDenied);

        QVERIFY(!DescribeFailure(missing).isEmpty());
        QVERIFY(DescribeFailure(missing) != DescribeFailure(denied));
    }

    void crash() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString script =
            WriteScript(dir, u"conv"_s, "echo 'about to fail' >&2; kill -SEGV $$");
        const ShellOutcome o = ShellAndWait(script, {});
        QVERIFY(o.started);
        QVERIFY(o.crashed);
        QVERIFY(!o.timedOut && !o.cancelled);
        QCOMPARE(o.errorLine, u"about to fail"_s);
        QCOMPARE(DescribeFailure(o), u"the converter crashed: about to fail"_s);
    }

    // A hung converter is killed. Without exec the shell's child keeps the
    // error pipe open after the shell itself is gone.
    void stopped_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("how");  // "timeout", "cancel before", "cancel later"
        for (const char* how : {"timeout", "cancel before", "cancel later"}) {
            QTest::addRow("%s, exec", how) << "exec sleep 30"_ba << QString::fromLatin1(how);
            QTest::addRow("%s, child", how) << "sleep 8"_ba << QString::fromLatin1(how);
        }
    }
    void stopped() {
        QFETCH(QByteArray, body);
        QFETCH(QString, how);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString script = WriteScript(dir, u"conv"_s, body);

        std::atomic<bool> cancel{how == u"cancel before"_s};
        ShellOptions options;
        options.cancel = &cancel;
        options.timeout = how == u"timeout"_s ? std::chrono::milliseconds(300) : 60s;
        std::thread canceller;
        if (how == u"cancel later"_s) {
            canceller = std::thread([&cancel] {
                std::this_thread::sleep_for(300ms);
                cancel = true;
            });
        }
        QElapsedTimer timer;
        timer.start();
        const ShellOutcome o = ShellAndWait(script, {}, options);
        const qint64 ms = timer.elapsed();
        if (canceller.joinable()) {
            canceller.join();
        }
        QVERIFY(o.started);
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
        QCOMPARE(o.timedOut, how == u"timeout"_s);
        QCOMPARE(o.cancelled, how != u"timeout"_s);
        QVERIFY(!o.crashed);
        if (how != u"cancel before"_s) {
            QVERIFY(ms >= 250);
        }
    }

    // The text through a pipe: taken only when the converter ended well and
    // its text is whole, however much of it there is.
    void pipedText_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("size");     // of the text taken; -1: none
        QTest::addColumn<QString>("reason");  // why none, in part
        QTest::newRow("more than a pipe holds")
            << "yes 'a line of text' | head -c 3000000; printf '\\f'"_ba << qint64(3000001)
            << QString();
        QTest::newRow("UTF-16") << R"(printf '\377\376a\000\f\000')"_ba << qint64(6) << QString();
        QTest::newRow("a child keeps the pipe open")
            << "sleep 5 & printf 'text\\f'; exit 0"_ba << qint64(5) << QString();
        QTest::newRow("exits 0 with half a page")
            << "printf 'page one\\fpage t'"_ba << qint64(-1) << u"cut short"_s;
        QTest::newRow("UTF-16 cut in a unit")
            << R"(printf '\377\376a\000\f')"_ba << qint64(-1) << u"cut short"_s;
        QTest::newRow("exits 0 with nothing") << "exit 0"_ba << qint64(-1) << u"no text"_s;
        QTest::newRow("more than the limit")
            << "head -c 70000000 /dev/zero; printf '\\f'"_ba << qint64(-1) << u"more than 64 MB"_s;
        QTest::newRow("killed while writing")
            << "printf 'page one\\f'; kill -9 $$"_ba << qint64(-1) << u"crashed"_s;
        QTest::newRow("fails after writing")
            << "printf 'page one\\f'; exit 1"_ba << qint64(-1) << u"damaged"_s;
    }
    void pipedText() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ShellOptions options;
        options.maxOutput = kMaxTextBytes;
        QElapsedTimer timer;
        timer.start();
        const ShellOutcome o = ShellAndWait(WriteScript(dir, u"conv"_s, body), {}, options);
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QString why;
        const std::optional<QByteArray> text = WholeConverterText(o, &why);
        QCOMPARE(text ? text->size() : -1, size);
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    void argumentsPassedIntact() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString script = WriteScript(
            dir, u"conv"_s, R"(for a in "$@"; do printf '%s\0' "$a"; done > "$0.args")");
        QVERIFY(QFile::rename(script, dir.filePath(u"my conv"_s)));
        const QStringList args{u"/tmp/my dir/tmp.pdf"_s, u"-layout"_s,
                               u"it's \"quoted\""_s,     u"$HOME; rm -rf x | *"_s,
                               u"caf\u00e9 \u0130"_s,    QString()};
        const ShellOutcome o = ShellAndWait(dir.filePath(u"my conv"_s), args);
        QVERIFY(o.started);
        QCOMPARE(o.exitCode, 0);
        QFile f(dir.filePath(u"my conv.args"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<QByteArray> got = f.readAll().split('\0');
        QCOMPARE(got.takeLast(), QByteArray());
        QStringList decoded;
        for (const QByteArray& a : std::as_const(got)) {
            decoded.append(QString::fromUtf8(a));
        }
        QCOMPARE(decoded, args);
    }
};

QTEST_GUILESS_MAIN(TestConverter)
#include "test_converter.moc"
