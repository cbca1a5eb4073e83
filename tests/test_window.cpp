// The program as a user meets it, in a real X window (run under Xvfb): start
// it, load the samples, search, and read the rows the results list shows; save
// the results as a workbook on a desktop where nothing opens workbooks.
// Message boxes and file dialogs are the real ones; a timer answers them as a
// user would.
#include "commands/searchcommand.h"
#include "listcells.h"
#include "results/exportcommands.h"
#include "shell/listview.h"
#include "shell/mainwindow.h"
#include "shell/qtplatform.h"
#include "windowparts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

using results::ResultRow;

using namespace tessaly;
using namespace results;

using namespace Qt::StringLiterals;

class TestWindow : public QObject {
    Q_OBJECT
  private:
    QStringList seen_;  // the texts of the message boxes, in order
    QTimer answerer_;
    QString saveAs_;     // typed into the next save dialog; "" cancels it
    QStringList saves_;  // each save dialog's title, folder and suggested name

    // One step per tick, as a user would: read the dialog and type the path,
    // then, once the dialog has caught up with the typing, press Save.
    void AnswerSaveDialog(QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!saveAs_.isEmpty() && name && name->text() == saveAs_) {
            static_cast<QDialog*>(dialog)->accept();  // as the Save button does
            return;
        }
        saves_.append(dialog->windowTitle() + u'|' + dialog->directory().path() + u'|' +
                      (name ? name->text() : QString()));
        if (saveAs_.isEmpty() || !name) {
            dialog->reject();
            return;
        }
        name->selectAll();
        QTest::keyClicks(name, saveAs_);
    }

    void AnswerOpenBox() {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            AnswerSaveDialog(dialog);
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        seen_.append(box->text());
        // "No" to opening a file manager; OK to everything else.
        QAbstractButton* b = box->button(QMessageBox::No);
        if (!b) {
            b = box->button(QMessageBox::Ok);
        }
        b->click();
    }

    static QStringList Entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // xdg-open finds no application, no mailcap entry and no browser.
    static void NothingOpensFiles(const QString& empty) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "MAILCAPS"}) {
            qputenv(name, QFile::encodeName(empty));
        }
        qputenv("BROWSER", "no-such-browser");
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID"}) {
            qunsetenv(name);
        }
    }

    // After the one message that follows the save, the workbook is where the
    // user saved it, alone in its folder, whole, and holds the rows.
    void CheckSavedWorkbook(const QString& target, qsizetype shown) const {
        QTRY_COMPARE_WITH_TIMEOUT(seen_.size(), shown + 1, 30000);
        QCOMPARE(seen_.last(),
                 QtPlatform::ForDisplay(QString::fromUtf16(ExportText::kWorkbookSavedAt)
                                            .arg(QDir::toNativeSeparators(target))));
        QCOMPARE(Entries(QFileInfo(target).path()), QStringList{u"book.xlsx"_s});
        QCOMPARE(QProcess::execute(u"unzip"_s, {u"-tqq"_s, target}), 0);
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-p"_s, target, u"xl/worksheets/sheet1.xml"_s});
        QVERIFY(unzip.waitForFinished(30000));
        QXmlStreamReader sheet(unzip.readAllStandardOutput());
        QStringList texts;
        while (!sheet.atEnd()) {
            if (sheet.readNext() == QXmlStreamReader::StartElement && sheet.name() == u"t") {
                texts.append(sheet.readElementText());
            }
        }
        QVERIFY2(!sheet.hasError(), qPrintable(sheet.errorString()));
        QCOMPARE(texts.size(), 6);
        QCOMPARE(texts.at(2), u"/docs/a.pdf"_s);
    }

  private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs a real X server (run under xvfb-run)");
        }
        connect(&answerer_, &QTimer::timeout, this, &TestWindow::AnswerOpenBox);
        answerer_.start(50);
    }

    void samplesSearchedInARealWindow() {
        MainWindow w(nullptr, qEnvironmentVariable("TESSALY_BIN_DIR"));
        QSignalSpy loaded(&w, &MainWindow::loaded);
        connect(&w, &MainWindow::loaded, &w, &QWidget::show);
        w.Start();
        QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), 15000);
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QTest::mouseClick(Part<QPushButton>(w, "PushButton10"), Qt::LeftButton);
        QTRY_COMPARE(seen_.size(), 1);
        QVERIFY(seen_.at(0).startsWith(
            QStringLiteral("Would you like this software to open the folder")));
        QTRY_COMPARE(Part<QLineEdit>(w, "Text1")->text(), QStringLiteral("salad"));
        QCOMPARE(FileList(w).Count(), 4);

        QSignalSpy ended(&Search(w), &SearchCommand::runEnded);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton7"), Qt::LeftButton);
        QVERIFY(ended.wait(60000));
        QCOMPARE(seen_.last(), QStringLiteral("Done."));
        // Garden Salad: 3, Kitchen Notes: 2, Shopping List: none, Summer Menu: 2,
        // in the order of the list.
        QCOMPARE(Results(w).Count(), 7);
        QVERIFY(Results(w).Text(1).endsWith(QStringLiteral("Garden Salad.pdf")));
        QVERIFY(Results(w).Text(4).endsWith(QStringLiteral("Kitchen Notes.pdf")));
        QVERIFY(Results(w).Text(7).endsWith(QStringLiteral("Summer Menu.pdf")));
        QCOMPARE(SubItem(Results(w), 1, 1).left(19), QStringLiteral("Salad of the garden"));

        const QString shot = qEnvironmentVariable("TESSALY_SCREENSHOT");
        if (!shot.isEmpty()) {
            QVERIFY(w.screen()->grabWindow(0).save(shot));
        }
    }

    // However long the report above it, a question fits the screen: the
    // question and the buttons are on it, the report scrolls, and Enter
    // says no.
    void longQuestionsFitTheScreen_data() {
        QTest::addColumn<bool>("languages");
        QTest::newRow("message box") << false;
        QTest::newRow("question with languages") << true;
    }
    void longQuestionsFitTheScreen() {
        QFETCH(bool, languages);
        answerer_.stop();
        const auto answering = qScopeGuard([this] { answerer_.start(50); });
        QWidget owner;
        owner.show();
        QtPlatform platform(&owner);
        QStringList lines{u"Done."_s, QString()};
        for (int i = 1; i <= 80; ++i) {
            lines.append(u"/home/user/Documents/scans/letter %1.pdf (no text layer)"_s.arg(i));
        }
        const QString question = u"Read 80 scanned files with text recognition?"_s;
        const QString text = lines.join(u'\n') + u"\n\n"_s + question;
        std::optional<Platform::Answer> answer;
        if (languages) {
            platform.AskWithChoices(text, u"Text recognition languages:"_s,
                                    {u"eng"_s, u"deu"_s, u"fra"_s, u"ita"_s, u"spa"_s, u"nld"_s},
                                    {u"eng"_s},
                                    [&](Platform::Answer a, const QStringList&) { answer = a; });
        } else {
            platform.MessageBox(text, u"Tessaly"_s, Platform::Icon::None, Platform::Buttons::YesNo,
                                [&](Platform::Answer a) { answer = a; });
        }
        QWidget* box = nullptr;
        QTRY_VERIFY((box = QApplication::activeModalWidget()) != nullptr && box->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(screen.contains(box->geometry()),
                 qPrintable(u"%1 x %2"_s.arg(box->height()).arg(screen.height())));
        QList<QWidget*> shown;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == question) {
                shown.append(label);
            }
        }
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (button->text().remove(u'&') == u"Yes" || button->text().remove(u'&') == u"No") {
                shown.append(button);
            }
        }
        QCOMPARE(shown.size(), 3);
        for (QWidget* part : shown) {
            const QRect at(part->mapTo(box, QPoint(0, 0)), part->size());
            QVERIFY2(part->isVisible() && box->rect().contains(at), qPrintable(part->objectName()));
        }
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, Platform::Answer::No);
    }

    // At a font scale of 1.5 the program's window grows as a whole: the
    // results list keeps its frame on every side, where a fractional pixel
    // ratio painted the list's contents over its right and bottom edges.
    void scalesAsAWhole() {
        constexpr int kDpi = 144;
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_FONT_DPI"_s, QString::number(kDpi));
        env.insert(u"XDG_CONFIG_HOME"_s, home.path());
        env.insert(u"XDG_CACHE_HOME"_s, home.path());
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(qEnvironmentVariable("TESSALY_BIN_DIR") + u"/tessaly"_s, QStringList());
        QVERIFY(app.waitForStarted());
        const auto stop = qScopeGuard([&app] {
            app.kill();
            app.waitForFinished();
        });
        const auto px = [](int twips) {
            return ListView::TwipsToPixels(twips, kDpi);
        };
        // The window is centred on the screen, and nothing frames it here.
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect whole = screen->geometry();
        const QPoint at(whole.left() + (whole.width() - px(8040)) / 2,
                        whole.top() + (whole.height() - px(9585)) / 2);
        const QRect list = QRect(px(120), px(5580), px(7800), px(1860)).translated(at);
        // Each edge within a few pixels of where the twips put it.
        QImage shot;
        const auto edgeNear = [&shot](QPoint p, QPoint step) -> std::optional<QRgb> {
            for (int i = -3; i <= 3; ++i) {
                const QRgb c = shot.pixel(p + i * step);
                if (c != qRgb(255, 255, 255)) {
                    return c;
                }
            }
            return std::nullopt;
        };
        const int midY = list.center().y();
        QTRY_VERIFY_WITH_TIMEOUT((shot = screen->grabWindow(0).toImage(),
                                  edgeNear({list.left(), midY}, {1, 0}).has_value()),
                                 15000);
        const std::optional<QRgb> left = edgeNear({list.left(), midY}, {1, 0});
        QCOMPARE(edgeNear({list.right(), midY}, {1, 0}), left);
        QCOMPARE(edgeNear({list.center().x(), list.bottom()}, {0, 1}), left);
    }

    // Nothing on this desktop opens a workbook: it is where the user saved it
    // (a name typed without an extension gets .xlsx), whole, the message says
    // so, and nothing is left in TEMP. Cancel writes nothing at all.
    void workbookSavedWhereAsked_data() {
        QTest::addColumn<QString>("typed");  // "": cancelled
        QTest::newRow("saved") << u"book.xlsx"_s;
        QTest::newRow("typed without an extension") << u"book"_s;
        QTest::newRow("cancelled") << QString();
    }
    void workbookSavedWhereAsked() {
        QFETCH(QString, typed);
        const bool save = !typed.isEmpty();
        QTemporaryDir temp, out, empty, home;
        // QSettings finds its folders once, on first use, and Qt's file
        // dialog keeps its place there: not in this test's HOME, which goes.
        QSettings(QSettings::UserScope, u"QtProject"_s).sync();
        const auto saved = [](const char* name) {
            return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        };
        const auto restore = qScopeGuard([oldTemp = saved("TEMP"), oldHome = saved("HOME")] {
            oldTemp ? qputenv("TEMP", *oldTemp) : qunsetenv("TEMP");
            oldHome ? qputenv("HOME", *oldHome) : qunsetenv("HOME");
        });
        qputenv("TEMP", QFile::encodeName(temp.path()));
        qputenv("HOME", QFile::encodeName(home.path()));
        const QString documents = home.filePath(u"Documents"_s);
        QVERIFY(QDir().mkpath(documents));
        NothingOpensFiles(empty.path());
        const QString target = out.filePath(u"book.xlsx"_s);
        saveAs_ = save ? out.filePath(typed) : QString();
        saves_.clear();

        const QTemporaryDir program;  // no splash picture: no pause
        MainWindow w(nullptr, program.path());
        connect(&w, &MainWindow::loaded, &w, &QWidget::show);
        w.Start();
        QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), 15000);
        Results(w).AddRows(
            {ResultRow{u"/docs/a.pdf"_s, u"one salad"_s},
             ResultRow{u"/docs/b"_s + QChar(0xDC80) + u".pdf"_s, u"two\uFFFFsalad"_s}});
        const qsizetype shown = seen_.size();
        QTest::mouseClick(Part<QPushButton>(w, "PushButton13"), Qt::LeftButton);
        QTRY_COMPARE(saves_.size(), 1);
        QCOMPARE(saves_.at(0), u"Save Workbook|"_s + documents + u"|Tessaly results "_s +
                                   QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u".xlsx"_s);
        if (!save) {
            QTest::qWait(500);
            QCOMPARE(seen_.size(), shown);
            QCOMPARE(Entries(out.path()), QStringList());
        } else {
            CheckSavedWorkbook(target, shown);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QCOMPARE(Entries(temp.path()), QStringList());
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
