#include "shell/listview.h"

#include "commands/listmodel.h"
#include "core/commanderror.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {
class MiddleElidingDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};
}  // namespace

ListView::ListView(QWidget* parent) : QTreeView(parent) {
    // A million rows stay quick only when the view need not measure each one.
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    // The first column holds paths: cut in the middle, the file name stays.
    setItemDelegateForColumn(0, new MiddleElidingDelegate(this));
}

int ListView::TwipsToPixels(int twips, int dpi) {
    return (twips * dpi + 720) / 1440;
}

void ListView::SetListModel(ListModelBase* model) {
    model_ = model;
    setModel(model);
    connect(model, &ListModelBase::columnWidthChanged, this, &ListView::ApplyColumnWidth);
    // Widths set before the columns reach the header are applied once they do.
    connect(model, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int c = first; c <= last; ++c) {
                    ApplyColumnWidth(c + 1, model_->ColumnWidth(c + 1));
                }
            });
}

void ListView::ApplyColumnWidth(int column, int twips) {
    setColumnWidth(column - 1, TwipsToPixels(twips, logicalDpiX()));
}

int ListView::SelectedItem() const {
    const QModelIndex current = currentIndex();
    if (!model_ || !current.isValid() ||
        !selectionModel()->isRowSelected(current.row(), QModelIndex())) {
        throw CommandError(QStringLiteral("No item is selected in the list"));
    }
    return current.row() + 1;
}

void ListView::KeepACurrentRow() {
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (!currentIndex().isValid() && model()->rowCount() > 0) {
            selectionModel()->setCurrentIndex(
                model()->index(0, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    });
}

void ListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        Q_EMIT deleteKeyPressed();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        Q_EMIT enterPressed();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// The list that has the keyboard says so with a frame in the highlight colour,
// whatever the style draws for it.
void ListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(viewport());
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
}

void ListView::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    if (hasFocus()) {
        viewport()->update();  // the frame moved with the rows
    }
}

bool ListView::viewportEvent(QEvent* event) {
    // Over a row the row's tooltip; anywhere else in the list the list's own.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!indexAt(help->pos()).isValid()) {
            QToolTip::showText(help->globalPos(), toolTip(), viewport());
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}
