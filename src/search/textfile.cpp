/*
 * Turns the bytes a converter wrote into text and reads files whole. ReadTextFile chains
 * ReadFileBytes into DecodeConverterText; both reading paths throw a CommandError naming the file,
 * while deleting ignores failure.
 */
#include "search/textfile.h"

#include "core/commanderror.h"

#include <QFile>
#include <QStringDecoder>

namespace search {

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
            // For FF FE 41 00 the mark is sliced off and 41 00 decodes to "A".
            return d.decode(QByteArrayView(bytes).sliced(2));
        }
        if (b0 == 0xFE && b1 == 0xFF) {
            QStringDecoder d(QStringDecoder::Utf16BE, kFlags);
            return d.decode(QByteArrayView(bytes).sliced(2));
        }
    }
    // Fewer than two bytes, or any other first pair, end here, so an empty input gives an empty
    // text.
    return QString::fromLocal8Bit(bytes);
}

QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw CommandError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    }
    QByteArray bytes = f.readAll();
    // A read can fail after the open succeeded; this check gives it the same error.
    if (f.error() != QFileDevice::NoError) {
        throw CommandError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    }
    return bytes;
}

QString ReadTextFile(const QString& path) {
    return DecodeConverterText(ReadFileBytes(path));
}

void DeleteFileQuietly(const QString& path) {
    QFile::remove(path);
}

}  // namespace search
