#pragma once

#include "commands/listmodel.h"
#include "core/resultrow.h"
#include "match/matcher.h"

// The results list: typed rows and their check marks, shown with the path in
// column 1 and the excerpt in column 2.
class ResultsModel : public ListModelBase {
    Q_OBJECT
  public:
    using ListModelBase::ListModelBase;

    void AddRows(QList<results::ResultRow> rows);  // appends unticked rows at once
    void Clear() override {
        ClearLists(rows_, checked_);
        phrase_.clear();
    }
    // The phrase of the search that made the rows, for a viewer that can look
    // for it too; not what the phrase box holds by the time a row is opened.
    void SetPhrase(const QString& phrase) { phrase_ = phrase; }
    const QString& Phrase() const { return phrase_; }
    // How that search matched it, for the preview to place the rows again.
    void SetMatching(tessaly::MatchOptions options) { matching_ = options; }
    tessaly::MatchOptions Matching() const { return matching_; }

    results::ResultsTable Snapshot() const { return {Headers(), rows_, checked_}; }
    // 1-based, as the commands count rows; throws a CommandError past the rows.
    const results::ResultRow& Row(int row) const {
        CheckRow(row);
        return rows_.at(row - 1);
    }

  protected:
    int RowTotal() const override { return static_cast<int>(rows_.size()); }
    const QString& CellAt(int row, int column) const override {
        return results::ColumnText(rows_.at(row), column);
    }
    bool CheckedAt(int row) const override { return checked_.at(row); }
    QString ToolTipAt(int row) const override;
    void SetCheckedAt(int row, bool on) override { checked_[row] = on; }
    void RemoveAt(int row) override {
        rows_.removeAt(row);
        checked_.removeAt(row);
    }

  private:
    QList<results::ResultRow> rows_;
    QList<bool> checked_;
    QString phrase_;
    tessaly::MatchOptions matching_;
};
