#include "results/xlsxexport.h"

#include "core/commanderror.h"
#include "results/zipread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>

namespace results {

namespace {
constexpr double kMaxColumnWidth = 255;

[[noreturn]] void Fail(const QString& path, const QString& reason) {
    throw CommandError(QStringLiteral("Cannot write the workbook %1: %2")
                           .arg(QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void Fail(const QString& path, lxw_error error) {
    Fail(path, QString::fromUtf8(lxw_strerror(error)));
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The format reads "_xHHHH_" in a text as the unit HHHH.
bool StartsEscape(QStringView text, qsizetype at) {
    return at + 6 < text.size() && text[at] == u'_' && text[at + 1] == u'x' &&
           IsHexDigit(text[at + 2]) && IsHexDigit(text[at + 3]) && IsHexDigit(text[at + 4]) &&
           IsHexDigit(text[at + 5]) && text[at + 6] == u'_';
}

// Units that XML cannot carry and the library passes on as they are: NUL
// (where the library's strings end), U+FFFE, U+FFFF and halves of surrogate
// pairs standing alone. The other C0 controls the library escapes itself.
bool MustEscape(QStringView text, qsizetype at) {
    const char16_t u = text[at].unicode();
    if (u == 0 || u == 0xFFFE || u == 0xFFFF) {
        return true;
    }
    if (QChar::isHighSurrogate(u)) {
        return at + 1 == text.size() || !text[at + 1].isLowSurrogate();
    }
    if (QChar::isLowSurrogate(u)) {
        return at == 0 || !text[at - 1].isHighSurrogate();
    }
    return false;
}

// A cell's text as the library takes it: UTF-8 in which every unit that XML
// cannot carry, and the underscore of every literal "_xHHHH_", is written as
// the format's escape, so that a reader gets the text back unit for unit. A
// cell holds kMaxCellText units, and the library counts the escaped
// characters against the same limit: the text is cut where either count
// would pass it, rather than the whole workbook being lost. units receives
// how many units of the text the cell shows.
QByteArray CellText(QStringView text, qsizetype& units) {
    // Nearly every text needs none of this: it goes as it is.
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return u != 0 && u != u'_' && (u < 0xD800 || (u > 0xDFFF && u < 0xFFFE));
    };
    if (text.size() <= kMaxCellText && std::all_of(text.begin(), text.end(), plain)) {
        units = text.size();
        return text.toUtf8();
    }
    QString out;
    out.reserve(std::min(text.size(), kMaxCellText));
    qsizetype counted = 0;  // characters, as the library counts them
    units = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (MustEscape(text, i) || StartsEscape(text, i)) {
            if (units + 1 > kMaxCellText || counted + 7 > kMaxCellText) {
                break;
            }
            out += QStringLiteral("_x%1_").arg(QString::number(text[i].unicode(), 16).toUpper(), 4,
                                               QChar(u'0'));
            units += 1;
            counted += 7;
            ++i;
            continue;
        }
        const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;  // a whole pair, or one unit
        if (units + n > kMaxCellText || counted + 1 > kMaxCellText) {
            break;
        }
        out += text.sliced(i, n);
        units += n;
        counted += 1;
        i += n;
    }
    return out.toUtf8();
}

class Sheet {
  public:
    Sheet(lxw_worksheet* sheet, const QString& path) : sheet_(sheet), path_(path) {}

    void Write(int row, int column, QStringView text) {
        qsizetype units = 0;
        utf8_ = CellText(text, units);
        if (column >= widths_.size()) {
            widths_.resize(column + 1, 0);
        }
        widths_[column] = std::max(widths_[column], units);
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
            const auto col = static_cast<lxw_col_t>(c);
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

// Through QSaveFile, so that a file the user chose to replace stays whole
// until the new one is complete.
void CopyReplacing(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        Fail(to, in.errorString());
    }
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        Fail(to, out.errorString());
    }
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(qint64(1) << 20);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError) {
            Fail(to, in.errorString());
        }
        if (out.write(bytes) != bytes.size()) {
            Fail(to, out.errorString());
        }
    }
    if (!out.commit()) {
        Fail(to, out.errorString());
    }
}

// The root element's name: the first tag after the XML declaration.
QByteArray RootName(QByteArrayView head) {
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0 && at + 1 < head.size() &&
           (head[at + 1] == '?' || head[at + 1] == '!')) {
        ++at;
    }
    if (at < 0) {
        return {};
    }
    qsizetype end = at + 1;
    while (end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '/' &&
           head[end] != '\n' && head[end] != '\r' && head[end] != '\t') {
        ++end;
    }
    return end < head.size() ? head.sliced(at + 1, end - at - 1).toByteArray() : QByteArray();
}

// The library does not notice when a write to its own scratch files fails (a
// full disk): it then closes a workbook whose parts stop short, and says
// nothing. Every part of a whole workbook ends with its root's closing tag.
bool WholeWorkbook(const QString& file) {
    constexpr qsizetype kHead = 1024, kTail = 256;
    QString name;
    QByteArray head, tail;
    bool whole = true;
    const auto check = [&] {
        if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels"))) {
            return;
        }
        const QByteArray root = RootName(head);
        whole = whole && !root.isEmpty() && tail.trimmed().endsWith("</" + root + ">");
    };
    const bool read = ReadZipMembers(
        file,
        [&](const QString& next) {
            if (!name.isEmpty()) {
                check();
            }
            name = next;
            head.clear();
            tail.clear();
        },
        [&](QByteArrayView piece) {
            if (head.size() < kHead) {
                head += piece.first(std::min(piece.size(), kHead - head.size()));
            }
            tail += piece.last(std::min(piece.size(), kTail));
            tail = tail.last(std::min(tail.size(), kTail));
        });
    if (read && !name.isEmpty()) {
        check();
    }
    return read && !name.isEmpty() && whole;
}

void WriteBook(const ResultsTable& table, const QString& path, const QString& file) {
    // Rows go out in order, so the library can stream them to disk instead of
    // holding a million rows of cells in memory until the end.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // Its own scratch files go beside the workbook, on a disk known to take
    // it; the library deletes them as it makes them, so none outlives it.
    const QString folder = QFileInfo(path).absolutePath();
    QByteArray scratch = QFile::encodeName(folder);
    options.tmpdir = scratch.data();
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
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
            int out = 0;
            for (int c = 0; c < columns; ++c) {
                const QString& cell = table.Cell(r, c);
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
        lxw_workbook_free(book);
        throw;
    }
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR) {
        Fail(path, e);
    }
}
}  // namespace

void WriteWorkbook(const ResultsTable& table, const QString& path) {
    if (table.RowCount() > kMaxWorkbookRows) {
        Fail(path, QStringLiteral("%1 results do not fit on one worksheet, which holds at most %2.")
                       .arg(table.RowCount())
                       .arg(kMaxWorkbookRows));
    }
    // The library writes the whole file by name, so it writes a scratch file
    // beside the target, which then takes the target's place in one step.
    QTemporaryFile scratch(
        QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral(".tessaly-XXXXXX.xlsx")));
    if (!scratch.open()) {
        Fail(path, scratch.errorString());
    }
    scratch.close();  // it stays on disk until scratch is destroyed
    WriteBook(table, path, scratch.fileName());
    if (!WholeWorkbook(scratch.fileName())) {
        Fail(path, QStringLiteral("the workbook came out incomplete; the disk may be full."));
    }
    CopyReplacing(scratch.fileName(), path);
}

}  // namespace results
