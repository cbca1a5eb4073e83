#include "extract/textfile.h"

#include "core/commanderror.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Widens the ASCII from s on, 16 bytes at a time, up to the first other byte
// or until fewer than 16 are left; moves s and d past what it wrote.
void WidenAscii(const unsigned char*& s, const unsigned char* end, char16_t*& d) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // All 16 are widened; where one is not ASCII, only those before it
        // are kept (the rest is written again). There is room: d is never
        // further into the text than s is into the bytes.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high != 0) {
            const auto ascii = static_cast<unsigned>(__builtin_ctz(high));
            s += ascii;
            d += ascii;
            return;
        }
        s += 16;
        d += 16;
    }
#else
    Q_UNUSED(s);
    Q_UNUSED(end);
    Q_UNUSED(d);
#endif
}

// Decodes the character that begins at s, which is not ASCII, into d; the
// number of bytes it takes, or 0 when they are not well-formed UTF-8.
qsizetype DecodeCharacter(const unsigned char* s, const unsigned char* end, char16_t*& d) {
    const unsigned char b = *s;
    char32_t c = 0;
    qsizetype length = 0;
    // The bounds on the second byte rule out overlong forms, surrogates and
    // code points beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (end - s < length || s[1] < low || s[1] > high) {
        return 0;
    }
    for (qsizetype k = 1; k < length; ++k) {
        if (!IsContinuation(s[k])) {
            return 0;
        }
        c = (c << 6) | (s[k] & 0x3F);
    }
    if (QChar::requiresSurrogates(c)) {
        *d++ = QChar::highSurrogate(c);
        *d++ = QChar::lowSurrogate(c);
    } else {
        *d++ = char16_t(c);
    }
    return length;
}

// The text of bytes that are well-formed UTF-8 throughout, or nothing at the
// first byte that is not.
std::optional<QString> DecodeWellFormedUtf8(QByteArrayView bytes) {
    // Never more units than bytes.
    QString text(bytes.size(), Qt::Uninitialized);
    auto* d = reinterpret_cast<char16_t*>(text.data());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = s + bytes.size();
    while (s < end) {
        WidenAscii(s, end, d);
        if (s == end) {
            break;
        }
        if (*s < 0x80) {
            *d++ = *s++;
            continue;
        }
        const qsizetype length = DecodeCharacter(s, end, d);
        if (length == 0) {
            return std::nullopt;
        }
        s += length;
    }
    text.truncate(d - reinterpret_cast<const char16_t*>(text.constData()));
    return text;
}

}  // namespace

QString DecodeConverterText(const QByteArray& bytes) {
    // The mark is sliced off here; without ConvertInitialBom the decoder would
    // also swallow a U+FEFF that is the text's own first character.
    constexpr auto kFlags =
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            QStringDecoder d(QStringDecoder::Utf16LE, kFlags);
            return d.decode(QByteArrayView(bytes).sliced(2));
        }
        if (b0 == 0xFE && b1 == 0xFF) {
            QStringDecoder d(QStringDecoder::Utf16BE, kFlags);
            return d.decode(QByteArrayView(bytes).sliced(2));
        }
    }
#if !defined(Q_OS_WIN)
    // The system's code page is UTF-8 here. Qt's own decoder is the one that
    // decides; it runs only for what the fast path leaves to it: a leading
    // UTF-8 mark (which it drops), and bytes that are not well-formed.
    const bool mark = bytes.startsWith("\xEF\xBB\xBF");
    if (!mark && !bytes.isEmpty()) {
        if (std::optional<QString> text = DecodeWellFormedUtf8(bytes)) {
            return *std::move(text);
        }
    }
#endif
    return QString::fromLocal8Bit(bytes);
}

QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw CommandError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        throw CommandError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    }
    return bytes;
}

void DeleteFileQuietly(const QString& path) {
    QFile::remove(path);
}

}  // namespace tessaly
