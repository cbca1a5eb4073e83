#include "extract/recognizer.h"

#include "core/system.h"
#include "extract/converter.h"
#include "extract/pagepicture.h"
#include "extract/pagewords.h"
#include "extract/reasons.h"
#include "extract/textfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>

namespace tessaly {

namespace {

// How long the questions to Tesseract may take together: it answers in a
// fraction of a second, and one that hangs must not hold the user long.
constexpr int kAskMs = 10000;

// Runs a program briefly and gives its standard output (and error, where
// Tesseract writes some of its answers); nothing when it did not run, or did
// not end before the deadline.
std::optional<QByteArray> Ask(const QString& program, const QStringList& arguments,
                              const QDeadlineTimer& deadline) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    UseOwnProcessGroup(p);
    p.start(program, arguments, QIODevice::ReadOnly);
    if (!p.waitForStarted(static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX)))) {
        return std::nullopt;
    }
    const qint64 pid = p.processId();
    const bool ended = p.waitForFinished(
        static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
    KillProcessGroup(pid);
    if (!ended) {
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
QString PageFailure(const char16_t* step, const char16_t* program, int page,
                    const ShellOutcome& o) {
    QString r = Text(step).arg(page);
    if (o.timedOut || !o.started || o.tooMuchOutput) {
        return r + QStringLiteral(": ") + DescribeFailure(o, Text(program));
    }
    if (o.crashed) {
        r += QStringLiteral(": ") + Text(Reason::kCrashed).arg(Text(program));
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
    c.pageSizes = FindProgram(options.pageSizes, QStringLiteral("pdfinfo"), converter);
    if (!Runnable(c.recognizer)) {
        c.missing = true;
        c.problem = Text(Reason::kNoRecognizer);
        return c;
    }
    for (const QString& helper : {c.renderer, c.pageSizes}) {
        if (!Runnable(helper)) {
            const QString name =
                helper == c.renderer ? QStringLiteral("pdftoppm") : QStringLiteral("pdfinfo");
            c.problem = Text(Reason::kNoRenderer).arg(name);
            return c;
        }
    }
    if (!ValidOcrLanguages(options.languages)) {
        c.problem = Text(Reason::kBadOcrLanguages).arg(options.languages);
        return c;
    }
    // One wait for both: a Tesseract that does not answer the first is not
    // asked the second.
    const QDeadlineTimer deadline(kAskMs);
    const std::optional<QByteArray> version =
        Ask(c.recognizer, {QStringLiteral("--version")}, deadline);
    const std::optional<QByteArray> listing =
        version ? Ask(c.recognizer, {QStringLiteral("--list-langs")}, deadline) : std::nullopt;
    if (!version || !listing) {
        c.problem = Text(Reason::kRecognizerBroken).arg(c.recognizer);
        return c;
    }
    const Languages installed = ParseLanguages(*listing);
    c.installed = installed.names;
    // Each language's data goes into the identity too: new data reads differently.
    QByteArray identity = "tesseract\n" + version->left(version->indexOf('\n')) + '\n' +
                          ProgramIdentity(c.recognizer) + '\n' + ProgramIdentity(c.renderer) +
                          "\n-r " + QByteArray::number(kRenderDpi) + " -gray --dpi, at most " +
                          QByteArray::number(options.maxPagePixels, 'f', 0) + " pixels\n" +
                          options.languages.toUtf8();
    for (const QString& language : options.languages.split(u'+')) {
        if (!installed.names.contains(language)) {
            c.problem = Text(Reason::kNoOcrLanguage).arg(language, LanguagePackage(language));
            return c;
        }
        identity +=
            '\n' + ProgramIdentity(QDir(installed.folder).filePath(language + ".traineddata"));
    }
    c.identity = identity;
    return c;
}

QString RunnableProgram(const QString& name, const QString& converter) {
    const QString found = FindProgram(QString(), name, converter);
    return Runnable(found) ? found : QString();
}

struct Recognizer::Page {
    QString pdf;
    QString image;
    int number = 0;
    PageSize size;
    QByteArray text;
    QByteArray words;  // RecognizedPageBlob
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

bool Recognizer::StepDone(const ShellOutcome& o, const char16_t* step, const char16_t* program,
                          Page& page) {
    if (o.cancelled) {
        page.stopped = true;
        return false;
    }
    if (!o.Succeeded()) {
        page.failure = PageFailure(step, program, page.number, o);
        return false;
    }
    return true;
}

void Recognizer::ReadPage(Page& page, const std::atomic<bool>* cancel) {
    const ScratchFiles scratch({page.image});
    ShellOptions shell;
    shell.timeout = options_.pageTimeout;
    shell.cancel = cancel;
    const QString number = QString::number(page.number);
    const double dpi = RenderDpi(page.size, options_.maxPagePixels);
    const QString base = page.image.chopped(4);  // pdftoppm adds ".pgm"
    const ShellOutcome rendered =
        ShellAndWait(check_.renderer,
                     {QStringLiteral("-r"), QString::number(dpi, 'f', 3), QStringLiteral("-gray"),
                      QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                      QStringLiteral("-singlefile"), page.pdf, base},
                     shell);
    if (!StepDone(rendered, Reason::kRenderFailed, Reason::kRenderer, page)) {
        return;
    }
    // A page too large for pdftoppm's memory comes out as 1 x 1 pixel, and
    // one cut short by a full disk is incomplete; neither is a page without
    // text.
    if (const QString problem = PictureProblem(page.image, page.size, dpi); !problem.isEmpty()) {
        page.failure =
            Text(Reason::kRenderFailed).arg(page.number) + QStringLiteral(": ") + problem +
            (rendered.errorLine.isEmpty() ? QString() : QStringLiteral(": ") + rendered.errorLine);
        return;
    }
    // The picture carries no resolution, and Tesseract's guess is often far
    // off (it reads better and faster when told). It would also start a
    // thread per core for each page; pages already run side by side, and the
    // extra threads only spin (four times slower). The text comes through a
    // pipe: nothing of it can be lost on a full disk; so do the words with
    // their boxes (tsv), from the same reading, before it.
    shell.environment = QStringList{QStringLiteral("OMP_THREAD_LIMIT=1")};
    shell.maxOutput = kMaxTextBytes;
    ShellOutcome read =
        ShellAndWait(check_.recognizer,
                     {page.image, QStringLiteral("stdout"), QStringLiteral("--dpi"),
                      QString::number(std::max(1, qRound(dpi))), QStringLiteral("-l"),
                      options_.languages, QStringLiteral("txt"), QStringLiteral("tsv")},
                     shell);
    DeleteFileQuietly(page.image);
    if (!StepDone(read, Reason::kRecognitionFailed, Reason::kTesseract, page)) {
        return;
    }
    QByteArray tsv;
    SplitRecognizedOutput(read.output, &tsv, &page.text);
    // A form feed ends a page; one of Tesseract's own would miscount them.
    page.text.replace('\f', QByteArray());
    page.words = RecognizedPageBlob(dpi, page.text, tsv);
}

bool Recognizer::ReadPageSizes(const QString& pdf, std::vector<Page>& pages,
                               const std::atomic<bool>* cancel, Outcome* out) const {
    ShellOptions shell;
    shell.timeout = options_.pageTimeout;
    shell.cancel = cancel;
    const int last = pages.empty() ? 0 : pages.back().number;
    shell.maxOutput = (qint64{1} << 20) + qint64(last) * 1024;
    const ShellOutcome info =
        ShellAndWait(check_.pageSizes,
                     {QStringLiteral("-box"), QStringLiteral("-f"), QStringLiteral("1"),
                      QStringLiteral("-l"), QString::number(last), pdf},
                     shell);
    if (info.cancelled) {
        return false;  // stopped: no reason
    }
    const QList<PageSize> sizes =
        info.Succeeded() ? ParsePageSizes(info.output, last) : QList<PageSize>();
    if (sizes.isEmpty()) {
        out->reason = Text(Reason::kNoPageSizes);
        if (!info.Succeeded()) {
            out->reason += QStringLiteral(": ") + DescribeFailure(info, QStringLiteral("pdfinfo"));
        }
        return false;
    }
    for (Page& page : pages) {
        page.size = sizes.at(page.number - 1);
    }
    return true;
}

Recognizer::Outcome Recognizer::Recognize(const QString& pdf, int pages, const QString& folder,
                                          const std::atomic<bool>* cancel,
                                          const std::function<void()>& pageDone) {
    QList<int> all;
    for (int n = 1; n <= pages; ++n) {
        all.append(n);
    }
    return Recognize(pdf, all, folder, cancel, pageDone);
}

Recognizer::Outcome Recognizer::Recognize(const QString& pdf, const QList<int>& pages,
                                          const QString& folder, const std::atomic<bool>* cancel,
                                          const std::function<void()>& pageDone) {
    std::vector<Page> read(static_cast<size_t>(pages.size()));
    for (size_t i = 0; i < read.size(); ++i) {
        read[i].pdf = pdf;
        read[i].number = pages.at(qsizetype(i));
    }
    Outcome out;
    if (!ReadPageSizes(pdf, read, cancel, &out)) {
        return out;
    }
    std::mutex m;
    std::condition_variable allDone;
    int left = static_cast<int>(read.size());
    std::atomic<bool> failed{false};
    for (Page& page : read) {
        page.image = folder + QStringLiteral("/page") + QString::number(page.number) +
                     QStringLiteral(".pgm");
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
        out.words.append(page.words);
    }
    out.text = std::move(text);
    return out;
}

}  // namespace tessaly
