#pragma once

#include "core/settings.h"

#include <QString>
#include <QWidget>

#include <functional>

class Platform;
class QCheckBox;
class QImage;
class QLabel;

namespace SplashText {
inline constexpr char16_t kHideCaption[] = u"Hide this at next startup";
}  // namespace SplashText

// The splash window's size and the check box's top, in twips.
struct SplashLayout {
    int width;
    int height;
    int checkTop;
};

// The window is the picture with a band of 300 below it; the check box sits
// 20 above the bottom edge, partly over the picture.
SplashLayout SplashGeometry(int pictureWidthTwips, int pictureHeightTwips);

// The first plain, visible file of the Splash folder by name, or "".
QString SplashPicture(const QString& programFolder);

// Whether ShowAgain asks for the splash. A value that is not a whole number
// counts as switched off.
bool SplashWanted(Platform& platform);

// The borderless picture window shown for a few seconds at start-up.
class Splash : public QWidget {
    Q_OBJECT
  public:
    Splash(Platform& platform, QString programFolder, QWidget* parent = nullptr);

    // Shows the splash for the pause and then hides it again; done runs after
    // that, or at once when there is no splash to show. Returns immediately.
    // done never runs if the window is destroyed during the pause.
    void SplashShow(std::function<void()> done);

    static constexpr int kPauseMs = 4000;

  private:
    void RememberHideChoice(bool checked);
    // Sizes the window to the picture and places the check box and frame.
    void LayOut(const QImage& picture);

    Platform& platform_;
    QString programFolder_;
    QLabel* pictureLabel = nullptr;
    QCheckBox* hideBox = nullptr;
    QWidget* frameLines_ = nullptr;
};
