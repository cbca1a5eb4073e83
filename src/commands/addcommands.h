#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class ListModel;
class MousePointer;
class Platform;
class QMimeData;

namespace filelist {

namespace AddText {
inline constexpr char16_t kOpenTitle[] = u"Add File(s) - Hold Ctrl to select multiple files";
inline constexpr char16_t kOpenFilter[] = u"PDF Files (*.pdf)";
inline constexpr char16_t kFolderPrompt[] = u"Please select folder to add:";
inline constexpr char16_t kOpenSamples[] =
    u"Would you like this software to open the folder where these sample files are stored (so that "
    u"you can view them before working with them)?";
inline constexpr char16_t kSamplePhrase[] = u"salad";
}  // namespace AddText

// "Add PDF File(s)": every chosen file becomes a row of its own, unchanged,
// in the dialog's order, once the dialog has been answered.
void AddFiles(Platform& platform, ListModel& fileList);

// "Load Sample/Example Files": every file of the Samples folder beside the
// program, the offer to open that folder, and the sample phrase once the
// offer has been answered.
void LoadSamples(Platform& platform, ListModel& fileList, const QString& programFolder,
                 const std::function<void(const QString&)>& setPhrase);

// Whether a drag carries local files, the only thing the file list takes.
bool CarriesLocalFiles(const QMimeData* data);
// The local paths of a drag, in the drag source's order.
QStringList DroppedPaths(const QMimeData* data);

// What one walk made: rows to append, and the folders it could not read.
struct AddRows {
    QStringList rows;
    QStringList unreadable;
};
// The rows for dropped paths: a file as it is; a folder (not hidden) gives
// all its files and those below, of any type, but names beginning with '~'.
AddRows RowsForDrop(const QStringList& paths, const std::atomic<bool>* cancel = nullptr);
// The rows for the folder chosen by "Add All PDF File(s) In Folder".
AddRows RowsForFolder(const QString& folder, const std::atomic<bool>* cancel = nullptr);

// The message after a walk that could not read some folders.
QString UnreadableFoldersMessage(const QStringList& folders);

// Folder walks for "Add All PDF File(s) In Folder" and for drops. A walk runs
// off the window's thread; its rows are appended when it is done, after the
// rows that are in the list by then.
class FolderAddCommand : public QObject {
    Q_OBJECT
  public:
    FolderAddCommand(Platform& platform, ListModel& fileList, MousePointer& pointer,
                     QObject* parent = nullptr);
    ~FolderAddCommand() override;

    void AddFolder();
    void AddDropped(const QStringList& paths);
    int Walking() const { return walking_; }

  Q_SIGNALS:
    void walkFinished();

  private:
    void Start(std::function<AddRows(const std::atomic<bool>*)> walk, bool busyPointer);

    Platform& platform_;
    ListModel& fileList_;
    MousePointer& pointer_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    QList<QFutureWatcher<AddRows>*> watchers_;
    int walking_ = 0;
    int busyWalks_ = 0;
};

}  // namespace filelist
