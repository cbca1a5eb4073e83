// What a new user meets in the real window, under a real X server: the real
// MainWindow with its real platform (Qt's own dialogs and message boxes), answered
// by a "user" who types into the dialogs and clicks the boxes' buttons.
#include "shell/mainwindow.h"
#include "windowparts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <deque>

using results::ResultRow;

namespace {
// Answers whatever modal box or dialog comes up, from a queue of answers: a
// QMessageBox::StandardButton to press, or a text to type into a file dialog
// (followed by Enter). Every message box text is recorded.
class User : public QObject {
  public:
    User() {
        connect(&timer_, &QTimer::timeout, this, &User::Look);
        timer_.start(30);
    }
    std::deque<QMessageBox::StandardButton> buttons;
    std::deque<QString> typed;
    QStringList seen;

  private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.append(box->text());
            QMessageBox::StandardButton b = QMessageBox::Ok;
            if (!buttons.empty() && box->button(buttons.front())) {
                b = buttons.front();
                buttons.pop_front();
            }
            if (QAbstractButton* button = box->button(b)) {
                button->click();
            }
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                return;
            }
            if (typed.empty()) {
                dialog->reject();
                return;
            }
            name->setText(typed.front());
            typed.pop_front();
            QTest::keyClick(name, Qt::Key_Return);
        }
    }
    QTimer timer_;
};

QString Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}
}  // namespace

class TestUserJourney : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;
    QStringList openedUrls_;

  public Q_SLOTS:
    // The "file" URL handler: files that the window opens land here instead
    // of in a viewer.
    void Opened(const QUrl& url) { openedUrls_.append(url.toLocalFile()); }

  private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs a real X server (run under xvfb-run)");
        }
        QSettings(QStringLiteral("Marrowind"), QStringLiteral("Tessaly"))
            .setValue(QStringLiteral("Tessaly/ShowAgain"), QStringLiteral("0"));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Opened");
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void theWindowAppearsOnlyAfterTheSplash() {
        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QDir().mkpath(dir_.path() + QStringLiteral("/Splash"));
        QVERIFY(picture.save(dir_.path() + QStringLiteral("/Splash/welcome.png")));
        MainWindow w(nullptr, dir_.path());
        QSignalSpy loaded(&w, &MainWindow::loaded);
        w.Start();
        QWidget* splash = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("Splash")) {
                splash = top;
            }
        }
        QVERIFY(splash);
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        // Through the whole pause only the splash is on the screen.
        for (int i = 0; i < 10 && loaded.isEmpty(); ++i) {
            QVERIFY(!w.isVisible());
            QTest::qWait(300);
        }
        QVERIFY(loaded.wait(10000));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!splash->isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tessaly"));
        QCOMPARE(Part<QTreeView>(w, "ListView1")->header()->count(), 1);
        QCOMPARE(Part<QTreeView>(w, "ListView2")->header()->count(), 2);
        QDir(dir_.path() + QStringLiteral("/Splash")).removeRecursively();
    }

    void filesPickedFromTwoFoldersAreEachAdded() {
        const QString x = Touch(dir_.path() + QStringLiteral("/a/x.pdf"));
        const QString y = Touch(dir_.path() + QStringLiteral("/b c/y.pdf"));
        const QString z = Touch(dir_.path() + QStringLiteral("/a/z.pdf"));
        MainWindow w;
        w.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        User user;
        user.typed = {u'"' + x + QStringLiteral("\" \"") + y + u'"',
                      u'"' + z + QStringLiteral("\" \"") + x + u'"'};
        QTest::mouseClick(Part<QPushButton>(w, "PushButton1"), Qt::LeftButton);
        QTRY_COMPARE(FileList(w).Count(), 2);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton1"), Qt::LeftButton);
        QTRY_COMPARE(FileList(w).Texts(), (QStringList{x, y, z, x}));
        QVERIFY(user.seen.isEmpty());
    }

    void openAllFilesOpensEachFileOnce_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("opened");
        QTest::newRow("two files, many rows") << 2 << int(QMessageBox::NoButton) << 2;
        QTest::newRow("21 files, yes") << 21 << int(QMessageBox::Yes) << 21;
        QTest::newRow("21 files, no") << 21 << int(QMessageBox::No) << 0;
    }
    void openAllFilesOpensEachFileOnce() {
        QFETCH(int, files);
        QFETCH(int, answer);
        QFETCH(int, opened);
        MainWindow w;
        w.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<ResultRow> rows;
        QStringList expected;
        for (int f = 0; f < files; ++f) {
            const QString path = Touch(dir_.path() + QStringLiteral("/open/%1.pdf").arg(f));
            expected.append(path);
            for (int r = 0; r < 30; ++r) {
                rows.append(ResultRow{path, QStringLiteral("the")});
            }
        }
        Results(w).AddRows(std::move(rows));
        User user;
        if (answer != QMessageBox::NoButton) {
            user.buttons.push_back(QMessageBox::StandardButton(answer));
        }
        openedUrls_.clear();
        QTest::mouseClick(Part<QPushButton>(w, "PushButton3"), Qt::LeftButton);
        QTRY_COMPARE(user.seen, files > 20
                                    ? QStringList{QStringLiteral("Open %1 files?").arg(files)}
                                    : QStringList{});
        QTRY_COMPARE(Pointer(w).State(), PointerShape::Normal);
        QTest::qWait(100);
        QCOMPARE(openedUrls_, expected.first(opened));
    }

    // A click's handler has returned while its question is on the screen: the
    // box waits in the window's own event loop, not in one of the command's.
    // The steps after the question run once it is answered.
    void aQuestionDoesNotHoldTheClick() {
        QTemporaryDir program;
        Touch(program.filePath(QStringLiteral("Samples/one.pdf")));
        MainWindow w(nullptr, program.path());
        w.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool returned = false;
        QStringList whileOpen;  // returned? and the phrase, each time the box was seen
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                whileOpen << (returned ? QStringLiteral("returned") : QStringLiteral("in click"))
                          << Part<QLineEdit>(w, "Text1")->text();
                box->button(QMessageBox::No)->click();
            }
        });
        user.start(30);
        QTest::mouseClick(Part<QPushButton>(w, "PushButton10"), Qt::LeftButton);
        returned = true;
        QTRY_COMPARE(whileOpen, (QStringList{QStringLiteral("returned"), QString()}));
        QCOMPARE(Part<QLineEdit>(w, "Text1")->text(), QStringLiteral("salad"));
        QCOMPARE(FileList(w).Count(), 1);
    }

    void theHandGoesWhenTheMouseLeavesAButton() {
        MainWindow w;
        w.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The X server's own pointer may stand over the new window: the enter
        // event it sends for that control comes first, not between the moves
        // made here.
        QTest::qWait(300);
        QWindow* window = w.windowHandle();
        const auto centre = [&](const char* name) {
            auto* c = Part<QWidget>(w, name);
            return c->mapTo(&w, c->rect().center());
        };
        const auto move = [&](QPoint at) {
            QTest::mouseMove(window, at);
            QApplication::processEvents();
        };
        const QPoint help = centre("PushButton5");
        // Below "Help" and above the file list lies the window's own surface.
        const QPoint surface(help.x(), Part<QWidget>(w, "PushButton5")->geometry().bottom() + 2);
        move(help);
        QCOMPARE(Pointer(w).State(), PointerShape::Hand);
        move(surface);
        QCOMPARE(Pointer(w).State(), PointerShape::Normal);
        // Out of "Start Searching" onto the frame around it, and out of it
        // straight onto the phrase box, which keeps the hand.
        const QPoint start = centre("PushButton7");
        move(start);
        QCOMPARE(Pointer(w).State(), PointerShape::Hand);
        move(start + QPoint(0, Part<QWidget>(w, "PushButton7")->height() / 2 + 3));
        QCOMPARE(Pointer(w).State(), PointerShape::Normal);
        move(start);
        move(centre("Text1"));
        QCOMPARE(Pointer(w).State(), PointerShape::Hand);
    }

    void tooltipsOverRowsAndOverTheRestOfTheList() {
        MainWindow w;
        w.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString path = dir_.path() + QStringLiteral("/a long folder name/report.pdf");
        Results(w).AddRows({ResultRow{path, QStringLiteral("an excerpt")}});
        auto* list = Part<QTreeView>(w, "ListView2");
        const auto tip = [&](QPoint at) {
            QToolTip::hideText();
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QModelIndex row = list->model()->index(0, 0);
        QCOMPARE(tip(list->visualRect(row).center()), path);
        QCOMPARE(tip(list->visualRect(row.siblingAtColumn(1)).center()), path);
        QCOMPARE(tip(QPoint(5, list->viewport()->height() - 5)),
                 QStringLiteral("Move bar to right and out of window to reveal full names."));
    }
};

QTEST_MAIN(TestUserJourney)
#include "test_userjourney.moc"
