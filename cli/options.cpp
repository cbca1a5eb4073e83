#include "options.h"

#include "clitext.h"

#include <QDir>

QString VersionText() {
    return QStringLiteral("%1 %2\n").arg(QLatin1String(kProgramName),
                                         QLatin1String(TESSALY_VERSION));
}

QString UsageErrorText(const QString& error) {
    return QString::fromUtf16(CliText::kUsageError).arg(QLatin1String(kProgramName), error);
}

namespace {

// The longest escape, "\u2028".
constexpr int kMaxEscape = 6;

// The units written as \u and four hex digits: the line and paragraph
// separators, and the bidirectional controls, which would reorder the rest
// of a line on a terminal (a name could then pass for another).
bool EscapedAsU(char16_t u) {
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x2028 && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

// The one table of the output's escapes: writes the escape that stands for u
// to out and gives its length, or 0 when u goes out as it is. Besides the five
// that keep a line one line, every other control character is escaped too, so
// that a file name or a PDF's text cannot drive the terminal (ESC), split a
// line for tools that take U+0085, U+2028 and U+2029 as line ends, or turn
// its order around.
int EscapeOf(char16_t u, char* out) {
    if ((u >= 0x20 && u < 0x7F && u != u'\\') ||
        (u > 0x9F && (u < 0x061C || u > 0x2069 || !EscapedAsU(u)))) {
        return 0;  // nearly every unit of a text
    }
    constexpr char kHex[] = "0123456789abcdef";
    char letter = 0;
    switch (u) {
        case u'\t':
            letter = 't';
            break;
        case u'\r':
            letter = 'r';
            break;
        case u'\n':
            letter = 'n';
            break;
        case u'\f':
            letter = 'f';
            break;
        case u'\\':
            letter = '\\';
            break;
        default:
            break;
    }
    if (letter != 0) {
        out[0] = '\\';
        out[1] = letter;
        return 2;
    }
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
        out[0] = '\\';
        out[1] = 'x';
        out[2] = kHex[u >> 4];
        out[3] = kHex[u & 0xF];
        return 4;
    }
    if (EscapedAsU(u)) {
        out[0] = '\\';
        out[1] = 'u';
        for (int i = 0; i < 4; ++i) {
            out[2 + i] = kHex[(u >> (12 - 4 * i)) & 0xF];
        }
        return kMaxEscape;
    }
    return 0;
}

}  // namespace

QString EscapeField(const QString& field) {
    QString out;
    out.reserve(field.size() + 8);
    char escape[kMaxEscape];
    for (const QChar c : field) {
        const int n = EscapeOf(c.unicode(), escape);
        if (n > 0) {
            out += QLatin1StringView(escape, n);
        } else {
            out += c;
        }
    }
    return out;
}

void AppendEscapedUtf8(QByteArray& out, QStringView field) {
    const qsizetype start = out.size();
    // At most kMaxEscape bytes a unit: UTF-8 takes at most 3, a surrogate
    // pair 4 for its 2.
    out.resize(start + kMaxEscape * field.size());
    char* d = out.data() + start;
    const char16_t* s = field.utf16();
    const char16_t* const end = s + field.size();
    while (s < end) {
        const char16_t u = *s++;
        if (const int n = EscapeOf(u, d); n > 0) {
            d += n;
        } else if (u < 0x80) {
            *d++ = char(u);
        } else if (u < 0x800) {
            *d++ = char(0xC0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            *d++ = char(0xE0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && s < end && QChar::isLowSurrogate(*s)) {
            const char32_t c = QChar::surrogateToUcs4(u, *s++);
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else {
            *d++ = '?';
        }
    }
    out.truncate(d - out.constData());
}

QString WithoutTrailingSeparators(QString folder) {
    const QChar sep = QDir::separator();
    // "C:\" must keep its separator: "C:" alone means the current folder of drive C.
    while (folder.size() > 1 && (folder.endsWith(sep) || folder.endsWith(u'/')) &&
           folder.at(folder.size() - 2) != u':') {
        folder.chop(1);
    }
    return folder;
}

int ExitStatus(const RunTally& tally) {
    if (tally.found > 0) {
        return kExitFound;
    }
    if (tally.troubles > 0 && tally.searched == 0) {
        return kExitTrouble;
    }
    return kExitNotFound;
}
