// Every option of tessaly-search, defined once in kOptions: the command line
// is read with the table and the help's "Options:" is written from it.

#include "clitext.h"
#include "options.h"

#include <QStringList>

#include <iterator>
#include <optional>

namespace {

using namespace Qt::StringLiterals;
using tessaly::MatchOptions;

struct OptionDef {
    char16_t shortName;     // 0: none
    const char16_t* name;   // the long name, without its dashes
    const char16_t* value;  // the value's name in the help; nullptr: takes no value
    // The usage error when the value is missing; %1 is the option as typed.
    const char16_t* missingValue;
    // Where a long-only option's name stands in the help: under the other
    // long names, or at the margin as --match-case and --no-cache always have.
    bool underLongNames;
    // The help's description: lines separated by '\n'.
    const char16_t* help;
    // What the option (with its value, if it takes one) asks for. Gives the
    // usage error when the value will not do, else "".
    QString (*apply)(CliOptions& options, const QString& value);
};

template <bool CliOptions::*kSwitch, bool kOn>
QString Set(CliOptions& o, const QString&) {
    o.*kSwitch = kOn;
    return {};
}

template <bool MatchOptions::*kSwitch, bool kOn>
QString SetMatch(CliOptions& o, const QString&) {
    o.match.*kSwitch = kOn;
    return {};
}

template <CliOptions::Action kAction>
QString Ask(CliOptions& o, const QString&) {
    o.action = kAction;
    return {};
}

// A job count as typed: decimal digits only, no sign, no blanks.
QString SetJobs(CliOptions& o, const QString& text) {
    bool digits = !text.isEmpty();
    for (const QChar c : text) {
        digits = digits && c >= u'0' && c <= u'9';
    }
    bool ok = false;
    const int n = digits ? text.toInt(&ok, 10) : 0;
    if (!ok || n <= 0) {
        return QString::fromUtf16(CliText::kBadJobs).arg(text);
    }
    o.jobs = n;
    return {};
}

// Taken as it is, also when it begins with '-'.
QString SetOcrLanguages(CliOptions& o, const QString& languages) {
    o.ocrLanguages = languages;
    return {};
}

QString SetPasswordFile(CliOptions& o, const QString& file) {
    o.passwordFile = file;
    return {};
}

// In the order of the help.
constexpr OptionDef kOptions[] = {
    {0, u"exact", nullptr, nullptr, true,
     u"compare the characters exactly as they are (see\nMatching below)",
     SetMatch<&MatchOptions::exactCharacters, true>},
    {0, u"match-case", nullptr, nullptr, false, u"letter case must match",
     SetMatch<&MatchOptions::ignoreCase, false>},
    {0, u"no-cache", nullptr, nullptr, false,
     u"convert every file again; by default the text of files\n"
     u"converted before is reused while their content is unchanged",
     Set<&CliOptions::useCache, false>},
    {u'i', u"ignore-case", nullptr, nullptr, false, u"letter case does not matter (the default)",
     SetMatch<&MatchOptions::ignoreCase, true>},
    {u'j', u"jobs", u"N", CliText::kNeedsNumber, false,
     u"convert up to N files at a time (default: one per core)", SetJobs},
    {u'n', u"page-number", nullptr, nullptr, false, u"give the page of each occurrence (see below)",
     Set<&CliOptions::pageNumbers, true>},
    {0, u"boxes", nullptr, nullptr, true,
     u"give where each occurrence sits on its page: a last field\n"
     u"PAGE:X0,Y0,X1,Y1[;X0,Y0,X1,Y1...], or PAGE:none (see below)",
     Set<&CliOptions::boxes, true>},
    {u'w', u"word", nullptr, nullptr, false, u"only occurrences that are whole words",
     SetMatch<&MatchOptions::wholeWords, true>},
    {0, u"ocr", nullptr, nullptr, true,
     u"read pages that hold no text but a picture (scans) with\n"
     u"text recognition (Tesseract); slow the first time, then cached",
     Set<&CliOptions::ocr, true>},
    {0, u"ocr-lang", u"LANGS", CliText::kNeedsValue, true,
     u"Tesseract's languages for --ocr, such as eng or\n"
     u"eng+deu (default: the setting OcrLanguages, else eng)",
     SetOcrLanguages},
    {0, u"password-file", u"FILE", CliText::kNeedsValue, true,
     u"try each line of FILE, in order, as the password of\n"
     u"password-protected files ('-': standard input)",
     SetPasswordFile},
    {u'h', u"help", nullptr, nullptr, false, u"show this help and exit",
     Ask<CliOptions::Action::Help>},
    {0, u"version", nullptr, nullptr, true, u"show the version and exit",
     Ask<CliOptions::Action::Version>},
};

constexpr char16_t kEndOfOptions[] = u"--";

CliOptions UsageError(const QString& error) {
    CliOptions o;
    o.action = CliOptions::Action::UsageError;
    o.error = error;
    return o;
}

// The option an argument names, written the ways this program takes it: one
// dash before a one-letter name, two before a longer one, "=VALUE" only after
// a long name that takes a value, and a number right after a one-letter name
// that takes one, as getopt reads "-j2"; "-jobs", "--j", "-j=3" and "-in" are
// unknown options. *value is set for "--name=VALUE" and "-j2".
const OptionDef* OptionWrittenAs(const QString& argument, std::optional<QString>* value) {
    for (const OptionDef& option : kOptions) {
        const bool shortName = option.shortName != 0 && argument.size() >= 2 &&
                               argument.at(0) == u'-' && argument.at(1) == option.shortName;
        if (shortName && argument.size() == 2) {
            return &option;
        }
        if (shortName && option.value != nullptr && argument.at(2) >= u'0' &&
            argument.at(2) <= u'9') {
            *value = argument.mid(2);
            return &option;
        }
        const QString written = u"--"_s + QString::fromUtf16(option.name);
        if (argument == written) {
            return &option;
        }
        if (option.value != nullptr && argument.startsWith(written + u'=')) {
            *value = argument.mid(written.size() + 1);
            return &option;
        }
    }
    return nullptr;
}

CliOptions WithOperands(CliOptions o, QStringList operands) {
    if (operands.isEmpty()) {
        return UsageError(QString::fromUtf16(CliText::kNoPhrase));
    }
    o.phrase = operands.takeFirst();
    if (o.phrase.isEmpty()) {
        return UsageError(QString::fromUtf16(CliText::kEmptyPhrase));
    }
    if (operands.isEmpty()) {
        return UsageError(QString::fromUtf16(CliText::kNoPaths));
    }
    o.paths = std::move(operands);
    return o;
}

// One line of the help's "Options:", or more when the description goes on:
// the names, then the description from the 21st column.
QString HelpRow(const QString& names, QStringView description) {
    constexpr qsizetype kColumn = 20;
    QString row = names.size() < kColumn ? names.leftJustified(kColumn) : names + u"  "_s;
    for (const QStringView line : description.tokenize(u'\n')) {
        if (row.endsWith(u'\n')) {
            row += QString(kColumn, u' ');
        }
        row += line;
        row += u'\n';
    }
    return row;
}

QString HelpNames(const OptionDef& option) {
    QString names = u"  "_s;
    if (option.shortName != 0) {
        names += u'-';
        names += QChar(option.shortName);
        names += u", "_s;
    } else if (option.underLongNames) {
        names += u"    "_s;
    }
    names += u"--"_s + QString::fromUtf16(option.name);
    if (option.value != nullptr) {
        names += u' ' + QString::fromUtf16(option.value);
    }
    return names;
}

}  // namespace

CliOptions ParseArguments(const QStringList& arguments) {
    CliOptions o;
    QStringList operands;
    // Read in order, up to the first of --help, --version and a mistake.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == kEndOfOptions) {
            operands += arguments.mid(i + 1);
            break;
        }
        // A lone "-" is an operand, as it is for most tools.
        if (!argument.startsWith(u'-') || argument == u"-") {
            operands.append(argument);
            continue;
        }
        std::optional<QString> value;
        const OptionDef* option = OptionWrittenAs(argument, &value);
        if (option == nullptr) {
            return UsageError(QString::fromUtf16(CliText::kUnknownOption).arg(argument));
        }
        if (option->value != nullptr && !value) {
            if (i + 1 == arguments.size()) {
                return UsageError(QString::fromUtf16(option->missingValue).arg(argument));
            }
            value = arguments.at(++i);
        }
        if (const QString error = option->apply(o, value.value_or(QString())); !error.isEmpty()) {
            return UsageError(error);
        }
        if (o.action != CliOptions::Action::Search) {
            CliOptions request;
            request.action = o.action;
            return request;
        }
    }
    return WithOperands(std::move(o), std::move(operands));
}

QList<OptionHelp> OptionHelps() {
    QList<OptionHelp> helps;
    for (const OptionDef& option : kOptions) {
        helps.append({HelpNames(option).trimmed(), QString::fromUtf16(option.help).split(u'\n')});
    }
    helps.append({QString::fromUtf16(kEndOfOptions),
                  QString::fromUtf16(CliText::kEndOfOptionsHelp).split(u'\n')});
    return helps;
}

QString HelpText() {
    QString help = QString::fromUtf16(CliText::kHelpBeforeOptions);
    for (const OptionDef& option : kOptions) {
        help += HelpRow(HelpNames(option), option.help);
    }
    help += HelpRow(u"  "_s + QString::fromUtf16(kEndOfOptions), CliText::kEndOfOptionsHelp);
    return help + QString::fromUtf16(CliText::kHelpAfterOptions);
}
