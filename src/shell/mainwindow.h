#pragma once

#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "core/paths.h"

#include <QCursor>
#include <QWidget>

#include <memory>
#include <optional>

class ListView;
class Platform;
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
namespace search {
class SearchCommand;
}

// The main window. It owns the controls and connects them; every command's
// steps live with their subsystem.
class Form1 : public QWidget {
    Q_OBJECT
  public:
    // Without a platform the window uses the real desktop services. The
    // program folder holds the samples and the optional files beside the
    // program (skin, hand cursor, splash picture).
    explicit Form1(Platform* platform = nullptr, QString programFolder = ::ProgramFolder(),
                   QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence. It ends by showing the window and emitting
    // loaded(), at once or after the splash has been shown.
    void Form_Load();

  Q_SIGNALS:
    void loaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The controls, named as the program names them.
    QPushButton* PushButton1 = nullptr;   // "Add PDF File(s)"
    QPushButton* PushButton2 = nullptr;   // "Clear Results"
    QPushButton* PushButton3 = nullptr;   // "Open All Files"
    QPushButton* PushButton4 = nullptr;   // "Save Results As Text File"
    QPushButton* PushButton5 = nullptr;   // "Help"
    QPushButton* PushButton6 = nullptr;   // "Add All PDF File(s) In Folder"
    QPushButton* PushButton7 = nullptr;   // "Start Searching"
    QPushButton* PushButton8 = nullptr;   // "Copy Results To Clipboard"
    QPushButton* PushButton9 = nullptr;   // "Clear List"
    QPushButton* PushButton10 = nullptr;  // "Load Sample/Example Files"
    QPushButton* PushButton11 = nullptr;  // "Open Selected File"
    QPushButton* PushButton13 = nullptr;  // "Save Results As Excel File"
    ListView* ListView1 = nullptr;        // the file list
    ListView* ListView2 = nullptr;        // the results list
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QRadioButton* Option1 = nullptr;  // "Match case"
    QRadioButton* Option2 = nullptr;  // "Ignore case"
    QCheckBox* ExactCharacters = nullptr;
    QCheckBox* WholeWords = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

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
    void FinishLoad();
    void ApplyPointer(int state);
    QRect Twips(int left, int top, int width, int height) const;

    bool ListView1_OLEDrag(QEvent* event);

    std::unique_ptr<Platform> ownPlatform_;
    Platform* platform_;
    ListModel fileModel_;
    ResultsModel resultsModel_;
    MousePointer* pointer_;
    search::SearchCommand* search_ = nullptr;
    filelist::FolderAddCommand* folderAdd_ = nullptr;
    QString programFolder_;
    std::optional<QCursor> handCursor_;
    std::unique_ptr<Splash> splash_;
};

namespace ShellText {
inline constexpr char16_t kHelp[] =
    u"Make sure the PDF file is not password protected before using.";
inline constexpr char16_t kFileListTip[] =
    u"Drag and drop files here. Double-click item to remove it. Move bar to right and out of "
    u"window "
    u"to reveal full names.";
// The settings that remember the matching check boxes ("0" or "1").
inline constexpr char16_t kExactCharactersSetting[] = u"ExactCharacters";
inline constexpr char16_t kWholeWordsSetting[] = u"WholeWords";
inline constexpr char16_t kResultsTip[] =
    u"Move bar to right and out of window to reveal full names.";
}  // namespace ShellText

// "Help".
void PushButton5_Click(Platform& platform);
