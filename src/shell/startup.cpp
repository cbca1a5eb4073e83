#include "shell/startup.h"

#include "appicon.h"
#include "core/platform.h"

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

#include <algorithm>
#include <random>

namespace {

// Cursor files hold a few small images; anything bigger is not one.
constexpr qint64 kMaxCursorBytes = 4 * 1024 * 1024;
constexpr int kIconDirBytes = 6;
constexpr int kIconEntryBytes = 16;
constexpr quint16 kTypeCursor = 2;
constexpr int kDibHeaderBytes = 40;
constexpr int kBmpFileHeaderBytes = 14;

// Little-endian reads; the caller has checked the bounds.
quint16 U16(const QByteArray& b, qsizetype at) {
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}
quint32 U32(const QByteArray& b, qsizetype at) {
    return quint32(U16(b, at)) | quint32(U16(b, at + 2)) << 16;
}
void PutU16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}
void PutU32(QByteArray& b, quint32 v) {
    PutU16(b, quint16(v & 0xffff));
    PutU16(b, quint16(v >> 16));
}
void SetU32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = char((v >> (8 * i)) & 0xff);
    }
}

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

QImage DecodeCursorImage(const QByteArray& entry) {
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (entry.startsWith(kPngSignature)) {
        return QImage::fromData(entry, "PNG");
    }
    if (entry.size() < kDibHeaderBytes) {
        return {};
    }
    const quint32 headerBytes = U32(entry, 0);
    const qint32 width = qint32(U32(entry, 4));
    const qint32 bothHeights = qint32(U32(entry, 8));
    const quint16 bits = U16(entry, 14);
    const quint32 compression = U32(entry, 16);
    quint32 colours = U32(entry, 32);
    const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    // Bottom-up, uncompressed DIBs of cursor size only: that is what cursor
    // files hold, and it keeps every size below from overflowing.
    if (headerBytes < kDibHeaderBytes || headerBytes > 1024 || width <= 0 || width > 1024 ||
        bothHeights < 2 || bothHeights > 2048 || !knownDepth || compression != 0 || colours > 256) {
        return {};
    }
    if (bits <= 8 && colours == 0) {
        colours = 1u << bits;
    }
    const int height = bothHeights / 2;
    const qsizetype pixelsAt = qsizetype(headerBytes) + qsizetype(colours) * 4;
    const qsizetype xorStride = (qsizetype(width) * bits + 31) / 32 * 4;
    const qsizetype andStride = (qsizetype(width) + 31) / 32 * 4;
    const qsizetype xorBytes = xorStride * height;
    if (pixelsAt + xorBytes > entry.size()) {
        return {};
    }

    // The BMP reader wants a file: put a file header in front and give the
    // picture its own height, without the mask's.
    QByteArray bmp;
    bmp.append("BM", 2);
    PutU32(bmp, quint32(kBmpFileHeaderBytes + pixelsAt + xorBytes));
    PutU32(bmp, 0);
    PutU32(bmp, quint32(kBmpFileHeaderBytes + pixelsAt));
    bmp.append(entry.left(pixelsAt + xorBytes));
    SetU32(bmp, kBmpFileHeaderBytes + 8, quint32(height));
    SetU32(bmp, kBmpFileHeaderBytes + 20, quint32(xorBytes));
    QImage image = QImage::fromData(bmp, "BMP");
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    const auto row = [&](qsizetype at, qsizetype stride, int y) {
        return at + stride * (height - 1 - y);
    };

    if (bits == 32) {
        // The BMP reader drops the alpha bytes of a plain 32-bit DIB. Old
        // cursors leave them all zero and rely on the mask instead.
        bool anyAlpha = false;
        for (int y = 0; y < height && !anyAlpha; ++y) {
            for (int x = 0; x < width && !anyAlpha; ++x) {
                anyAlpha = entry[row(pixelsAt, xorStride, y) + x * 4 + 3] != 0;
            }
        }
        if (anyAlpha) {
            for (int y = 0; y < height; ++y) {
                const qsizetype at = row(pixelsAt, xorStride, y);
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]),
                                    quint8(entry[at + x * 4 + 3]));
                }
            }
            return image;
        }
    }

    const qsizetype maskAt = pixelsAt + xorBytes;
    if (maskAt + andStride * height <= entry.size()) {
        for (int y = 0; y < height; ++y) {
            const qsizetype at = row(maskAt, andStride, y);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if ((quint8(entry[at + x / 8]) >> (7 - x % 8)) & 1) {
                    line[x] = qRgba(0, 0, 0, 0);
                }
            }
        }
    }
    return image;
}

std::optional<QCursor> LoadHandCursor(const QString& programFolder) {
    // Only a plain file: opening a pipe of that name would hold start-up.
    const QFileInfo info(programFolder + QStringLiteral("/HAND-M.CUR"));
    if (!info.isFile() || info.size() > kMaxCursorBytes) {
        return std::nullopt;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError || data.size() < kIconDirBytes + kIconEntryBytes) {
        return std::nullopt;
    }
    const quint16 count = U16(data, 4);
    if (U16(data, 0) != 0 || U16(data, 2) != kTypeCursor || count == 0 ||
        data.size() < kIconDirBytes + qsizetype(count) * kIconEntryBytes) {
        return std::nullopt;
    }
    // The picture shown is the first entry's, so its hotspot is the one.
    const int hotX = U16(data, kIconDirBytes + 4);
    const int hotY = U16(data, kIconDirBytes + 6);
    const quint32 bytes = U32(data, kIconDirBytes + 8);
    const quint32 offset = U32(data, kIconDirBytes + 12);
    if (bytes == 0 || offset > quint32(data.size()) || bytes > quint32(data.size()) - offset) {
        return std::nullopt;
    }

    QImage image;
    if (QImageReader::supportedImageFormats().contains("cur")) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "cur");
        image = reader.read();
    } else {
        image = DecodeCursorImage(data.mid(offset, bytes));
    }
    if (image.isNull() || hotX >= image.width() || hotY >= image.height()) {
        return std::nullopt;
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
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
