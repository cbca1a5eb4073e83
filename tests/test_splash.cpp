// The splash window: which picture, whether it is wanted, its size, the pause
// on a timer, and the check box stored at once.
#include "fakeplatform.h"
#include "shell/listview.h"
#include "shell/splash.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(SplashLayout)

namespace {

constexpr int kShortPauseMs = 300;

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A program folder whose Splash folder holds a real picture.
bool WritePicture(const QString& programFolder, const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0, 160, 0));
    return QDir(programFolder).mkpath(QStringLiteral("Splash")) &&
           image.save(programFolder + QStringLiteral("/Splash/") + name, "PNG");
}

bool IsFrameColour(QRgb p) {
    return qRed(p) < 64 && qGreen(p) < 64 && qBlue(p) < 64;
}

}  // namespace

class TestSplash : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void sizesTheWindowToThePicture_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<SplashLayout>("expected");
        QTest::newRow("7000 x 5000") << QSize(7000, 5000) << SplashLayout{7000, 5300, 4905};
        QTest::newRow("small") << QSize(1500, 1200) << SplashLayout{1500, 1500, 1105};
    }
    void sizesTheWindowToThePicture() {
        QFETCH(QSize, picture);
        QFETCH(SplashLayout, expected);
        const SplashLayout got = SplashGeometry(picture.width(), picture.height());
        QCOMPARE(got.width, expected.width);
        QCOMPARE(got.height, expected.height);
        QCOMPARE(got.checkTop, expected.checkTop);
        // The box ends 20 above the bottom edge.
        QCOMPARE(got.checkTop + 375, got.height - 20);
    }

    void picksTheFirstVisibleFile_data() {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QStringList>("entries");  // a trailing "/" makes a folder
        QTest::addColumn<QString>("expected");
        QTest::newRow("first by name")
            << true << QStringList{"c.png", "a.png", "b.png"} << QStringLiteral("a.png");
        QTest::newRow("case does not order")
            << true << QStringList{"B.png", "a.png"} << QStringLiteral("a.png");
        QTest::newRow("hidden file skipped")
            << true << QStringList{".a.png", "b.png"} << QStringLiteral("b.png");
        QTest::newRow("only hidden") << true << QStringList{".a.png"} << QString();
        QTest::newRow("folders skipped")
            << true << QStringList{"a/", "b.bmp"} << QStringLiteral("b.bmp");
        QTest::newRow("only subfolders") << true << QStringList{"a/", "b/"} << QString();
        QTest::newRow("empty folder") << true << QStringList{} << QString();
        QTest::newRow("no folder") << false << QStringList{} << QString();
    }
    void picksTheFirstVisibleFile() {
        QFETCH(bool, folderExists);
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString splash = dir.path() + QStringLiteral("/Splash");
        if (folderExists) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Splash")));
        }
        for (const QString& e : entries) {
            if (e.endsWith(u'/')) {
                QVERIFY(QDir(splash).mkdir(e.chopped(1)));
            } else {
                QVERIFY(Write(splash + u'/' + e, "x"));
            }
        }
        QCOMPARE(SplashPicture(dir.path()),
                 expected.isEmpty() ? QString() : splash + u'/' + expected);
    }

    void readsTheSetting_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("absent") << false << QString() << true;
        QTest::newRow("0") << true << QStringLiteral("0") << true;
        QTest::newRow("1") << true << QStringLiteral("1") << false;
        QTest::newRow("2") << true << QStringLiteral("2") << false;
        QTest::newRow("-1") << true << QStringLiteral("-1") << false;
        QTest::newRow("abc") << true << QStringLiteral("abc") << false;
        QTest::newRow("0abc") << true << QStringLiteral("0abc") << false;
        QTest::newRow("empty") << true << QString() << false;
    }
    void readsTheSetting() {
        QFETCH(bool, present);
        QFETCH(QString, value);
        QFETCH(bool, wanted);
        FakePlatform p;
        if (present) {
            p.settings.insert(QStringLiteral("ShowAgain"), value);
        }
        QCOMPARE(SplashWanted(p), wanted);
        QVERIFY(p.settingWrites.isEmpty());
    }

    void noSplashWhenSwitchedOff() {
        QTemporaryDir dir;
        QVERIFY(WritePicture(dir.path(), QStringLiteral("a.png"), QSize(40, 30)));
        FakePlatform p;
        p.settings.insert(QStringLiteral("ShowAgain"), QStringLiteral("1"));
        Splash s(p, dir.path());
        bool done = false;
        s.SplashShow([&] { done = true; });
        QVERIFY(done);
        QVERIFY(!s.isVisible());
        QVERIFY(s.Image1->pixmap().isNull());
    }

    void noSplashWithoutAPicture_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no Splash folder") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("GIF89a but not really");
        QTest::newRow("empty file") << QByteArray("");
    }
    void noSplashWithoutAPicture() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        if (!content.isNull()) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Splash")));
            QVERIFY(Write(dir.path() + QStringLiteral("/Splash/a.png"), content));
        }
        FakePlatform p;
        Splash s(p, dir.path());
        bool done = false;
        s.SplashShow([&] { done = true; });
        QVERIFY(done);
        QVERIFY(!s.isVisible());
    }

    void showsThePictureForThePause() {
        QTemporaryDir dir;
        const QSize picture(120, 90);
        QVERIFY(WritePicture(dir.path(), QStringLiteral("a.png"), picture));
        FakePlatform p;
        Splash s(p, dir.path());
        s.SetPause(kShortPauseMs);
        int done = 0;
        QElapsedTimer clock;
        clock.start();
        s.SplashShow([&] { ++done; });

        // SplashShow returns at once; the pause runs on the event loop.
        QCOMPARE(done, 0);
        QVERIFY(s.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QCOMPARE(s.windowTitle(), QStringLiteral("Tessaly"));
        QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);

        const int dpiX = s.logicalDpiX();
        const int dpiY = s.logicalDpiY();
        const SplashLayout layout = SplashGeometry(qRound(picture.width() * 1440.0 / dpiX),
                                                   qRound(picture.height() * 1440.0 / dpiY));
        const QSize window(ListView::TwipsToPixels(layout.width, dpiX),
                           ListView::TwipsToPixels(layout.height, dpiY));
        QCOMPARE(s.size(), window);
        QCOMPARE(window.width(), picture.width());
        QCOMPARE(window.height(), picture.height() + ListView::TwipsToPixels(300, dpiY));
        QCOMPARE(s.Image1->geometry(), QRect(QPoint(0, 0), picture));
        QCOMPARE(s.Image1->pixmap().size(), picture);
        QCOMPARE(s.Check1->geometry(),
                 QRect(ListView::TwipsToPixels(120, dpiX),
                       ListView::TwipsToPixels(layout.checkTop, dpiY),
                       ListView::TwipsToPixels(4215, dpiX), ListView::TwipsToPixels(375, dpiY)));
        QCOMPARE(s.Check1->text(), QStringLiteral("Hide this at next startup"));
        QVERIFY(!s.Check1->isChecked());

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTRY_VERIFY(std::abs((s.frameGeometry().left() - screen.left()) -
                             (screen.right() - s.frameGeometry().right())) <= 1);
        QVERIFY(std::abs((s.frameGeometry().top() - screen.top()) -
                         (screen.bottom() - s.frameGeometry().bottom())) <= 1);

        // The frame runs along all four edges, over the picture too.
        const QImage shot = s.grab().toImage();
        QCOMPARE(shot.size(), window);
        const int midY = picture.height() / 2;
        QVERIFY(IsFrameColour(shot.pixel(0, midY)));
        QVERIFY(IsFrameColour(shot.pixel(window.width() - 1, midY)));
        QVERIFY(IsFrameColour(shot.pixel(60, 0)));
        QVERIFY(IsFrameColour(shot.pixel(window.width() - 2, window.height() - 1)));
        QCOMPARE(QColor(shot.pixel(1, midY)), QColor(0, 160, 0));
        QCOMPARE(QColor(shot.pixel(window.width() - 2, window.height() - 2)), QColor(Qt::white));

        // Each tick is stored at once, during the pause.
        const QPoint onBox(8, s.Check1->height() / 2);
        QTest::mouseClick(s.Check1, Qt::LeftButton, {}, onBox);
        QCOMPARE(p.settingWrites, QStringList{QStringLiteral("ShowAgain=1")});
        QTest::mouseClick(s.Check1, Qt::LeftButton, {}, onBox);
        QCOMPARE(p.settingWrites,
                 (QStringList{QStringLiteral("ShowAgain=1"), QStringLiteral("ShowAgain=0")}));
        QCOMPARE(done, 0);

        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 5000);
        QVERIFY(clock.elapsed() >= kShortPauseMs);
        QVERIFY(!s.isVisible());
        QTest::qWait(2 * kShortPauseMs);
        QCOMPARE(done, 1);
    }

    void onlyTheCheckBoxTakesFocus() {
        QTemporaryDir dir;
        QVERIFY(WritePicture(dir.path(), QStringLiteral("a.png"), QSize(40, 30)));
        FakePlatform p;
        Splash s(p, dir.path());
        s.SetPause(kShortPauseMs);
        s.SplashShow([] {});
        QList<QWidget*> focusable;
        for (QWidget* w : s.findChildren<QWidget*>()) {
            if (w->focusPolicy() != Qt::NoFocus) {
                focusable.append(w);
            }
        }
        QCOMPARE(focusable, QList<QWidget*>{s.Check1});
        QCOMPARE(s.focusPolicy(), Qt::NoFocus);
    }

    void aClosedSplashNeverCallsBack() {
        QTemporaryDir dir;
        QVERIFY(WritePicture(dir.path(), QStringLiteral("a.png"), QSize(40, 30)));
        FakePlatform p;
        bool done = false;
        {
            Splash s(p, dir.path());
            s.SetPause(kShortPauseMs);
            s.SplashShow([&] { done = true; });
        }
        QTest::qWait(2 * kShortPauseMs);
        QVERIFY(!done);
    }
};

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
