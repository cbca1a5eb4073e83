// The text file and the clipboard text, byte for byte, and the save and copy
// commands end to end through the scripted platform.
#include "core/commanderror.h"
#include "exportfixture.h"
#include "reference.h"
#include "results/exportcommands.h"
#include "results/textexport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace results;

using namespace Qt::StringLiterals;

// Each test builds rows through the fixture's Table or Window and compares exact strings, bytes,
// dialog calls, messages and pointer states. The saved form keeps a tab after each non-empty cell,
// while the copied form pads the path column into aligned text.
class TestTextExport : public QObject {
    Q_OBJECT
  private:
    // One temporary folder serves every test in the class. initTestCase stops the run early if it
    // could not be made, since Path builds file names inside it.
    QTemporaryDir dir_;

    QString Path(const QString& name) const { return dir_.filePath(name); }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void textForms_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("copied");
        // The saved form writes a header, then each non-empty cell followed by a tab, with CRLF
        // line ends. The copied form pads each path with spaces to the widest path: "/docs/bb.pdf"
        // is 12 units, so "/docs/a.pdf" at 11 gets one space, then a tab and the excerpt.
        QTest::newRow("two results, none ticked")
            << kTwo
            << u"Results (File)\t Where\t\r\n/docs/a.pdf\tone salad\t\r\n/docs/bb.pdf\ttwo salad\t\r\n"_s
            << u"/docs/a.pdf \tone salad\r\n/docs/bb.pdf\ttwo salad\r\n"_s;
        // With the first row's excerpt empty, the header loses its second column. That empty cell
        // leaves only the path and its tab in both forms.
        QTest::newRow("empty first-row excerpt")
            << QList<ListRow>{R({u"/a.pdf"_s, u""_s}), R({u"/b.pdf"_s, u"salad"_s})}
            << u"Results (File)\t\r\n/a.pdf\t\r\n/b.pdf\tsalad\t\r\n"_s
            << u"/a.pdf\t\r\n/b.pdf\tsalad\r\n"_s;
        // The saved form skips the empty path, so "salad" lands in the first column. The copied
        // form fills that path with six spaces, the width of "/a.pdf" and "/c.pdf".
        QTest::newRow("empty path moves left in the file, keeps its place in the copy")
            << QList<ListRow>{R({u"/a.pdf"_s, u"x"_s}), R({u""_s, u"salad"_s}), R({u"/c.pdf"_s})}
            << u"Results (File)\t Where\t\r\n/a.pdf\tx\t\r\nsalad\t\r\n/c.pdf\t\r\n"_s
            << u"/a.pdf\tx\r\n      \tsalad\r\n/c.pdf\t\r\n"_s;
        // Tabs and line breaks inside a cell pass through unescaped in both forms.
        QTest::newRow("tab and line break inside texts")
            << QList<ListRow>{R({u"/a.pdf"_s, u"one\ttwo\r\nthree"_s})}
            << u"Results (File)\t Where\t\r\n/a.pdf\tone\ttwo\r\nthree\t\r\n"_s
            << u"/a.pdf\tone\ttwo\r\nthree\r\n"_s;
        // The copy strips trailing spaces from the excerpt, turning "   " into nothing. It keeps
        // the trailing space of "/b.pdf " and pads "/a.pdf" to that seven-unit width. The saved
        // form keeps every space.
        QTest::newRow("trailing spaces of the last text")
            << QList<ListRow>{R({u"/a.pdf"_s, u"salad  "_s}), R({u"/b.pdf "_s, u"   "_s})}
            << u"Results (File)\t Where\t\r\n/a.pdf\tsalad  \t\r\n/b.pdf \t   \t\r\n"_s
            << u"/a.pdf \tsalad\r\n/b.pdf \t\r\n"_s;
        // Only ticked rows are copied, yet the width comes from every row. The unticked
        // "/long/path/b.pdf" is 16 units, so "/a.pdf" and "/c.pdf" each get ten spaces.
        QTest::newRow("unticked long path widens the ticked lines")
            << QList<ListRow>{R({u"/a.pdf"_s, u"x"_s}, true), R({u"/long/path/b.pdf"_s, u"y"_s}),
                              R({u"/c.pdf"_s, u"z"_s}, true)}
            << u"Results (File)\t Where\t\r\n/a.pdf\tx\t\r\n/long/path/b.pdf\ty\t\r\n/c.pdf\tz\t\r\n"_s
            << u"/a.pdf          \tx\r\n/c.pdf          \tz\r\n"_s;
        // U+1D11E is a surrogate pair, so "\U0001D11E.pdf" counts as six units. Against
        // "abcdefg.pdf" at eleven units, that leaves five spaces of padding.
        QTest::newRow("widths count 16-bit units")
            << QList<ListRow>{R({u"\U0001D11E.pdf"_s, u"a"_s}), R({u"abcdefg.pdf"_s, u"b"_s})}
            << u"Results (File)\t Where\t\r\n\U0001D11E.pdf\ta\t\r\nabcdefg.pdf\tb\t\r\n"_s
            << u"\U0001D11E.pdf     \ta\r\nabcdefg.pdf\tb\r\n"_s;
        // No rows give a null string in both forms, not a lone header.
        QTest::newRow("empty list") << QList<ListRow>{} << QString() << QString();
    }
    void textForms() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(QString, saved);
        QFETCH(QString, copied);
        QCOMPARE(SaveListViewText(Table(rows)), saved);
        QCOMPARE(CopyListViewText(Table(rows)), copied);
    }

    void fileBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The file is UTF-8 with no byte-order mark and gets one more CRLF after the text. A text
        // ending in CRLF therefore ends the file with two.
        QTest::newRow("UTF-8 without a mark")
            << u"\u00e9\u20ac\U0001D11E\t\r\n"_s
            << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\t\r\n\r\n");
        // Empty text still writes the closing CRLF.
        QTest::newRow("empty text") << QString() << QByteArray("\r\n");
        // A surrogate pair across the encoder's 1 MiB pieces must stay whole.
        const QString big = QString((1 << 20) - 1, u'a') + u"\U0001D11E"_s + u"z"_s;
        // The high surrogate sits at index 1048575, the last unit of the first 1 MiB piece, and
        // the low one at 1048576, the first unit of the next.
        QTest::newRow("pair across pieces") << big << big.toUtf8() + "\r\n";
    }
    void fileBytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const QString path = Path(u"bytes.txt"_s);
        QVERIFY(Put(
            path, QByteArray(3 << 20, 'x')));  // a longer file is replaced, not overwritten in part
        WriteTextFile(text, path);
        QCOMPARE(Bytes(path), bytes);
    }

    // Rows written in slices give the same bytes as the text built whole,
    // across slice ends and with empty cells and non-ASCII text.
    void slicedSaveMatchesWholeText() {
        QList<ListRow> rows;
        // Every 13th row has an empty path and every 7th an empty excerpt. Rows with i divisible
        // by 5 repeat the excerpt zero times, so rows 0 and 91, among others, have both cells
        // empty.
        for (int i = 0; i < 10000; ++i) {
            rows.append(R({i % 13 == 0 ? QString() : u"/d/\u00e9%1.pdf"_s.arg(i),
                           i % 7 == 0 ? QString() : u"x\U0001D11E"_s.repeated(i % 5)}));
        }
        const QString whole = Path(u"whole.txt"_s), sliced = Path(u"sliced.txt"_s);
        WriteTextFile(SaveListViewText(Table(rows)), whole);
        SaveListViewAsText(Table(rows), sliced);
        QCOMPARE(Bytes(sliced), Bytes(whole));
        // The size check makes the comparison cover a large file rather than two near-empty ones.
        QVERIFY(Bytes(whole).size() > 100000);
        // An empty list writes no file at all rather than an empty one.
        SaveListViewAsText(Table({}), Path(u"none.txt"_s));
        QVERIFY(!QFile::exists(Path(u"none.txt"_s)));
    }

    void writeFailuresNameTheFile_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << u"no such folder/out.txt"_s;
        QTest::newRow("target is a folder") << u"."_s;
    }
    void writeFailuresNameTheFile() {
        QFETCH(QString, path);
        const QString full = Path(path);
        try {
            SaveListViewAsText(Table({R({u"x"_s})}), full);
            QFAIL("no failure");
        } catch (const CommandError& e) {
            // "Cannot write " and ": " take 15 units together, so the size check below demands at
            // least one character of reason after the path.
            QVERIFY2(e.description().startsWith(u"Cannot write "_s + full + u": "_s),
                     qPrintable(e.description()));
            QVERIFY(e.description().size() > full.size() + 15);  // a reason follows
        }
    }

    // The write fails part way (the file-size limit stands in for a full disk):
    // the report is shown, the pointer comes back and the old file is intact.
    void failedSaveKeepsTheOldFile() {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"results.txt"_s);
        const QByteArray good("good results\r\n");
        QVERIFY(Put(path, good));
        // The single 1 MiB excerpt makes the write large enough to run past the size limit part
        // way.
        Window w({R({u"/a.pdf"_s, QString(1 << 20, u'x')})});
        w.platform.saveAnswers.push_back(path);
        QVERIFY(
            FinishOnFullDisk([&] { return SaveResultsAsText(w.platform, w.results, w.pointer); }));
        QCOMPARE(w.platform.messages.size(), 1);
        const auto& m = w.platform.messages.at(0);
        QCOMPARE(m.title, u"Application Error"_s);
        QCOMPARE(m.icon, Platform::Icon::Warning);
        QVERIFY2(m.text.startsWith(u"Cannot write "_s + path + u": "_s), qPrintable(m.text));
        QVERIFY2(m.text.endsWith(u"\r\nin Tessaly11/7/2013.Form1.PushButton4_Click at line 114"_s +
                                 kReportTail),
                 qPrintable(m.text));
        // The pointer shows the hourglass during the save and returns to normal even though the
        // save failed.
        QCOMPARE(w.PointerStates(), (QList<int>{PointerShape::Hourglass, PointerShape::Normal}));
        QCOMPARE(Bytes(path), good);
        // Only the original name remains in the folder, so the failed save leaves no other file
        // behind.
        QCOMPARE(Entries(folder.path()), QStringList{u"results.txt"_s});
    }

    void readOnlyFolderKeepsTheFile() {
        if (geteuid() == 0) {
            // Root may write into any folder, so the check runs again as nobody.
            if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty()) {
                QSKIP("running as root without setpriv");
            }
            const QStringList asNobody{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s};
            // setpriv first runs test -x on this program as nobody. If that user cannot execute
            // it, the rerun cannot happen, so the test is skipped.
            if (QProcess::execute(
                    u"setpriv"_s,
                    asNobody + QStringList{u"test"_s, u"-x"_s,
                                           QCoreApplication::applicationFilePath()}) != 0) {
                QSKIP("nobody cannot run this test program from where it was built");
            }
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            // The child runs only this test function as nobody, with errors merged into its output
            // so that a failure shows the child's full log.
            p.start(u"setpriv"_s, asNobody + QStringList{QCoreApplication::applicationFilePath(),
                                                         u"readOnlyFolderKeepsTheFile"_s});
            QVERIFY(p.waitForFinished(60000));
            const QByteArray out = p.readAll();
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, out.constData());
            // A skipped test also exits with code zero, so the PASS line proves the child actually
            // ran the checks.
            QVERIFY2(out.contains("PASS   : TestTextExport::readOnlyFolderKeepsTheFile()"),
                     out.constData());
            return;
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(u"results.txt"_s);
        const QByteArray good("good results\r\n");
        QVERIFY(Put(path, good));
        // The owner keeps read and execute on the folder but loses write, so no entry can be
        // created or renamed in it. The file itself keeps its own permissions.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        Window w(kTwo);
        w.platform.saveAnswers.push_back(path);
        const bool finished = Finish(SaveResultsAsText(w.platform, w.results, w.pointer));
        // Write permission comes back before any check, because a failing QVERIFY returns at once
        // and QTemporaryDir could then not clear the folder.
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(finished);
        QCOMPARE(w.platform.messages.size(), 1);
        QVERIFY2(w.platform.messages.at(0).text.startsWith(u"Cannot write "_s + path),
                 qPrintable(w.platform.Texts().join(u'|')));
        QVERIFY(w.platform.messages.at(0).text.contains(u"PushButton4_Click at line 114"_s));
        QCOMPARE(Bytes(path), good);
        QCOMPARE(w.pointer.State(), PointerShape::Normal);
    }

    void saveCommand_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("pointer");
        const QList<int> busyThenNormal{PointerShape::Hourglass, PointerShape::Normal};
        // The saved file is the saved form plus the closing CRLF, hence the doubled line end.
        QTest::newRow("saved") << kTwo << true << QStringList()
                               << QByteArray(
                                      "Results (File)\t Where\t\r\n/docs/a.pdf\tone salad\t\r\n"
                                      "/docs/bb.pdf\ttwo salad\t\r\n\r\n")
                               << busyThenNormal;
        // Cancelling the dialog writes nothing, shows nothing and never changes the pointer.
        QTest::newRow("cancelled")
            << kTwo << false << QStringList() << QByteArray() << QList<int>();
        // The dialog is still shown for an empty list. The message comes afterwards, and the
        // pointer still goes busy and back.
        QTest::newRow("empty list, told after the dialog")
            << QList<ListRow>{} << true << QStringList{u"There are no results to save."_s}
            << QByteArray() << busyThenNormal;
    }
    void saveCommand() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(bool, answer);
        QFETCH(QStringList, messages);
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, pointer);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"out"_s);  // no extension is added
        Window w(rows);
        if (answer) {
            w.platform.saveAnswers.push_back(path);
        }
        QVERIFY(Finish(SaveResultsAsText(w.platform, w.results, w.pointer)));
        QCOMPARE(w.platform.dialogTitles, QStringList{u"Save List"_s});
        QCOMPARE(w.platform.dialogFilters, QStringList{u"Text Files (*.txt);;All Files (*)"_s});
        QCOMPARE(w.platform.Texts(), messages);
        // Plain messages carry the application's title and no icon, unlike the error report's
        // warning.
        for (const auto& m : w.platform.messages) {
            QCOMPARE(m.title, u"Tessaly"_s);
            QCOMPARE(m.icon, Platform::Icon::None);
        }
        // The folder holds the file only when bytes were expected.
        QCOMPARE(Entries(folder.path()), file.isNull() ? QStringList() : QStringList{u"out"_s});
        QCOMPARE(Bytes(path), file);
        QCOMPARE(w.PointerStates(), pointer);
    }

    void copyCommand_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("none ticked copies all")
            << kTwo << true << u"/docs/a.pdf \tone salad\r\n/docs/bb.pdf\ttwo salad\r\n"_s;
        QTest::newRow("ticked only")
            << QList<ListRow>{R({u"/a.pdf"_s, u"x"_s}), R({u"/b.pdf"_s, u"y"_s}, true)} << true
            << u"/b.pdf\ty\r\n"_s;
        // Nothing to copy leaves the clipboard unset and its old text in place.
        QTest::newRow("empty list leaves the clipboard")
            << QList<ListRow>{} << false << u"before"_s;
    }
    void copyCommand() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(bool, set);
        QFETCH(QString, clipboard);
        Window w(rows);
        // Seeding the clipboard makes an untouched clipboard detectable.
        w.platform.clipboard = u"before"_s;
        QVERIFY(Finish(CopyResultsToClipboard(w.platform, w.results, w.pointer)));
        QCOMPARE(w.platform.clipboardSet, set);
        QCOMPARE(w.platform.clipboard, clipboard);
        // The same notice is expected for every row, the empty list included.
        QCOMPARE(w.platform.Texts(),
                 QStringList{
                     u"Results have been copied to the clipboard.\r\rClick a text area where you "
                     "normally type and press Ctrl+V to paste the clipboard."_s});
        QCOMPARE(w.platform.messages.at(0).title, u"Tessaly"_s);
        QCOMPARE(w.platform.messages.at(0).icon, Platform::Icon::None);
        QCOMPARE(w.pointer.State(), PointerShape::Normal);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the tests need no display, and the clipboard
// exists only as the scripted platform's field. The generated main also accepts a test function
// name, which the root rerun relies on.
QTEST_GUILESS_MAIN(TestTextExport)
#include "test_export_text.moc"
