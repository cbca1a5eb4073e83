/*
 * Shows one search result's page in its own window, with every occurrence shaded and the selected
 * one outlined, or a message with the excerpt when no picture can be shown. ShowPage decodes the
 * JPEG and scales it to the viewport's width on a one-thread pool. Each request takes a new
 * serial, so OnDecoded drops any result for an older request. When the viewport resizes, PageView
 * is resized and drawn stretched at once, and a rescale is queued on the same pool, one at a time.
 * Its result is kept only if the same picture is still shown at that width. The window's geometry
 * is stored as a base64 setting on close and restored, or laid out beside the main window the
 * first time.
 */
#include "shell/previewwindow.h"

#include "commands/platform.h"
#include "core/filename.h"
#include "core/settings.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace tessaly;

namespace {
// The shade over every occurrence, and the line around the selected one.
const QColor kShade(255, 200, 0, 110);
const QColor kOutline(220, 40, 0);
constexpr double kOutlineWidth = 2.5;
constexpr int kGap = 8;  // between the main window and the preview
}  // namespace

PageView::PageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PreviewPage"));
}

// An empty scaled image leaves scaled_ null, so only white and the boxes are painted until
// SetScaled delivers one. FitWidth then derives the height from the new picture.
void PageView::SetPage(QImage picture, QImage scaled, const PagePlaces& places, int selected) {
    picture_ = std::move(picture);
    places_ = places;
    selected_ = selected;
    scaled_ = scaled.isNull() ? QPixmap() : QPixmap::fromImage(std::move(scaled));
    FitWidth(width());
}

void PageView::FitWidth(int width) {
    // Keeps the picture's aspect: a 1240x1754 picture at width 600 gives 600*1754/1240 = 848.7, so
    // 849. A null or zero-width picture gives height 0.
    const int height = picture_.isNull() || picture_.width() == 0
                           ? 0
                           : qRound(double(width) * picture_.height() / picture_.width());
    if (picture_.isNull()) {
        scaled_ = QPixmap();
    }
    resize(width, height);
    update();
}

// True also when no scaled pixmap exists yet, since a null pixmap's width is 0.
bool PageView::NeedsScaling() const {
    return !picture_.isNull() && width() > 0 && scaled_.width() != width();
}

void PageView::SetScaled(const QImage& scaled, qint64 picture) {
    // A result made from an earlier picture, or for a width the view no longer has, is dropped.
    // The window's Rescale asks again for the current width.
    if (picture == picture_.cacheKey() && scaled.width() == width()) {
        scaled_ = QPixmap::fromImage(scaled);
        update();
    }
}

QRectF PageView::ToPixels(const QRectF& points) const {
    // Places are in points of a page places_.size wide: a 595-point page shown 600 pixels wide
    // scales by about 1.008. A zero page width maps every box to 0.
    const double scale = places_.size.width() > 0 ? width() / places_.size.width() : 0;
    return {points.x() * scale, points.y() * scale, points.width() * scale,
            points.height() * scale};
}

QRect PageView::SelectedArea() const {
    QRectF area;
    // An occurrence may have several boxes, so the area is their union. A selection of -1 or past
    // the end gives an empty rect, which the window reads as "not placed".
    if (selected_ >= 0 && selected_ < places_.occurrences.size()) {
        for (const QRectF& box : places_.occurrences.at(selected_)) {
            area = area.united(ToPixels(box));
        }
    }
    return area.toAlignedRect();
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // At the exact width it is drawn 1:1; after a resize, the old pixmap is stretched over the new
    // rect until the rescale arrives.
    if (scaled_.width() == width()) {
        p.drawPixmap(0, 0, scaled_);
    } else if (!scaled_.isNull()) {
        p.drawPixmap(rect(), scaled_);  // for now, stretched
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < places_.occurrences.size(); ++i) {
        for (const QRectF& box : places_.occurrences.at(i)) {
            // The shade reaches one pixel past the box, and the outline one pixel past the shade,
            // so the outline does not cover the text.
            const QRectF r = ToPixels(box).adjusted(-1, -1, 1, 1);
            p.fillRect(r, kShade);
            if (i == selected_) {
                p.setPen(QPen(kOutline, kOutlineWidth));
                p.drawRect(r.adjusted(-1, -1, 1, 1));
            }
        }
    }
}

PreviewWindow::PreviewWindow(Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window), platform_(platform) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QString::fromUtf16(PreviewText::kEmptyTitle));
    resize(640, 800);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("PreviewTitle"));
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    note_ = new QLabel(QString::fromUtf16(PreviewText::kNotPlaced), this);
    note_->setObjectName(QStringLiteral("PreviewNote"));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("PreviewMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("PreviewScroll"));
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // setWidget gives the scroll area ownership of the page view.
    page_ = new PageView;
    scroll_->setWidget(page_);
    // The viewport is watched for resizes so the page follows the width. The page is watched for
    // double-clicks.
    scroll_->viewport()->installEventFilter(this);
    page_->installEventFilter(this);
    layout->addWidget(title_);
    layout->addWidget(note_);
    layout->addWidget(message_, 1);
    layout->addWidget(scroll_, 1);
    const auto key = [this](const QKeySequence& k, auto then) {
        connect(new QShortcut(k, this), &QShortcut::activated, this, then);
    };
    key(Qt::Key_F3, [this] { Q_EMIT stepRequested(1); });
    key(Qt::SHIFT | Qt::Key_F3, [this] { Q_EMIT stepRequested(-1); });
    key(Qt::Key_Return, [this] { Q_EMIT openRequested(); });
    key(Qt::Key_Enter, [this] { Q_EMIT openRequested(); });
    key(Qt::Key_Escape, [this] { close(); });
    // With one thread, decodes and rescales run one after another rather than competing.
    decoder_.setMaxThreadCount(1);
    connect(&decoding_, &QFutureWatcher<Decoded>::finished, this, &PreviewWindow::OnDecoded);
    connect(&rescaling_, &QFutureWatcher<Rescaled>::finished, this, [this] {
        const Rescaled r = rescaling_.result();
        page_->SetScaled(r.scaled, r.picture);
        // SetScaled may have dropped a stale result; this asks again if the width still differs.
        Rescale();  // the width may have changed again meanwhile
    });
    ShowNothing();
}

void PreviewWindow::SetTitle(const QString& title, const QString& path) {
    title_->setText(title);
    title_->setToolTip(QDir::toNativeSeparators(path));
    setWindowTitle(title.isEmpty() ? QString::fromUtf16(PreviewText::kEmptyTitle)
                                   : QString::fromUtf16(PreviewText::kWindowTitle).arg(title));
}

void PreviewWindow::ShowMessage(const QString& text) {
    message_->setText(text);
    message_->show();
    scroll_->hide();
    note_->hide();
    // Clears the old picture and boxes, so a later resize does not rescale a page that is no
    // longer shown.
    page_->SetPage({}, {}, {}, -1);
}

void PreviewWindow::ShowNothing() {
    // A decode still running then carries an older serial, and OnDecoded ignores its result.
    ++serial_;  // a picture still being decoded is not shown
    SetTitle(QString(), QString());
    ShowMessage(QString::fromUtf16(PreviewText::kNoRow));
}

void PreviewWindow::ShowPage(const PreviewPage& page) {
    const quint64 serial = ++serial_;
    // A page with a problem skips decoding. The empty Decoded has a null picture, so Present shows
    // the message.
    if (!page.problem.isEmpty()) {
        Present(page, Decoded());
        return;
    }
    // Only the newest request's result passes the serial check, so this always matches the result
    // that is presented.
    decodingPage_ = page;
    const int width = scroll_->viewport()->width();
    decoding_.setFuture(QtConcurrent::run(&decoder_, [picture = page.picture, width, serial] {
        Decoded d;
        d.serial = serial;
        if (d.picture.loadFromData(picture, "JPEG")) {
            // The width is at least 1, so a viewport that has no size yet still yields a picture.
            // If loading fails, picture stays null and the reason shown is kNoPicture.
            d.scaled = d.picture.scaledToWidth(qMax(width, 1), Qt::SmoothTransformation);
        }
        return d;
    }));
}

void PreviewWindow::OnDecoded() {
    Decoded d = decoding_.result();
    if (d.serial == serial_) {
        Present(decodingPage_, std::move(d));
    }
}

void PreviewWindow::Present(const PreviewPage& page, Decoded d) {
    const PreviewRow& row = page.row;
    SetTitle(QString::fromUtf16(PreviewText::kTitle)
                 .arg(DisplayFileName(QFileInfo(row.path).fileName()))
                 .arg(row.page),
             row.path);
    if (d.picture.isNull()) {
        // The page's own problem is preferred over the generic reason.
        const QString why =
            page.problem.isEmpty() ? QString::fromUtf16(PreviewText::kNoPicture) : page.problem;
        ShowMessage(QString::fromUtf16(PreviewText::kCannotShow).arg(why) + QStringLiteral("\n\n") +
                    row.excerpt);
    } else {
        message_->hide();
        scroll_->show();
        page_->SetPage(std::move(d.picture), std::move(d.scaled), page.places, row.occurrence);
        // FitPage rescales only if the viewport's width changed since the decode began.
        FitPage();
        const QRect area = page_->SelectedArea();
        note_->setVisible(area.isEmpty());
        if (!area.isEmpty()) {
            // A margin of a third of the viewport's height keeps the occurrence well inside the
            // view: a 600-pixel viewport leaves 200 pixels above and below.
            scroll_->ensureVisible(area.center().x(), area.center().y(), 0,
                                   scroll_->viewport()->height() / 3);
        } else {
            scroll_->verticalScrollBar()->setValue(0);
        }
    }
    Q_EMIT pageShown();
}

void PreviewWindow::FitPage() {
    page_->FitWidth(scroll_->viewport()->width());
    Rescale();
}

void PreviewWindow::Rescale() {
    // Only one rescale runs at a time. The finished handler calls this again, so the last width
    // requested is reached.
    if (!page_->NeedsScaling() || rescaling_.isRunning()) {
        return;
    }
    const QImage& picture = page_->Picture();
    // The picture is captured by value, so the task keeps its copy even if SetPage replaces
    // picture_ meanwhile.
    rescaling_.setFuture(QtConcurrent::run(&decoder_, [picture, width = qMax(page_->width(), 1)] {
        return Rescaled{picture.scaledToWidth(width, Qt::SmoothTransformation), picture.cacheKey()};
    }));
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        FitPage();
    } else if (watched == page_ && event->type() == QEvent::MouseButtonDblClick) {
        Q_EMIT openRequested();
        return true;
    }
    // Resizes are passed on, not consumed; only double-clicks on the page are.
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::RestorePlace() {
    const QString saved =
        platform_.ReadSetting(QString::fromUtf16(kPreviewPlaceSetting), QString());
    // If restoreGeometry rejects the stored bytes, the first-time placement below is used instead.
    if (!saved.isEmpty() && restoreGeometry(QByteArray::fromBase64(saved.toLatin1()))) {
        return;
    }
    // The first time: beside the main window, as tall as it is, on the side
    // with more room and no wider than that room; over the main window's
    // edge only when neither side leaves a usable width.
    if (const QWidget* main = parentWidget()) {
        const QRect beside = main->frameGeometry();
        // A quarter wider than the main window: 800 wide gives 1000. The top follows the frame,
        // and the height follows the main window's client height.
        QRect place(beside.right() + kGap, beside.top(), beside.width() + beside.width() / 4,
                    main->height());
        if (const QScreen* screen = main->screen()) {
            constexpr int kNarrowest = 320;
            const QRect room = screen->availableGeometry();
            const int right = room.right() - beside.right() - kGap;
            const int left = beside.left() - kGap - room.left();
            const int side = std::max(right, left);
            // For a 1920-pixel screen and a main frame spanning 100 to 899: right = 1919-899-8 =
            // 1012, left = 92. The width stays 1000 and the window goes to the right at 907. If
            // both sides are under 320, the width is capped at the screen's width and the window
            // is pinned to the screen's right edge.
            place.setWidth(std::min(place.width(), side >= kNarrowest ? side : room.width()));
            if (right >= place.width()) {
                place.moveLeft(beside.right() + kGap);
            } else if (left >= place.width()) {
                place.moveRight(beside.left() - kGap);
            } else {
                place.moveRight(room.right());
            }
        }
        // Without a screen, the place is kept unclipped, to the right of the main window.
        setGeometry(place);
    }
}

void PreviewWindow::SavePlace() {
    platform_.WriteSetting(QString::fromUtf16(kPreviewPlaceSetting),
                           QString::fromLatin1(saveGeometry().toBase64()));
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // The geometry is saved before the close is accepted, so closing with Escape also keeps the
    // place.
    SavePlace();
    event->accept();
    Q_EMIT closedByUser();
}
