// tessaly-search: the search engine from a terminal.

#include "cache/cachelimit.h"
#include "cache/textcache.h"
#include "clitext.h"
#include "core/filename.h"
#include "core/system.h"
#include "extract/converter.h"
#include "extract/reasons.h"
#include "extract/recognizer.h"
#include "extract/scannedpages.h"
#include "filelist/folderwalk.h"
#include "options.h"
#include "passwords.h"
#include "search/searchrun.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace search;
using namespace filelist;

namespace {

// How often the wait for the index to learn what it lacked looks for a Ctrl+C.
constexpr unsigned long kIndexingPollMs = 50;

// Set from the signal handler and read by the walk and by a timer on the event
// loop; SearchRun::Stop() itself is not safe to call from a handler.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnSignal(int sig) {
    g_signal = sig;
    g_interrupted = true;
    // A second Ctrl+C ends the program at once should stopping ever hang.
    std::signal(sig, SIG_DFL);
}

void InstallSignalHandlers() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#ifdef SIGPIPE
    // A closed pipe (| head) shows up as a failed write, which stops the run
    // and lets it remove its temporary folder, instead of killing us outright.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int InterruptedStatus() {
    return 128 + g_signal.load();
}

void WriteRaw(std::FILE* f, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fflush(f);
}

// Standard output, buffered: one write per 64 KiB, or per tenth of a second
// when results come slowly, so that a million lines do not cost a million
// writes and a slow run still shows its lines as they come.
class OutputBuffer {
  public:
    // pageNumbers: each line gives the occurrence's page after the path (-n).
    explicit OutputBuffer(bool pageNumbers) : pageNumbers_(pageNumbers) {
        timer_.setSingleShot(true);
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Flush(); });
    }

    // pathBytes: the escaped path as it is on disk (PathBytes).
    // Costs no allocation once the buffer has grown: millions of lines may
    // come through here.
    void AppendLine(const QByteArray& pathBytes, const Hit& hit) {
        pending_ += pathBytes;
        pending_ += '\t';
        if (pageNumbers_) {
            char digits[16];
            const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, hit.page);
            pending_.append(digits, end - digits);
            pending_ += '\t';
        }
        AppendEscapedUtf8(pending_, hit.excerpt);
        pending_ += '\n';
        if (pending_.size() >= kChunk) {
            Flush();
        } else if (!timer_.isActive()) {
            timer_.start();
        }
    }

    // False once a write has failed (for example, the reader went away).
    bool Flush() {
        timer_.stop();
        if (pending_.isEmpty() || failed_) {
            pending_.clear();
            return !failed_;
        }
        const size_t n =
            std::fwrite(pending_.constData(), 1, static_cast<size_t>(pending_.size()), stdout);
        failed_ = n != static_cast<size_t>(pending_.size()) || std::fflush(stdout) != 0;
        if (failed_) {
            error_ = errno;
        }
        pending_.resize(0);  // keeps the buffer
        return !failed_;
    }

    bool Failed() const { return failed_; }
    // A reader that went away (| head) is no news to the user.
    bool FailureWorthSaying() const { return failed_ && error_ != EPIPE; }
    int Error() const { return error_; }

  private:
    static constexpr qsizetype kChunk = qsizetype(64) * 1024;
    QByteArray pending_;
    QTimer timer_;
    const bool pageNumbers_;
    bool failed_ = false;
    int error_ = 0;
};

// A path goes out as the bytes of its name on disk, escaped like any field,
// so that it can be given back to other programs even when it is not UTF-8.
QByteArray PathBytes(const QString& path) {
    return EncodeFileName(EscapeField(path));
}

// Every message on standard error goes after the lines already found, so that
// the two streams read in order on a terminal. The reason is escaped too: it
// often quotes the path, and one complaint must stay one line.
void Complain(OutputBuffer& out, const QString& subject, const QString& reason) {
    out.Flush();
    // The reason may quote the path: it keeps its bytes as well.
    WriteRaw(stderr, QByteArray(kProgramName) + ": " + PathBytes(subject) + ": " +
                         PathBytes(reason) + '\n');
}

// The files to search, in the order given; folders are walked. Problems found
// on the way are reported and counted as troubles.
QStringList ExpandPaths(const QStringList& paths, OutputBuffer& out, RunTally* tally) {
    QStringList files;
    for (const QString& path : paths) {
        if (g_interrupted) {
            break;
        }
        const FileStatus st = StatFile(path);
        if (st.isDir) {
            WalkResult walk = CollectFiles(WithoutTrailingSeparators(path), QStringLiteral("*.pdf"),
                                           true, &g_interrupted);
            files += std::move(walk.files);
            for (const QString& folder : std::as_const(walk.unreadable)) {
                Complain(out, folder, QString::fromUtf16(CliText::kUnreadableFolder));
                ++tally->troubles;
            }
        } else if (st.exists && !st.isFile) {
            // Copying a pipe or a device would wait for data that may never come.
            Complain(out, path, QString::fromUtf16(CliText::kNotRegularFile));
            ++tally->troubles;
        } else {
            files.append(path);
        }
    }
    return files;
}

// Tesseract's languages: --ocr-lang, else the window's setting, else English.
QString OcrLanguages(const CliOptions& options) {
    if (!options.ocrLanguages.isEmpty()) {
        return options.ocrLanguages;
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("Tessaly"));
    const QString set = settings.value(QString::fromUtf16(kOcrLanguagesSetting)).toString();
    return set.isEmpty() ? QString::fromUtf16(kDefaultOcrLanguages) : set;
}

SearchOptions SearchOptionsFor(const CliOptions& options, const QString& converter) {
    SearchOptions search;
    if (options.ocr) {
        search.ocr = SearchOptions::Ocr::Recognize;
        search.recognition.languages = OcrLanguages(options);
    }
    search.converter = converter;
    search.phrase = options.phrase;
    search.ignoreCase = options.ignoreCase;
    search.exactCharacters = options.exactCharacters;
    search.wholeWords = options.wholeWords;
    search.jobs = options.jobs;
    // Without reuse the texts converted now still replace what the cache
    // held for the same content.
    QSettings settings;
    settings.beginGroup(QStringLiteral("Tessaly"));
    search.cache = std::make_shared<TextCache>(
        QString(),
        TextCacheLimit(settings.value(QString::fromUtf16(kTextCacheMBSetting)).toString()));
    search.reuseCache = options.useCache;
    return search;
}

// Prints a finished file's occurrences, unless writing has failed already,
// and counts what became of the file.
void ReportFile(const FileResult& r, bool writeFailed, OutputBuffer& out, RunTally* tally) {
    if (r.status == FileResult::Status::Searched && !r.hits.isEmpty() && !writeFailed) {
        const QByteArray path = PathBytes(r.path);
        for (const Hit& hit : r.hits) {
            out.AppendLine(path, hit);
        }
        tally->found += static_cast<int>(r.hits.size());
    }
    if (r.status == FileResult::Status::Searched) {
        // Searched all the same: the user learns why it gave nothing.
        ++tally->searched;
        if (r.noTextLayer) {
            Complain(out, r.path, QString::fromUtf16(Reason::kNoTextLayer));
        } else if (r.drawingsOnly) {
            Complain(out, r.path, QString::fromUtf16(Reason::kDrawingsOnly));
        } else if (!r.scannedPages.isEmpty() && !r.recognized) {
            QString complaint =
                QString::fromUtf16(Reason::kScannedPages).arg(PageList(r.scannedPages));
            if (!r.reason.isEmpty()) {  // they could not be read
                complaint += QStringLiteral(" (") + r.reason + u')';
                ++tally->troubles;
            }
            Complain(out, r.path, complaint);
        }
    } else if (r.Unsearched() && !g_interrupted) {
        // After Ctrl+C the terminal has killed the converters too; their
        // failures are the interruption, not the files' fault.
        Complain(out, r.path, r.reason);
        ++tally->troubles;
    }
}

// Searches files until the run completes, is interrupted or can no longer
// write. False, with the reason on standard error, when it cannot start.
bool RunToEnd(const QStringList& files, const SearchOptions& search, OutputBuffer& out,
              RunTally* tally) {
    SearchRun run(files, search);
    bool writeFailed = false;
    QObject::connect(&run, &SearchRun::fileFinished, [&](const FileResult& r) {
        ReportFile(r, writeFailed, out, tally);
        if (out.Failed() && !writeFailed) {
            writeFailed = true;
            run.Stop();
        }
    });
    QObject::connect(&run, &SearchRun::completed, [&](bool) { QCoreApplication::exit(0); });

    QTimer interruptPoll;
    QObject::connect(&interruptPoll, &QTimer::timeout, [&] {
        if (g_interrupted) {
            run.Stop();
        }
    });
    interruptPoll.start(50);

    QString error;
    if (!run.Start(&error)) {
        WriteRaw(stderr,
                 QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), error).toUtf8());
        return false;
    }
    QCoreApplication::exec();
    if (const std::optional<TextCache::Problem>& problem = run.CacheProblem()) {
        Complain(out, problem->path,
                 QString::fromUtf16(CliText::kCacheNotUsed).arg(problem->reason));
    }
    // The rows are out before the index learns what it lacked.
    out.Flush();
    if (run.IndexUnsupported()) {
        WriteRaw(stderr, QStringLiteral("%1: %2\n")
                             .arg(QLatin1String(kProgramName),
                                  QString::fromUtf16(CliText::kIndexUnsupported))
                             .toUtf8());
    }
    QFuture<void> indexing = run.Indexing();
    while (!indexing.isFinished()) {
        if (g_interrupted) {
            indexing.cancel();
        }
        QThread::msleep(kIndexingPollMs);
    }
    return true;
}

// The exit status once the run is over; a failed write is said, unless the
// reader simply went away.
int StatusAfterRun(OutputBuffer& out, const RunTally& tally) {
    out.Flush();
    if (g_interrupted) {
        return InterruptedStatus();
    }
    if (out.Failed()) {
        if (out.FailureWorthSaying()) {
            WriteRaw(stderr, QStringLiteral("%1: %2: %3\n")
                                 .arg(QLatin1String(kProgramName),
                                      QString::fromUtf16(CliText::kStandardOutput),
                                      QString::fromLocal8Bit(std::strerror(out.Error())))
                                 .toUtf8());
        }
        return kExitTrouble;
    }
    return ExitStatus(tally);
}

int RunSearch(const CliOptions& options, const QString& converter) {
    QStringList passwords;
    if (!options.passwordFile.isEmpty()) {
        QString error;
        std::optional<QStringList> read = ReadPasswords(options.passwordFile, &error);
        if (!read) {
            WriteRaw(stderr,
                     QByteArray(kProgramName) + ": " + PathBytes(options.passwordFile) + ": " +
                         QString::fromUtf16(CliText::kUnreadablePasswordFile).arg(error).toUtf8() +
                         '\n');
            return kExitTrouble;
        }
        passwords = std::move(*read);
    }
    OutputBuffer out(options.pageNumbers);
    RunTally tally;
    const QStringList files = ExpandPaths(options.paths, out, &tally);
    if (g_interrupted) {
        return InterruptedStatus();
    }
    if (files.isEmpty()) {
        return ExitStatus(tally);
    }
    SearchOptions search = SearchOptionsFor(options, converter);
    search.passwords = std::move(passwords);
    if (!RunToEnd(files, search, out, &tally)) {
        return kExitTrouble;
    }
    return StatusAfterRun(out, tally);
}

}  // namespace

int main(int argc, char* argv[]) {
    // OutputBuffer does the buffering; a second layer would only split its writes.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    InstallSignalHandlers();
    // The arguments as bytes, before Qt decodes them: a path that is not
    // UTF-8 must reach the file system as it was given. ParseArguments
    // reads these strings, not QCoreApplication::arguments() (which has
    // turned such bytes into U+FFFD): it only compares and cuts them, so each
    // PATH it hands back still holds its argv bytes, and nothing has to be
    // traced back to its place in argv.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(DecodeFileName(argv[i]));
    }
    QCoreApplication app(argc, argv);
    // The window's names, so that both share one text cache.
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowind"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaly"));

    CliOptions options = ParseArguments(arguments);
    // The phrase is text, not a name: bytes that are not UTF-8 become U+FFFD.
    options.phrase = QString::fromLocal8Bit(EncodeFileName(options.phrase));
    switch (options.action) {
        case CliOptions::Action::Help:
            WriteRaw(stdout, HelpText().toUtf8());
            return kExitFound;
        case CliOptions::Action::Version:
            WriteRaw(stdout, VersionText().toUtf8());
            return kExitFound;
        case CliOptions::Action::UsageError:
            WriteRaw(stderr, EncodeFileName(UsageErrorText(options.error)));
            return kExitTrouble;
        case CliOptions::Action::Search:
            break;
    }

    const QString converter = ConverterPath();
    if (!ConverterAvailable(converter)) {
        WriteRaw(stderr, (MissingConverterMessage(converter) + u'\n').toUtf8());
        return kExitTrouble;
    }
    if (options.ocr) {
        // Said before the search, not after it has converted every file.
        const RecognizerCheck check =
            CheckRecognizer(converter, SearchOptionsFor(options, converter).recognition);
        if (!check.Ready()) {
            WriteRaw(stderr, QStringLiteral("%1: %2\n")
                                 .arg(QLatin1String(kProgramName), check.problem)
                                 .toUtf8());
            return kExitTrouble;
        }
    }
    return RunSearch(options, converter);
}
