#pragma once

#include "commands/errorreport.h"
#include "commands/messagegroup.h"
#include "commands/windowtext.h"
#include "core/settings.h"
#include "search/searchrun.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class ListModel;
class ResultsModel;
class MousePointer;
class Platform;

namespace tessaly {

// What the user sees when a run ends: "Done." (or that the run was stopped),
// then the files that could not be searched, then those searched that have no
// text layer, then those with drawings only; at most ten of each by name.
// stoppedText: the first line of a stopped run, %1 files done of %2.
QString DoneMessage(const RunSummary& summary, bool stopped, int total,
                    const char16_t* stoppedText = WindowText::kStopped);
inline constexpr double kDefaultOcrSeconds = 2.0;

// "Start Searching": checks the phrase and the list, then runs the search in
// the background and appends the rows in list order as files are done.
class SearchCommand : public QObject {
    Q_OBJECT
  public:
    SearchCommand(Platform& platform, ListModel& fileList, ResultsModel& results,
                  MousePointer& pointer, QObject* parent = nullptr);
    ~SearchCommand() override;

    void SetConverterPath(const QString& path) { converter_ = path; }
    void SetJobs(int jobs) { jobs_ = jobs; }
    void SetTimeout(std::chrono::milliseconds t) { timeout_ = t; }
    // Where extracted texts are kept between runs; none: every run converts.
    void SetCache(std::shared_ptr<const TextCache> cache) { cache_ = std::move(cache); }

    // exactCharacters and wholeWords: as the check boxes beside the case
    // options say when the search starts.
    void StartSearch(const QString& phrase, MatchOptions match);
    // Stops a run; the rows found so far stay.
    void Stop();
    // From the start of a run until the user has closed its closing message.
    bool Running() const { return busy_; }
    // The last run's scans the user declined to read, offered again on
    // request (the results list's menu); none while a run goes.
    bool CanOfferScansAgain() const;
    void OfferScansAgain();
    // The passwords to try on a file of the rows that a password opened, none
    // for the others. In memory only.
    Secrets PasswordsFor(const QString& path) const {
        return unlocked_.contains(path) ? sessionPasswords_ : Secrets();
    }

  Q_SIGNALS:
    void progressChanged(int done, int total);
    // While scanned files are read by text recognition: pages, not files.
    void pageProgressChanged(int done, int total);
    // After the user has closed the closing message and the pointer is restored.
    void runEnded();

  private:
    // The checks before a run: a phrase, files, a converter. False, after
    // telling the user, when the run cannot start.
    bool ReadyToStart(const QString& phrase);
    // Starts the run over the file list; throws a CommandError when it cannot.
    void StartRun(const QStringList& paths, SearchOptions o);
    // Yes to the closing question: reads the scans found, appending their rows.
    void StartRecognition();
    void OnFileFinished(const FileResult& r);
    void OnCompleted(bool stopped);
    // The closing message: what became of the run, and for scans whether to
    // read them now (then ask is true) or why they cannot be.
    QString ClosingText(bool stopped, bool* ask) const;
    // What the closing question says a scanned page takes to read.
    QString SecondsAPage() const;
    // Why the run did without the text cache, the first time in this window.
    QString CacheNote() const;
    // The closing question, with the languages to read in; yes reads them.
    void AskToRecognize(const QString& text, const RecognizerCheck& check);
    // After the user has closed the closing message.
    void EndRun();

    // Password-protected files (searchcommand_passwords.cpp).
    // What a finished file tells of passwords.
    void NotePasswords(const FileResult& r);
    // When the run left password-protected files, the closing message with
    // the offer to enter a password; false when there is nothing to offer.
    bool OfferPassword(bool stopped, const QString& text);
    void AskForPassword();
    // Searches the password-protected files again with the password typed;
    // their rows come after the others.
    void StartUnlocking(const Secret& password);

    Platform& platform_;
    ListModel& fileList_;
    ResultsModel& results_;
    MousePointer& pointer_;
    QString converter_;
    int jobs_ = 0;
    std::chrono::milliseconds timeout_{std::chrono::minutes(5)};
    std::shared_ptr<const TextCache> cache_;

    std::shared_ptr<Guard> guard_;
    // A run goes from the event loop when one is running: its own signal
    // may be what ends it. Without one (the window closing), at once.
    struct RunDeleter {
        void operator()(SearchRun* run) const;
    };
    std::unique_ptr<SearchRun, RunDeleter> run_;
    // The candidate index learning what the last run lacked; given up when
    // the window goes.
    QFuture<void> indexing_;
    RunSummary summary_;  // of the run going or last ended
    // Scans text recognition may read: the files, how many of them have text
    // elsewhere, and those files' scanned pages.
    struct Scans {
        QStringList files;
        qsizetype partly = 0;
        qsizetype pages = 0;
        void Add(const QString& path, qsizetype scannedPages);
    };
    Scans unread_;    // this run's, offered at its end
    Scans heldBack_;  // this run's that the user declined, now or in an earlier run
    // Declined with "No": not offered again this session unless the user asks.
    QSet<QString> declined_;
    std::optional<RecognizerCheck> heldCheck_;  // the recogniser as the held-back scans met it
    QSet<int> reportedLines_;
    bool busy_ = false;
    bool cacheNoted_ = false;  // the user has been told the cache is not used
    // The run now going reads scans by text recognition.
    bool recognizing_ = false;
    QString phrase_;
    MatchOptions match_;
    QElapsedTimer clock_;  // since the run started
    // Passwords that opened a file, for the rest of the session: tried first
    // on every run's protected files. In memory only, never written anywhere.
    Secrets sessionPasswords_;
    QStringList locked_;      // files that no password opened, offered a password
    QSet<QString> unlocked_;  // files of the rows that a password opened
    Secret tryingPassword_;   // the one typed, while the run tries it
    int pagesRead_ = 0;       // by text recognition in this run
};

}  // namespace tessaly
