#include "search/recognizer.h"

#include "core/commanderror.h"
#include "search/converter.h"
#include "search/searchtext.h"
#include "search/textcache.h"
#include "search/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace search {

namespace {

// Resolution and colour of the rendered pages: Tesseract reads best at 300
// dots per inch, and grey is a third of the size of colour.
const QString kDpi = QStringLiteral("300");

// Runs a program briefly and gives its standard output (and error, where
// Tesseract writes some of its answers); nothing when it did not run.
std::optional<QByteArray> Ask(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments, QIODevice::ReadOnly);
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(-1);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return std::nullopt;
    }
    return p.readAll();
}

QString Text(const char16_t* t) {
    return QString::fromUtf16(t);
}

// Debian names a language's package after it: chi_sim is tesseract-ocr-chi-sim.
QString LanguagePackage(const QString& language) {
    return QStringLiteral("tesseract-ocr-") + language.toLower().replace(u'_', u'-');
}

// The folder and the language names that `tesseract --list-langs` gives:
//   List of available languages in "/usr/share/tesseract-ocr/5/tessdata/" (2):
//   eng
//   osd
struct Languages {
    QString folder;
    QStringList names;
};
Languages ParseLanguages(const QByteArray& listing) {
    Languages found;
    const QStringList lines = QString::fromLocal8Bit(listing).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype open = line.indexOf(u'"');
        const qsizetype close = line.lastIndexOf(u'"');
        if (line.startsWith(QLatin1String("List of available languages")) && close > open) {
            found.folder = line.mid(open + 1, close - open - 1);
        } else if (ValidOcrLanguages(line)) {
            found.names.append(line);
        }
    }
    return found;
}

// The first program found beside the converter or on PATH.
QString FindProgram(const QString& given, const QString& name, const QString& converter) {
    if (!given.isEmpty()) {
        return given;
    }
#ifdef Q_OS_WIN
    const QFileInfo beside(QFileInfo(converter).dir(), name + QStringLiteral(".exe"));
#else
    const QFileInfo beside(QFileInfo(converter).dir(), name);
#endif
    if (!converter.isEmpty() && beside.isFile() && beside.isExecutable()) {
        return beside.filePath();
    }
    return QStandardPaths::findExecutable(name);
}

bool Runnable(const QString& program) {
    const QFileInfo fi(program);
    return !program.isEmpty() && fi.isFile() && fi.isExecutable();
}

// Why a page could not be read: the step, the page and what the program said.
QString PageFailure(const char16_t* step, int page, const ShellOutcome& o) {
    QString r = Text(step).arg(page);
    if (o.timedOut) {
        return r + QStringLiteral(": ") + Text(SearchText::kTookTooLong);
    }
    if (!o.started) {
        return r + QStringLiteral(": ") + DescribeFailure(o);
    }
    if (o.crashed) {
        r += QStringLiteral(": ") + Text(SearchText::kCrashed);
    } else if (o.exitCode != 0) {
        r += QStringLiteral(" (exit code %1)").arg(o.exitCode);
    }
    if (!o.errorLine.isEmpty()) {
        r += QStringLiteral(": ") + o.errorLine;
    }
    return r;
}

}  // namespace

bool ValidOcrLanguages(const QString& languages) {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]+(\\+[A-Za-z0-9_]+)*$"));
    return valid.match(languages).hasMatch();
}

RecognizerCheck CheckRecognizer(const QString& converter, const RecognitionOptions& options) {
    RecognizerCheck c;
    c.recognizer = FindProgram(options.recognizer, QStringLiteral("tesseract"), QString());
    c.renderer = FindProgram(options.renderer, QStringLiteral("pdftoppm"), converter);
    if (!Runnable(c.recognizer)) {
        c.missing = true;
        c.problem = Text(SearchText::kNoRecognizer);
        return c;
    }
    if (!Runnable(c.renderer)) {
        c.problem = Text(SearchText::kNoRenderer);
        return c;
    }
    if (!ValidOcrLanguages(options.languages)) {
        c.problem = Text(SearchText::kBadOcrLanguages).arg(options.languages);
        return c;
    }
    const std::optional<QByteArray> version = Ask(c.recognizer, {QStringLiteral("--version")});
    const std::optional<QByteArray> listing = Ask(c.recognizer, {QStringLiteral("--list-langs")});
    if (!version || !listing) {
        c.problem = Text(SearchText::kRecognizerBroken).arg(c.recognizer);
        return c;
    }
    const Languages installed = ParseLanguages(*listing);
    // Each language's data goes into the identity too: new data reads differently.
    QByteArray identity = "tesseract\n" + version->left(version->indexOf('\n')) + '\n' +
                          TextCache::ConverterIdentity(c.recognizer) + '\n' +
                          TextCache::ConverterIdentity(c.renderer) + "\n-r " + kDpi.toUtf8() +
                          " -gray --dpi\n" + options.languages.toUtf8();
    for (const QString& language : options.languages.split(u'+')) {
        if (!installed.names.contains(language)) {
            c.problem = Text(SearchText::kNoOcrLanguage).arg(language, LanguagePackage(language));
            return c;
        }
        identity += '\n' + TextCache::ConverterIdentity(
                               QDir(installed.folder).filePath(language + ".traineddata"));
    }
    c.identity = identity;
    return c;
}

struct Recognizer::Page {
    QString pdf;
    QString base;  // the image and the text, without their endings
    int number = 0;
    QByteArray text;
    QString failure;
    bool stopped = false;
};

Recognizer::Recognizer(RecognizerCheck check, RecognitionOptions options, int jobs)
    : check_(std::move(check)),
      options_(std::move(options)),
      pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(std::max(1, jobs));
}

Recognizer::~Recognizer() {
    pool_->waitForDone();
}

bool Recognizer::StepDone(const ShellOutcome& o, const QString& output, const char16_t* step,
                          Page& page) {
    if (o.cancelled) {
        page.stopped = true;
        return false;
    }
    if (!o.Succeeded() || !QFileInfo::exists(output)) {
        page.failure = PageFailure(step, page.number, o);
        return false;
    }
    return true;
}

void Recognizer::ReadPage(Page& page, const std::atomic<bool>* cancel) {
    const QString image = page.base + QStringLiteral(".pgm");
    const QString text = page.base + QStringLiteral(".txt");
    const ScratchFiles scratch({image, text});
    ShellOptions shell;
    shell.timeout = options_.pageTimeout;
    shell.cancel = cancel;
    const QString number = QString::number(page.number);
    const ShellOutcome rendered = ShellAndWait(
        check_.renderer,
        {QStringLiteral("-r"), kDpi, QStringLiteral("-gray"), QStringLiteral("-f"), number,
         QStringLiteral("-l"), number, QStringLiteral("-singlefile"), page.pdf, page.base},
        shell);
    if (!StepDone(rendered, image, SearchText::kRenderFailed, page)) {
        return;
    }
    // The picture carries no resolution, and Tesseract's guess is often far
    // off (it reads better and faster when told). It would also start a
    // thread per core for each page; pages already run side by side, and the
    // extra threads only spin (four times slower).
    shell.environment = QStringList{QStringLiteral("OMP_THREAD_LIMIT=1")};
    const ShellOutcome read = ShellAndWait(
        check_.recognizer,
        {image, page.base, QStringLiteral("--dpi"), kDpi, QStringLiteral("-l"), options_.languages},
        shell);
    DeleteFileQuietly(image);
    if (!StepDone(read, text, SearchText::kRecognitionFailed, page)) {
        return;
    }
    try {
        page.text = ReadFileBytes(text);
    } catch (const CommandError& e) {
        page.failure = e.description();
        return;
    }
    // A form feed ends a page; one of Tesseract's own would miscount them.
    page.text.replace('\f', QByteArray());
}

Recognizer::Outcome Recognizer::Recognize(const QString& pdf, int pages, const QString& folder,
                                          const std::atomic<bool>* cancel,
                                          const std::function<void()>& pageDone) {
    std::vector<Page> read(static_cast<size_t>(std::max(0, pages)));
    std::mutex m;
    std::condition_variable allDone;
    int left = pages;
    std::atomic<bool> failed{false};
    for (int i = 0; i < pages; ++i) {
        Page& page = read[static_cast<size_t>(i)];
        page.pdf = pdf;
        page.number = i + 1;
        page.base = folder + QStringLiteral("/page") + QString::number(page.number);
        pool_->start([this, &page, &m, &allDone, &left, &failed, &pageDone, cancel] {
            // After a failure or a stop the pages not yet begun are left.
            if (cancel->load() || failed.load()) {
                page.stopped = true;
            } else {
                ReadPage(page, cancel);
                if (!page.failure.isEmpty()) {
                    failed = true;
                } else if (!page.stopped && pageDone) {
                    pageDone();
                }
            }
            const std::lock_guard lock(m);
            if (--left == 0) {
                allDone.notify_one();
            }
        });
    }
    std::unique_lock lock(m);
    allDone.wait(lock, [&] { return left == 0; });
    Outcome out;
    QByteArray text;
    for (const Page& page : read) {
        if (!page.failure.isEmpty()) {
            out.reason = page.failure;  // the first failing page
            return out;
        }
        if (page.stopped) {
            return out;
        }
        text += page.text;
        text += '\f';
    }
    out.text = std::move(text);
    return out;
}

}  // namespace search
