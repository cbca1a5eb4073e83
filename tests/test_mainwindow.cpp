// The real window under the offscreen platform as it starts, searches and
// says how a run went, its buttons clicked and its keys pressed, with the
// scripted platform answering in place of the desktop.
#include "commands/searchcommand.h"
#include "fakeplatform.h"
#include "listcells.h"
#include "pdfmaker.h"
#include "shell/listview.h"
#include "shell/mainwindow.h"
#include "standin.h"
#include "windowfixture.h"
#include "windowparts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace tessaly;

class TestMainWindow : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;

    QString Pdf(const QString& name, const QString& text) const {
        return MakePdfIn(dir_, name, text);
    }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A scan with a walrus on page 2 of `pages`, never read before, so that
    // no cache holds its text; "" when it cannot be written.
    QString Scan(int pages) const {
        QStringList texts{QUuid::createUuid().toString(QUuid::Id128),
                          QStringLiteral("A walrus on the second page.")};
        texts += QStringList(pages - 2, QStringLiteral("More pages."));
        const QString path = dir_.path() + QStringLiteral("/letter.pdf");
        return MakeScannedPdf(path, texts) ? path : QString();
    }
    // After yes: the scan's row came last with its page, the bar counted
    // pages, and the next search finds the scan in list order from the cache.
    static void VerifyScanRead(MainWindow& w, FakePlatform& p, const QString& scan) {
        QCOMPARE(p.messages.at(1).text, QStringLiteral("Done."));
        QCOMPARE(Results(w).Row(3).page, 2);
        const auto* bar = Part<QProgressBar>(w, "ProgressBar1");
        QCOMPARE(bar->format(), QStringLiteral("%v of %m pages"));
        QCOMPARE(bar->value(), 2);
        QVERIFY(p.settings.contains(QStringLiteral("OcrSecondsPerPage")));
        p.messages.clear();
        QVERIFY(RunSearch(w, QStringLiteral("walrus")));
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(Results(w).Text(2), scan);
    }

    static QStringList ResultPaths(MainWindow& w) {
        QStringList paths;
        for (int i = 1; i <= Results(w).Count(); ++i) {
            paths.append(Results(w).Text(i));
        }
        return paths;
    }
    // Declined: the next search names the scan without asking again, until
    // the user asks for it (the results list's menu).
    static void VerifyDeclinedScanHeldBack(MainWindow& w, FakePlatform& p) {
        QVERIFY(RunSearch(w, QStringLiteral("walrus"), 120000));
        QCOMPARE(p.messages.size(), 2);
        QCOMPARE(p.messages.at(1).buttons, Platform::Buttons::Ok);
        QVERIFY2(p.messages.at(1).text.contains(QStringLiteral("not offered again")),
                 qPrintable(p.messages.at(1).text));
        QVERIFY(Search(w).CanOfferScansAgain());
        Search(w).OfferScansAgain();
        QCOMPARE(p.messages.size(), 3);
        QCOMPARE(p.messages.at(2).buttons, Platform::Buttons::YesNo);
        QVERIFY(p.messages.at(2).text.startsWith(QStringLiteral("Read 1 scanned file")));
    }
    // Set to a language Tesseract lacks: named with its package, the question
    // offers those installed (not osd, which reads no text), and English
    // picked there is kept.
    static void VerifyOtherLanguagePicked(const FakePlatform& p, const QString& closing) {
        QVERIFY2(closing.contains(QStringLiteral("tesseract-ocr-xx-yy\n\nRead 1 scanned")),
                 qPrintable(closing));
        QVERIFY(p.offeredChoices.at(0).contains(QStringLiteral("eng")));
        QVERIFY(!p.offeredChoices.at(0).contains(QStringLiteral("osd")));
        QCOMPARE(p.settings.value(QStringLiteral("OcrLanguages")), QStringLiteral("eng"));
    }

  private Q_SLOTS:
    void initTestCase() {
        // The window keeps a text cache and settings; keep them out of the user's.
        QStandardPaths::setTestModeEnabled(true);
    }

    void startsAsLaidOut() {
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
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

    // Tab goes through the controls that take the focus in the window's
    // order, the two matching check boxes beside the case options, and
    // comes back to the file list. The case options are one stop, the
    // selected one ("Ignore case" at start); the arrow keys move between them.
    void keyboardOrder() {
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget*>(Part<ListView>(w, "ListView1")));
        const QStringList expected{"ListView1",    "ListView2",    "PushButton4", "PushButton13",
                                   "PushButton2",  "PushButton8",  "PushButton1", "PushButton6",
                                   "Text1",        "PushButton7",  "Option2",     "ExactCharacters",
                                   "WholeWords",   "PushButton3",  "PushButton5", "PushButton9",
                                   "PushButton10", "PushButton11", "ListView1"};
        QStringList order;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            order.append(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, expected);
    }

    // The two matching check boxes start off, and what the user ticked is
    // there again after a restart.
    void matchingChoicesAreRemembered() {
        FakePlatform p;
        {
            MainWindow w(&p);
            w.Start();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            auto* exact = Part<QCheckBox>(w, "ExactCharacters");
            auto* words = Part<QCheckBox>(w, "WholeWords");
            QCOMPARE(exact->text(), QStringLiteral("Exact characters"));
            QCOMPARE(words->text(), QStringLiteral("Whole words"));
            QVERIFY(!exact->isChecked() && !words->isChecked());
            QTest::mouseClick(words, Qt::LeftButton);
        }
        QCOMPARE(p.settings.value(QStringLiteral("WholeWords")), QStringLiteral("1"));
        MainWindow again(&p);
        again.Start();
        QVERIFY(Part<QCheckBox>(again, "WholeWords")->isChecked());
        QVERIFY(!Part<QCheckBox>(again, "ExactCharacters")->isChecked());
    }

    void helpButton() {
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        QTest::mouseClick(Part<QPushButton>(w, "PushButton5"), Qt::LeftButton);
        // Help tells what the program does today: passwords are asked for,
        // scans read, a search stopped with Escape.
        QCOMPARE(p.Texts().size(), 1);
        const QString help = p.Texts().at(0);
        for (const char* said : {"password", "Escape", "text recognition", "Whole words"}) {
            QVERIFY2(help.contains(QLatin1String(said)), said);
        }
        QVERIFY(!help.contains(QLatin1String("not password protected")));
        QVERIFY(help.contains(QStringLiteral("Ctrl+P")));
        QCOMPARE(p.messages.at(0).title, QStringLiteral("Tessaly"));
        QCOMPARE(p.messages.at(0).icon, Platform::Icon::None);
    }

    // The case options and "Exact characters" as a user sets them: a typed
    // apostrophe finds the PDF's typographic one unless characters must be
    // exact.
    void searchThroughTheButtons_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<int>("rows");
        QTest::newRow("ignore case") << QStringLiteral("salad") << false << false << 2;
        QTest::newRow("match case") << QStringLiteral("salad") << true << false << 1;
        QTest::newRow("as the reader sees it") << QStringLiteral("don't") << false << false << 1;
        QTest::newRow("exact characters") << QStringLiteral("don't") << false << true << 0;
    }
    void searchThroughTheButtons() {
        QFETCH(QString, phrase);
        QFETCH(bool, matchCase);
        QFETCH(bool, exact);
        QFETCH(int, rows);
        if (RealConverter().isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        FileList(w).AddTexts({Pdf(QStringLiteral("one.pdf"), QStringLiteral("A salad.")),
                              Pdf(QStringLiteral("two.pdf"), QStringLiteral("SALAD")),
                              Pdf(QStringLiteral("three.pdf"), QStringLiteral("I don\u2019t."))});
        QTest::keyClicks(Part<QLineEdit>(w, "Text1"), phrase);
        if (matchCase) {
            QTest::mouseClick(Part<QRadioButton>(w, "Option1"), Qt::LeftButton);
        }
        if (exact) {
            QTest::mouseClick(Part<QCheckBox>(w, "ExactCharacters"), Qt::LeftButton);
        }
        QSignalSpy ended(&Search(w), &SearchCommand::runEnded);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton7"), Qt::LeftButton);
        QCOMPARE(Pointer(w).State(), PointerShape::Hourglass);
        QVERIFY(ended.wait(60000));
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(Part<ListView>(w, "ListView2")->model()->rowCount(), rows);
        if (rows > 0) {
            const QString first = phrase == QStringLiteral("salad")
                                      ? QStringLiteral("A salad.")
                                      : QStringLiteral("I don\u2019t.");
            QCOMPARE(SubItem(Results(w), 1, 1), first + QStringLiteral("\n\n\f..."));
        }
        QCOMPARE(Part<QProgressBar>(w, "ProgressBar1")->value(), 3);
        QCOMPARE(Part<QProgressBar>(w, "ProgressBar1")->maximum(), 3);
        QCOMPARE(Pointer(w).State(), PointerShape::Normal);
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
        why.insert(dir_.path() + QStringLiteral("/damaged.pdf"),
                   QStringLiteral(" (the file is damaged or not a PDF: Syntax Error"));
        why.insert(dir_.path() + QStringLiteral("/notes.pdf"), QStringLiteral(" (not a PDF)"));
        why.insert(dir_.path() + QStringLiteral("/empty.pdf"), QStringLiteral(" (not a PDF)"));
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        const QString locked = dir_.path() + QStringLiteral("/locked.pdf");
        if (!qpdf.isEmpty() &&
            QProcess::execute(
                qpdf, {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                       QStringLiteral("256"), QStringLiteral("--"), text, locked}) == 0) {
            why.insert(locked, QStringLiteral(" (password-protected)"));
        }
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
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
            // ...followed by the question whether to read it (or how to install
            // what reads it).
            QVERIFY2(done.contains(QStringLiteral("\n\n1 file has no text layer (scanned "
                                                  "pages?):\n") +
                                   scan + QStringLiteral("\n\n")),
                     qPrintable(done));
            const QStringList lines = done.split(u'\n');
            for (auto it = why.begin(); it != why.end(); ++it) {
                QVERIFY2(lines.filter(it.key() + it.value()).size() == 1,
                         qPrintable(it.key() + u'\n' + done));
            }
            QVERIFY2(!done.contains(QStringLiteral("Warning")), qPrintable(done));
        }
    }

    // A scan between two text PDFs: the closing message asks whether to read
    // it; yes appends its row after the others (with its page) while the bar
    // counts pages; no leaves the list; without Tesseract it says how to get it.
    void scansAreReadOnRequest_data() {
        QTest::addColumn<Platform::Answer>("answer");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("escape");  // pressed once the first page is read
        // The languages set before: one not installed is named, and the
        // question offers those that are instead.
        QTest::addColumn<QString>("languages");
        const QString english = QStringLiteral("eng");
        QTest::newRow("yes") << Platform::Answer::Yes << true << false << english;
        QTest::newRow("yes, then Escape") << Platform::Answer::Yes << true << true << english;
        QTest::newRow("no") << Platform::Answer::No << true << false << english;
        QTest::newRow("not installed") << Platform::Answer::Yes << false << false << english;
        QTest::newRow("language not installed, English picked")
            << Platform::Answer::Yes << true << false << QStringLiteral("xx_yy");
    }
    void scansAreReadOnRequest() {
        QFETCH(Platform::Answer, answer);
        QFETCH(bool, installed);
        QFETCH(bool, escape);
        QFETCH(QString, languages);
        if (RealConverter().isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
            QSKIP("pdftotext or tesseract is not installed");
        }
        const QString first = Pdf(QStringLiteral("first.pdf"), QStringLiteral("A walrus."));
        const QString scan = Scan(escape ? 6 : 2);
        QVERIFY(!scan.isEmpty());
        const QString last = Pdf(QStringLiteral("last.pdf"), QStringLiteral("Another walrus."));
        FakePlatform p;
        p.answers.push_back(answer);
        p.settings.insert(QStringLiteral("OcrLanguages"), languages);
        p.tickAnswers.push_back({QStringLiteral("eng")});
        MainWindow w(&p);
        w.Start();
        w.show();
        FileList(w).AddTexts({first, scan, last});
        if (escape) {
            connect(&Search(w), &SearchCommand::pageProgressChanged, &w, [&w](int done) {
                if (done == 1) {
                    QTest::keyClick(&w, Qt::Key_Escape);
                }
            });
        }
        const QByteArray path = qgetenv("PATH");
        if (!installed) {
            qputenv("PATH", dir_.path().toLocal8Bit());
        }
        const bool ended = RunSearch(w, QStringLiteral("walrus"), 120000);
        qputenv("PATH", path);
        QVERIFY(ended);
        const QString closing = p.messages.at(0).text;
        QCOMPARE(p.messages.at(0).buttons == Platform::Buttons::YesNo, installed);
        QVERIFY2(closing.endsWith(
                     installed ? QStringLiteral("\n\nRead 1 scanned file with text recognition? "
                                                "This takes about 2.0 seconds a page.")
                               : QStringLiteral("sudo apt-get install tesseract-ocr")),
                 qPrintable(closing));
        if (languages != QLatin1String("eng")) {
            VerifyOtherLanguagePicked(p, closing);
        }
        const bool read = installed && answer == Platform::Answer::Yes && !escape;
        const QStringList expected =
            read ? QStringList{first, last, scan} : QStringList{first, last};
        QCOMPARE(ResultPaths(w), expected);
        QCOMPARE(p.messages.size(), read || escape ? 2 : 1);
        if (escape) {
            QCOMPARE(p.messages.at(1).text,
                     QStringLiteral("Text recognition stopped: 0 of 1 scanned files were read. "
                                    "The rows found so far are kept."));
        }
        if (read) {
            VerifyScanRead(w, p, scan);
        } else if (installed && answer == Platform::Answer::No) {
            VerifyDeclinedScanHeldBack(w, p);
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
        MainWindow w(&p);
        w.Start();
        Search(w).SetConverterPath(WriteStandIn(bin.path(), QStringLiteral("conv"), script));
        Search(w).SetTimeout(std::chrono::milliseconds(500));
        Search(w).SetCache(nullptr);
        const QString file = Pdf(QStringLiteral("f.pdf"), QStringLiteral("x"));
        FileList(w).AddTexts({file});
        QVERIFY(RunSearch(w, QStringLiteral("x"), 20000));
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Done.\n\n1 file could not be searched:\n") +
                                        file + says});
    }

    void escapeStopsARun() {
        QTemporaryDir bin;
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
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

    void exportButtonsReachTheirCommands() {
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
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
        MainWindow w(&p);
        w.Start();
        w.show();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(Part<QPushButton>(w, "PushButton4"), &enter);
        QCOMPARE(Pointer(w).State(), PointerShape::Hand);
        QApplication::sendEvent(Part<ListView>(w, "ListView2")->viewport(), &enter);
        QCOMPARE(Pointer(w).State(), PointerShape::Normal);
        Pointer(w).Set(PointerShape::Hourglass);
        QApplication::sendEvent(Part<QPushButton>(w, "PushButton4"), &enter);
        QApplication::sendEvent(Part<QGroupBox>(w, "Frame1"), &enter);
        QCOMPARE(Pointer(w).State(), PointerShape::Hourglass);
        QCOMPARE(w.cursor().shape(), Qt::WaitCursor);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
