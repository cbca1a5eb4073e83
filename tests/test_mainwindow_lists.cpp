// The real window's two lists under the offscreen platform: the file list
// filled through the buttons and by drops and its rows removed, the results
// opened, with the scripted platform answering in place of the desktop.
#include "commands/addcommands.h"
#include "core/filename.h"
#include "fakeplatform.h"
#include "pdfmaker.h"
#include "shell/listview.h"
#include "shell/mainwindow.h"
#include "standin.h"
#include "windowfixture.h"
#include "windowparts.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

using results::ResultRow;

using namespace filelist;
using namespace Qt::StringLiterals;

namespace {
// Removes a file by its bytes when the test ends: QTemporaryDir cannot remove
// a name that is not UTF-8.
struct RemovedAtEnd {
    // The name as raw bytes, passed to unlink without any decoding.
    QByteArray path;
    // The result of unlink is not checked. Because the test declares this holder before its
    // window, the holder is destroyed after the window.
    ~RemovedAtEnd() { ::unlink(path.constData()); }
};
}  // namespace

// Drives the file list and the results list of a real MainWindow through clicks, keys and drag
// events, while FakePlatform supplies the dialog answers and records what was opened and what
// messages were shown.
class TestMainWindowLists : public QObject {
    Q_OBJECT
  private:
    // Holds the PDFs made by Pdf for the whole life of the test object.
    QTemporaryDir dir_;

    QString Pdf(const QString& name, const QString& text) const {
        return MakePdfIn(dir_, name, text);
    }
    // Takes a row counted from 1, as the list commands use, and makes Qt row row-1 the current
    // one.
    static void Select(ListView* view, int row) {
        view->setCurrentIndex(view->model()->index(row - 1, 0));
    }
    // Drags the data onto the file list and drops it there; false when the
    // list refuses the drag or its walk through what was dropped has not
    // ended in time.
    static bool DropOnFileList(MainWindow& w, QMimeData& data) {
        // Drag and drop events for an item view go to its viewport, so they are sent there rather
        // than to the view itself.
        QWidget* target = Part<ListView>(w, "ListView1")->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A real drag is only dropped after its enter event is accepted, so the drop is only sent
        // in that case.
        if (!enter.isAccepted()) {
            return false;
        }
        // The spy is made before the drop, so it is already listening when the drop starts the
        // walk through what was dropped.
        QSignalSpy walked(&FolderAdd(w), &FolderAddCommand::walkFinished);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return walked.wait(10000);
    }

  private Q_SLOTS:
    void initTestCase() {
        // The window keeps a text cache and settings; keep them out of the user's.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Delete removes the selected row "b" with no modifier, with Shift or with Ctrl, but Backspace
    // leaves all three rows.
    void removingRowsFromTheFileList_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("left");
        const QStringList all{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        const QStringList withoutB{QStringLiteral("a"), QStringLiteral("c")};
        QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << withoutB;
        QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << withoutB;
        QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << withoutB;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << all;
    }
    void removingRowsFromTheFileList() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, left);
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        // The rows are plain texts that name no files.
        FileList(w).AddTexts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Row 2 is "b", the row each case expects to lose.
        Select(Part<ListView>(w, "ListView1"), 2);
        QTest::keyClick(Part<ListView>(w, "ListView1"), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FileList(w).Texts(), left);
        QVERIFY(p.messages.isEmpty());
    }

    void doubleClickAndNothingSelected() {
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        FileList(w).AddTexts({QStringLiteral("a"), QStringLiteral("b")});
        // With no row current, Delete removes nothing.
        QTest::keyClick(Part<ListView>(w, "ListView1"), Qt::Key_Delete);  // nothing selected yet
        QCOMPARE(FileList(w).Count(), 2);
        const QRect r = Part<ListView>(w, "ListView1")
                            ->visualRect(Part<ListView>(w, "ListView1")->model()->index(0, 0));
        // The single click makes row 1 current, and the double-click on it then removes "a",
        // leaving only "b".
        QTest::mouseClick(Part<ListView>(w, "ListView1")->viewport(), Qt::LeftButton, {},
                          r.center());
        QTest::mouseDClick(Part<ListView>(w, "ListView1")->viewport(), Qt::LeftButton, {},
                           r.center());
        QCOMPARE(FileList(w).Texts(), QStringList{QStringLiteral("b")});
        QTest::mouseClick(Part<QPushButton>(w, "PushButton9"), Qt::LeftButton);
        QCOMPARE(FileList(w).Count(), 0);
        // A second click on PushButton9 finds the list already empty, and the messages check below
        // shows that it says nothing.
        QTest::mouseClick(Part<QPushButton>(w, "PushButton9"),
                          Qt::LeftButton);  // clearing an empty list says nothing
        QVERIFY(p.messages.isEmpty());
    }

    void openingResults() {
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        const QString real = Pdf(QStringLiteral("open me.pdf"), QStringLiteral("x"));
        // With no results, both PushButton11 and PushButton3 give the same message.
        QTest::mouseClick(Part<QPushButton>(w, "PushButton11"), Qt::LeftButton);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton3"), Qt::LeftButton);
        QCOMPARE(p.Texts(), (QStringList{QStringLiteral("No PDF selected in Results list."),
                                         QStringLiteral("No PDF selected in Results list.")}));
        p.messages.clear();
        // The real file gets two rows and the missing gone.pdf gets one.
        Results(w).AddRows(
            {ResultRow{real, QStringLiteral("e1")}, ResultRow{real, QStringLiteral("e2")},
             ResultRow{dir_.path() + QStringLiteral("/gone.pdf"), QStringLiteral("e3")}});
        // The first row is current as soon as there are rows: it opens.
        QTest::mouseClick(Part<QPushButton>(w, "PushButton11"), Qt::LeftButton);
        QCOMPARE(p.opened, QStringList{real});
        QVERIFY(p.messages.isEmpty());
        p.opened.clear();
        // Row 3 is the missing file, and for it the message does not name the path.
        Select(Part<ListView>(w, "ListView2"), 3);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton11"), Qt::LeftButton);
        QCOMPARE(p.Texts(),
                 QStringList{QStringLiteral("Can not open this file. It does not exist.")});
        Select(Part<ListView>(w, "ListView2"), 1);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton11"), Qt::LeftButton);
        QCOMPARE(p.opened, QStringList{real});
        p.opened.clear();
        p.messages.clear();
        // With this row the list holds the real file twice and gone.pdf twice.
        Results(w).AddRows(
            {ResultRow{dir_.path() + QStringLiteral("/gone.pdf"), QStringLiteral("e4")}});
        // PushButton3 opens each distinct path once: the real file is opened a single time, and
        // the two missing rows give one message.
        QTest::mouseClick(Part<QPushButton>(w, "PushButton3"), Qt::LeftButton);
        // The polling waits for the pointer to return to Normal, which marks that the opening has
        // ended.
        QTRY_COMPARE(Pointer(w).State(), PointerShape::Normal);
        QCOMPARE(p.opened, QStringList{real});  // once, however many rows it has
        // The two rows of the missing file give one message that names it.
        QCOMPARE(p.Texts(),
                 QStringList{QStringLiteral("Can not open this file. It does not exist.\n\n") +
                             dir_.path() + QStringLiteral("/gone.pdf")});
        // PushButton2 empties the results list.
        QTest::mouseClick(Part<QPushButton>(w, "PushButton2"), Qt::LeftButton);
        QCOMPARE(Results(w).Count(), 0);
    }

    // Enter presses the button that has the keyboard, and opens the result
    // that has it as a double-click does.
    void enterKey_data() {
        // Each case names the control that gets the focus, the key pressed on it, the file names
        // expected to be opened, and the results count left afterwards.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("rowsLeft");
        const QStringList second{QStringLiteral("second.pdf")};
        QTest::newRow("Return on a result") << u"ListView2"_s << int(Qt::Key_Return) << second << 2;
        QTest::newRow("keypad Enter on a result")
            << u"ListView2"_s << int(Qt::Key_Enter) << second << 2;
        QTest::newRow("Return on Open Selected File")
            << u"PushButton11"_s << int(Qt::Key_Return) << second << 2;
        // Enter presses Clear Results, so nothing is opened and no rows are left.
        QTest::newRow("Enter on Clear Results")
            << u"PushButton2"_s << int(Qt::Key_Enter) << QStringList() << 0;
    }
    void enterKey() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QStringList, opened);
        QFETCH(int, rowsLeft);
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString first = Pdf(QStringLiteral("first.pdf"), QStringLiteral("x"));
        const QString second = Pdf(QStringLiteral("second.pdf"), QStringLiteral("x"));
        Results(w).AddRows({ResultRow{first, u"e1"_s}, ResultRow{second, u"e2"_s}});
        // Row 2, second.pdf, is the current result in every case.
        Select(Part<ListView>(w, "ListView2"), 2);
        auto* target = w.findChild<QWidget*>(control);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QStringList names;
        // Only file names are compared, because the full paths lie in a temporary folder.
        for (const QString& path : std::as_const(p.opened)) {
            names.append(QFileInfo(path).fileName());
        }
        QCOMPARE(names, opened);
        QCOMPARE(Results(w).Count(), rowsLeft);
    }

    void fillingTheListThroughTheButtons() {
        // The folder is passed to MainWindow as its second argument, and its Samples folder holds
        // an empty s.pdf.
        QTemporaryDir program;
        QDir().mkpath(program.path() + QStringLiteral("/Samples"));
        QFile sample(program.path() + QStringLiteral("/Samples/s.pdf"));
        QVERIFY(sample.open(QIODevice::WriteOnly));
        sample.close();
        QTemporaryDir tree;
        QDir().mkpath(tree.path() + QStringLiteral("/sub"));
        for (const QString& name :
             {QStringLiteral("/t.pdf"), QStringLiteral("/sub/u.PDF"), QStringLiteral("/v.txt")}) {
            QFile f(tree.path() + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FakePlatform p;
        MainWindow w(&p, program.path());
        w.Start();
        w.show();
        // Dialog answers are queued before the click that asks for them.
        p.openAnswers.push_back({QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.pdf")});
        QTest::mouseClick(Part<QPushButton>(w, "PushButton1"), Qt::LeftButton);
        // With No queued, the PushButton10 click still sets Text1 to "salad" and adds
        // Samples/s.pdf, as the final list shows.
        p.answers.push_back(Platform::Answer::No);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton10"), Qt::LeftButton);
        QCOMPARE(Part<QLineEdit>(w, "Text1")->text(), QStringLiteral("salad"));
        p.folderAnswers.push_back(tree.path());
        QSignalSpy walked(&FolderAdd(w), &FolderAddCommand::walkFinished);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton6"), Qt::LeftButton);
        QVERIFY(walked.wait(10000));
        // The expected order is the opened files first, then the sample, then the folder walk with
        // t.pdf before sub/u.PDF.
        QCOMPARE(FileList(w).Texts(),
                 (QStringList{QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.pdf"),
                              program.path() + QStringLiteral("/Samples/s.pdf"),
                              tree.path() + QStringLiteral("/t.pdf"),
                              tree.path() + QStringLiteral("/sub/u.PDF")}));
    }

    void dropsOnTheFileList() {
        QTemporaryDir tree;
        QDir().mkpath(tree.path() + QStringLiteral("/folder"));
        // The expected list shows that walking the dropped folder adds x.txt but not ~$x.pdf.
        for (const QString& name :
             {QStringLiteral("/folder/x.txt"), QStringLiteral("/folder/~$x.pdf"),
              QStringLiteral("/loose.pdf")}) {
            QFile f(tree.path() + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* target = Part<ListView>(w, "ListView1")->viewport();
        const QPoint at = target->rect().center();

        // A drag that carries only text and no URLs must be refused at enter.
        QMimeData textOnly;
        textOnly.setText(QStringLiteral("just text"));
        QDragEnterEvent refused(at, Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData files;
        // The URLs give the loose file first and the folder second, and the list keeps that order.
        files.setUrls({QUrl::fromLocalFile(tree.path() + QStringLiteral("/loose.pdf")),
                       QUrl::fromLocalFile(tree.path() + QStringLiteral("/folder"))});
        QVERIFY(DropOnFileList(w, files));
        QCOMPARE(FileList(w).Texts(), (QStringList{tree.path() + QStringLiteral("/loose.pdf"),
                                                   tree.path() + QStringLiteral("/folder/x.txt")}));
        // The drop leaves the pointer Normal and shows no message.
        QCOMPARE(Pointer(w).State(), PointerShape::Normal);
        QVERIFY(p.messages.isEmpty());
    }

    // A file whose name is not UTF-8, dropped as itself and inside its
    // folder: searched, shown with U+FFFD, and saved as the bytes it has.
    void namesThatAreNotUtf8() {
        if (RealConverter().isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
        QTemporaryDir tree;
        const QByteArray folder = QFile::encodeName(tree.path()) + "/in";
        // The byte 0xff is not valid UTF-8 anywhere in a name.
        const QByteArray raw = folder + "/bad\xffname.pdf";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(MakePdf(tree.filePath(QStringLiteral("made.pdf")), {QStringLiteral("A salad.")}));
        // The PDF is written under a readable name and then moved with rename, which takes the
        // target as raw bytes.
        QVERIFY(::rename(QFile::encodeName(tree.filePath(QStringLiteral("made.pdf"))).constData(),
                         raw.constData()) == 0);
        const RemovedAtEnd removed{raw};
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMimeData files;
        // The URI list is written by hand: each path is percent-encoded with "/" left as is, the
        // folder comes before the file, and each line ends with CRLF.
        files.setData(QStringLiteral("text/uri-list"), "file://" + folder.toPercentEncoding("/") +
                                                           "\r\nfile://" +
                                                           raw.toPercentEncoding("/") + "\r\n");
        QVERIFY(DropOnFileList(w, files));
        // The file is listed twice, once found inside the folder and once as itself.
        QCOMPARE(FileList(w).Count(), 2);

        QVERIFY(RunSearch(w, QStringLiteral("salad")));
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(Results(w).Count(), 2);
        const QString shown = tree.path() + QStringLiteral("/in/bad\ufffdname.pdf");
        for (int row = 1; row <= 2; ++row) {
            // Encoding each result's text gives back exactly the raw bytes of the name.
            QCOMPARE(EncodeFileName(Results(w).Text(row)), raw);
            const QModelIndex cell = Part<ListView>(w, "ListView2")->model()->index(row - 1, 0);
            QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
            // The tooltip adds the page line after the name, which is shown with U+FFFD.
            QCOMPARE(cell.data(Qt::ToolTipRole).toString(), shown + QStringLiteral("\nPage 1"));
        }

        const QString saved = tree.filePath(QStringLiteral("saved.txt"));
        // The path given to the save dialog.
        p.saveAnswers.push_back(saved);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton4"), Qt::LeftButton);
        // The polling waits until the saved file appears.
        QTRY_VERIFY(QFile::exists(saved));
        QFile in(saved);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // Each saved row is the raw name bytes, a tab, the where text with its breaks, a tab and
        // CRLF; a header line comes before the rows and a CRLF ends the file.
        const QByteArray row = raw + "\tA salad.\n\n\f...\t\r\n";
        QCOMPARE(in.readAll(), "Results (File)\t Where\t\r\n" + row + row + "\r\n");

        // A clipboard text holds no bytes: it shows the name as the list does.
        QTest::mouseClick(Part<QPushButton>(w, "PushButton8"), Qt::LeftButton);
        QTRY_VERIFY(p.clipboardSet);
        // Both rows appear on the clipboard with the U+FFFD form of the name.
        QCOMPARE(p.clipboard.count(shown), 2);
    }
};

QTEST_MAIN(TestMainWindowLists)
#include "test_mainwindow_lists.moc"
