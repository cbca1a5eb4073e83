#include "shell/mainwindow.h"

#include "cache/cachelimit.h"
#include "cache/textcache.h"
#include "commands/addcommands.h"
#include "commands/errorreport.h"
#include "commands/filelistcommands.h"
#include "commands/pagepreview.h"
#include "commands/searchcommand.h"
#include "extract/converter.h"
#include "results/exportcommands.h"
#include "results/resultscommands.h"
#include "shell/listview.h"
#include "shell/previewwindow.h"
#include "shell/qtplatform.h"
#include "shell/splash.h"
#include "shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

using namespace tessaly;
using namespace filelist;
using namespace results;

void ShowHelp(Platform& platform) {
    Guard g(platform, QString::fromUtf16(Location::kHelp));
    g.Step(ShellSteps::kHelp, [&] { ShowMessage(platform, QString::fromUtf16(ShellText::kHelp)); });
}

namespace {
QFont ArialBold(double points) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}
}  // namespace

MainWindow::MainWindow(Platform* platform, QString dataFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ownPlatform_(platform ? nullptr : std::make_unique<QtPlatform>(this)),
      platform_(platform ? platform : ownPlatform_.get()),
      pointer_(new MousePointer(this)),
      dataFolder_(std::move(dataFolder)) {
    setObjectName(QStringLiteral("Form1"));
    pointer_->setObjectName(QStringLiteral("MousePointer"));
    resultsModel_.SetCheckable(true);
    search_ = new SearchCommand(*platform_, fileModel_, resultsModel_, *pointer_, this);
    folderAdd_ = new FolderAddCommand(*platform_, fileModel_, *pointer_, this);
    search_->setObjectName(QStringLiteral("SearchCommand"));
    folderAdd_->setObjectName(QStringLiteral("FolderAddCommand"));
    BuildControls();
    ConnectCommands();
    BuildPreview();
    ConnectPreview();
}

MainWindow::~MainWindow() = default;

QRect MainWindow::Twips(int left, int top, int width, int height) const {
    const int dpi = logicalDpiX();
    return {ListView::TwipsToPixels(left, dpi), ListView::TwipsToPixels(top, dpi),
            ListView::TwipsToPixels(width, dpi), ListView::TwipsToPixels(height, dpi)};
}

void MainWindow::BuildControls() {
    setFont(ArialBold(9));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(Twips(0, 0, 8040, 9585).size());

    helpButton =
        MakeButton("PushButton5", QStringLiteral("Help"), this, Twips(120, 120, 7800, 405));
    BuildFileListControls();
    BuildSearchControls();
    BuildResultsControls();
    SetKeyboardOrder();
    installEventFilter(this);
    // The window's surface and the frames get every mouse move, not only
    // those while a button is held, so that leaving a button for them gives
    // the normal pointer back.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(searchFrame),
                       static_cast<QWidget*>(caseFrame)}) {
        w->setMouseTracking(true);
    }
}

QPushButton* MainWindow::MakeButton(const char* name, const QString& caption, QWidget* parent,
                                    QRect r) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(ArialBold(11.25));
    b->setGeometry(r);
    b->installEventFilter(this);
    return b;
}

ListView* MainWindow::MakeList(const char* name, ListModelBase& model, QRect r) {
    auto* v = new ListView(this);
    v->setObjectName(QLatin1String(name));
    v->SetListModel(&model);
    v->setFont(ArialBold(9));
    v->setGeometry(r);
    v->viewport()->installEventFilter(this);
    return v;
}

void MainWindow::BuildFileListControls() {
    fileList = MakeList("ListView1", fileModel_, Twips(120, 630, 7800, 1575));
    fileList->setToolTip(QString::fromUtf16(ShellText::kFileListTip));
    fileList->setAcceptDrops(true);
    addFilesButton = MakeButton("PushButton1", QStringLiteral("Add PDF File(s)"), this,
                                Twips(120, 2310, 3840, 405));
    addFolderButton = MakeButton("PushButton6", QStringLiteral("Add All PDF File(s) In Folder"),
                                 this, Twips(4080, 2310, 3840, 405));
    clearListButton =
        MakeButton("PushButton9", QStringLiteral("Clear List"), this, Twips(120, 2820, 3840, 405));
    loadSamplesButton = MakeButton("PushButton10", QStringLiteral("Load Sample/Example Files"),
                                   this, Twips(4080, 2820, 3840, 405));
}

void MainWindow::BuildSearchControls() {
    searchFrame = new QGroupBox(QStringLiteral("Search For"), this);
    searchFrame->setObjectName(QStringLiteral("Frame1"));
    searchFrame->setGeometry(Twips(120, 3300, 7800, 1350));
    searchFrame->installEventFilter(this);
    phraseEdit = new QLineEdit(searchFrame);
    phraseEdit->setObjectName(QStringLiteral("Text1"));
    phraseEdit->setFont(ArialBold(9.75));
    phraseEdit->setGeometry(Twips(240, 300, 7320, 360));
    startSearchButton = MakeButton("PushButton7", QStringLiteral("Start Searching"), searchFrame,
                                   Twips(240, 780, 7320, 405));

    caseFrame = new QGroupBox(QStringLiteral("Case Options"), this);
    caseFrame->setObjectName(QStringLiteral("Frame2"));
    caseFrame->setGeometry(Twips(120, 4740, 7800, 720));
    caseFrame->installEventFilter(this);
    ignoreCaseOption = new QRadioButton(QStringLiteral("Ignore case"), caseFrame);
    ignoreCaseOption->setObjectName(QStringLiteral("Option2"));
    ignoreCaseOption->setGeometry(Twips(240, 300, 1365, 285));
    matchCaseOption = new QRadioButton(QStringLiteral("Match case"), caseFrame);
    matchCaseOption->setObjectName(QStringLiteral("Option1"));
    matchCaseOption->setGeometry(Twips(1800, 300, 1365, 300));
    ignoreCaseOption->setChecked(true);
    // How the characters are compared sits beside how letter case is.
    exactCharactersBox = new QCheckBox(QStringLiteral("Exact characters"), caseFrame);
    exactCharactersBox->setObjectName(QStringLiteral("ExactCharacters"));
    exactCharactersBox->setGeometry(Twips(3360, 300, 2160, 300));
    wholeWordsBox = new QCheckBox(QStringLiteral("Whole words"), caseFrame);
    wholeWordsBox->setObjectName(QStringLiteral("WholeWords"));
    wholeWordsBox->setGeometry(Twips(5640, 300, 1920, 300));
}

void MainWindow::BuildResultsControls() {
    resultsList = MakeList("ListView2", resultsModel_, Twips(120, 5580, 7800, 1860));
    resultsList->setToolTip(QString::fromUtf16(ShellText::kResultsTip));
    resultsList->KeepACurrentRow();
    openSelectedButton = MakeButton("PushButton11", QStringLiteral("Open Selected File"), this,
                                    Twips(120, 7530, 3840, 405));
    openAllFilesButton = MakeButton("PushButton3", QStringLiteral("Open All Files"), this,
                                    Twips(4080, 7530, 3840, 405));
    saveTextButton = MakeButton("PushButton4", QStringLiteral("Save Results As Text File"), this,
                                Twips(120, 8040, 3840, 405));
    saveWorkbookButton = MakeButton("PushButton13", QStringLiteral("Save Results As Excel File"),
                                    this, Twips(4080, 8040, 3840, 405));
    copyResultsButton = MakeButton("PushButton8", QStringLiteral("Copy Results To Clipboard"), this,
                                   Twips(120, 8550, 3840, 405));
    clearResultsButton = MakeButton("PushButton2", QStringLiteral("Clear Results"), this,
                                    Twips(4080, 8550, 3840, 405));

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar->setGeometry(Twips(120, 9060, 7800, 405));
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    progressBar->setFormat(QStringLiteral("%v of %m files"));
    progressBar->setTextVisible(false);  // until the first run gives it a count
}

// The keyboard order of the controls that take the focus (the frames and the
// progress bar take none: in the chain they would cut it).
void MainWindow::SetKeyboardOrder() {
    const QList<QWidget*> order{
        fileList,           resultsList,       saveTextButton,     saveWorkbookButton,
        clearResultsButton, copyResultsButton, addFilesButton,     addFolderButton,
        phraseEdit,         startSearchButton, ignoreCaseOption,   matchCaseOption,
        exactCharactersBox, wholeWordsBox,     openAllFilesButton, helpButton,
        clearListButton,    loadSamplesButton, openSelectedButton};
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order.at(i - 1), order.at(i));
    }
}

MatchOptions MainWindow::Matching() const {
    return MatchOptions{ignoreCaseOption->isChecked(), exactCharactersBox->isChecked(),
                        wholeWordsBox->isChecked()};
}

// "Open Selected File" and what opens a result like it; the list's menu.
void MainWindow::ConnectResultsList() {
    const auto openSelected = [this] {
        results::OpenSelectedFile(*platform_, resultsModel_,
                                  [this] { return resultsList->SelectedItem(); });
    };
    connect(openSelectedButton, &QPushButton::clicked, this, openSelected);
    // A double-click or Enter on a result opens it as "Open Selected File" does.
    connect(resultsList, &QAbstractItemView::doubleClicked, this, openSelected);
    connect(resultsList, &ListView::enterPressed, this, openSelected);
    // Scans the user declined to read are offered again only from here.
    resultsList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(resultsList, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        auto* menu = new QMenu(resultsList);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* read = menu->addAction(QString::fromUtf16(ShellText::kReadScannedPages));
        read->setEnabled(search_->CanOfferScansAgain());
        connect(read, &QAction::triggered, search_, &SearchCommand::OfferScansAgain);
        menu->popup(resultsList->viewport()->mapToGlobal(at));
    });
}

void MainWindow::ConnectCommands() {
    // Each button straight to its command.
    const auto on = [this](QPushButton* button, auto command) {
        connect(button, &QPushButton::clicked, this, command);
    };
    on(addFilesButton, [this] { filelist::AddFiles(*platform_, fileModel_); });
    connect(addFolderButton, &QPushButton::clicked, folderAdd_,
            &filelist::FolderAddCommand::AddFolder);
    on(clearListButton, [this] { filelist::ClearFileList(*platform_, fileModel_); });
    on(loadSamplesButton, [this] {
        filelist::LoadSamples(*platform_, fileModel_, dataFolder_,
                              [this](const QString& phrase) { phraseEdit->setText(phrase); });
    });
    on(startSearchButton, [this] { search_->StartSearch(phraseEdit->text(), Matching()); });
    ConnectResultsList();
    // Enter in the phrase box searches, as the button does (and not while
    // the button is disabled).
    connect(phraseEdit, &QLineEdit::returnPressed, startSearchButton, &QPushButton::click);
    on(openAllFilesButton, [this] { results::OpenAllFiles(*platform_, resultsModel_, *pointer_); });
    on(clearResultsButton, [this] { results::ClearResults(*platform_, resultsModel_); });
    on(saveTextButton,
       [this] { results::SaveResultsAsText(*platform_, resultsModel_, *pointer_); });
    on(copyResultsButton,
       [this] { results::CopyResultsToClipboard(*platform_, resultsModel_, *pointer_); });
    on(saveWorkbookButton,
       [this] { results::SaveResultsAsWorkbook(*platform_, resultsModel_, *pointer_); });
    on(helpButton, [this] { ::ShowHelp(*platform_); });
    // Double-click and Delete on the file list remove its current row.
    const auto removeRow = [this] {
        filelist::RemoveSelectedRow(fileModel_, [this] { return fileList->SelectedItem(); });
    };
    connect(fileList, &QAbstractItemView::doubleClicked, this, removeRow);
    connect(fileList, &ListView::deleteKeyPressed, this, removeRow);

    const auto progress = [this](const QString& format, int unknown) {
        return [this, format, unknown](int done, int total) {
            // Pages are counted as the scans are opened: until then the bar
            // only shows that work goes on.
            progressBar->setFormat(format);
            progressBar->setRange(0, total == 0 ? unknown : total);
            progressBar->setValue(done);
            progressBar->setTextVisible(true);
        };
    };
    connect(search_, &SearchCommand::progressChanged, this,
            progress(QStringLiteral("%v of %m files"), 1));
    connect(search_, &SearchCommand::pageProgressChanged, this,
            progress(QStringLiteral("%v of %m pages"), 0));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, search_, &SearchCommand::Stop);
    connect(pointer_, &MousePointer::changed, this, &MainWindow::ApplyPointer);
}

void MainWindow::BuildPreview() {
    preview_ = new PagePreview(this);
    preview_->setObjectName(QStringLiteral("PagePreview"));
    previewWindow_ = new PreviewWindow(*platform_, this);
    previewAction_ = new QAction(QString::fromUtf16(PreviewText::kAction), this);
    previewAction_->setObjectName(QStringLiteral("PreviewAction"));
    previewAction_->setCheckable(true);
    previewAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    previewAction_->setToolTip(QString::fromUtf16(PreviewText::kActionTip));
    addAction(previewAction_);
    previewWindow_->addAction(previewAction_);  // Ctrl+P closes it from there too
    // The results list's menu offers it; the list itself stays as laid out.
    resultsList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(resultsList, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setToolTipsVisible(true);
        menu->addAction(previewAction_);
        menu->popup(resultsList->viewport()->mapToGlobal(at));
    });
    const auto key = [this](const QKeySequence& k, int step) {
        connect(new QShortcut(k, this), &QShortcut::activated, this,
                [this, step] { StepResult(step); });
    };
    key(QKeySequence(Qt::Key_F3), 1);
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), -1);
}

void MainWindow::ConnectPreview() {
    connect(previewAction_, &QAction::toggled, this, &MainWindow::SetPreviewOpen);
    connect(resultsList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::FollowSelection);
    // Emptied or cut short, the list may leave no row current without saying so.
    connect(&resultsModel_, &QAbstractItemModel::modelReset, this, &MainWindow::FollowSelection);
    connect(&resultsModel_, &QAbstractItemModel::rowsRemoved, this, &MainWindow::FollowSelection);
    connect(preview_, &PagePreview::pageReady, previewWindow_, &PreviewWindow::ShowPage);
    connect(previewWindow_, &PreviewWindow::stepRequested, this, &MainWindow::StepResult);
    connect(previewWindow_, &PreviewWindow::openRequested, openSelectedButton, &QPushButton::click);
    connect(previewWindow_, &PreviewWindow::closedByUser, this,
            [this] { previewAction_->setChecked(false); });
}

void MainWindow::SetPreviewOpen(bool open) {
    platform_->WriteSetting(QString::fromUtf16(kPreviewOpenSetting),
                            open ? QStringLiteral("1") : QStringLiteral("0"));
    if (open == previewWindow_->isVisible()) {
        return;
    }
    if (open) {
        previewWindow_->RestorePlace();
        previewWindow_->show();
        FollowSelection();
    } else {
        previewWindow_->close();
    }
}

void MainWindow::FollowSelection() {
    if (!previewWindow_->isVisible()) {
        return;
    }
    const QModelIndex current = resultsList->currentIndex();
    if (!current.isValid()) {
        previewWindow_->ShowNothing();
        return;
    }
    preview_->Follow(resultsModel_, current.row() + 1, *search_);
}

void MainWindow::StepResult(int step) {
    const QModelIndex current = resultsList->currentIndex();
    const int row = StepRow(current.isValid() ? current.row() + 1 : 0,
                            resultsModel_.rowCount(QModelIndex()), step);
    if (row > 0) {
        resultsList->selectionModel()->setCurrentIndex(
            resultsModel_.index(row - 1, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void MainWindow::Start() {
    // Each step stands alone: a file beside the program that cannot be read
    // costs that step, never the start.
    ApplySkin(this, dataFolder_);
    CenterForm(this);
    handCursor_ = LoadHandCursor(dataFolder_);
    MaybeOpenHomePage(*platform_);
    splash_ = std::make_unique<Splash>(*platform_, dataFolder_);
    splash_->SplashShow([this] { FinishLoad(); });
}

void MainWindow::FinishLoad() {
    setWindowTitle(QString::fromUtf16(kAppTitle));
    setWindowIcon(AppIcon());
    fileModel_.AddColumn(QStringLiteral(" PDF File(s)"));
    fileModel_.SetColumnWidth(1, 7000);
    resultsModel_.AddColumn(QStringLiteral("Results (File)"));
    resultsModel_.AddColumn(QStringLiteral(" Where"));
    resultsModel_.SetColumnWidth(1, 3500);
    resultsModel_.SetColumnWidth(2, 3500);
    search_->SetConverterPath(ConverterPath());
    if (TextCacheOn(platform_->ReadSetting(QString::fromUtf16(kTextCacheSetting), QString()))) {
        const QString mb = platform_->ReadSetting(QString::fromUtf16(kTextCacheMBSetting),
                                                  QString::number(kDefaultTextCacheMB));
        search_->SetCache(std::make_shared<TextCache>(QString(), TextCacheLimit(mb)));
    }
    RememberChoice(exactCharactersBox, kExactCharactersSetting);
    RememberChoice(wholeWordsBox, kWholeWordsSetting);
    // Only now, with the splash gone and title, icon and columns in place,
    // does the window appear.
    show();
    fileList->setFocus();
    if (platform_->ReadSetting(QString::fromUtf16(kPreviewOpenSetting), QString()) ==
        QLatin1String("1")) {
        previewAction_->setChecked(true);
    }
    Q_EMIT loaded();
}

void MainWindow::RememberChoice(QCheckBox* box, const char16_t* setting) {
    const QString key = QString::fromUtf16(setting);
    box->setChecked(platform_->ReadSetting(key, QStringLiteral("0")) == QLatin1String("1"));
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
        platform_->WriteSetting(key, on ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

void MainWindow::ApplyPointer(int state) {
    // One cursor for the whole window: the controls have none of their own
    // (but the phrase box's text cursor), so they all show this one.
    if (state == PointerShape::Hourglass) {
        setCursor(Qt::WaitCursor);
    } else if (state == PointerShape::Hand && handCursor_) {
        setCursor(*handCursor_);
    } else {
        unsetCursor();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fileList->viewport() && DropOntoFileList(event)) {
        return true;
    }
    // Enter on a button presses it, as Space does.
    if (auto* button = qobject_cast<QPushButton*>(watched);
        button != nullptr && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            button->click();
            return true;
        }
    }
    if (event->type() == QEvent::Enter) {
        pointer_->Hover(qobject_cast<QPushButton*>(watched) ? PointerShape::Hand
                                                            : PointerShape::Normal);
    } else if (event->type() == QEvent::MouseMove) {
        // A move over a control that does not track the mouse (the phrase
        // box, the options) reaches its frame too; only the frame's or the
        // window's own surface counts.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const bool surface = watched == this || watched == searchFrame || watched == caseFrame;
        if (qobject_cast<QPushButton*>(watched)) {
            pointer_->Hover(PointerShape::Hand);
        } else if (!surface || static_cast<QWidget*>(watched)->childAt(at) == nullptr) {
            pointer_->Hover(PointerShape::Normal);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the program at once, also in the middle of a run: stopping
    // kills the converters, and the run's temporary folder goes with it.
    search_->Stop();
    if (previewWindow_->isVisible()) {
        previewWindow_->SavePlace();  // and it stays open for the next start
    }
    event->accept();
    QApplication::quit();
}

bool MainWindow::DropOntoFileList(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (CarriesLocalFiles(e->mimeData())) {
                e->acceptProposedAction();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QStringList paths = DroppedPaths(e->mimeData());
            if (paths.isEmpty()) {
                e->ignore();
            } else {
                e->acceptProposedAction();
                folderAdd_->AddDropped(paths);
            }
            return true;
        }
        default:
            return false;
    }
}
