#pragma once

#include "commands/pagepreview.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QThreadPool>
#include <QWidget>

class Platform;
class QLabel;
class QScrollArea;

// The page's picture fit to the width it is given, every occurrence on it
// shaded and the selected one outlined.
class PageView : public QWidget {
  public:
    explicit PageView(QWidget* parent = nullptr);
    // boxes: per occurrence, in points of a page of pageSize.
    // scaled: the picture already at the width shown, when it is at hand.
    void SetPage(QImage picture, QImage scaled, const tessaly::PagePlaces& places, int selected);
    // The selected occurrence's rectangles, in this widget's pixels; empty
    // when it was not placed.
    QRect SelectedArea() const;
    // Until the picture at the new width is given (SetScaled), the one at
    // hand is drawn stretched: scaling a page is not the window's work.
    void FitWidth(int width);
    bool NeedsScaling() const;
    // scaled: made from the picture whose cacheKey() is picture; kept only
    // when that picture is shown still, at the width scaled has.
    void SetScaled(const QImage& scaled, qint64 picture);
    const QImage& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRectF ToPixels(const QRectF& points) const;

    QImage picture_;
    QPixmap scaled_;  // the picture at the width shown
    tessaly::PagePlaces places_;
    int selected_ = -1;
};

// The preview: a window of its own beside the main window, which stays as it
// is laid out. It shows "FILE — page N" and the page of the selected result,
// or why the page could not be shown with the result's excerpt; it remembers
// its size and place.
class PreviewWindow : public QWidget {
    Q_OBJECT
  public:
    PreviewWindow(Platform& platform, QWidget* parent);

    // The picture is decoded and scaled off the window's thread; a page
    // asked for before that ends replaces it.
    void ShowPage(const tessaly::PreviewPage& page);
    // No result is selected.
    void ShowNothing();
    // The size and place it had last time, when there was one.
    void RestorePlace();
    void SavePlace();

  Q_SIGNALS:
    void stepRequested(int step);  // F3: 1, Shift+F3: -1
    void openRequested();          // Enter or a double-click on the page
    void closedByUser();
    void pageShown();  // a page or its problem is in place

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Decoded {
        QImage picture;
        QImage scaled;
        quint64 serial = 0;  // of the page asked for
    };
    struct Rescaled {
        QImage scaled;
        qint64 picture = 0;  // the cacheKey() of the picture it was made from
    };
    void OnDecoded();
    void Rescale();
    void Present(const tessaly::PreviewPage& page, Decoded d);
    void SetTitle(const QString& title, const QString& path);
    void ShowMessage(const QString& text);
    void FitPage();

    Platform& platform_;
    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PageView* page_ = nullptr;
    // Its own thread: a busy shared pool never holds a picture back.
    QThreadPool decoder_;
    QFutureWatcher<Decoded> decoding_;
    QFutureWatcher<Rescaled> rescaling_;  // the page shown, at a new width
    tessaly::PreviewPage decodingPage_;   // the page whose picture it is
    quint64 serial_ = 0;                  // of the last page asked for
};
