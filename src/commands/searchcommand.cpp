#include "commands/searchcommand.h"

#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/platform.h"
#include "commands/recognitionoffer.h"
#include "commands/resultsmodel.h"
#include "commands/steps.h"
#include "commands/windowtext.h"
#include "core/filename.h"
#include "extract/converter.h"
#include "extract/recognizer.h"
#include "report/describe.h"

#include <QDir>
#include <QThread>

namespace tessaly {

namespace {

// The step of "Start Searching" whose failure the error report names for a
// file, or 0 when the file's failure is only named in the closing message.
int FailedLine(const FileResult& r) {
    switch (r.status) {
        case FileResult::Status::CopyFailed:
            return 114;
        case FileResult::Status::ReadFailed:
            return 126;
        default:
            return 0;
    }
}

}  // namespace

QString DoneMessage(const RunSummary& summary, bool stopped, int total,
                    const char16_t* stoppedText) {
    QString text = stopped ? QString::fromUtf16(stoppedText).arg(summary.searched).arg(total)
                           : QString::fromUtf16(WindowText::kDone);
    const QList<RunSummary::Named>& unsearched = summary.unsearched;
    AppendGroup(&text, unsearched.size(), WindowText::kOneUnsearched, WindowText::kManyUnsearched,
                [&](qsizetype i) {
                    return QDir::toNativeSeparators(DisplayFileName(unsearched.at(i).path)) +
                           QStringLiteral(" (") +
                           DisplayFileName(Describe(unsearched.at(i).reason)) + u')';
                });
    const auto named = [](const QStringList& paths) {
        return [&paths](qsizetype i) {
            return QDir::toNativeSeparators(DisplayFileName(paths.at(i)));
        };
    };
    AppendGroup(&text, summary.withoutTextLayer.size(), WindowText::kOneWithoutTextLayer,
                WindowText::kManyWithoutTextLayer, named(summary.withoutTextLayer));
    AppendGroup(&text, summary.drawingsOnly.size(), WindowText::kOneDrawingsOnly,
                WindowText::kManyDrawingsOnly, named(summary.drawingsOnly));
    return text;
}

SearchCommand::SearchCommand(Platform& platform, ListModel& fileList, ResultsModel& results,
                             MousePointer& pointer, QObject* parent)
    : QObject(parent),
      platform_(platform),
      fileList_(fileList),
      results_(results),
      pointer_(pointer) {}

SearchCommand::~SearchCommand() {
    // The index's catch-up is ours: nothing of it outlives the window.
    indexing_.cancel();
    indexing_.waitForFinished();
    Stop();
}

void SearchCommand::RunDeleter::operator()(SearchRun* run) const {
    if (QThread::currentThread()->loopLevel() > 0) {
        run->deleteLater();
    } else {
        delete run;
    }
}

void SearchCommand::Stop() {
    if (run_) {
        run_->Stop();
    }
}

void SearchCommand::StartSearch(const QString& phrase, MatchOptions match) {
    if (busy_) {
        return;  // one run at a time; the hourglass says one is going
    }
    guard_ = std::make_shared<Guard>(platform_, QString::fromUtf16(Location::kStartSearch));
    guard_->UseSearchVariant();
    Guard& g = *guard_;
    if (!ReadyToStart(phrase)) {
        return;
    }
    g.Step(steps::kPointerBusy, [&] { pointer_.Set(PointerShape::Hourglass); });
    g.Step(steps::kClearResults, [&] { results_.Clear(); });
    results_.SetPhrase(phrase);
    results_.SetMatching(match);
    unlocked_.clear();
    phrase_ = phrase;
    match_ = match;
    recognizing_ = false;
    tryingPassword_ = {};
    SearchOptions o;
    // Scans read before give their text from the cache; reading new ones
    // waits for the user's yes at the end.
    o.ocr = SearchOptions::Ocr::CachedOnly;
    const bool started =
        g.Step(steps::kStartRun, [&] { StartRun(fileList_.Texts(), std::move(o)); });
    if (!started) {
        g.Step(steps::kPointerNormal, [&] { pointer_.Set(PointerShape::Normal); });
    }
}

bool SearchCommand::ReadyToStart(const QString& phrase) {
    Guard& g = *guard_;
    bool blank = false;
    g.Step(steps::kCheckPhrase, [&] { blank = phrase.trimmed().isEmpty(); });
    if (blank) {
        g.Step(steps::kForgotPhrase, [&] {
            platform_.MessageBox(QString::fromUtf16(WindowText::kForgotPhrase),
                                 QString::fromUtf16(kAppTitle), Platform::Icon::Warning,
                                 Platform::Buttons::Ok);
        });
        return false;
    }
    bool noFiles = false;
    g.Step(steps::kCheckFiles, [&] { noFiles = fileList_.Count() == 0; });
    if (noFiles) {
        g.Step(steps::kNoFiles,
               [&] { ShowMessage(platform_, QString::fromUtf16(WindowText::kNoFiles)); });
        return false;
    }
    if (!ConverterAvailable(converter_)) {
        // It may have been installed since the window opened.
        converter_ = tessaly::ConverterPath();
        if (!ConverterAvailable(converter_)) {
            platform_.MessageBox(MissingConverterMessage(converter_), QString::fromUtf16(kAppTitle),
                                 Platform::Icon::Warning, Platform::Buttons::Ok);
            return false;
        }
    }
    return true;
}

void SearchCommand::StartRun(const QStringList& paths, SearchOptions o) {
    o.converter = converter_;
    o.phrase = phrase_;
    o.match = match_;
    o.jobs = jobs_;
    o.timeout = timeout_;
    o.cache = cache_;
    if (o.passwords.isEmpty()) {
        o.passwords = sessionPasswords_;
    }
    o.recognition.languages = platform_.ReadSetting(QString::fromUtf16(kOcrLanguagesSetting),
                                                    QString::fromUtf16(kDefaultOcrLanguages));
    auto run = std::make_unique<SearchRun>(paths, o);
    connect(run.get(), &SearchRun::fileFinished, this, &SearchCommand::OnFileFinished);
    if (recognizing_) {
        connect(run.get(), &SearchRun::pagesChanged, this, [this](int done, int total) {
            pagesRead_ = total;
            Q_EMIT pageProgressChanged(done, total);
        });
    } else {
        connect(run.get(), &SearchRun::progressChanged, this, &SearchCommand::progressChanged);
    }
    connect(run.get(), &SearchRun::completed, this, &SearchCommand::OnCompleted);
    QString error;
    if (!run->Start(&error)) {
        throw CommandError(error);
    }
    if (!recognizing_) {
        Q_EMIT progressChanged(0, run->Total());
    }
    run_.reset(run.release());
    busy_ = true;
    summary_ = RunSummary();
    unread_ = {};
    heldBack_ = {};
    locked_.clear();
    reportedLines_.clear();
    pagesRead_ = 0;
    clock_.start();
}

void SearchCommand::StartRecognition() {
    const QStringList scans = unread_.files;
    recognizing_ = true;
    SearchOptions o;
    o.ocr = SearchOptions::Ocr::Recognize;
    o.scansOnly = true;  // the others' rows are in the list already
    // Password-protected files of the search are offered once the pages
    // have been read.
    const QStringList locked = locked_;
    try {
        StartRun(scans, std::move(o));
        locked_ = locked;
        Q_EMIT pageProgressChanged(0, 0);
    } catch (const CommandError& e) {
        platform_.MessageBox(e.description(), QString::fromUtf16(kAppTitle),
                             Platform::Icon::Warning, Platform::Buttons::Ok,
                             [this, alive = QPointer<SearchCommand>(this)](Platform::Answer) {
                                 if (alive) {
                                     EndRun();
                                 }
                             });
    }
}

void SearchCommand::OnFileFinished(const FileResult& r) {
    if (!r.facts.commandLine.isEmpty()) {
        guard_->SetCommandLine(r.facts.commandLine);
    }
    const FileOutcome outcome = OutcomeOf(r);
    const qsizetype readable = summary_.unread.size();
    summary_.Add(r, outcome);
    if (summary_.unread.size() > readable) {
        // Offered to text recognition at the end, unless declined before.
        (declined_.contains(r.path) ? heldBack_ : unread_)
            .Add(r.path, outcome == FileOutcome::NoTextLayer ? 0 : r.facts.scannedPages.size());
    }
    if (outcome == FileOutcome::Locked) {
        locked_.append(r.path);
        // The passwords kept for the session are tried without a word; one
        // just typed is said not to have opened it.
        if (!tryingPassword_.IsEmpty()) {
            summary_.unsearched.last().reason = LockedReason(r);
        }
    }
    NotePasswords(r);
    if (outcome == FileOutcome::Unsearched) {
        // One report per failing step and run; the rest are named at the end.
        const int line = FailedLine(r);
        if (line != 0 && !reportedLines_.contains(line)) {
            reportedLines_.insert(line);
            platform_.MessageBox(guard_->Text(line, DisplayFileName(Describe(r.reason))),
                                 QString::fromUtf16(kErrorReportTitle), Platform::Icon::Warning,
                                 Platform::Buttons::Ok);
        }
    }
    if (!r.hits.isEmpty()) {
        QList<results::ResultRow> rows;
        rows.reserve(r.hits.size());
        for (const Hit& h : r.hits) {
            rows.append({r.path, h.excerpt, h.position, h.page});
        }
        results_.AddRows(std::move(rows));
    }
}

QString SearchCommand::ClosingText(bool stopped, bool* ask) const {
    QString text =
        DoneMessage(summary_, stopped, run_ ? run_->Total() : 0,
                    recognizing_ ? WindowText::kRecognitionStopped : WindowText::kStopped) +
        ScannedPagesGroup(summary_.scannedPages) + CacheNote();
    *ask = false;
    const RecognizerCheck* check = run_ ? run_->Recognition() : nullptr;
    if (!stopped && !recognizing_ && !heldBack_.files.isEmpty() && check != nullptr) {
        text += QStringLiteral("\n\n") +
                (heldBack_.files.size() == 1
                     ? QString::fromUtf16(WindowText::kOneHeldBack)
                     : QString::fromUtf16(WindowText::kManyHeldBack).arg(heldBack_.files.size()));
    }
    if (stopped || recognizing_ || unread_.files.isEmpty() || check == nullptr) {
        return text;
    }
    if (!check->Ready()) {
        text += QStringLiteral("\n\n") + Describe(check->problem);
        if (check->installed.isEmpty()) {
            return text;
        }
        // A language that is not installed: others can be picked below.
    }
    *ask = true;
    return text + QStringLiteral("\n\n") +
           RecognitionQuestion(unread_.files.size() - unread_.partly, unread_.pages,
                               SecondsAPage());
}

QString SearchCommand::SecondsAPage() const {
    bool ok = false;
    double seconds =
        platform_.ReadSetting(QString::fromUtf16(kOcrSecondsSetting), QString()).toDouble(&ok);
    seconds = ok && seconds > 0 && seconds < 1e6 ? seconds : kDefaultOcrSeconds;
    // Tenths below ten seconds: "0.6", "2.5"; whole seconds above.
    return QString::number(seconds, 'f', seconds < 10 ? 1 : 0);
}

QString SearchCommand::CacheNote() const {
    if (cacheNoted_ || run_ == nullptr || !run_->CacheProblem()) {
        return {};
    }
    const TextCache::Problem& problem = *run_->CacheProblem();
    return QStringLiteral("\n\n") +
           QString::fromUtf16(WindowText::kCacheNotUsed)
               .arg(QDir::toNativeSeparators(DisplayFileName(problem.path)), problem.reason);
}

void SearchCommand::OnCompleted(bool stopped) {
    bool ask = false;
    const QString text = ClosingText(stopped, &ask);
    cacheNoted_ = cacheNoted_ || (run_ != nullptr && run_->CacheProblem());
    if (recognizing_ && !stopped && pagesRead_ > 0) {
        // What the next question says a page takes.
        const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0 / pagesRead_;
        platform_.WriteSetting(QString::fromUtf16(kOcrSecondsSetting),
                               QString::number(std::max(0.1, seconds), 'f', 1));
    }
    if (run_ && !stopped) {
        indexing_ = run_->Indexing();
    }
    if (run_ && run_->Recognition() != nullptr && !recognizing_) {
        heldCheck_ = *run_->Recognition();
    }
    if (ask) {
        const RecognizerCheck check = *run_->Recognition();
        run_.reset();
        AskToRecognize(text, check);
        return;
    }
    run_.reset();
    const auto alive = QPointer<SearchCommand>(this);
    if (OfferPassword(stopped, text)) {
        return;
    }
    // The run is over only when the user has closed its closing message.
    const auto closed = [this, alive] {
        if (alive) {
            EndRun();
        }
    };
    if (!guard_->Step(steps::kClosingMessage, [&] { ShowMessage(platform_, text, closed); })) {
        closed();
    }
}

void SearchCommand::EndRun() {
    recognizing_ = false;
    guard_->Step(steps::kPointerNormal, [&] { pointer_.Set(PointerShape::Normal); });
    busy_ = false;
    Q_EMIT runEnded();
}

}  // namespace tessaly
