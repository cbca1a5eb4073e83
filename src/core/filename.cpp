#include "core/filename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A kept unit is kKeptBase + byte; bytes below 0x80 are always length 1, so only 0x80..0xFF are
// kept, giving U+DC80..U+DCFF; a lone 0xE9 becomes U+DCE9.
constexpr char16_t kKeptBase = 0xDC00;
constexpr char16_t kReplacement = 0xFFFD;

bool Continuation(unsigned char b) {
    // Continuation bytes have the form 10xxxxxx, that is 0x80..0xBF.
    return (b & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at p (the table of the Unicode
// standard: no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
int SequenceLength(const unsigned char* p, qsizetype left) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (b >= 0xC2 && b <= 0xDF) {
        return left >= 2 && Continuation(p[1]) ? 2 : 0;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !Continuation(p[1]) || !Continuation(p[2])) {
            return 0;
        }
        // After 0xE0 a second byte below 0xA0 would be overlong (below U+0800); after 0xED one
        // above 0x9F would encode a surrogate.
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) {
            return 0;
        }
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !Continuation(p[1]) || !Continuation(p[2]) || !Continuation(p[3])) {
            return 0;
        }
        // After 0xF0 a second byte below 0x90 would be overlong (below U+10000); after 0xF4 one
        // above 0x8F would pass U+10FFFF.
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)) {
            return 0;
        }
        return 4;
    }
    // 0x80..0xC1 and 0xF5..0xFF never start a sequence, so each is kept on its own.
    return 0;
}

// Whether the unit at i stands for a kept byte: a low surrogate in the kept
// range that is not the second half of a pair.
bool KeptByteAt(QStringView s, qsizetype i) {
    const char16_t u = s[i].unicode();
    // A low surrogate right after a high one is half of a real character, not a kept byte.
    return u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !QChar::isHighSurrogate(s[i - 1].unicode()));
}

void AppendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        // Example: U+00E9 gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29).
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

QString DecodeFileName(QByteArrayView raw) {
    QString out;
    out.reserve(raw.size());
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const qsizetype n = raw.size();
    qsizetype i = 0;
    while (i < n) {
        // The length is bounded by the bytes left, so a sequence cut off at the end gives 0 and
        // its bytes are kept one at a time.
        const int len = SequenceLength(p + i, n - i);
        switch (len) {
            case 0:
                // The continue skips the shared step at the bottom, which would add a length of 0
                // and loop for ever.
                out.append(QChar(char16_t(kKeptBase + p[i])));
                i += 1;
                continue;
            case 1:
                out.append(QChar(char16_t(p[i])));
                break;
            case 2:
                // Example: bytes C3 A9 give (0x03 << 6) | 0x29 = U+00E9.
                out.append(QChar(char16_t(((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F))));
                break;
            case 3:
                out.append(QChar(char16_t(((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) |
                                          (p[i + 2] & 0x3F))));
                break;
            default: {
                // Four-byte sequences lie above U+FFFF, so they are stored as a surrogate pair.
                const char32_t c = (char32_t(p[i] & 0x07) << 18) |
                                   (char32_t(p[i + 1] & 0x3F) << 12) |
                                   (char32_t(p[i + 2] & 0x3F) << 6) | char32_t(p[i + 3] & 0x3F);
                out.append(QChar(QChar::highSurrogate(c)));
                out.append(QChar(QChar::lowSurrogate(c)));
            }
        }
        i += len;
    }
    return out;
}

QByteArray EncodeFileName(QStringView name) {
    QByteArray out;
    out.reserve(name.size() + name.size() / 2);
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = name[i].unicode();
        // Pairs are tested first, so a low half in U+DC80..U+DCFF that completes a pair is not
        // taken for a kept byte.
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(u, name[i + 1].unicode()));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // Example: U+DCE9 gives back the byte 0xE9.
            out.append(char(u - kKeptBase));
        } else if (QChar::isSurrogate(u)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

QString DisplayFileName(const QString& name) {
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // KeptByteAt leaves the low half of each pair alone, so characters above U+FFFF are shown
        // whole.
        if (KeptByteAt(out, i)) {
            out[i] = QChar(kReplacement);
        }
    }
    return out;
}

QUrl FileUrl(const QString& path) {
    QString absolute = path;
    if (QDir::isRelativePath(path)) {
        absolute = QDir::currentPath() + u'/' + path;
    }
    // "//x" is a path here, not a host, so the address always gets an empty one.
    return QUrl::fromEncoded("file://" + EncodeFileName(absolute).toPercentEncoding("/"));
}

QString PathFromFileUrl(const QUrl& url) {
    // Any address that is not a local file gives "".
    if (!url.isLocalFile()) {
        return {};
    }
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and percent-decoding
    // yields the raw bytes rather than Qt's decoded text.
    QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (!host.isEmpty()) {
        // As QUrl::toLocalFile() names a file on another machine.
        raw.prepend(("//" + host).toUtf8());
    }
    return DecodeFileName(raw);
}
