// The splash window: which picture, whether it is wanted, its size, the pause
// on a timer, and the check box stored at once.
#include "fakeplatform.h"
#include "shell/listview.h"
#include "shell/splash.h"

#include <QApplication>
#include <QBuffer>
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

QLabel* PictureLabel(const Splash& s) {
    return s.findChild<QLabel*>(QStringLiteral("Image1"));
}
QCheckBox* HideBox(const Splash& s) {
    return s.findChild<QCheckBox*>(QStringLiteral("Check1"));
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray PictureBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0, 160, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A program folder whose Splash folder holds a real picture.
bool WritePicture(const QString& programFolder, const QString& name, QSize size) {
    return QDir(programFolder).mkpath(QStringLiteral("Splash")) &&
           Write(programFolder + QStringLiteral("/Splash/") + name, PictureBytes(size));
}

bool IsFrameColour(QRgb p) {
    return qRed(p) < 64 && qGreen(p) < 64 && qBlue(p) < 64;
}

// A picture in the Splash folder, and the splash showing it for the pause.
struct ShownSplash {
    static constexpr QSize kPicture{120, 90};
    QTemporaryDir dir;
    FakePlatform platform;
    Splash splash{platform, dir.path()};
    int done = 0;
    QElapsedTimer clock;

    bool Show() {
        if (!WritePicture(dir.path(), QStringLiteral("a.png"), kPicture)) {
            return false;
        }
        clock.start();
        splash.SplashShow([this] { ++done; });
        return true;
    }
};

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

    // Nothing shown and done called at once: switched off, or no picture.
    void noSplashToShow_data() {
        QTest::addColumn<QString>("showAgain");   // null: not set
        QTest::addColumn<QByteArray>("content");  // null: no Splash folder
        const QByteArray png = PictureBytes(QSize(40, 30));
        QTest::newRow("switched off") << QStringLiteral("1") << png;
        QTest::newRow("no Splash folder") << QString() << QByteArray();
        QTest::newRow("not a picture") << QString() << QByteArray("GIF89a but not really");
        QTest::newRow("empty file") << QString() << QByteArray("");
    }
    void noSplashToShow() {
        QFETCH(QString, showAgain);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        if (!content.isNull()) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Splash")));
            QVERIFY(Write(dir.path() + QStringLiteral("/Splash/a.png"), content));
        }
        FakePlatform p;
        if (!showAgain.isNull()) {
            p.settings.insert(QStringLiteral("ShowAgain"), showAgain);
        }
        Splash s(p, dir.path());
        bool done = false;
        s.SplashShow([&] { done = true; });
        QVERIFY(done);
        QVERIFY(!s.isVisible());
        QVERIFY(PictureLabel(s)->pixmap().isNull());
    }

    void showsThePictureForThePause() {
        ShownSplash s;
        QVERIFY(s.Show());
        // SplashShow returns at once; the pause runs on the event loop.
        QCOMPARE(s.done, 0);
        QVERIFY(s.splash.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&s.splash));
        QCOMPARE(s.splash.windowTitle(), QStringLiteral("Tessaly"));
        QVERIFY(s.splash.windowFlags() & Qt::FramelessWindowHint);

        QTRY_COMPARE_WITH_TIMEOUT(s.done, 1, Splash::kPauseMs + 5000);
        QVERIFY(s.clock.elapsed() >= Splash::kPauseMs);
        QVERIFY(!s.splash.isVisible());
        QTest::qWait(500);
        QCOMPARE(s.done, 1);
    }

    // The window is the picture with a band below it for the check box, and
    // sits in the middle of the screen.
    void laysOutThePictureAndTheBox() {
        ShownSplash s;
        QVERIFY(s.Show());
        QVERIFY(QTest::qWaitForWindowExposed(&s.splash));
        const QSize picture = ShownSplash::kPicture;
        const int dpiX = s.splash.logicalDpiX();
        const int dpiY = s.splash.logicalDpiY();
        const SplashLayout layout = SplashGeometry(qRound(picture.width() * 1440.0 / dpiX),
                                                   qRound(picture.height() * 1440.0 / dpiY));
        const QSize window(ListView::TwipsToPixels(layout.width, dpiX),
                           ListView::TwipsToPixels(layout.height, dpiY));
        QCOMPARE(s.splash.size(), window);
        QCOMPARE(window.width(), picture.width());
        QCOMPARE(window.height(), picture.height() + ListView::TwipsToPixels(300, dpiY));
        QCOMPARE(PictureLabel(s.splash)->geometry(), QRect(QPoint(0, 0), picture));
        QCOMPARE(PictureLabel(s.splash)->pixmap().size(), picture);
        QCOMPARE(HideBox(s.splash)->geometry(),
                 QRect(ListView::TwipsToPixels(120, dpiX),
                       ListView::TwipsToPixels(layout.checkTop, dpiY),
                       ListView::TwipsToPixels(4215, dpiX), ListView::TwipsToPixels(375, dpiY)));
        QCOMPARE(HideBox(s.splash)->text(), QStringLiteral("Hide this at next startup"));
        QVERIFY(!HideBox(s.splash)->isChecked());

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTRY_VERIFY(std::abs((s.splash.frameGeometry().left() - screen.left()) -
                             (screen.right() - s.splash.frameGeometry().right())) <= 1);
        const QRect frame = s.splash.frameGeometry();
        QVERIFY(std::abs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())) <= 1);
    }

    // The frame runs along all four edges, over the picture too.
    void drawsTheFrameOverThePicture() {
        ShownSplash s;
        QVERIFY(s.Show());
        QVERIFY(QTest::qWaitForWindowExposed(&s.splash));
        const QImage shot = s.splash.grab().toImage();
        const QSize window = s.splash.size();
        QCOMPARE(shot.size(), window);
        const int midY = ShownSplash::kPicture.height() / 2;
        QVERIFY(IsFrameColour(shot.pixel(0, midY)));
        QVERIFY(IsFrameColour(shot.pixel(window.width() - 1, midY)));
        QVERIFY(IsFrameColour(shot.pixel(60, 0)));
        QVERIFY(IsFrameColour(shot.pixel(window.width() - 2, window.height() - 1)));
        QCOMPARE(QColor(shot.pixel(1, midY)), QColor(0, 160, 0));
        QCOMPARE(QColor(shot.pixel(window.width() - 2, window.height() - 2)), QColor(Qt::white));
    }

    // Each tick is stored at once, during the pause.
    void storesEachTickAtOnce() {
        ShownSplash s;
        QVERIFY(s.Show());
        QVERIFY(QTest::qWaitForWindowExposed(&s.splash));
        const QPoint onBox(8, HideBox(s.splash)->height() / 2);
        QTest::mouseClick(HideBox(s.splash), Qt::LeftButton, {}, onBox);
        QCOMPARE(s.platform.settingWrites, QStringList{QStringLiteral("ShowAgain=1")});
        QTest::mouseClick(HideBox(s.splash), Qt::LeftButton, {}, onBox);
        QCOMPARE(s.platform.settingWrites,
                 (QStringList{QStringLiteral("ShowAgain=1"), QStringLiteral("ShowAgain=0")}));
        QCOMPARE(s.done, 0);
    }

    void onlyTheCheckBoxTakesFocus() {
        QTemporaryDir dir;
        QVERIFY(WritePicture(dir.path(), QStringLiteral("a.png"), QSize(40, 30)));
        FakePlatform p;
        Splash s(p, dir.path());
        s.SplashShow([] {});
        QList<QWidget*> focusable;
        for (QWidget* w : s.findChildren<QWidget*>()) {
            if (w->focusPolicy() != Qt::NoFocus) {
                focusable.append(w);
            }
        }
        QCOMPARE(focusable, QList<QWidget*>{HideBox(s)});
        QCOMPARE(s.focusPolicy(), Qt::NoFocus);
    }

    void aClosedSplashNeverCallsBack() {
        QTemporaryDir dir;
        QVERIFY(WritePicture(dir.path(), QStringLiteral("a.png"), QSize(40, 30)));
        FakePlatform p;
        bool done = false;
        {
            Splash s(p, dir.path());
            s.SplashShow([&] { done = true; });
        }
        QTest::qWait(Splash::kPauseMs + 500);
        QVERIFY(!done);
    }
};

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
