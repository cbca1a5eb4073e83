#include "shell/screenfit.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>

namespace {

class FittingMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    // The box has sized itself to its whole text by now; when that is more
    // than the screen holds, the text goes into a scrolling area of the
    // height left over.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const int over = height() - RoomOnScreen(this);
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (over <= 0 || label == nullptr || grid == nullptr ||
            qobject_cast<QScrollArea*>(label->parentWidget()->parentWidget()) != nullptr) {
            return;
        }
        const QSize text = label->size();
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        delete grid->replaceWidget(label, scroll);
        scroll->setWidget(label);
        const int bar = scroll->verticalScrollBar()->sizeHint().width();
        scroll->setFixedSize(text.width() + bar,
                             std::max(text.height() - over, 3 * fontMetrics().height()));
        scroll->show();
        setFixedSize(width() + bar, height() - over);
    }
};

}  // namespace

int RoomOnScreen(const QWidget* box) {
    const QScreen* screen = box->screen();
    // The window manager's title bar and a margin come on top of the box.
    return screen == nullptr ? 600 : screen->availableGeometry().height() * 9 / 10 - 40;
}

SplitText SplitQuestion(const QString& text) {
    const qsizetype at = text.lastIndexOf(QStringLiteral("\n\n"));
    if (at < 0) {
        return {QString(), text};
    }
    return {text.left(at), text.mid(at + 2)};
}

QMessageBox* MakeFittingMessageBox(QWidget* parent) {
    return new FittingMessageBox(parent);
}

QScrollArea* ScrollingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(label);
    return scroll;
}
