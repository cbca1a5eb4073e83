// The real window under the offscreen platform: its buttons clicked, its keys
// pressed, with the scripted platform answering in place of the desktop.
#include "core/filename.h"
#include "fakeplatform.h"
#include "filelist/addcommands.h"
#include "formparts.h"
#include "pdfmaker.h"
#include "search/searchcommand.h"
#include "shell/form1.h"
#include "shell/listview.h"
#include "standin.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

using results::ResultRow;

using namespace search;
using namespace filelist;

namespace {
// Removes a file by its bytes when the test ends: QTemporaryDir cannot remove
// a name that is not UTF-8.
struct RemovedAtEnd {
    QByteArray path;
    ~RemovedAtEnd() { ::unlink(path.constData()); }
};
}  // namespace

class TestForm1 : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;

    QString Pdf(const QString& name, const QString& text) {
        QString path = dir_.path() + u'/' + name;
        if (!MakePdf(path, {text})) {
            qFatal("could not write %s", qPrintable(path));
        }
        return path;
    }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Select(ListView* view, int row) {
        view->setCurrentIndex(view->model()->index(row - 1, 0));
    }
    // Types the phrase, presses Start Searching and waits for the run to end;
    // false when it has not ended in time.
    static bool RunSearch(Form1& w, const QString& phrase, int ms = 60000) {
        Part<QLineEdit>(w, "Text1")->setText(phrase);
        QSignalSpy ended(&Search(w), &SearchCommand::runEnded);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton7"), Qt::LeftButton);
        return ended.wait(ms);
    }
    // Drags the data onto the file list and drops it there; false when the
    // list refuses the drag or its walk through what was dropped has not
    // ended in time.
    static bool DropOnFileList(Form1& w, QMimeData& data) {
        QWidget* target = Part<ListView>(w, "ListView1")->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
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

    void startsAsLaidOut() {
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Tessaly"));
        QCOMPARE(FileList(w).ColumnCount(), 1);
        QCOMPARE(FileList(w).ColumnHeader(1), QStringLiteral(" PDF File(s)"));
        QCOMPARE(FileList(w).ColumnWidth(1), 7000);
        QCOMPARE(Results(w).ColumnHeader(1), QStringLiteral("Results (File)"));
        QCOMPARE(Results(w).ColumnHeader(2), QStringLiteral(" Where"));
        QCOMPARE(Part<ListView>(w, "ListView2")->header()->sectionSize(0),
                 ListView::TwipsToPixels(3500, w.logicalDpiX()));
        QVERIFY(Part<QRadioButton>(w, "Option2")->isChecked());
        QVERIFY(!Part<QRadioButton>(w, "Option1")->isChecked());
        QVERIFY(Part<QLineEdit>(w, "Text1")->text().isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget*>(Part<ListView>(w, "ListView1")));
        QCOMPARE(Part<QPushButton>(w, "PushButton7")->text(), QStringLiteral("Start Searching"));
        QCOMPARE(Part<QPushButton>(w, "PushButton7")->parentWidget(),
                 static_cast<QWidget*>(Part<QGroupBox>(w, "Frame1")));
        QCOMPARE(w.size(), QSize(ListView::TwipsToPixels(8040, w.logicalDpiX()),
                                 ListView::TwipsToPixels(9585, w.logicalDpiX())));
    }

    void helpButton() {
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        QTest::mouseClick(Part<QPushButton>(w, "PushButton5"), Qt::LeftButton);
        QCOMPARE(p.Texts(), QStringList{QStringLiteral(
                                "Make sure the PDF file is not password protected before using.")});
        QCOMPARE(p.messages.at(0).title, QStringLiteral("Tessaly"));
        QCOMPARE(p.messages.at(0).icon, Platform::Icon::None);
    }

    void searchThroughTheButtons_data() {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("rows");
        QTest::newRow("ignore case") << false << 2;
        QTest::newRow("match case") << true << 1;
    }
    void searchThroughTheButtons() {
        QFETCH(bool, matchCase);
        QFETCH(int, rows);
        if (RealConverter().isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        FileList(w).AddTexts({Pdf(QStringLiteral("one.pdf"), QStringLiteral("A salad.")),
                              Pdf(QStringLiteral("two.pdf"), QStringLiteral("SALAD"))});
        QTest::keyClicks(Part<QLineEdit>(w, "Text1"), QStringLiteral("salad"));
        if (matchCase) {
            QTest::mouseClick(Part<QRadioButton>(w, "Option1"), Qt::LeftButton);
        }
        QSignalSpy ended(&Search(w), &SearchCommand::runEnded);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton7"), Qt::LeftButton);
        QCOMPARE(Pointer(w).State(), MousePointer::kBusy);
        QVERIFY(ended.wait(60000));
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(Part<ListView>(w, "ListView2")->model()->rowCount(), rows);
        QCOMPARE(Results(w).SubItem(1, 1), QStringLiteral("A salad.\n\n\f..."));
        QCOMPARE(Part<QProgressBar>(w, "ProgressBar1")->value(), 2);
        QCOMPARE(Part<QProgressBar>(w, "ProgressBar1")->maximum(), 2);
        QCOMPARE(Pointer(w).State(), MousePointer::kNormal);
    }

    // A text PDF among a scan and files that cannot be read: the closing
    // message says why each was not searched, and names the scan apart. The
    // second run reads the texts from the cache and must say the same.
    void closingMessageSaysWhy() {
        if (RealConverter().isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
        const QString text = Pdf(QStringLiteral("menu.pdf"), QStringLiteral("A salad."));
        const QString scan = dir_.path() + QStringLiteral("/scan.pdf");
        QVERIFY(MakeScannedPdf(scan, {QStringLiteral("A salad on a scanned page.")}));
        const QByteArray pdf = ReadAll(text);
        const QMap<QString, QByteArray> bad{
            {dir_.path() + QStringLiteral("/damaged.pdf"), pdf.left(pdf.size() / 2)},
            {dir_.path() + QStringLiteral("/notes.pdf"), "salad, in plain text\n"},
            {dir_.path() + QStringLiteral("/empty.pdf"), ""}};
        for (auto it = bad.begin(); it != bad.end(); ++it) {
            QFile f(it.key());
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
        }
        // path -> what its line in the message says
        QMap<QString, QString> why;
        for (const QString& path : bad.keys()) {
            why.insert(path, QStringLiteral(" (the file is damaged or not a PDF: Syntax Error"));
        }
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        const QString locked = dir_.path() + QStringLiteral("/locked.pdf");
        if (!qpdf.isEmpty() &&
            QProcess::execute(
                qpdf, {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                       QStringLiteral("256"), QStringLiteral("--"), text, locked}) == 0) {
            why.insert(locked, QStringLiteral(" (the file is password-protected"));
        }
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        w.show();
        FileList(w).AddTexts(QStringList{text, scan} + why.keys());
        for (int run = 0; run < 2; ++run) {
            p.messages.clear();
            QVERIFY(RunSearch(w, QStringLiteral("salad")));
            QCOMPARE(Results(w).Count(), 1);
            QCOMPARE(Results(w).Text(1), text);
            QCOMPARE(p.messages.size(), 1);
            const QString done = p.messages.at(0).text;
            const QString head =
                QStringLiteral("Done.\n\n%1 files could not be searched:\n").arg(why.size());
            QVERIFY2(done.startsWith(head), qPrintable(done));
            QVERIFY2(done.endsWith(
                         QStringLiteral("\n\n1 file has no text layer (scanned pages?):\n") + scan),
                     qPrintable(done));
            const QStringList lines = done.split(u'\n');
            for (auto it = why.begin(); it != why.end(); ++it) {
                QVERIFY2(lines.filter(it.key() + it.value()).size() == 1,
                         qPrintable(it.key() + u'\n' + done));
            }
            QVERIFY2(!done.contains(QStringLiteral("Warning")), qPrintable(done));
        }
    }

    // The converter crashes or hangs: the message says so, not what it wrote.
    void converterFailuresAreNamed_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("says");
        const QString warn = QStringLiteral(
            "echo 'Syntax Warning: May not be a PDF file (continuing anyway)' >&2\n");
        QTest::newRow("crashes") << warn + QStringLiteral("kill -SEGV $$")
                                 << QStringLiteral(" (the converter crashed)");
        QTest::newRow("hangs") << warn + QStringLiteral("exec sleep 60")
                               << QStringLiteral(" (the converter took too long and was stopped)");
    }
    void converterFailuresAreNamed() {
        QFETCH(QString, script);
        QFETCH(QString, says);
        QTemporaryDir bin;
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        Search(w).SetConverterPath(WriteStandIn(bin.path(), QStringLiteral("conv"), script));
        Search(w).SetTimeout(std::chrono::milliseconds(500));
        Search(w).SetCache(nullptr);
        const QString file = Pdf(QStringLiteral("f.pdf"), QStringLiteral("x"));
        FileList(w).AddTexts({file});
        QVERIFY(RunSearch(w, QStringLiteral("x"), 20000));
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Done.\n\n1 file could not be searched:\n") +
                                        file + says});
    }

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
        Form1 w(&p);
        w.Form_Load();
        w.show();
        FileList(w).AddTexts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        Select(Part<ListView>(w, "ListView1"), 2);
        QTest::keyClick(Part<ListView>(w, "ListView1"), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FileList(w).Texts(), left);
        QVERIFY(p.messages.isEmpty());
    }

    void doubleClickAndNothingSelected() {
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        FileList(w).AddTexts({QStringLiteral("a"), QStringLiteral("b")});
        QTest::keyClick(Part<ListView>(w, "ListView1"), Qt::Key_Delete);  // nothing selected yet
        QCOMPARE(FileList(w).Count(), 2);
        const QRect r = Part<ListView>(w, "ListView1")
                            ->visualRect(Part<ListView>(w, "ListView1")->model()->index(0, 0));
        QTest::mouseClick(Part<ListView>(w, "ListView1")->viewport(), Qt::LeftButton, {},
                          r.center());
        QTest::mouseDClick(Part<ListView>(w, "ListView1")->viewport(), Qt::LeftButton, {},
                           r.center());
        QCOMPARE(FileList(w).Texts(), QStringList{QStringLiteral("b")});
        QTest::mouseClick(Part<QPushButton>(w, "PushButton9"), Qt::LeftButton);
        QCOMPARE(FileList(w).Count(), 0);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton9"),
                          Qt::LeftButton);  // clearing an empty list says nothing
        QVERIFY(p.messages.isEmpty());
    }

    void openingResults() {
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        w.show();
        const QString real = Pdf(QStringLiteral("open me.pdf"), QStringLiteral("x"));
        QTest::mouseClick(Part<QPushButton>(w, "PushButton11"), Qt::LeftButton);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton3"), Qt::LeftButton);
        QCOMPARE(p.Texts(), (QStringList{QStringLiteral("No PDF selected in Results list."),
                                         QStringLiteral("No PDF selected in Results list.")}));
        p.messages.clear();
        Results(w).AddRows(
            {ResultRow{real, QStringLiteral("e1")}, ResultRow{real, QStringLiteral("e2")},
             ResultRow{dir_.path() + QStringLiteral("/gone.pdf"), QStringLiteral("e3")}});
        // Rows but no current row: reading it fails and is reported.
        QTest::mouseClick(Part<QPushButton>(w, "PushButton11"), Qt::LeftButton);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages.at(0).title, QStringLiteral("Application Error"));
        QVERIFY(
            p.messages.at(0).text.contains(QStringLiteral("PushButton11_Click at line 102\r\r")));
        QVERIFY(p.opened.isEmpty());
        p.messages.clear();
        Select(Part<ListView>(w, "ListView2"), 3);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton11"), Qt::LeftButton);
        QCOMPARE(p.Texts(),
                 QStringList{QStringLiteral("Can not open this file. It does not exist.")});
        Select(Part<ListView>(w, "ListView2"), 1);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton11"), Qt::LeftButton);
        QCOMPARE(p.opened, QStringList{real});
        p.opened.clear();
        p.messages.clear();
        Results(w).AddRows(
            {ResultRow{dir_.path() + QStringLiteral("/gone.pdf"), QStringLiteral("e4")}});
        QTest::mouseClick(Part<QPushButton>(w, "PushButton3"), Qt::LeftButton);
        QTRY_COMPARE(Pointer(w).State(), MousePointer::kNormal);
        QCOMPARE(p.opened, QStringList{real});  // once, however many rows it has
        // The two rows of the missing file give one message that names it.
        QCOMPARE(p.Texts(),
                 QStringList{QStringLiteral("Can not open this file. It does not exist.\n\n") +
                             dir_.path() + QStringLiteral("/gone.pdf")});
        QTest::mouseClick(Part<QPushButton>(w, "PushButton2"), Qt::LeftButton);
        QCOMPARE(Results(w).Count(), 0);
    }

    void escapeStopsARun() {
        QTemporaryDir bin;
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        Search(w).SetConverterPath(
            WriteStandIn(bin.path(), QStringLiteral("hang"), QStringLiteral("exec sleep 60")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        FileList(w).AddTexts({Pdf(QStringLiteral("h.pdf"), QStringLiteral("x"))});
        Part<QLineEdit>(w, "Text1")->setText(QStringLiteral("x"));
        QSignalSpy ended(&Search(w), &SearchCommand::runEnded);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton7"), Qt::LeftButton);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(ended.wait(20000));
        QCOMPARE(p.messages.size(), 1);
        QVERIFY(p.messages.at(0).text.startsWith(QStringLiteral("Search stopped")));
    }

    void fillingTheListThroughTheButtons() {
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
        Form1 w(&p, program.path());
        w.Form_Load();
        w.show();
        p.openAnswers.push_back({QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.pdf")});
        QTest::mouseClick(Part<QPushButton>(w, "PushButton1"), Qt::LeftButton);
        p.answers.push_back(Platform::Answer::No);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton10"), Qt::LeftButton);
        QCOMPARE(Part<QLineEdit>(w, "Text1")->text(), QStringLiteral("salad"));
        p.folderAnswers.push_back(tree.path());
        QSignalSpy walked(&FolderAdd(w), &FolderAddCommand::walkFinished);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton6"), Qt::LeftButton);
        QVERIFY(walked.wait(10000));
        QCOMPARE(FileList(w).Texts(),
                 (QStringList{QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.pdf"),
                              program.path() + QStringLiteral("/Samples/s.pdf"),
                              tree.path() + QStringLiteral("/t.pdf"),
                              tree.path() + QStringLiteral("/sub/u.PDF")}));
    }

    void dropsOnTheFileList() {
        QTemporaryDir tree;
        QDir().mkpath(tree.path() + QStringLiteral("/folder"));
        for (const QString& name :
             {QStringLiteral("/folder/x.txt"), QStringLiteral("/folder/~$x.pdf"),
              QStringLiteral("/loose.pdf")}) {
            QFile f(tree.path() + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* target = Part<ListView>(w, "ListView1")->viewport();
        const QPoint at = target->rect().center();

        QMimeData textOnly;
        textOnly.setText(QStringLiteral("just text"));
        QDragEnterEvent refused(at, Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(tree.path() + QStringLiteral("/loose.pdf")),
                       QUrl::fromLocalFile(tree.path() + QStringLiteral("/folder"))});
        QVERIFY(DropOnFileList(w, files));
        QCOMPARE(FileList(w).Texts(), (QStringList{tree.path() + QStringLiteral("/loose.pdf"),
                                                   tree.path() + QStringLiteral("/folder/x.txt")}));
        QCOMPARE(Pointer(w).State(), MousePointer::kNormal);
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
        const QByteArray raw = folder + "/bad\xffname.pdf";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(MakePdf(tree.filePath(QStringLiteral("made.pdf")), {QStringLiteral("A salad.")}));
        QVERIFY(::rename(QFile::encodeName(tree.filePath(QStringLiteral("made.pdf"))).constData(),
                         raw.constData()) == 0);
        const RemovedAtEnd removed{raw};
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMimeData files;
        files.setData(QStringLiteral("text/uri-list"), "file://" + folder.toPercentEncoding("/") +
                                                           "\r\nfile://" +
                                                           raw.toPercentEncoding("/") + "\r\n");
        QVERIFY(DropOnFileList(w, files));
        QCOMPARE(FileList(w).Count(), 2);

        QVERIFY(RunSearch(w, QStringLiteral("salad")));
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(Results(w).Count(), 2);
        const QString shown = tree.path() + QStringLiteral("/in/bad\ufffdname.pdf");
        for (int row = 1; row <= 2; ++row) {
            QCOMPARE(EncodeFileName(Results(w).Text(row)), raw);
            const QModelIndex cell = Part<ListView>(w, "ListView2")->model()->index(row - 1, 0);
            QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
            QCOMPARE(cell.data(Qt::ToolTipRole).toString(), shown);
        }

        const QString saved = tree.filePath(QStringLiteral("saved.txt"));
        p.saveAnswers.push_back(saved);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton4"), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(saved));
        QFile in(saved);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray row = raw + "\tA salad.\n\n\f...\t\r\n";
        QCOMPARE(in.readAll(), "Results (File)\t Where\t\r\n" + row + row + "\r\n");

        // A clipboard text holds no bytes: it shows the name as the list does.
        QTest::mouseClick(Part<QPushButton>(w, "PushButton8"), Qt::LeftButton);
        QTRY_VERIFY(p.clipboardSet);
        QCOMPARE(p.clipboard.count(shown), 2);
    }

    void exportButtonsReachTheirCommands() {
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        QTest::mouseClick(Part<QPushButton>(w, "PushButton4"),
                          Qt::LeftButton);  // dialog cancelled: nothing
        QCOMPARE(p.dialogTitles, QStringList{QStringLiteral("Save List")});
        QTest::mouseClick(Part<QPushButton>(w, "PushButton13"),
                          Qt::LeftButton);  // empty list: nothing at all
        QTest::mouseClick(Part<QPushButton>(w, "PushButton8"), Qt::LeftButton);
        QTRY_COMPARE(p.messages.size(), 1);
        QVERIFY(p.messages.at(0).text.startsWith(
            QStringLiteral("Results have been copied to the clipboard.\r\r")));
        QVERIFY(!p.clipboardSet);
    }

    void hoverRule() {
        FakePlatform p;
        Form1 w(&p);
        w.Form_Load();
        w.show();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(Part<QPushButton>(w, "PushButton4"), &enter);
        QCOMPARE(Pointer(w).State(), MousePointer::kHand);
        QApplication::sendEvent(Part<ListView>(w, "ListView2")->viewport(), &enter);
        QCOMPARE(Pointer(w).State(), MousePointer::kNormal);
        Pointer(w).Set(MousePointer::kBusy);
        QApplication::sendEvent(Part<QPushButton>(w, "PushButton4"), &enter);
        QApplication::sendEvent(Part<QGroupBox>(w, "Frame1"), &enter);
        QCOMPARE(Pointer(w).State(), MousePointer::kBusy);
        QCOMPARE(w.cursor().shape(), Qt::WaitCursor);
    }
};

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
