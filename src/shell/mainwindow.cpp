#include "shell/form1.h"

#include "commands/addcommands.h"
#include "commands/errorreport.h"
#include "commands/filelistcommands.h"
#include "commands/searchcommand.h"
#include "results/exportcommands.h"
#include "results/resultscommands.h"
#include "search/converter.h"
#include "search/textcache.h"
#include "shell/listview.h"
#include "shell/qtplatform.h"
#include "shell/splash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

using namespace search;
using namespace filelist;
using namespace results;

void PushButton5_Click(Platform& platform) {
    Guard g(platform, QString::fromUtf16(Location::PushButton5));
    g.Step(100, [&] { ShowMessage(platform, QString::fromUtf16(ShellText::kHelp)); });
}

namespace {
QFont ArialBold(double points) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}
}  // namespace

Form1::Form1(Platform* platform, QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ownPlatform_(platform ? nullptr : std::make_unique<QtPlatform>(this)),
      platform_(platform ? platform : ownPlatform_.get()),
      pointer_(new MousePointer(this)),
      programFolder_(std::move(programFolder)) {
    setObjectName(QStringLiteral("Form1"));
    pointer_->setObjectName(QStringLiteral("MousePointer"));
    resultsModel_.SetCheckable(true);
    search_ = new SearchCommand(*platform_, fileModel_, resultsModel_, *pointer_, this);
    folderAdd_ = new FolderAddCommand(*platform_, fileModel_, *pointer_, this);
    search_->setObjectName(QStringLiteral("SearchCommand"));
    folderAdd_->setObjectName(QStringLiteral("FolderAddCommand"));
    BuildControls();
    ConnectCommands();
}

Form1::~Form1() = default;

QRect Form1::Twips(int left, int top, int width, int height) const {
    const int dpi = logicalDpiX();
    return {ListView::TwipsToPixels(left, dpi), ListView::TwipsToPixels(top, dpi),
            ListView::TwipsToPixels(width, dpi), ListView::TwipsToPixels(height, dpi)};
}

void Form1::BuildControls() {
    setFont(ArialBold(9));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(Twips(0, 0, 8040, 9585).size());

    PushButton5 =
        MakeButton("PushButton5", QStringLiteral("Help"), this, Twips(120, 120, 7800, 405));
    BuildFileListControls();
    BuildSearchControls();
    BuildResultsControls();
    SetKeyboardOrder();
    installEventFilter(this);
    // The window's surface and the frames get every mouse move, not only
    // those while a button is held, so that leaving a button for them gives
    // the normal pointer back.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Frame1),
                       static_cast<QWidget*>(Frame2)}) {
        w->setMouseTracking(true);
    }
}

QPushButton* Form1::MakeButton(const char* name, const QString& caption, QWidget* parent, QRect r) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(ArialBold(11.25));
    b->setGeometry(r);
    b->installEventFilter(this);
    return b;
}

ListView* Form1::MakeList(const char* name, ListModelBase& model, QRect r) {
    auto* v = new ListView(this);
    v->setObjectName(QLatin1String(name));
    v->SetListModel(&model);
    v->setFont(ArialBold(9));
    v->setGeometry(r);
    v->viewport()->installEventFilter(this);
    return v;
}

void Form1::BuildFileListControls() {
    ListView1 = MakeList("ListView1", fileModel_, Twips(120, 630, 7800, 1575));
    ListView1->setToolTip(QString::fromUtf16(ShellText::kFileListTip));
    ListView1->setAcceptDrops(true);
    PushButton1 = MakeButton("PushButton1", QStringLiteral("Add PDF File(s)"), this,
                             Twips(120, 2310, 3840, 405));
    PushButton6 = MakeButton("PushButton6", QStringLiteral("Add All PDF File(s) In Folder"), this,
                             Twips(4080, 2310, 3840, 405));
    PushButton9 =
        MakeButton("PushButton9", QStringLiteral("Clear List"), this, Twips(120, 2820, 3840, 405));
    PushButton10 = MakeButton("PushButton10", QStringLiteral("Load Sample/Example Files"), this,
                              Twips(4080, 2820, 3840, 405));
}

void Form1::BuildSearchControls() {
    Frame1 = new QGroupBox(QStringLiteral("Search For"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(Twips(120, 3300, 7800, 1350));
    Frame1->installEventFilter(this);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setFont(ArialBold(9.75));
    Text1->setGeometry(Twips(240, 300, 7320, 360));
    PushButton7 = MakeButton("PushButton7", QStringLiteral("Start Searching"), Frame1,
                             Twips(240, 780, 7320, 405));

    Frame2 = new QGroupBox(QStringLiteral("Case Options"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(Twips(120, 4740, 7800, 720));
    Frame2->installEventFilter(this);
    Option2 = new QRadioButton(QStringLiteral("Ignore case"), Frame2);
    Option2->setObjectName(QStringLiteral("Option2"));
    Option2->setGeometry(Twips(240, 300, 1365, 285));
    Option1 = new QRadioButton(QStringLiteral("Match case"), Frame2);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option1->setGeometry(Twips(1800, 300, 1365, 300));
    Option2->setChecked(true);
    // How the characters are compared sits beside how letter case is.
    ExactCharacters = new QCheckBox(QStringLiteral("Exact characters"), Frame2);
    ExactCharacters->setObjectName(QStringLiteral("ExactCharacters"));
    ExactCharacters->setGeometry(Twips(3360, 300, 2160, 300));
    WholeWords = new QCheckBox(QStringLiteral("Whole words"), Frame2);
    WholeWords->setObjectName(QStringLiteral("WholeWords"));
    WholeWords->setGeometry(Twips(5640, 300, 1920, 300));
}

void Form1::BuildResultsControls() {
    ListView2 = MakeList("ListView2", resultsModel_, Twips(120, 5580, 7800, 1860));
    ListView2->setToolTip(QString::fromUtf16(ShellText::kResultsTip));
    PushButton11 = MakeButton("PushButton11", QStringLiteral("Open Selected File"), this,
                              Twips(120, 7530, 3840, 405));
    PushButton3 = MakeButton("PushButton3", QStringLiteral("Open All Files"), this,
                             Twips(4080, 7530, 3840, 405));
    PushButton4 = MakeButton("PushButton4", QStringLiteral("Save Results As Text File"), this,
                             Twips(120, 8040, 3840, 405));
    PushButton13 = MakeButton("PushButton13", QStringLiteral("Save Results As Excel File"), this,
                              Twips(4080, 8040, 3840, 405));
    PushButton8 = MakeButton("PushButton8", QStringLiteral("Copy Results To Clipboard"), this,
                             Twips(120, 8550, 3840, 405));
    PushButton2 = MakeButton("PushButton2", QStringLiteral("Clear Results"), this,
                             Twips(4080, 8550, 3840, 405));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(Twips(120, 9060, 7800, 405));
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("%v of %m files"));
    ProgressBar1->setTextVisible(false);  // until the first run gives it a count
}

// The keyboard order of the controls that take the focus (the frames and the
// progress bar take none: in the chain they would cut it).
void Form1::SetKeyboardOrder() {
    const QList<QWidget*> order{ListView1,       ListView2,    PushButton4, PushButton13,
                                PushButton2,     PushButton8,  PushButton1, PushButton6,
                                Text1,           PushButton7,  Option2,     Option1,
                                ExactCharacters, WholeWords,   PushButton3, PushButton5,
                                PushButton9,     PushButton10, PushButton11};
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order.at(i - 1), order.at(i));
    }
}

void Form1::ConnectCommands() {
    // Each button straight to the command that carries its handler's name.
    const auto on = [this](QPushButton* button, auto command) {
        connect(button, &QPushButton::clicked, this, command);
    };
    on(PushButton1, [this] { filelist::PushButton1_Click(*platform_, fileModel_); });
    connect(PushButton6, &QPushButton::clicked, folderAdd_,
            &filelist::FolderAddCommand::PushButton6_Click);
    on(PushButton9, [this] { filelist::PushButton9_Click(*platform_, fileModel_); });
    on(PushButton10, [this] {
        filelist::PushButton10_Click(*platform_, fileModel_, programFolder_,
                                     [this](const QString& phrase) { Text1->setText(phrase); });
    });
    on(PushButton7, [this] {
        search_->PushButton7_Click(Text1->text(), Option2->isChecked(),
                                   ExactCharacters->isChecked(), WholeWords->isChecked());
    });
    const auto openSelected = [this] {
        results::PushButton11_Click(*platform_, resultsModel_,
                                    [this] { return ListView2->SelectedItem(); });
    };
    on(PushButton11, openSelected);
    // A double-click on a result opens it as "Open Selected File" does.
    connect(ListView2, &QAbstractItemView::doubleClicked, this, openSelected);
    // Enter in the phrase box searches, as the button does (and not while
    // the button is disabled).
    connect(Text1, &QLineEdit::returnPressed, PushButton7, &QPushButton::click);
    on(PushButton3, [this] { results::PushButton3_Click(*platform_, resultsModel_, *pointer_); });
    on(PushButton2, [this] { results::PushButton2_Click(*platform_, resultsModel_); });
    on(PushButton4, [this] { results::PushButton4_Click(*platform_, resultsModel_, *pointer_); });
    on(PushButton8, [this] { results::PushButton8_Click(*platform_, resultsModel_, *pointer_); });
    on(PushButton13, [this] { results::PushButton13_Click(*platform_, resultsModel_, *pointer_); });
    on(PushButton5, [this] { ::PushButton5_Click(*platform_); });
    // Double-click and Delete on the file list remove its current row.
    const auto removeRow = [this] {
        filelist::RemoveSelectedRow(fileModel_, [this] { return ListView1->SelectedItem(); });
    };
    connect(ListView1, &QAbstractItemView::doubleClicked, this, removeRow);
    connect(ListView1, &ListView::deleteKeyPressed, this, removeRow);

    const auto progress = [this](const QString& format, int unknown) {
        return [this, format, unknown](int done, int total) {
            // Pages are counted as the scans are opened: until then the bar
            // only shows that work goes on.
            ProgressBar1->setFormat(format);
            ProgressBar1->setRange(0, total == 0 ? unknown : total);
            ProgressBar1->setValue(done);
            ProgressBar1->setTextVisible(true);
        };
    };
    connect(search_, &SearchCommand::progressChanged, this,
            progress(QStringLiteral("%v of %m files"), 1));
    connect(search_, &SearchCommand::pageProgressChanged, this,
            progress(QStringLiteral("%v of %m pages"), 0));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, search_, &SearchCommand::Stop);
    connect(pointer_, &MousePointer::changed, this, &Form1::ApplyPointer);
}

void Form1::Form_Load() {
    // Each step stands alone: a file beside the program that cannot be read
    // costs that step, never the start.
    ApplySkin(this, programFolder_);
    CenterForm(this);
    handCursor_ = LoadHandCursor(programFolder_);
    MaybeOpenHomePage(*platform_);
    splash_ = std::make_unique<Splash>(*platform_, programFolder_);
    splash_->SplashShow([this] { FinishLoad(); });
}

void Form1::FinishLoad() {
    setWindowTitle(QString::fromUtf16(kAppTitle));
    setWindowIcon(AppIcon());
    fileModel_.AddColumn(QStringLiteral(" PDF File(s)"));
    fileModel_.SetColumnWidth(1, 7000);
    resultsModel_.AddColumn(QStringLiteral("Results (File)"));
    resultsModel_.AddColumn(QStringLiteral(" Where"));
    resultsModel_.SetColumnWidth(1, 3500);
    resultsModel_.SetColumnWidth(2, 3500);
    search_->SetConverterPath(ConverterPath());
    if (platform_->ReadSetting(QStringLiteral("TextCache"), QStringLiteral("1")) !=
        QLatin1String("0")) {
        search_->SetCache(std::make_shared<TextCache>());
    }
    RememberChoice(ExactCharacters, ShellText::kExactCharactersSetting);
    RememberChoice(WholeWords, ShellText::kWholeWordsSetting);
    // Only now, with the splash gone and title, icon and columns in place,
    // does the window appear.
    show();
    ListView1->setFocus();
    Q_EMIT loaded();
}

void Form1::RememberChoice(QCheckBox* box, const char16_t* setting) {
    const QString key = QString::fromUtf16(setting);
    box->setChecked(platform_->ReadSetting(key, QStringLiteral("0")) == QLatin1String("1"));
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
        platform_->WriteSetting(key, on ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

void Form1::ApplyPointer(int state) {
    // One cursor for the whole window: the controls have none of their own
    // (but the phrase box's text cursor), so they all show this one.
    if (state == MousePointer::kBusy) {
        setCursor(Qt::WaitCursor);
    } else if (state == MousePointer::kHand && handCursor_) {
        setCursor(*handCursor_);
    } else {
        unsetCursor();
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1->viewport() && ListView1_OLEDrag(event)) {
        return true;
    }
    if (event->type() == QEvent::Enter) {
        pointer_->Hover(qobject_cast<QPushButton*>(watched) ? MousePointer::kHand
                                                            : MousePointer::kNormal);
    } else if (event->type() == QEvent::MouseMove) {
        // A move over a control that does not track the mouse (the phrase
        // box, the options) reaches its frame too; only the frame's or the
        // window's own surface counts.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const bool surface = watched == this || watched == Frame1 || watched == Frame2;
        if (qobject_cast<QPushButton*>(watched)) {
            pointer_->Hover(MousePointer::kHand);
        } else if (!surface || static_cast<QWidget*>(watched)->childAt(at) == nullptr) {
            pointer_->Hover(MousePointer::kNormal);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closing ends the program at once, also in the middle of a run: stopping
    // kills the converters, and the run's temporary folder goes with it.
    search_->Stop();
    event->accept();
    QApplication::quit();
}

bool Form1::ListView1_OLEDrag(QEvent* event) {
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
                folderAdd_->ListView1_OLEDragDrop(paths);
            }
            return true;
        }
        default:
            return false;
    }
}
