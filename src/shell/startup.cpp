#include "shell/startup.h"

#include "appicon.h"
#include "commands/platform.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTime>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <random>

namespace {

// Buttons, check boxes and options fill with the button role, the rest with
// the window role.
void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(widget->backgroundRole(), colour);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

}  // namespace

void CenterForm(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!window || !screen) {
        return;
    }
    const QRect whole = screen->geometry();
    const QSize outer = window->frameGeometry().size();
    window->move(whole.left() + (whole.width() - outer.width()) / 2,
                 whole.top() + (whole.height() - outer.height()) / 2);
}

QColor ButtonFaceColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

bool ApplySkin(QWidget* form, const QString& programFolder) {
    const QFileInfo skin(programFolder + QStringLiteral("/x/o.cjs"));
    if (!skin.isFile() || skin.isHidden()) {
        return false;
    }
    const QColor face = ButtonFaceColour();
    SetBackground(form, face);
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (qobject_cast<QGroupBox*>(child) || qobject_cast<QRadioButton*>(child) ||
            qobject_cast<QCheckBox*>(child) || qobject_cast<QLabel*>(child)) {
            SetBackground(child, face);
        }
    }
    // An unreadable skin leaves the window as it is: start-up goes on.
    QFile file(skin.filePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray sheet = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            form->setStyleSheet(QString::fromUtf8(sheet));
        }
    }
    return true;
}

// Cursor files are read here rather than left to QImageReader alone: Qt's
// image plugins may lack "cur" altogether, and where they have it they give
// the picture but not its hotspot, which only the file's directory holds.
namespace {

// Cursor files hold a few small images; anything bigger is not one.
constexpr qint64 kMaxCursorBytes = qint64{4} * 1024 * 1024;
constexpr int kIconDirBytes = 6;
constexpr int kIconEntryBytes = 16;
constexpr quint16 kTypeCursor = 2;
constexpr int kDibHeaderBytes = 40;
constexpr int kBmpFileHeaderBytes = 14;

// A little-endian number of the data; the caller has checked the bounds.
template <typename T>
T LittleEndianAt(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<T>(data.constData() + at);
}

// Where a cursor's DIB keeps its parts: the header and palette, the picture
// (the XOR bits), then the one-bit AND mask, both bottom-up.
struct DibLayout {
    int width = 0;
    int height = 0;  // the picture's own, without the mask's
    int bits = 0;
    qsizetype pixelsAt = 0;
    qsizetype xorStride = 0;
    qsizetype andStride = 0;
    qsizetype xorBytes = 0;

    qsizetype PixelRow(int y) const { return pixelsAt + xorStride * (height - 1 - y); }
    qsizetype MaskAt() const { return pixelsAt + xorBytes; }
    qsizetype MaskRow(int y) const { return MaskAt() + andStride * (height - 1 - y); }
};

// Bottom-up, uncompressed DIBs of cursor size only: that is what cursor
// files hold, and it keeps every size computed from them from overflowing.
bool CursorSizedDib(quint32 headerBytes, qint32 width, qint32 bothHeights, quint16 bits,
                    quint32 compression, quint32 colours) {
    const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    return headerBytes >= kDibHeaderBytes && headerBytes <= 1024 && width > 0 && width <= 1024 &&
           bothHeights >= 2 && bothHeights <= 2048 && knownDepth && compression == 0 &&
           colours <= 256;
}

std::optional<DibLayout> ReadDibLayout(const QByteArray& entry) {
    if (entry.size() < kDibHeaderBytes) {
        return std::nullopt;
    }
    const auto headerBytes = LittleEndianAt<quint32>(entry, 0);
    const auto width = LittleEndianAt<qint32>(entry, 4);
    const auto bothHeights = LittleEndianAt<qint32>(entry, 8);  // the mask's included
    const auto bits = LittleEndianAt<quint16>(entry, 14);
    const auto compression = LittleEndianAt<quint32>(entry, 16);
    auto colours = LittleEndianAt<quint32>(entry, 32);
    if (!CursorSizedDib(headerBytes, width, bothHeights, bits, compression, colours)) {
        return std::nullopt;
    }
    if (bits <= 8 && colours == 0) {
        colours = 1U << bits;
    }
    DibLayout dib;
    dib.width = width;
    dib.height = bothHeights / 2;
    dib.bits = bits;
    dib.pixelsAt = qsizetype(headerBytes) + qsizetype(colours) * 4;
    dib.xorStride = (qsizetype(width) * bits + 31) / 32 * 4;
    dib.andStride = (qsizetype(width) + 31) / 32 * 4;
    dib.xorBytes = dib.xorStride * dib.height;
    if (dib.MaskAt() > entry.size()) {
        return std::nullopt;
    }
    return dib;
}

// The BMP reader wants a file: the entry's header, palette and picture behind
// a file header, with the picture's own height instead of the doubled one.
QByteArray BmpFile(const QByteArray& entry, const DibLayout& dib) {
    QByteArray bmp(kBmpFileHeaderBytes, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(quint32(kBmpFileHeaderBytes + dib.MaskAt()), bmp.data() + 2);
    qToLittleEndian<quint32>(quint32(kBmpFileHeaderBytes + dib.pixelsAt), bmp.data() + 10);
    bmp.append(entry.left(dib.MaskAt()));
    char* header = bmp.data() + kBmpFileHeaderBytes;
    qToLittleEndian<quint32>(quint32(dib.height), header + 8);
    qToLittleEndian<quint32>(quint32(dib.xorBytes), header + 20);
    return bmp;
}

// The BMP reader drops the alpha bytes of a plain 32-bit DIB. Old cursors
// leave them all zero and rely on the mask instead.
bool HasAlphaBytes(const QByteArray& entry, const DibLayout& dib) {
    if (dib.bits != 32) {
        return false;
    }
    for (int y = 0; y < dib.height; ++y) {
        for (int x = 0; x < dib.width; ++x) {
            if (entry[dib.PixelRow(y) + qsizetype{x} * 4 + 3] != 0) {
                return true;
            }
        }
    }
    return false;
}

void TakeAlphaBytes(QImage& image, const QByteArray& entry, const DibLayout& dib) {
    for (int y = 0; y < dib.height; ++y) {
        const qsizetype at = dib.PixelRow(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < dib.width; ++x) {
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]),
                            quint8(entry[at + qsizetype{x} * 4 + 3]));
        }
    }
}

// Clears the pixels the AND mask sets; a cut-off mask leaves all opaque.
void ApplyMask(QImage& image, const QByteArray& entry, const DibLayout& dib) {
    if (dib.MaskAt() + dib.andStride * dib.height > entry.size()) {
        return;
    }
    for (int y = 0; y < dib.height; ++y) {
        const qsizetype at = dib.MaskRow(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < dib.width; ++x) {
            if ((quint8(entry[at + x / 8]) >> (7 - x % 8)) & 1) {
                line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
}

// A plain file of cursor size, read whole; nothing otherwise. Only a plain
// file: opening a pipe of that name would hold start-up.
std::optional<QByteArray> ReadCursorFile(const QFileInfo& info) {
    if (!info.isFile() || info.size() > kMaxCursorBytes) {
        return std::nullopt;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return data;
}

// The first entry of a cursor file's directory: the picture shown, so its
// hotspot is the one.
struct CursorEntry {
    int hotX = 0;
    int hotY = 0;
    quint32 bytes = 0;
    quint32 offset = 0;
};

std::optional<CursorEntry> FirstCursorEntry(const QByteArray& data) {
    if (data.size() < kIconDirBytes + kIconEntryBytes) {
        return std::nullopt;
    }
    const auto count = LittleEndianAt<quint16>(data, 4);
    if (LittleEndianAt<quint16>(data, 0) != 0 || LittleEndianAt<quint16>(data, 2) != kTypeCursor ||
        count == 0 || data.size() < kIconDirBytes + qsizetype(count) * kIconEntryBytes) {
        return std::nullopt;
    }
    CursorEntry entry;
    entry.hotX = LittleEndianAt<quint16>(data, kIconDirBytes + 4);
    entry.hotY = LittleEndianAt<quint16>(data, kIconDirBytes + 6);
    entry.bytes = LittleEndianAt<quint32>(data, kIconDirBytes + 8);
    entry.offset = LittleEndianAt<quint32>(data, kIconDirBytes + 12);
    const auto size = quint32(data.size());
    if (entry.bytes == 0 || entry.offset > size || entry.bytes > size - entry.offset) {
        return std::nullopt;
    }
    return entry;
}

QImage CursorPicture(const QByteArray& data, const CursorEntry& entry) {
    if (!QImageReader::supportedImageFormats().contains("cur")) {
        return DecodeCursorImage(data.mid(entry.offset, entry.bytes));
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "cur");
    return reader.read();
}

}  // namespace

QImage DecodeCursorImage(const QByteArray& entry) {
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (entry.startsWith(kPngSignature)) {
        return QImage::fromData(entry, "PNG");
    }
    const std::optional<DibLayout> dib = ReadDibLayout(entry);
    if (!dib) {
        return {};
    }
    QImage image = QImage::fromData(BmpFile(entry, *dib), "BMP");
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (HasAlphaBytes(entry, *dib)) {
        TakeAlphaBytes(image, entry, *dib);
    } else {
        ApplyMask(image, entry, *dib);
    }
    return image;
}

std::optional<QCursor> LoadHandCursor(const QString& programFolder) {
    const std::optional<QByteArray> data =
        ReadCursorFile(QFileInfo(programFolder + QStringLiteral("/HAND-M.CUR")));
    if (!data) {
        return std::nullopt;
    }
    const std::optional<CursorEntry> entry = FirstCursorEntry(*data);
    if (!entry) {
        return std::nullopt;
    }
    const QImage image = CursorPicture(*data, *entry);
    if (image.isNull() || entry->hotX >= image.width() || entry->hotY >= image.height()) {
        return std::nullopt;
    }
    return QCursor(QPixmap::fromImage(image), entry->hotX, entry->hotY);
}

int DrawOneToHundred() {
    const int seconds = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seconds));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The distribution may round up to 1.0 itself; that still counts as 100.
    return std::min(100, static_cast<int>(unit(generator) * 100) + 1);
}

void MaybeOpenHomePage(Platform& platform, const std::function<int()>& draw) {
    if (draw() == 7) {
        platform.OpenUrl(QString::fromUtf16(kHomePage));
    }
}

QIcon AppIcon() {
    QIcon icon;
    for (const int size : kAppIconSizes) {
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    }
    return icon;
}
