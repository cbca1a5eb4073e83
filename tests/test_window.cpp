// The program as a user meets it, in a real X window (run under Xvfb): start
// it, load the samples, search, and read the rows the results list shows.
// Message boxes are the real ones; a timer answers them as a user would.
#include "search/searchcommand.h"
#include "shell/form1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

class TestWindow : public QObject {
    Q_OBJECT
  private:
    QStringList seen_;  // the texts of the message boxes, in order
    QTimer answerer_;

    void AnswerOpenBox() {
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
        Form1 w;
        w.SetProgramFolder(qEnvironmentVariable("TESSALY_BIN_DIR"));
        QSignalSpy loaded(&w, &Form1::loaded);
        connect(&w, &Form1::loaded, &w, &QWidget::show);
        w.Form_Load();
        QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), 15000);
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QTest::mouseClick(w.PushButton10, Qt::LeftButton);
        QTRY_COMPARE(seen_.size(), 1);
        QVERIFY(seen_.at(0).startsWith(
            QStringLiteral("Would you like this software to open the folder")));
        QCOMPARE(w.Text1->text(), QStringLiteral("salad"));
        QCOMPARE(w.fileList().Count(), 4);

        QSignalSpy ended(&w.search(), &SearchCommand::runEnded);
        QTest::mouseClick(w.PushButton7, Qt::LeftButton);
        QVERIFY(ended.wait(60000));
        QCOMPARE(seen_.last(), QStringLiteral("Done."));
        // Garden Salad: 3, Kitchen Notes: 2, Shopping List: none, Summer Menu: 2,
        // in the order of the list.
        QCOMPARE(w.results().Count(), 7);
        QVERIFY(w.results().Text(1).endsWith(QStringLiteral("Garden Salad.pdf")));
        QVERIFY(w.results().Text(4).endsWith(QStringLiteral("Kitchen Notes.pdf")));
        QVERIFY(w.results().Text(7).endsWith(QStringLiteral("Summer Menu.pdf")));
        QCOMPARE(w.results().SubItem(1, 1).left(19), QStringLiteral("Salad of the garden"));

        const QString shot = qEnvironmentVariable("TESSALY_SCREENSHOT");
        if (!shot.isEmpty()) {
            QVERIFY(w.screen()->grabWindow(0).save(shot));
        }
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
