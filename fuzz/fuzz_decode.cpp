// DecodeConverterText on any bytes: whatever the converter wrote.
#include "extract/textfile.h"
#include "fuzzinput.h"

#include <QByteArray>

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = DecodeConverterText(bytes);
    if (size < 2) {
        FUZZ_CHECK(text == QString::fromLocal8Bit(bytes));
        return 0;
    }
    const bool le = data[0] == 0xFF && data[1] == 0xFE;
    const bool be = data[0] == 0xFE && data[1] == 0xFF;
    if (!le && !be) {
        // Without a mark: exactly what Qt's own decoder makes of the bytes.
        FUZZ_CHECK(text == QString::fromLocal8Bit(bytes) &&
                   text.size() == QString::fromLocal8Bit(bytes).size());
        return 0;
    }
    // After a mark every pair of bytes is one unit, the mark itself is not
    // part of the text, and nothing is lost: lone surrogates and U+FEFF come
    // through. A lone last byte gives one replacement character, except when
    // it is the only byte after the mark: Qt 6.4 then drops it.
    const size_t body = size - 2;
    const size_t units = static_cast<size_t>(text.size());
    FUZZ_CHECK(units == body / 2 || (body % 2 == 1 && units == body / 2 + 1));
    for (size_t i = 0; i + 1 < body; i += 2) {
        const uint8_t a = data[2 + i];
        const uint8_t b = data[3 + i];
        const char16_t unit = le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        FUZZ_CHECK(text.at(static_cast<qsizetype>(i / 2)).unicode() == unit);
    }
    if (units > body / 2) {
        FUZZ_CHECK(text.back() == QChar::ReplacementCharacter);
    }
    return 0;
}
