// The start-up pieces of the main window: centring, the skin, the hand
// pointer from a cursor file, the occasional home page, the icon.
#include "fakeplatform.h"
#include "shell/startup.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

void PutU16(QByteArray& b, int v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
void PutU32(QByteArray& b, quint32 v) {
    PutU16(b, int(v & 0xffff));
    PutU16(b, int(v >> 16));
}

// A 32 x 32 picture: transparent, with an opaque red block, a white bar and
// one blue pixel, so that a flipped or shifted decoding shows.
QImage Picture() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 2; y < 28; ++y) {
        for (int x = 4; x < 20; ++x) {
            image.setPixel(x, y, qRgba(200, 0, 0, 255));
        }
    }
    for (int x = 0; x < 32; ++x) {
        image.setPixel(x, 30, qRgba(255, 255, 255, 255));
    }
    image.setPixel(1, 0, qRgba(0, 0, 255, 255));
    return image;
}

// Black and white only, for the one-bit form.
QImage MonochromePicture() {
    QImage image = Picture();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) != 0) {
                image.setPixel(x, y,
                               qRed(p) == 255 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255));
            }
        }
    }
    return image;
}

// A cursor entry as a DIB: header with the doubled height, palette, the
// picture bottom-up, then the AND mask (1 where the picture is transparent).
QByteArray Dib(const QImage& picture, int bits) {
    const int w = picture.width();
    const int h = picture.height();
    QByteArray b;
    PutU32(b, 40);
    PutU32(b, quint32(w));
    PutU32(b, quint32(2 * h));
    PutU16(b, 1);
    PutU16(b, bits);
    for (int i = 0; i < 6; ++i) {
        PutU32(b, 0);
    }
    if (bits == 1) {
        PutU32(b, 0x00000000);
        PutU32(b, 0x00ffffff);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row;
        if (bits == 32) {
            for (int x = 0; x < w; ++x) {
                const QRgb p = picture.pixel(x, y);
                row.append(char(qBlue(p)));
                row.append(char(qGreen(p)));
                row.append(char(qRed(p)));
                row.append(char(qAlpha(p)));
            }
        } else {
            row.fill(0, (w + 31) / 32 * 4);
            for (int x = 0; x < w; ++x) {
                if (qRed(picture.pixel(x, y)) == 255 && qAlpha(picture.pixel(x, y)) != 0) {
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
                }
            }
        }
        b.append(row);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(int((w + 31) / 32 * 4), '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(picture.pixel(x, y)) == 0) {
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        b.append(row);
    }
    return b;
}

QByteArray Png(const QImage& picture) {
    QByteArray b;
    QBuffer buffer(&b);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return b;
}

QByteArray CursorFile(const QByteArray& entry, int hotX, int hotY, int type = 2) {
    QByteArray b;
    PutU16(b, 0);
    PutU16(b, type);
    PutU16(b, 1);
    b.append(char(32));
    b.append(char(32));
    b.append(char(0));
    b.append(char(0));
    PutU16(b, hotX);
    PutU16(b, hotY);
    PutU32(b, quint32(entry.size()));
    PutU32(b, 6 + 16);
    return b + entry;
}

QByteArray EntryFor(const QString& form) {
    if (form == u"32-bit") {
        return Dib(Picture(), 32);
    }
    if (form == u"1-bit") {
        return Dib(MonochromePicture(), 1);
    }
    return Png(Picture());
}

QImage PictureFor(const QString& form) {
    return form == u"1-bit" ? MonochromePicture() : Picture();
}

// Pixels compared as seen: every transparent pixel is the same.
bool SamePicture(const QImage& actual, const QImage& expected) {
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != expected.size()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = expected.pixel(x, y);
            if (qAlpha(p) != qAlpha(q) || (qAlpha(q) != 0 && (p & 0xffffff) != (q & 0xffffff))) {
                qWarning("pixel %d,%d: %08x, expected %08x", x, y, p, q);
                return false;
            }
        }
    }
    return true;
}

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

    void loadsTheHandCursor_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QPoint>("hotspot");
        QTest::newRow("32-bit") << QStringLiteral("32-bit") << QPoint(5, 9);
        QTest::newRow("1-bit with mask") << QStringLiteral("1-bit") << QPoint(31, 0);
        QTest::newRow("png") << QStringLiteral("png") << QPoint(0, 31);
    }
    void loadsTheHandCursor() {
        QFETCH(QString, form);
        QFETCH(QPoint, hotspot);
        QTemporaryDir dir;
        QVERIFY(Write(dir.path() + QStringLiteral("/HAND-M.CUR"),
                      CursorFile(EntryFor(form), hotspot.x(), hotspot.y())));
        const std::optional<QCursor> cursor = LoadHandCursor(dir.path());
        QVERIFY(cursor);
        QCOMPARE(cursor->hotSpot(), hotspot);
        QVERIFY(SamePicture(cursor->pixmap().toImage(), PictureFor(form)));
    }

    // The decoder for systems whose image plugins cannot read cursors.
    void decodesCursorEntriesItself_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("32-bit") << QStringLiteral("32-bit");
        QTest::newRow("1-bit with mask") << QStringLiteral("1-bit");
        QTest::newRow("png") << QStringLiteral("png");
    }
    void decodesCursorEntriesItself() {
        QFETCH(QString, form);
        QVERIFY(SamePicture(DecodeCursorImage(EntryFor(form)), PictureFor(form)));
    }

    void decodesThirtyTwoBitsWithoutAlphaThroughTheMask() {
        // Older 32-bit cursors leave every alpha byte zero.
        QByteArray entry = Dib(Picture(), 32);
        for (qsizetype i = 40 + 3; i < 40 + 32 * 32 * 4; i += 4) {
            entry[i] = 0;
        }
        QVERIFY(SamePicture(DecodeCursorImage(entry), Picture()));
    }

    void rejectsBadCursorEntries_data() {
        QTest::addColumn<QByteArray>("entry");
        const QByteArray good = Dib(Picture(), 32);
        QByteArray wide = good;
        wide[5] = char(0x7f);  // width 32512
        QByteArray packed = good;
        packed[16] = 1;  // run-length packed
        QByteArray oddDepth = good;
        oddDepth[14] = 7;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short header") << good.left(20);
        QTest::newRow("pixels cut off") << good.left(40 + 100);
        QTest::newRow("huge width") << wide;
        QTest::newRow("compressed") << packed;
        QTest::newRow("odd depth") << oddDepth;
        QTest::newRow("png cut off") << Png(Picture()).left(30);
    }
    void rejectsBadCursorEntries() {
        QFETCH(QByteArray, entry);
        QVERIFY(DecodeCursorImage(entry).isNull());
    }

    void refusesWhatIsNotACursor_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asFolder");
        const QByteArray good = CursorFile(Dib(Picture(), 32), 5, 9);
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("a folder") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("directory cut short") << good.left(10) << false;
        QTest::newRow("picture cut short") << good.left(good.size() / 2) << false;
        QTest::newRow("an icon, not a cursor") << CursorFile(Dib(Picture(), 32), 1, 32, 1) << false;
        QTest::newRow("no entries")
            << QByteArray("\0\0\2\0\0\0", 6) + QByteArray(16, '\0') << false;
        QTest::newRow("a png file") << Png(Picture()) << false;
        QTest::newRow("text") << QByteArray("this is not a cursor at all, just words") << false;
        QTest::newRow("hotspot outside") << CursorFile(Dib(Picture(), 32), 40, 2) << false;
    }
    void refusesWhatIsNotACursor() {
        QFETCH(QByteArray, content);
        QFETCH(bool, asFolder);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/HAND-M.CUR");
        if (asFolder) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("HAND-M.CUR")));
        } else if (QTest::currentDataTag() != QByteArray("no file")) {
            QVERIFY(Write(path, content));
        }
        QVERIFY(!LoadHandCursor(dir.path()));
    }

    void opensTheHomePageOnlyOnSeven_data() {
        QTest::addColumn<int>("drawn");
        QTest::addColumn<bool>("opens");
        QTest::newRow("1") << 1 << false;
        QTest::newRow("6") << 6 << false;
        QTest::newRow("7") << 7 << true;
        QTest::newRow("8") << 8 << false;
        QTest::newRow("70") << 70 << false;
        QTest::newRow("100") << 100 << false;
    }
    void opensTheHomePageOnlyOnSeven() {
        QFETCH(int, drawn);
        QFETCH(bool, opens);
        FakePlatform p;
        int draws = 0;
        MaybeOpenHomePage(p, [&] {
            ++draws;
            return drawn;
        });
        QCOMPARE(draws, 1);
        QCOMPARE(p.urls,
                 opens ? QStringList{QStringLiteral("https://tessaly.example/")} : QStringList{});
        QVERIFY(p.opened.isEmpty());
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
