#pragma once

#include "core/errorreport.h"
#include "search/searchrun.h"
#include "search/searchtext.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

class ListModel;
class ResultsModel;
class MousePointer;
class Platform;

namespace search {

// What the user sees when a run ends: "Done." (or that the run was stopped),
// then the files that could not be searched, then those searched that have no
// text layer; at most ten of each by name.
struct Unsearched {
    QString path;
    QString reason;
};
QString DoneMessage(const QList<Unsearched>& unsearched, const QStringList& withoutTextLayer,
                    bool stopped, int searched, int total);
inline constexpr int kMaxNamedUnsearched = 10;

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

    void PushButton7_Click(const QString& phrase, bool ignoreCase);
    // Stops a run; the rows found so far stay.
    void Stop();
    // From the start of a run until the user has closed its closing message.
    bool Running() const { return busy_; }

  Q_SIGNALS:
    void progressChanged(int done, int total);
    // After the user has closed the closing message and the pointer is restored.
    void runEnded();

  private:
    // The checks before a run: a phrase, files, a converter. False, after
    // telling the user, when the run cannot start.
    bool ReadyToStart(const QString& phrase);
    // Starts the run over the file list; throws a CommandError when it cannot.
    void StartRun(const QString& phrase, bool ignoreCase);
    void OnFileFinished(const FileResult& r);
    void OnCompleted(bool stopped);

    Platform& platform_;
    ListModel& fileList_;
    ResultsModel& results_;
    MousePointer& pointer_;
    QString converter_;
    int jobs_ = 0;
    std::chrono::milliseconds timeout_{std::chrono::minutes(5)};
    std::shared_ptr<const TextCache> cache_;

    std::shared_ptr<Guard> guard_;
    SearchRun* run_ = nullptr;
    QList<Unsearched> unsearched_;
    QStringList withoutTextLayer_;
    QSet<int> reportedLines_;
    int searched_ = 0;
    bool busy_ = false;
};

}  // namespace search
