#include "options.h"

#include <QDir>

namespace {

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

CliOptions UsageError(const QString& error) {
    CliOptions o;
    o.action = CliOptions::Action::UsageError;
    o.error = error;
    return o;
}

}  // namespace

CliOptions ParseArguments(const QStringList& arguments) {
    CliOptions o;
    QStringList operands;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A lone "-" is an operand, as it is for most tools.
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            operands.append(arg);
            continue;
        }
        if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--help" || arg == u"-h") {
            o.action = CliOptions::Action::Help;
            return o;
        } else if (arg == u"--version") {
            o.action = CliOptions::Action::Version;
            return o;
        } else if (arg == u"--no-cache") {
            o.useCache = false;
        } else if (arg == u"--match-case") {
            o.ignoreCase = false;
        } else if (arg == u"--ignore-case" || arg == u"-i") {
            o.ignoreCase = true;
        } else if (arg == u"--jobs" || arg == u"-j" || arg.startsWith(u"--jobs=")) {
            QString value;
            if (arg.startsWith(u"--jobs=")) {
                value = arg.mid(7);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            } else {
                return UsageError(QStringLiteral("option '%1' needs a number").arg(arg));
            }
            if (!ParseJobs(value, &o.jobs)) {
                return UsageError(
                    QStringLiteral("the number of jobs must be a positive integer, not '%1'")
                        .arg(value));
            }
        } else {
            return UsageError(QStringLiteral("unknown option '%1'").arg(arg));
        }
    }
    if (operands.isEmpty()) {
        return UsageError(QStringLiteral("no phrase given"));
    }
    o.phrase = operands.takeFirst();
    if (o.phrase.isEmpty()) {
        return UsageError(QStringLiteral("the phrase is empty"));
    }
    if (operands.isEmpty()) {
        return UsageError(QStringLiteral("no file or folder given"));
    }
    o.paths = std::move(operands);
    return o;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: tessaly-search [OPTION]... [--] PHRASE PATH...\n"
        "Find PHRASE in the text of PDF files and print every occurrence.\n"
        "\n"
        "A PATH that is a folder adds the *.pdf files in it and in every folder\n"
        "below it (hidden folders and names beginning with '~' are left out),\n"
        "the folder's own files first, then the folders below level by level.\n"
        "Any other PATH is searched as it is. The text is read with pdftotext.\n"
        "\n"
        "Options:\n"
        "  --match-case      letter case must match\n"
        "  --no-cache        convert every file again; by default the text of files\n"
        "                    converted before is reused while their content is unchanged\n"
        "  -i, --ignore-case letter case does not matter (the default)\n"
        "  -j, --jobs N      convert up to N files at a time (default: one per core)\n"
        "  -h, --help        show this help and exit\n"
        "      --version     show the version and exit\n"
        "  --                end of options: what follows is PHRASE and PATHs even\n"
        "                    when it begins with '-'\n"
        "\n"
        "Output, in UTF-8: one line per occurrence, in the order the files were\n"
        "given and, within a file, in text order:\n"
        "  PATH<TAB>EXCERPT\n"
        "A PATH is written as the bytes of its name on disk, also where they are\n"
        "not UTF-8, so that it can be given back to other programs.\n"
        "The excerpt is \"...\", 30 characters of text from 15 before the\n"
        "occurrence, and \"...\"; for an occurrence within the first 15\n"
        "characters, the first 30 characters and \"...\".\n"
        "In both PATH and EXCERPT, tab, carriage return, line feed, form feed\n"
        "and backslash are written as \\t, \\r, \\n, \\f and \\\\, so that every\n"
        "occurrence stays on one line. pdftotext ends each page with a form\n"
        "feed, so an occurrence near a page end shows \\f.\n"
        "\n"
        "Files that could not be searched and folders that could not be read are\n"
        "named on standard error with the reason; so are files whose pages hold\n"
        "no text (\"no text layer\", often scanned pages), which count as searched.\n"
        "\n"
        "Exit status: 0 when the phrase was found, 1 when it was not, 2 on a usage\n"
        "error, when the converter is missing or when no file could be read;\n"
        "130 when interrupted by Ctrl+C.\n");
}

QString VersionText() {
    return QStringLiteral("%1 %2\n").arg(QLatin1String(kProgramName),
                                         QLatin1String(TESSALY_VERSION));
}

QString UsageErrorText(const QString& error) {
    const QLatin1String name(kProgramName);
    return QStringLiteral(
               "%1: %2\nUsage: %1 [OPTION]... [--] PHRASE PATH...\n"
               "Try '%1 --help' for more information.\n")
        .arg(name, error);
}

QString EscapeField(const QString& field) {
    QString out;
    out.reserve(field.size() + 8);
    for (const QChar c : field) {
        switch (c.unicode()) {
            case u'\t':
                out += QLatin1String("\\t");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\f':
                out += QLatin1String("\\f");
                break;
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            default:
                out += c;
        }
    }
    return out;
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
