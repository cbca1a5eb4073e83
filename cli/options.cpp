#include "options.h"

#include "clitext.h"

#include <QCommandLineParser>
#include <QDir>

#include <algorithm>
#include <optional>

namespace {

using namespace Qt::StringLiterals;

// The options as QCommandLineParser knows them. Their descriptions are left
// empty: the help is CliText::kHelp.
QList<QCommandLineOption> Options() {
    return {
        QCommandLineOption(QStringList{u"h"_s, u"help"_s}),
        QCommandLineOption(u"version"_s),
        QCommandLineOption(u"no-cache"_s),
        QCommandLineOption(u"match-case"_s),
        QCommandLineOption(QStringList{u"i"_s, u"ignore-case"_s}),
        QCommandLineOption(u"exact"_s),
        QCommandLineOption(QStringList{u"w"_s, u"word"_s}),
        QCommandLineOption(QStringList{u"n"_s, u"page-number"_s}),
        QCommandLineOption(QStringList{u"j"_s, u"jobs"_s}, QString(), u"N"_s),
        QCommandLineOption(u"ocr"_s),
        QCommandLineOption(u"ocr-lang"_s, QString(), u"LANGS"_s),
    };
}

bool Names(const QCommandLineOption& option, QStringView name) {
    return option.names().contains(name);
}

// A job count as typed: decimal digits only, no sign, no blanks.
bool ParseJobs(const QString& text, int* jobs) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || n <= 0) {
        return false;
    }
    *jobs = n;
    return true;
}

CliOptions Request(CliOptions::Action action) {
    CliOptions o;
    o.action = action;
    return o;
}

CliOptions UsageError(const QString& error) {
    CliOptions o = Request(CliOptions::Action::UsageError);
    o.error = error;
    return o;
}

CliOptions UsageError(const char16_t* error) {
    return UsageError(QString::fromUtf16(error));
}

CliOptions UsageError(const char16_t* error, const QString& argument) {
    return UsageError(QString::fromUtf16(error).arg(argument));
}

// The option an argument names, written the one way this program takes it:
// one dash before a one-letter name, two before a longer one, and "=VALUE"
// only after a long name that takes a value. QCommandLineParser would also
// read "-jobs", "--j" or "-j=3"; here they are unknown options, as they have
// always been. *value is set for "--name=VALUE".
const QCommandLineOption* OptionWrittenAs(const QList<QCommandLineOption>& options,
                                          const QString& argument, std::optional<QString>* value) {
    for (const QCommandLineOption& option : options) {
        for (const QString& name : option.names()) {
            const QString written = (name.size() == 1 ? u"-"_s : u"--"_s) + name;
            if (argument == written) {
                return &option;
            }
            if (name.size() > 1 && !option.valueName().isEmpty() &&
                argument.startsWith(written + u'=')) {
                *value = argument.mid(written.size() + 1);
                return &option;
            }
        }
    }
    return nullptr;
}

// The first argument after which the command line is read no further:
// --help, --version or a mistake, whichever comes first.
// QCommandLineParser reads on past them and reports every mistake at once,
// without its place among the others or the argument as it was typed, so
// they are looked for here, in order, before it reads the rest.
std::optional<CliOptions> FirstStop(const QList<QCommandLineOption>& options,
                                    const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size() && arguments.at(i) != u"--"; ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is an operand, as it is for most tools.
        if (!argument.startsWith(u'-') || argument == u"-") {
            continue;
        }
        std::optional<QString> value;
        const QCommandLineOption* option = OptionWrittenAs(options, argument, &value);
        if (option == nullptr) {
            return UsageError(CliText::kUnknownOption, argument);
        }
        if (Names(*option, u"help")) {
            return Request(CliOptions::Action::Help);
        }
        if (Names(*option, u"version")) {
            return Request(CliOptions::Action::Version);
        }
        if (option->valueName().isEmpty()) {
            continue;
        }
        if (!Names(*option, u"jobs")) {
            // Its value is taken as it is, also when it begins with '-'.
            if (!value && ++i == arguments.size()) {
                return UsageError(CliText::kNeedsValue, argument);
            }
            continue;
        }
        if (!value) {
            if (i + 1 == arguments.size()) {
                return UsageError(CliText::kNeedsNumber, argument);
            }
            value = arguments.at(++i);
        }
        int jobs = 0;
        if (!ParseJobs(*value, &jobs)) {
            return UsageError(CliText::kBadJobs, *value);
        }
    }
    return std::nullopt;
}

// The last of --match-case and --ignore-case wins.
bool IgnoreCase(const QStringList& optionsFound) {
    const auto last = std::find_if(
        optionsFound.crbegin(), optionsFound.crend(),
        [](const QString& o) { return o == u"match-case" || o == u"i" || o == u"ignore-case"; });
    return last == optionsFound.crend() || *last != u"match-case";
}

CliOptions WithOperands(CliOptions o, QStringList operands) {
    if (operands.isEmpty()) {
        return UsageError(CliText::kNoPhrase);
    }
    o.phrase = operands.takeFirst();
    if (o.phrase.isEmpty()) {
        return UsageError(CliText::kEmptyPhrase);
    }
    if (operands.isEmpty()) {
        return UsageError(CliText::kNoPaths);
    }
    o.paths = std::move(operands);
    return o;
}

}  // namespace

CliOptions ParseArguments(const QStringList& arguments) {
    const QList<QCommandLineOption> options = Options();
    if (std::optional<CliOptions> stop = FirstStop(options, arguments)) {
        return *stop;
    }
    QCommandLineParser parser;
    // "-fox" is one unknown option, not -f -o -x.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    if (!parser.parse(QStringList{QLatin1String(kProgramName)} + arguments)) {
        // FirstStop has let through only what the parser takes.
        return UsageError(parser.errorText());
    }
    CliOptions o;
    o.ignoreCase = IgnoreCase(parser.optionNames());
    o.exactCharacters = parser.isSet(u"exact"_s);
    o.wholeWords = parser.isSet(u"word"_s);
    o.useCache = !parser.isSet(u"no-cache"_s);
    o.pageNumbers = parser.isSet(u"page-number"_s);
    o.ocr = parser.isSet(u"ocr"_s);
    o.ocrLanguages = parser.value(u"ocr-lang"_s);
    if (parser.isSet(u"jobs"_s)) {
        ParseJobs(parser.value(u"jobs"_s), &o.jobs);
    }
    return WithOperands(std::move(o), parser.positionalArguments());
}

QString HelpText() {
    return QString::fromUtf16(CliText::kHelp);
}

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

// The one table of the output's escapes: writes the escape that stands for u
// to out and gives its length, or 0 when u goes out as it is. Besides the five
// that keep a line one line, every other control character is escaped too, so
// that a file name or a PDF's text cannot drive the terminal (ESC) or split a
// line for tools that take U+0085, U+2028 and U+2029 as line ends.
int EscapeOf(char16_t u, char* out) {
    if ((u >= 0x20 && u < 0x7F && u != u'\\') || (u > 0x9F && u != 0x2028 && u != 0x2029)) {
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
    if (u == 0x2028 || u == 0x2029) {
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
