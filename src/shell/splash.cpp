#include "shell/splash.h"

#include "commands/platform.h"
#include "shell/listview.h"
#include "shell/startup.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

constexpr int kBandBelowPicture = 300;
constexpr int kCheckLeft = 120;
constexpr int kCheckWidth = 4215;
constexpr int kCheckHeight = 375;
constexpr int kCheckAboveBottom = 20;

QFont ArialBold9() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9);
    f.setBold(true);
    return f;
}

void SetWhiteBackground(QWidget* widget) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, Qt::white);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

int PixelsToTwips(int pixels, int dpi) {
    return static_cast<int>(std::lround(pixels * 1440.0 / dpi));
}

// The one-pixel frame along the window's edges. It lies over the picture,
// which would hide a frame painted by the window itself.
class FrameLines : public QWidget {
  public:
    explicit FrameLines(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 0));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

}  // namespace

SplashLayout SplashGeometry(int pictureWidthTwips, int pictureHeightTwips) {
    const int height = pictureHeightTwips + kBandBelowPicture;
    return {pictureWidthTwips, height, height - kCheckHeight - kCheckAboveBottom};
}

QString SplashPicture(const QString& programFolder) {
    // QDir::Files without QDir::Hidden leaves out folders and hidden files.
    const QFileInfoList files = QDir(programFolder + QStringLiteral("/Splash"))
                                    .entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    return files.isEmpty() ? QString() : files.first().filePath();
}

bool SplashWanted(Platform& platform) {
    bool isNumber = false;
    const int value =
        platform.ReadSetting(QString::fromUtf16(kShowAgainSetting), QStringLiteral("0"))
            .trimmed()
            .toInt(&isNumber);
    return isNumber && value == 0;
}

Splash::Splash(Platform& platform, QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      platform_(platform),
      programFolder_(std::move(programFolder)) {
    setObjectName(QStringLiteral("Splash"));
    setFont(ArialBold9());
    SetWhiteBackground(this);

    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("Image1"));
    pictureLabel->setScaledContents(false);
    pictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    hideBox = new QCheckBox(QString::fromUtf16(SplashText::kHideCaption), this);
    hideBox->setObjectName(QStringLiteral("Check1"));
    hideBox->setFont(ArialBold9());
    hideBox->setChecked(false);
    // White over the picture's bottom edge, which the box partly covers; a
    // check box would otherwise fill with the button colour.
    hideBox->setBackgroundRole(QPalette::Window);
    SetWhiteBackground(hideBox);
    // clicked, not toggled: only the user's ticks are stored.
    connect(hideBox, &QCheckBox::clicked, this, &Splash::RememberHideChoice);

    frameLines_ = new FrameLines(this);
}

void Splash::RememberHideChoice(bool checked) {
    platform_.WriteSetting(QString::fromUtf16(kShowAgainSetting),
                           checked ? QStringLiteral("1") : QStringLiteral("0"));
}

void Splash::SplashShow(std::function<void()> done) {
    const QString path = SplashWanted(platform_) ? SplashPicture(programFolder_) : QString();
    const QImage picture = path.isEmpty() ? QImage() : QImageReader(path).read();
    if (picture.isNull()) {
        done();
        return;
    }
    setWindowTitle(QString::fromUtf16(kAppTitle));
    LayOut(picture);
    show();
    CenterForm(this);
    // A coarse timer may end a pause this long up to 5% early.
    QTimer::singleShot(kPauseMs, Qt::PreciseTimer, this, [this, done = std::move(done)] {
        hide();
        done();
    });
}

void Splash::LayOut(const QImage& picture) {
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    const SplashLayout layout =
        SplashGeometry(PixelsToTwips(picture.width(), dpiX), PixelsToTwips(picture.height(), dpiY));
    const QSize window(ListView::TwipsToPixels(layout.width, dpiX),
                       ListView::TwipsToPixels(layout.height, dpiY));
    pictureLabel->setPixmap(QPixmap::fromImage(picture));
    pictureLabel->setGeometry(0, 0, picture.width(), picture.height());
    hideBox->setGeometry(
        ListView::TwipsToPixels(kCheckLeft, dpiX), ListView::TwipsToPixels(layout.checkTop, dpiY),
        ListView::TwipsToPixels(kCheckWidth, dpiX), ListView::TwipsToPixels(kCheckHeight, dpiY));
    frameLines_->setGeometry(QRect(QPoint(0, 0), window));
    frameLines_->raise();
    setFixedSize(window);
}
