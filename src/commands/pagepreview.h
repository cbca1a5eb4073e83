#pragma once

#include "core/secret.h"
#include "match/matcher.h"
#include "search/pageplaces.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>

class ResultsModel;
namespace tessaly {
class SearchCommand;
}

// What the page preview says, kept in one place so that tests can compare it.
namespace PreviewText {
// %1 is the file's name, %2 the page.
inline constexpr char16_t kTitle[] = u"%1 \u2014 page %2";
inline constexpr char16_t kWindowTitle[] = u"%1 \u2014 Tessaly";
inline constexpr char16_t kEmptyTitle[] = u"Page Preview \u2014 Tessaly";
inline constexpr char16_t kNoRow[] = u"Select a result to see its page here.";
// %1 is why; the row's excerpt follows on a line of its own.
inline constexpr char16_t kCannotShow[] = u"The page could not be shown: %1";
inline constexpr char16_t kNotPlaced[] =
    u"The words of this result could not be placed on the page.";
inline constexpr char16_t kNoPicture[] = u"the renderer's picture could not be read";
inline constexpr char16_t kNoPage[] = u"the result's page is not known";
inline constexpr char16_t kAction[] = u"Page Preview";
inline constexpr char16_t kActionTip[] =
    u"Show the page of the selected result in a window beside the list, every occurrence on it "
    u"shaded (Ctrl+P). F3 and Shift+F3 go to the next and previous result.";
}  // namespace PreviewText

namespace tessaly {

// The row the preview is asked to show.
struct PreviewRow {
    QString path;
    int page = 0;  // 1-based; 0 when the row's page is not known
    QString excerpt;
    int occurrence = 0;  // among the rows of its file on its page, 0-based
    QString phrase;
    MatchOptions options;
    // Tried in order when the file was opened with a password; in memory only.
    Secrets passwords;
};

// The row at 1-based row of the list, with the phrase and matching of the
// search that made it.
PreviewRow RowForPreview(const ResultsModel& results, int row);

// The 1-based row F3 (step 1) or Shift+F3 (step -1) goes to from current (0:
// none), going round at either end; 0 when the list is empty.
int StepRow(int current, int rows, int step);

// What the preview shows for a row: the page's picture with the places of
// its occurrences, or why it could not be shown.
struct PreviewPage {
    PreviewRow row;
    QByteArray picture;  // JPEG; empty when the page could not be shown
    PagePlaces places;   // no size when the occurrences could not be placed
    QString problem;     // why the page could not be shown; "" when it is
};

// Makes the page's picture and places in the background, off the window's
// thread: the renderer and the converter are child processes, so a PDF that
// crashes or hangs them costs only its own preview. Only the last row asked
// for is shown: a row asked for while another is made stops that one.
// Pictures are kept, up to kPreviewCacheBytes, the least recently shown
// going first; never those of files opened with a password.
class PagePreview : public QObject {
    Q_OBJECT
  public:
    explicit PagePreview(QObject* parent = nullptr);
    ~PagePreview() override;

    // How long the renderer and converter may take a page.
    void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    void Show(PreviewRow row);
    // The 1-based row of the results, with the passwords that search holds
    // for its file.
    void Follow(const ResultsModel& results, int row, const SearchCommand& search);
    qint64 CachedBytes() const { return cachedBytes_; }

  Q_SIGNALS:
    void pageReady(const tessaly::PreviewPage& page);

  private:
    struct Made {
        QString key;
        QByteArray picture;
        PagePlaces places;
        QString problem;
        bool keep = false;     // may be cached
        bool stopped = false;  // given up for another row
    };
    static Made Make(const PreviewRow& row, std::chrono::milliseconds timeout,
                     const std::atomic<bool>* stop);
    void Start();
    void OnMade();
    void Deliver(const Made& made);
    void Keep(const Made& made);

    std::chrono::milliseconds timeout_{std::chrono::seconds(20)};
    QThreadPool pool_;
    QFutureWatcher<Made> watcher_;
    std::shared_ptr<std::atomic<bool>> stop_;  // of the page being made
    QString making_;                           // its key, "" when none
    PreviewRow wanted_;
    QString wantedKey_;
    bool waiting_ = false;  // wanted_ is neither shown nor being made

    QHash<QString, Made> cache_;
    QStringList recent_;  // the cached keys, the most recently shown last
    qint64 cachedBytes_ = 0;
};

// The most the preview's pictures take in memory.
inline constexpr qint64 kPreviewCacheBytes = qint64(64) << 20;

}  // namespace tessaly
