#include "core/pdfviewer.h"

#include "core/filename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace viewer {

namespace {

using namespace Qt::StringLiterals;

// How a viewer is told the page and the text to look for, each from its own
// manual page (atril's and xreader's from their option tables).
enum class PageStyle {
    PageIndex,    // evince, atril, xreader: --page-index=N --find=TEXT FILE
    OkularPage,   // okular: --page N --find TEXT FILE
    ZathuraPage,  // zathura: --page=N --find=TEXT FILE (0.4.7 and later)
    HashPage,     // qpdfview: --search TEXT FILE#N
    PageAfter,    // mupdf: FILE N, no search
    PdfJsPage,    // Firefox's pdf.js: file:///FILE#page=N&search=TEXT&phrase=true
    UrlPage,      // other browsers: file:///FILE#page=N, no search
};

std::optional<PageStyle> StyleOf(const QString& name) {
    static const QHash<QString, PageStyle> known{
        {u"evince"_s, PageStyle::PageIndex},
        {u"atril"_s, PageStyle::PageIndex},
        {u"xreader"_s, PageStyle::PageIndex},
        {u"okular"_s, PageStyle::OkularPage},
        {u"zathura"_s, PageStyle::ZathuraPage},
        {u"qpdfview"_s, PageStyle::HashPage},
        {u"mupdf"_s, PageStyle::PageAfter},
        {u"mupdf-gl"_s, PageStyle::PageAfter},
        {u"mupdf-x11"_s, PageStyle::PageAfter},
        {u"firefox"_s, PageStyle::PdfJsPage},
        {u"firefox-esr"_s, PageStyle::PdfJsPage},
        {u"chromium"_s, PageStyle::UrlPage},
        {u"chromium-browser"_s, PageStyle::UrlPage},
        {u"google-chrome"_s, PageStyle::UrlPage},
        {u"google-chrome-stable"_s, PageStyle::UrlPage},
        {u"brave-browser"_s, PageStyle::UrlPage},
        {u"microsoft-edge"_s, PageStyle::UrlPage},
        {u"microsoft-edge-stable"_s, PageStyle::UrlPage},
        {u"vivaldi-stable"_s, PageStyle::UrlPage},
    };
    const auto it = known.constFind(name);
    return it == known.cend() ? std::nullopt : std::optional<PageStyle>(*it);
}

// The value escapes every desktop entry string may hold: \s \n \t \r \\.
QString UnescapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
            case u's':
                out += u' ';
                break;
            case u'n':
                out += u'\n';
                break;
            case u't':
                out += u'\t';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'\\':
                out += next;
                break;
            default:  // not an escape of this level: the quoting rules read it
                out += c;
                out += next;
                break;
        }
    }
    return out;
}

bool IsFileCode(const QString& word) {
    return word == u"%f" || word == u"%F" || word == u"%u" || word == u"%U";
}

// The name by which the viewer is known, and the place of the program word:
// past env's VAR=value settings; for a Flatpak, its --command or the last
// part of its application id ("org.gnome.Evince" is evince).
QString ViewerName(const QStringList& words, bool* flatpak) {
    qsizetype at = 0;
    if (QFileInfo(words.value(0)).fileName() == u"env") {
        at = 1;
        while (at < words.size() && words.at(at).contains(u'=') && !words.at(at).startsWith(u'-')) {
            ++at;
        }
    }
    QString program = QFileInfo(words.value(at)).fileName();
    *flatpak = program == u"flatpak" && words.value(at + 1) == u"run";
    if (!*flatpak) {
        return program;
    }
    for (qsizetype i = at + 2; i < words.size(); ++i) {
        const QString& w = words.at(i);
        if (w.startsWith(u"--command="_s)) {
            return QFileInfo(w.mid(10)).fileName();
        }
        if (!w.startsWith(u'-')) {
            return w.section(u'.', -1).toLower();
        }
    }
    return {};
}

// Expands the field codes: the file (or its address) where %f %F %u %U
// stand, at the end when none does; the codes that name an icon, the
// entry's name or its file are dropped, "%%" is "%".
QStringList WithFile(const QStringList& words, const QStringList& file) {
    QStringList out;
    bool placed = false;
    for (const QString& w : words) {
        if (IsFileCode(w)) {
            if (!placed) {
                out += file;
            }
            placed = true;
        } else if (w.size() == 2 && w.startsWith(u'%') && w != u"%%") {
            continue;  // %i %c %k and the deprecated ones
        } else {
            out += QString(w).replace(u"%%"_s, u"%"_s);
        }
    }
    if (!placed) {
        out += file;
    }
    return out;
}

// Options go just before the file, or before Flatpak's "@@" that opens the
// list of files it forwards.
QStringList WithOptions(const QStringList& words, const QStringList& options) {
    QStringList out = words;
    qsizetype at = words.size();
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (IsFileCode(words.at(i))) {
            at = i > 0 && words.at(i - 1).startsWith(u"@@"_s) ? i - 1 : i;
            break;
        }
    }
    for (qsizetype i = options.size(); i-- > 0;) {
        out.insert(at, options.at(i));
    }
    return out;
}

// The command's words with the page, and the text to look for where the
// viewer takes one: the phrase with its runs of white space made single
// spaces, as the viewers compare it literally and the search found it across
// line breaks.
QStringList Arguments(PageStyle style, const QStringList& words, const QString& file,
                      const QString& n, const QString& find) {
    const bool search = !find.isEmpty();
    const auto told = [&](const QStringList& page, const QStringList& text) {
        return WithFile(WithOptions(words, search ? page + text : page), {file});
    };
    switch (style) {
        case PageStyle::PageIndex:
            return told({u"--page-index="_s + n}, {u"--find="_s + find});
        case PageStyle::OkularPage:
            return told({u"--page"_s, n}, {u"--find"_s, find});
        case PageStyle::ZathuraPage:
            return told({u"--page="_s + n}, {u"--find="_s + find});
        case PageStyle::HashPage:
            return WithFile(search ? WithOptions(words, {u"--search"_s, find}) : words,
                            {file + u'#' + n});
        case PageStyle::PageAfter:
            return WithFile(words, {file, n});
        case PageStyle::PdfJsPage:
        case PageStyle::UrlPage:
            break;
    }
    QString url = FileUrl(file).toString(QUrl::FullyEncoded) + u"#page="_s + n;
    if (search && style == PageStyle::PdfJsPage) {
        url +=
            u"&search="_s + QString::fromLatin1(QUrl::toPercentEncoding(find)) + u"&phrase=true"_s;
    }
    return WithFile(words, {url});
}

}  // namespace

QStringList SplitExec(const QString& exec) {
    const QString line = UnescapeValue(exec);
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < line.size() && u"\"`$\\"_s.contains(line.at(i + 1))) {
                word += line.at(++i);
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord) {
                words.append(word);
                word.clear();
                inWord = false;
            }
        } else {
            quoted = c == u'"';
            if (!quoted) {
                word += c;
            }
            inWord = true;
        }
    }
    if (quoted) {
        return {};
    }
    if (inWord) {
        words.append(word);
    }
    return words;
}

std::optional<Command> AtPage(const QString& exec, const QString& path, int page,
                              const QString& phrase) {
    const QStringList words = SplitExec(exec);
    if (words.isEmpty() || page < 1) {
        return std::nullopt;
    }
    bool flatpak = false;
    const std::optional<PageStyle> style = StyleOf(ViewerName(words, &flatpak));
    if (!style) {
        return std::nullopt;
    }
    // Flatpak forwards files, not files with a page or an address.
    if (flatpak && *style != PageStyle::PageIndex && *style != PageStyle::OkularPage &&
        *style != PageStyle::ZathuraPage) {
        return std::nullopt;
    }
    const QString file = QFileInfo(path).absoluteFilePath();
    // A name that is not UTF-8 cannot be passed as an argument without
    // changing it; its file address can.
    const bool address = *style == PageStyle::UrlPage || *style == PageStyle::PdfJsPage;
    if (!address && EncodeFileName(file) != file.toUtf8()) {
        return std::nullopt;
    }
    QStringList args = Arguments(*style, words, file, QString::number(page), phrase.simplified());
    const QString program = args.takeFirst();
    return Command{program, args};
}

QString DesktopEntryExec(const QString& desktopId) {
    if (!desktopId.endsWith(u".desktop"_s) || desktopId.contains(u'/')) {
        return {};
    }
    // "kde4-okular.desktop" may also stand in applications/kde4/okular.desktop.
    QStringList names{desktopId};
    for (qsizetype dash = desktopId.indexOf(u'-'); dash > 0;
         dash = desktopId.indexOf(u'-', dash + 1)) {
        names.append(QString(desktopId).replace(dash, 1, u'/'));
    }
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& dir : dirs) {
        for (const QString& name : names) {
            QFile file(dir + u"/applications/"_s + name);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                continue;
            }
            bool inEntry = false;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.startsWith(u'[')) {
                    inEntry = line == u"[Desktop Entry]";
                } else if (inEntry && line.startsWith(u"Exec"_s)) {
                    const QString rest = line.mid(4).trimmed();
                    if (rest.startsWith(u'=')) {
                        return rest.mid(1).trimmed();
                    }
                }
            }
            return {};  // the first entry found is the one that counts
        }
    }
    return {};
}

DefaultApplication::~DefaultApplication() {
    // A query still running when the window closes is of no more use.
    for (QProcess* query : findChildren<QProcess*>()) {
        query->disconnect(this);
        query->kill();
        query->waitForFinished(1000);
    }
}

void DefaultApplication::Find(std::function<void(const QString& exec)> then) {
    constexpr qint64 kFreshMs = 3000;
    if (answeredAt_.isValid() && answeredAt_.msecsTo(QDateTime::currentDateTimeUtc()) < kFreshMs) {
        QTimer::singleShot(0, this, [this, then = std::move(then)] { then(exec_); });
        return;
    }
    waiting_.push_back(std::move(then));
    if (waiting_.size() > 1) {
        return;  // asked already; the answer serves this call too
    }
    auto* query = new QProcess(this);
    query->setStandardInputFile(QProcess::nullDevice());
    query->setStandardErrorFile(QProcess::nullDevice());
    connect(query, &QProcess::finished, this, [this, query](int code, QProcess::ExitStatus status) {
        query->deleteLater();
        const QString id = status == QProcess::NormalExit && code == 0
                               ? QString::fromUtf8(query->readAllStandardOutput()).trimmed()
                               : QString();
        Answer(id.isEmpty() ? QString() : DesktopEntryExec(id));
    });
    connect(query, &QProcess::errorOccurred, this, [this, query](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            query->deleteLater();
            Answer({});
        }
    });
    query->start(u"xdg-mime"_s, {u"query"_s, u"default"_s, u"application/pdf"_s});
    // A query that hangs must not keep the file from opening.
    QTimer::singleShot(5000, query, [query] { query->kill(); });
}

void DefaultApplication::Answer(const QString& exec) {
    exec_ = exec;
    answeredAt_ = QDateTime::currentDateTimeUtc();
    std::vector<std::function<void(const QString&)>> waiting;
    waiting.swap(waiting_);
    for (const auto& then : waiting) {
        then(exec);
    }
}

}  // namespace viewer
