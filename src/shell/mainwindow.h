#pragma once

#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "core/paths.h"
#include "core/settings.h"
#include "match/matcher.h"

#include <QCursor>
#include <QWidget>

#include <memory>
#include <optional>

class ListView;
class Platform;
class PreviewWindow;
class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class Splash;
namespace filelist {
class FolderAddCommand;
}
namespace tessaly {
class PagePreview;
class SearchCommand;
}  // namespace tessaly

// The main window. It owns the controls and connects them; every command's
// steps live with their subsystem.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    // Without a platform the window uses the real desktop services. The data
    // folder holds the samples and the optional files (skin, hand cursor,
    // splash picture): see DataFolder().
    explicit MainWindow(Platform* platform = nullptr, QString dataFolder = ::DataFolder(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence. It ends by showing the window and emitting
    // loaded(), at once or after the splash has been shown.
    void Start();

  Q_SIGNALS:
    void loaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The controls. Their object names are the ones tests and accessibility
    // look them up by.
    QPushButton* addFilesButton = nullptr;      // "Add PDF File(s)"
    QPushButton* clearResultsButton = nullptr;  // "Clear Results"
    QPushButton* openAllFilesButton = nullptr;  // "Open All Files"
    QPushButton* saveTextButton = nullptr;      // "Save Results As Text File"
    QPushButton* helpButton = nullptr;          // "Help"
    QPushButton* addFolderButton = nullptr;     // "Add All PDF File(s) In Folder"
    QPushButton* startSearchButton = nullptr;   // "Start Searching"
    QPushButton* copyResultsButton = nullptr;   // "Copy Results To Clipboard"
    QPushButton* clearListButton = nullptr;     // "Clear List"
    QPushButton* loadSamplesButton = nullptr;   // "Load Sample/Example Files"
    QPushButton* openSelectedButton = nullptr;  // "Open Selected File"
    QPushButton* saveWorkbookButton = nullptr;  // "Save Results As Excel File"
    ListView* fileList = nullptr;
    ListView* resultsList = nullptr;
    QGroupBox* searchFrame = nullptr;
    QGroupBox* caseFrame = nullptr;
    QLineEdit* phraseEdit = nullptr;
    QRadioButton* matchCaseOption = nullptr;   // "Match case"
    QRadioButton* ignoreCaseOption = nullptr;  // "Ignore case"
    QCheckBox* exactCharactersBox = nullptr;
    QCheckBox* wholeWordsBox = nullptr;
    QProgressBar* progressBar = nullptr;

    void BuildControls();
    void BuildFileListControls();
    void BuildSearchControls();
    void BuildResultsControls();
    void SetKeyboardOrder();
    QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent, QRect r);
    ListView* MakeList(const char* name, ListModelBase& model, QRect r);
    // The check box starts as the setting says and writes it when changed.
    void RememberChoice(QCheckBox* box, const char16_t* setting);
    void ConnectCommands();
    void ConnectResultsList();
    // The page preview, its action (the results list's menu, Ctrl+P) and
    // F3 / Shift+F3.
    void BuildPreview();
    void ConnectPreview();
    void SetPreviewOpen(bool open);
    void FollowSelection();
    void StepResult(int step);
    // The matching choices as the case options and check boxes stand.
    tessaly::MatchOptions Matching() const;
    void FinishLoad();
    void ApplyPointer(int state);
    QRect Twips(int left, int top, int width, int height) const;

    bool DropOntoFileList(QEvent* event);

    std::unique_ptr<Platform> ownPlatform_;
    Platform* platform_;
    ListModel fileModel_;
    ResultsModel resultsModel_;
    MousePointer* pointer_;
    tessaly::SearchCommand* search_ = nullptr;
    filelist::FolderAddCommand* folderAdd_ = nullptr;
    QString dataFolder_;
    tessaly::PagePreview* preview_ = nullptr;
    PreviewWindow* previewWindow_ = nullptr;
    QAction* previewAction_ = nullptr;
    QString programFolder_;
    std::optional<QCursor> handCursor_;
    std::unique_ptr<Splash> splash_;
};

namespace ShellText {
// What the program does today, in a few lines.
inline constexpr char16_t kHelp[] =
    u"Add PDF files to the upper list, type a phrase and press Start Searching (or Enter).\n"
    u"The phrase is found as a reader sees the page: spaces, line breaks, quotes, hyphens "
    u"and ligatures are taken as alike. Exact characters compares the characters literally; "
    u"Whole words finds only whole words.\n"
    u"Escape stops a search; the rows found so far stay.\n"
    u"Password-protected files: when a search ends, Tessaly offers to enter a password. It "
    u"is kept in memory until Tessaly closes and is never written anywhere.\n"
    u"Scanned pages: Tessaly offers to read them with text recognition (Tesseract) in the "
    u"languages you tick.\n"
    u"Enter or a double-click on a result opens its file at the page.\n"
    u"To see a result's page, right-click the results and choose \"Page Preview\", or press "
    u"Ctrl+P: the page opens in a window of its own, every occurrence on it shaded and the "
    u"selected one outlined. It follows the selection; F3 and Shift+F3 go to the next and "
    u"previous result.";
inline constexpr char16_t kFileListTip[] =
    u"Drag and drop files here. Double-click item to remove it. Move bar to right and out of "
    u"window "
    u"to reveal full names.";
// The results list's menu: read the scans declined earlier.
inline constexpr char16_t kReadScannedPages[] = u"Read Scanned Pages";
inline constexpr char16_t kResultsTip[] =
    u"Move bar to right and out of window to reveal full names.";
}  // namespace ShellText

// The numbered steps of the window's own commands, as their error reports
// show them. The numbers are what users send in: they never change.
namespace ShellSteps {
// "Help"
inline constexpr int kHelp = 100;
}  // namespace ShellSteps

// "Help".
void ShowHelp(Platform& platform);
