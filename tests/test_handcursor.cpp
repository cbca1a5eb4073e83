// The hand pointer from the program folder's cursor file, and the decoder of
// cursor pictures for systems whose image plugins cannot read them.
#include "shell/startup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Appends v as sizeof(T) bytes in little-endian order, the order the cursor and bitmap headers
// below use; e.g. Put<quint16>(b, 9) appends the bytes 09 00.
template <typename T>
void Put(QByteArray& b, T v) {
    char bytes[sizeof(T)];
    qToLittleEndian<T>(v, bytes);
    b.append(bytes, sizeof(T));
}

// A 32 x 32 picture: transparent, with an opaque red block, a white bar and
// one blue pixel, so that a flipped or shifted decoding shows.
QImage Picture() {
    // ARGB32 so that setPixel keeps each pixel's alpha, and so that transparent and opaque pixels
    // can both be checked after decoding.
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
    // The only pixel in the top row: a decoder that keeps rows in stored bottom-up order would put
    // it in row 31.
    image.setPixel(1, 0, qRgba(0, 0, 255, 255));
    return image;
}

// Black and white only, for the one-bit form.
QImage MonochromePicture() {
    QImage image = Picture();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Transparent pixels are left alone, since their transparency travels in the mask.
            // Only the white bar has red 255, so it stays white; the red block (red 200) and the
            // blue pixel become black.
            if (qAlpha(p) != 0) {
                image.setPixel(x, y,
                               qRed(p) == 255 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255));
            }
        }
    }
    return image;
}

// One row of bits, set where the pixel passes.
QByteArray BitRow(const QImage& picture, int y, bool (*set)(QRgb)) {
    // Rows are padded to a multiple of 4 bytes, as bitmap rows are: width 32 gives (32 + 31) / 32
    // * 4 = 4 bytes, and width 33 would give 8. Bits go from the high bit down, so x 0 sets 0x80
    // of byte 0 and x 9 sets 0x40 of byte 1.
    QByteArray row(qsizetype{picture.width() + 31} / 32 * 4, '\0');
    for (int x = 0; x < picture.width(); ++x) {
        if (set(picture.pixel(x, y))) {
            row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return row;
}

QByteArray ColourRow(const QImage& picture, int y, int bits) {
    // Any depth but 32 is written as the one-bit colour plane, where a set bit picks palette entry
    // 1, white; for MonochromePicture that is exactly the opaque white bar.
    if (bits != 32) {
        return BitRow(picture, y, [](QRgb p) { return qRed(p) == 255 && qAlpha(p) != 0; });
    }
    QByteArray row;
    // At 32 bits each pixel is 4 bytes in blue, green, red, alpha order, so a 32-wide row is 128
    // bytes and needs no padding.
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb p = picture.pixel(x, y);
        const char bgra[] = {char(qBlue(p)), char(qGreen(p)), char(qRed(p)), char(qAlpha(p))};
        row.append(bgra, 4);
    }
    return row;
}

// A cursor entry as a DIB: header with the doubled height, palette, the
// picture bottom-up, then the AND mask (1 where the picture is transparent).
QByteArray Dib(const QImage& picture, int bits) {
    const int h = picture.height();
    QByteArray b;
    Put<quint32>(b, 40);
    Put<quint32>(b, picture.width());
    // The height is doubled because the entry holds the colour rows and then as many mask rows.
    Put<quint32>(b, 2 * h);
    Put<quint16>(b, 1);
    Put<quint16>(b, bits);
    // Zeroes the six remaining 4-byte header fields, the first of which, at byte 16, is the
    // compression; 0 there means the pixels are stored as they are.
    b.append(24, '\0');
    // Two palette entries, each blue, green, red and a spare byte: index 0 black, index 1 white.
    if (bits == 1) {
        Put<quint32>(b, 0x00000000);
        Put<quint32>(b, 0x00ffffff);
    }
    // The last picture row is written first.
    for (int y = h - 1; y >= 0; --y) {
        b.append(ColourRow(picture, y, bits));
    }
    // The mask uses the same bottom-up order and row padding. For 32 x 32 it adds 128 bytes, so a
    // 32-bit entry is 40 + 4096 + 128 bytes.
    for (int y = h - 1; y >= 0; --y) {
        b.append(BitRow(picture, y, [](QRgb p) { return qAlpha(p) == 0; }));
    }
    return b;
}

// A PNG stream stands whole in place of the bitmap entry.
QByteArray Png(const QImage& picture) {
    QByteArray b;
    QBuffer buffer(&b);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return b;
}

// Builds a file of one entry: a 6-byte header (reserved 0, the type, a count of 1), one 16-byte
// directory record, then the entry. The hotspot takes the two 16-bit fields after the size bytes,
// and the entry's offset is 6 + 16 = 22, straight after the directory. A type of 1 marks an icon,
// not a cursor.
QByteArray CursorFile(const QByteArray& entry, int hotX, int hotY, int type = 2) {
    QByteArray b;
    Put<quint16>(b, 0);
    Put<quint16>(b, type);
    Put<quint16>(b, 1);
    b.append("\x20\x20\0\0", 4);  // 32 x 32, no palette
    Put<quint16>(b, hotX);
    Put<quint16>(b, hotY);
    Put<quint32>(b, entry.size());
    Put<quint32>(b, 6 + 16);
    return b + entry;
}

QByteArray EntryFor(const QString& form) {
    // The strings match the data rows below; any other form, such as "png", gives a PNG entry.
    if (form == u"32-bit") {
        return Dib(Picture(), 32);
    }
    if (form == u"1-bit") {
        return Dib(MonochromePicture(), 1);
    }
    return Png(Picture());
}

QImage PictureFor(const QString& form) {
    // Only the one-bit form expects a different picture, because its entry cannot hold red or
    // blue.
    return form == u"1-bit" ? MonochromePicture() : Picture();
}

// Pixels compared as seen: every transparent pixel is the same.
bool SamePicture(const QImage& actual, const QImage& expected) {
    // Only the decoded image is converted, because the expected pictures are already ARGB32.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != expected.size()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = expected.pixel(x, y);
            // Alpha must match exactly. Colour is compared, without the alpha byte, only where the
            // expected pixel is not fully transparent, so a transparent pixel with any colour
            // still matches.
            if (qAlpha(p) != qAlpha(q) || (qAlpha(q) != 0 && (p & 0xffffff) != (q & 0xffffff))) {
                qWarning("pixel %d,%d: %08x, expected %08x", x, y, p, q);
                return false;
            }
        }
    }
    return true;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // False when the file cannot be opened or fewer bytes than given were written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class TestHandCursor : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void loadsTheHandCursor_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QPoint>("hotspot");
        QTest::newRow("32-bit") << QStringLiteral("32-bit") << QPoint(5, 9);
        // Corner hotspots such as (31, 0) and (0, 31) would show an x and y that were swapped or
        // taken from the wrong field.
        QTest::newRow("1-bit with mask") << QStringLiteral("1-bit") << QPoint(31, 0);
        QTest::newRow("png") << QStringLiteral("png") << QPoint(0, 31);
    }
    void loadsTheHandCursor() {
        QFETCH(QString, form);
        QFETCH(QPoint, hotspot);
        QTemporaryDir dir;
        // The file goes under the name LoadHandCursor is given the folder for; the temporary
        // folder and the file go when dir leaves scope.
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
        // DecodeCursorImage takes the entry bytes alone, without the file header or directory.
        QVERIFY(SamePicture(DecodeCursorImage(EntryFor(form)), PictureFor(form)));
    }

    void decodesThirtyTwoBitsWithoutAlphaThroughTheMask() {
        // Older 32-bit cursors leave every alpha byte zero.
        QByteArray entry = Dib(Picture(), 32);
        // Starts at byte 43, the fourth byte of the first pixel after the 40-byte header, and
        // steps a pixel at a time. It stops before the mask, so the mask is the only place left
        // that tells transparent from opaque.
        for (qsizetype i = 40 + 3; i < 40 + 32 * 32 * 4; i += 4) {
            entry[i] = 0;
        }
        QVERIFY(SamePicture(DecodeCursorImage(entry), Picture()));
    }

    void rejectsBadCursorEntries_data() {
        QTest::addColumn<QByteArray>("entry");
        const QByteArray good = Dib(Picture(), 32);
        QByteArray wide = good;
        // Raises the high byte of the width so that the header claims far more pixels than the
        // entry holds.
        wide[5] = char(0x7f);  // width 32512
        QByteArray packed = good;
        // Byte 16 is the compression field, zero in every entry that is expected to decode.
        packed[16] = 1;  // run-length packed
        QByteArray oddDepth = good;
        // Byte 14 is the bit count.
        oddDepth[14] = 7;
        QTest::newRow("empty") << QByteArray();
        // Twenty bytes end inside the 40-byte header; 40 + 100 keeps the header but cuts the 4096
        // pixel bytes.
        QTest::newRow("short header") << good.left(20);
        QTest::newRow("pixels cut off") << good.left(40 + 100);
        QTest::newRow("huge width") << wide;
        QTest::newRow("compressed") << packed;
        QTest::newRow("odd depth") << oddDepth;
        // Thirty bytes keep only the start of the PNG stream.
        QTest::newRow("png cut off") << Png(Picture()).left(30);
    }
    void rejectsBadCursorEntries() {
        QFETCH(QByteArray, entry);
        // A rejected entry is expected as a null image.
        QVERIFY(DecodeCursorImage(entry).isNull());
    }

    void refusesWhatIsNotACursor_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asFolder");
        // A good cursor file, from which the cut-short rows below are taken.
        const QByteArray good = CursorFile(Dib(Picture(), 32), 5, 9);
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("a folder") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray("") << false;
        // Ten bytes end inside the 22 bytes of header and directory; half of the file cuts the
        // pixel data.
        QTest::newRow("directory cut short") << good.left(10) << false;
        QTest::newRow("picture cut short") << good.left(good.size() / 2) << false;
        // Built like the others but with type 1, the icon type.
        QTest::newRow("an icon, not a cursor") << CursorFile(Dib(Picture(), 32), 1, 32, 1) << false;
        // A header of reserved 0, type 2 and a count of 0, followed by a zeroed directory record.
        QTest::newRow("no entries")
            << QByteArray("\0\0\2\0\0\0", 6) + QByteArray(16, '\0') << false;
        QTest::newRow("a png file") << Png(Picture()) << false;
        QTest::newRow("text") << QByteArray("this is not a cursor at all, just words") << false;
        // A hotspot x of 40 lies outside the 32-pixel width.
        QTest::newRow("hotspot outside") << CursorFile(Dib(Picture(), 32), 40, 2) << false;
    }
    void refusesWhatIsNotACursor() {
        QFETCH(QByteArray, content);
        QFETCH(bool, asFolder);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/HAND-M.CUR");
        // "a folder" puts a directory where the file would be, and "no file" writes nothing. Every
        // other row writes its bytes, even an empty file.
        if (asFolder) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("HAND-M.CUR")));
        } else if (QTest::currentDataTag() != QByteArray("no file")) {
            QVERIFY(Write(path, content));
        }
        // Every row expects LoadHandCursor to give no cursor.
        QVERIFY(!LoadHandCursor(dir.path()));
    }
};

QTEST_MAIN(TestHandCursor)
#include "test_handcursor.moc"
