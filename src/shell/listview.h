#pragma once

#include <QTreeView>

class ListModelBase;

// A list control in report view over a list model: 1-based rows and columns,
// the current row, column widths in twips, double-click and Delete events.
class ListView : public QTreeView {
    Q_OBJECT
  public:
    explicit ListView(QWidget* parent = nullptr);

    void SetListModel(ListModelBase* model);

    // The current row's number; throws a CommandError when there is none.
    int SelectedItem() const;

    static int TwipsToPixels(int twips, int dpi);

    // Once the list has rows its first one is current and selected, as list
    // controls do, until the user picks another.
    void KeepACurrentRow();

  Q_SIGNALS:
    void deleteKeyPressed();
    // Enter or Return on the current row.
    void enterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void ApplyColumnWidth(int column, int twips);

    ListModelBase* model_ = nullptr;
};
