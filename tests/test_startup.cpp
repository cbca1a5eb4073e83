// The start-up pieces of the main window: centring, the skin, the
// occasional home page, the icon.
#include "fakeplatform.h"
#include "shell/startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The colour a widget is painted with where it draws nothing: a corner far
// from its text and, for a frame, above its border line.
QColor Background(QWidget* w) {
    const QImage shot = w->grab().toImage();
    return shot.pixelColor(shot.width() - 1, 0);
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A window with one of each kind the skin recolours, and a text box it
// leaves alone, all explicitly white as the main window designs them.
struct SkinForm {
    QWidget form;
    QGroupBox* frame = new QGroupBox(QStringLiteral("Search For"), &form);
    QRadioButton* option = new QRadioButton(QStringLiteral("Match case"), frame);
    QCheckBox* check = new QCheckBox(QStringLiteral("check"), &form);
    QLabel* label = new QLabel(QStringLiteral("label"), &form);
    QLineEdit* text = new QLineEdit(&form);

    SkinForm() {
        for (QWidget* w : Recoloured()) {
            QPalette pal = w->palette();
            pal.setColor(w->backgroundRole(), Qt::white);
            w->setPalette(pal);
        }
        form.resize(400, 300);
        frame->setGeometry(10, 10, 300, 100);
        option->setGeometry(10, 30, 250, 30);
        check->setGeometry(10, 120, 250, 30);
        label->setGeometry(10, 160, 250, 30);
        text->setGeometry(10, 200, 250, 30);
        QPalette pal = text->palette();
        pal.setColor(QPalette::Window, Qt::white);
        text->setPalette(pal);
    }
    QList<QWidget*> Recoloured() { return {&form, frame, option, check, label}; }
};

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void centresTheFrameOnTheWholeScreen_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("even") << QSize(300, 200);
        QTest::newRow("odd") << QSize(301, 199);
        QTest::newRow("wider than the screen") << QSize(1001, 401);
    }
    void centresTheFrameOnTheWholeScreen() {
        QFETCH(QSize, size);
        QWidget w;
        w.resize(size);
        w.move(3, 5);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CenterForm(&w);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Centred to the pixel: the two margins differ by at most one.
        QTRY_VERIFY(std::abs((w.frameGeometry().left() - screen.left()) -
                             (screen.right() - w.frameGeometry().right())) <= 1);
        QVERIFY(std::abs((w.frameGeometry().top() - screen.top()) -
                         (screen.bottom() - w.frameGeometry().bottom())) <= 1);
        QCOMPARE(w.size(), size);
    }

    void skinNeedsItsFile_data() {
        QTest::addColumn<QString>("folderEntry");
        QTest::newRow("no x folder") << QString();
        QTest::newRow("empty x folder") << QStringLiteral("x/");
        QTest::newRow("o.cjs is a folder") << QStringLiteral("x/o.cjs/");
    }
    void skinNeedsItsFile() {
        QFETCH(QString, folderEntry);
        QTemporaryDir dir;
        if (!folderEntry.isEmpty()) {
            QVERIFY(QDir(dir.path()).mkpath(folderEntry));
        }
        SkinForm f;
        QVERIFY(!ApplySkin(&f.form, dir.path()));
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        for (QWidget* w : f.Recoloured()) {
            QCOMPARE(Background(w), QColor(Qt::white));
        }
        QVERIFY(f.form.styleSheet().isEmpty());
    }

    void skinRecoloursAndAppliesTheSheet_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("style sheet")
            << QByteArray(
                   "QLineEdit { color: #123456; } /* Gr\xc3\xbc\xc3\x9f"
                   "e */")
            << true << QStringLiteral("QLineEdit { color: #123456; } /* Grüße */");
        QTest::newRow("garbage") << QByteArray("\x01\xff{{{ }}\x80 QWidget { color:", 25) << true
                                 << QString();
        QTest::newRow("unreadable") << QByteArray() << false << QString();
    }
    void skinRecoloursAndAppliesTheSheet() {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        QFETCH(QString, sheet);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x")));
        const QString skin = dir.path() + QStringLiteral("/x/o.cjs");
        if (readable) {
            QVERIFY(Write(skin, content));
        } else {
            // A plain file whose reading fails, even for root.
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), skin));
        }
        const QColor face = ButtonFaceColour();
        QVERIFY2(face != QColor(Qt::white), "the style's button face must differ from white");

        SkinForm f;
        QVERIFY(ApplySkin(&f.form, dir.path()));
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        for (QWidget* w : f.Recoloured()) {
            QCOMPARE(Background(w), face);
        }
        QCOMPARE(f.text->palette().color(QPalette::Window), QColor(Qt::white));
        if (!readable) {
            QVERIFY(f.form.styleSheet().isEmpty());
        } else if (!sheet.isEmpty()) {
            QCOMPARE(f.form.styleSheet(), sheet);
        } else {
            QVERIFY(!f.form.styleSheet().isEmpty());
        }
    }

    // Every draw from 1 to 100, one call each: only 7 opens the page, and
    // with the browser, not as a file.
    void opensTheHomePageOnlyOnSeven() {
        for (int drawn = 1; drawn <= 100; ++drawn) {
            FakePlatform p;
            int draws = 0;
            MaybeOpenHomePage(p, [&] {
                ++draws;
                return drawn;
            });
            QCOMPARE(draws, 1);
            QVERIFY2(p.urls == (drawn == 7 ? QStringList{QStringLiteral("https://tessaly.example/")}
                                           : QStringList{}),
                     qPrintable(QString::number(drawn)));
            QVERIFY(p.opened.isEmpty());
        }
    }

    void drawsTheIconAtEverySize() {
        const QIcon icon = AppIcon();
        const QList<QSize> sizes = icon.availableSizes();
        for (const int s : {16, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
            const QImage image = icon.pixmap(QSize(s, s)).toImage();
            QCOMPARE(image.size(), QSize(s, s));
            // Drawn on a clear ground: a corner stays clear, the page is not.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(s * 20 / 64, s * 10 / 64)), 255);
        }
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"