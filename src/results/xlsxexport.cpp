#include "results/xlsxexport.h"

#include "core/commanderror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>

namespace {
constexpr double kMaxColumnWidth = 255;

[[noreturn]] void Fail(const QString& path, const QString& reason) {
    throw CommandError(QStringLiteral("Cannot write the workbook %1: %2")
                           .arg(QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void Fail(const QString& path, lxw_error error) {
    Fail(path, QString::fromUtf8(lxw_strerror(error)));
}

class Sheet {
  public:
    Sheet(lxw_worksheet* sheet, const QString& path) : sheet_(sheet), path_(path) {}

    void Write(int row, int column, QStringView text) {
        // Excel refuses longer cell texts; the cell keeps what it can hold
        // rather than the whole workbook being lost.
        if (text.size() > kMaxCellText) {
            const qsizetype n =
                text.at(kMaxCellText - 1).isHighSurrogate() ? kMaxCellText - 1 : kMaxCellText;
            text = text.first(n);
        }
        if (column >= widths_.size()) {
            widths_.resize(column + 1, 0);
        }
        widths_[column] = std::max(widths_[column], text.size());
        utf8_ = text.toUtf8();
        const lxw_error e =
            worksheet_write_string(sheet_, static_cast<lxw_row_t>(row),
                                   static_cast<lxw_col_t>(column), utf8_.constData(), nullptr);
        if (e != LXW_NO_ERROR) {
            Fail(path_, e);
        }
    }

    void FitColumns() {
        for (qsizetype c = 0; c < widths_.size(); ++c) {
            if (widths_[c] == 0) {
                continue;  // a zero width would hide the column
            }
            const double width = std::min(kMaxColumnWidth, static_cast<double>(widths_[c]));
            const lxw_col_t col = static_cast<lxw_col_t>(c);
            const lxw_error e = worksheet_set_column(sheet_, col, col, width, nullptr);
            if (e != LXW_NO_ERROR) {
                Fail(path_, e);
            }
        }
    }

  private:
    lxw_worksheet* sheet_;
    const QString& path_;
    QList<qsizetype> widths_;
    QByteArray utf8_;
};
}  // namespace

void WriteWorkbook(const TableSnapshot& table, const QString& path) {
    if (table.RowCount() > kMaxWorkbookRows) {
        Fail(path, QStringLiteral("%1 results do not fit on one worksheet, which holds at most %2.")
                       .arg(table.RowCount())
                       .arg(kMaxWorkbookRows));
    }
    // Rows go out in order, so the library can stream them to disk instead of
    // holding a million rows of cells in memory until the end.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // Its scratch files go beside the workbook, on a disk known to take it.
    const QString folder = QFileInfo(path).absolutePath();
    QByteArray scratch = QFile::encodeName(folder);
    options.tmpdir = scratch.data();
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (book == nullptr) {
        Fail(path, QStringLiteral("the library could not start a workbook."));
    }
    try {
        lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
        if (ws == nullptr) {
            Fail(path, QStringLiteral("cannot create a temporary file in %1.")
                           .arg(QDir::toNativeSeparators(folder)));
        }
        Sheet sheet(ws, path);
        const int columns = table.ColumnCount();
        if (!table.rows.isEmpty()) {
            int out = 0;
            for (int c = 0; c < columns; ++c) {
                if (!table.Cell(0, c).isEmpty()) {
                    sheet.Write(0, out++, table.headers.at(c));
                }
            }
        }
        QString stripped;
        for (int r = 0; r < table.RowCount(); ++r) {
            const QStringList& cells = table.rows.at(r).cells;
            const int n = std::min(columns, static_cast<int>(cells.size()));
            int out = 0;
            for (int c = 0; c < n; ++c) {
                const QString& cell = cells.at(c);
                if (cell.isEmpty()) {
                    continue;
                }
                if (c > 0 && cell.contains(u'=')) {
                    stripped = cell;
                    stripped.remove(u'=');
                    sheet.Write(r + 1, out++, stripped);
                } else {
                    sheet.Write(r + 1, out++, cell);
                }
            }
        }
        sheet.FitColumns();
    } catch (...) {
        // The library opens the file only when closing, so it is untouched.
        lxw_workbook_free(book);
        throw;
    }
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR) {
        QFile::remove(path);
        Fail(path, e);
    }
}
