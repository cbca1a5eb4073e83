// tessaly-search: the search engine from a terminal.

#include "cache/cachelimit.h"
#include "cache/textcache.h"
#include "clitext.h"
#include "core/filename.h"
#include "core/settings.h"
#include "core/system.h"
#include "extract/converter.h"
#include "extract/recognizer.h"
#include "filelist/folderwalk.h"
#include "options.h"
#include "output.h"
#include "passwords.h"
#include "report/describe.h"
#include "search/searchrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

using namespace tessaly;
using namespace filelist;

namespace {

// How often the wait for the index to learn what it lacked looks for a Ctrl+C.
constexpr unsigned long kIndexingPollMs = 2;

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

// The temporary folder of the run going on, for the watchdog. Never
// destroyed: the watchdog may look while the program ends.
struct RunFolder {
    std::mutex mutex;
    QString path;
};
RunFolder& TheRunFolder() {
    static auto* const folder = new RunFolder;
    return *folder;
}

void SetWorkFolder(const QString& path) {
    RunFolder& folder = TheRunFolder();
    const std::lock_guard lock(folder.mutex);
    folder.path = path;
}

// Ends the program a little under a second after the first Ctrl+C or SIGTERM
// when it has not ended by itself by then: a step that cannot look at the
// stop (a read of standard input, a write to a full pipe, a long step of the
// engine) must not keep it going. The run's temporary folder, which holds
// copies of the user's files, goes first; the converters die with us.
void StartWatchdog() {
    std::thread([] {
        using namespace std::chrono_literals;
        while (!g_interrupted.load()) {
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(800ms);
        RunFolder& folder = TheRunFolder();
        const std::lock_guard lock(folder.mutex);
        if (!folder.path.isEmpty()) {
            QDir(folder.path).removeRecursively();
        }
        std::_Exit(InterruptedStatus());
    }).detach();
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
                out.Complain(folder, QString::fromUtf16(CliText::kUnreadableFolder));
                ++tally->troubles;
            }
        } else if (st.exists && !st.isFile) {
            // Copying a pipe or a device would wait for data that may never come.
            out.Complain(path, QString::fromUtf16(CliText::kNotRegularFile));
            ++tally->troubles;
        } else {
            files.append(path);
        }
    }
    return files;
}

// What tessaly-search takes from the window's settings.
struct CliSettings {
    QString ocrLanguages;  // "": not set
    bool cacheOn = true;
    qint64 cacheLimit = 0;
};

// Read once, before anything else is said; what is wrong with them is said
// on standard error, naming the file, and the defaults hold.
CliSettings ReadSettings() {
    CliSettings read;
    const std::unique_ptr<QSettings> settings = OpenSettings();
    const auto value = [&](const char16_t* key) {
        return settings ? settings->value(QString::fromUtf16(key)).toString() : QString();
    };
    if (!settings) {
        WriteRaw(stderr, Complaint(SettingsFile(), QString::fromUtf16(kSettingsNotRegular)));
    }
    read.ocrLanguages = value(kOcrLanguagesSetting);
    read.cacheOn = TextCacheOn(value(kTextCacheSetting));
    bool valid = true;
    const QString megabytes = value(kTextCacheMBSetting);
    read.cacheLimit = TextCacheLimit(megabytes, &valid);
    if (!valid && read.cacheOn) {
        WriteRaw(stderr, Complaint(SettingsFile(), QString::fromUtf16(CliText::kBadTextCacheMB)
                                                       .arg(megabytes)
                                                       .arg(kDefaultTextCacheMB)));
    }
    return read;
}

SearchOptions SearchOptionsFor(const CliOptions& options, const CliSettings& settings,
                               const QString& converter) {
    SearchOptions search;
    if (options.ocr) {
        search.ocr = SearchOptions::Ocr::Recognize;
        // --ocr-lang, else the window's setting, else English.
        search.recognition.languages = !options.ocrLanguages.isEmpty() ? options.ocrLanguages
                                       : !settings.ocrLanguages.isEmpty()
                                           ? settings.ocrLanguages
                                           : QString::fromUtf16(kDefaultOcrLanguages);
    }
    search.converter = converter;
    search.phrase = options.phrase;
    search.match = options.match;
    search.jobs = options.jobs;
    // Without reuse the texts converted now still replace what the cache
    // held for the same content. Switched off, nothing is written there.
    if (settings.cacheOn) {
        search.cache = std::make_shared<TextCache>(QString(), settings.cacheLimit);
    }
    search.reuseCache = options.useCache;
    search.placeRows = options.boxes;
    return search;
}

// Prints the occurrences a finished file still holds (those found before its
// turn; the others went out as they were found), unless writing has failed
// already, and counts what became of the file.
void ReportFile(const FileResult& r, OutputBuffer& out, RunSummary* summary) {
    const FileOutcome outcome = OutcomeOf(r);
    summary->Add(r, outcome);
    if (r.status == FileResult::Status::Searched && !r.hits.isEmpty() && !out.Failed()) {
        out.AppendRows(r.index, r.path, r.hits);
    }
    if (r.unplacedReason) {
        out.Complain(r.path,
                     QString::fromUtf16(CliText::kNotPlaced).arg(Describe(r.unplacedReason)));
    }
    switch (outcome) {
        case FileOutcome::Searched:
        case FileOutcome::Stopped:
            break;
        // Searched all the same: the user learns why it gave nothing.
        case FileOutcome::NoTextLayer:
            out.Complain(r.path, NoTextLayerText());
            break;
        case FileOutcome::DrawingsOnly:
            out.Complain(r.path, DrawingsOnlyText());
            break;
        case FileOutcome::ScannedPagesUnread:
        case FileOutcome::ScannedPagesFailed: {
            QString complaint = ScannedPagesText(r.facts.scannedPages);
            if (outcome == FileOutcome::ScannedPagesFailed) {
                complaint += QStringLiteral(" (") + Describe(r.reason) + u')';
            }
            out.Complain(r.path, complaint);
            break;
        }
        case FileOutcome::Unsearched:
        case FileOutcome::Locked:
            // After Ctrl+C the terminal has killed the converters too; their
            // failures are the interruption, not the files' fault.
            if (!g_interrupted) {
                out.Complain(r.path, outcome == FileOutcome::Locked ? DescribeLocked(r)
                                                                    : Describe(r.reason));
            }
            break;
    }
}

// Searches files until the run completes, is interrupted or can no longer
// write. False, with the reason on standard error, when it cannot start.
bool RunToEnd(const QStringList& files, const SearchOptions& search, OutputBuffer& out,
              RunTally* tally) {
    SearchRun run(files, search);
    // A file's rows go out as they are found, from the search's threads, once
    // the files before it are out; a failed write stops the run.
    run.SetRowSink([&out](const FileResult& file, const QList<Hit>& rows) {
        return out.AppendRows(file.index, file.path, rows);
    });
    RunSummary summary;
    QObject::connect(&run, &SearchRun::fileFinished, [&](const FileResult& r) {
        ReportFile(r, out, &summary);
        if (out.Failed()) {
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
    SetWorkFolder(run.TemporaryFolder());
    QCoreApplication::exec();
    SetWorkFolder(QString());  // gone with the run's end
    tally->found = summary.rows;
    tally->searched = summary.searched;
    tally->troubles += summary.Troubles();
    if (const std::optional<TextCache::Problem>& problem = run.CacheProblem()) {
        out.Complain(problem->path,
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

int RunSearch(const CliOptions& options, const CliSettings& settings, const QString& converter,
              std::shared_ptr<const RecognizerCheck> recognizer) {
    Secrets passwords;
    if (!options.passwordFile.isEmpty()) {
        PasswordFile read = ReadPasswords(options.passwordFile);
        const QByteArray named = QByteArray(kProgramName) + ": " + PathBytes(options.passwordFile);
        switch (read.problem) {
            case PasswordFile::Problem::Unreadable:
                WriteRaw(stderr, named + ": " +
                                     QString::fromUtf16(CliText::kUnreadablePasswordFile)
                                         .arg(read.reason)
                                         .toUtf8() +
                                     '\n');
                return kExitTrouble;
            case PasswordFile::Problem::TooLarge:
                WriteRaw(stderr, EncodeFileName(UsageErrorText(
                                     QString::fromUtf16(CliText::kPasswordFileTooLarge)
                                         .arg(DecodeFileName(PathBytes(options.passwordFile)))
                                         .arg(kMaxPasswordFileBytes >> 20)
                                         .arg(kMaxPasswordFileLines))));
                return kExitTrouble;
            case PasswordFile::Problem::None:
                break;
        }
        if (read.passwords.isEmpty()) {
            WriteRaw(stderr,
                     named + ": " + QString::fromUtf16(CliText::kNoPassword).toUtf8() + '\n');
        }
        passwords = std::move(read.passwords);
    }
    OutputBuffer out(options.pageNumbers, options.boxes);
    RunTally tally;
    const QStringList files = ExpandPaths(options.paths, out, &tally);
    if (g_interrupted) {
        return InterruptedStatus();
    }
    if (files.isEmpty()) {
        return ExitStatus(tally);
    }
    SearchOptions search = SearchOptionsFor(options, settings, converter);
    search.passwords = std::move(passwords);
    search.recognizerChecked = std::move(recognizer);
    if (!RunToEnd(files, search, out, &tally)) {
        return kExitTrouble;
    }
    return StatusAfterRun(out, tally);
}

}  // namespace

int main(int argc, char* argv[]) {
    // A closed standard input is an empty one: no descriptor opened later
    // (an event queue of Qt's) may pass for it.
    KeepStandardInputOpen();
    // OutputBuffer does the buffering; a second layer would only split its writes.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    InstallSignalHandlers();
    StartWatchdog();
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

    const CliSettings settings = ReadSettings();
    const QString converter = ConverterPath();
    if (!ConverterAvailable(converter)) {
        WriteRaw(stderr, (MissingConverterMessage(converter) + u'\n').toUtf8());
        return kExitTrouble;
    }
    std::shared_ptr<const RecognizerCheck> recognizer;
    if (options.ocr) {
        // Said before the search, not after it has converted every file; the
        // run uses this look and does not take another.
        recognizer = std::make_shared<const RecognizerCheck>(
            CheckRecognizer(converter, SearchOptionsFor(options, settings, converter).recognition));
        if (!recognizer->Ready()) {
            WriteRaw(stderr, QStringLiteral("%1: %2\n")
                                 .arg(QLatin1String(kProgramName), Describe(recognizer->problem))
                                 .toUtf8());
            return kExitTrouble;
        }
    }
    return RunSearch(options, settings, converter, recognizer);
}
