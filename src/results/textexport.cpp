#include "results/textexport.h"

#include "core/commanderror.h"
#include "core/filename.h"

#include <QDir>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>

namespace results {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// The bytes of the saved text for rows [from, to), the header line first when
// from is 0. The row's text, a path, goes out as the bytes of its name on
// disk even where they are not UTF-8 (core/filename.h); every other text is
// in the system's code page.
void AppendSaveBytes(const ResultsTable& table, int from, int to, QStringEncoder& encoder,
                     QByteArray& out) {
    const auto append = [&](QStringView text) {
        const qsizetype at = out.size();
        out.resize(at + encoder.requiredSpace(text.size()));
        char* end = encoder.appendToBuffer(out.data() + at, text);
        out.truncate(end - out.constData());
    };
    const int columns = table.ColumnCount();
    if (from == 0) {
        const ResultRow& first = table.rows.front();
        for (int c = 0; c < columns; ++c) {
            if (!ColumnText(first, c).isEmpty()) {
                append(table.headers.at(c));
                out += '\t';
            }
        }
        out += "\r\n";
    }
    for (int r = from; r < to; ++r) {
        const ResultRow& row = table.rows.at(r);
        for (int c = 0; c < columns; ++c) {
            const QString& cell = ColumnText(row, c);
            if (cell.isEmpty()) {
                continue;
            }
            if (c == 0) {
                out += EncodeFileName(cell);
            } else {
                append(cell);
            }
            out += '\t';
        }
        out += "\r\n";
    }
}

// Every text file goes out through here, and here only is the closing CR LF
// added.
class TextFileWriter {
  public:
    explicit TextFileWriter(const QString& path) : file_(path), path_(path) {
        if (!file_.open(QIODevice::WriteOnly)) {
            Fail();
        }
    }

    void AppendBytes(QByteArrayView bytes) {
        if (file_.write(bytes.data(), bytes.size()) != bytes.size()) {
            Fail();
        }
    }

    QStringEncoder& Encoder() { return encoder_; }

    void Finish() {
        AppendBytes("\r\n");
        if (!file_.commit()) {
            Fail();
        }
    }

  private:
    [[noreturn]] void Fail() {
        throw CommandError(QStringLiteral("Cannot write %1: %2")
                               .arg(QDir::toNativeSeparators(path_), file_.errorString()));
    }

    QSaveFile file_;
    QString path_;
    QStringEncoder encoder_{QStringEncoder::System, QStringEncoder::Flag::Stateless};
};
}  // namespace

void SaveListViewAsText(const ResultsTable& table, const QString& path) {
    if (table.rows.isEmpty()) {
        return;
    }
    constexpr int kSlice = 4096;
    TextFileWriter writer(path);
    QByteArray bytes;
    for (int from = 0; from < table.RowCount(); from += kSlice) {
        bytes.resize(0);  // keeps the buffer
        AppendSaveBytes(table, from, std::min(table.RowCount(), from + kSlice), writer.Encoder(),
                        bytes);
        writer.AppendBytes(bytes);
    }
    writer.Finish();
}

QString CopyListViewText(const ResultsTable& table) {
    const int columns = table.ColumnCount();
    QList<qsizetype> widths(columns, 0);
    qsizetype ticked = 0;
    for (const ResultRow& row : table.rows) {
        for (int c = 0; c < columns; ++c) {
            widths[c] = std::max(widths[c], ColumnText(row, c).size());
        }
    }
    for (const bool checked : table.checked) {
        ticked += checked ? 1 : 0;
    }
    // Nothing in the window forces a tick before copying: with none ticked the
    // user means the whole list, and the confirmation says it was copied.
    const bool all = ticked == 0;
    const qsizetype lines = all ? table.RowCount() : ticked;

    qsizetype lineMax = 2;
    for (int c = 0; c < columns; ++c) {
        lineMax += widths[c] + (c + 1 < columns ? 1 : 0);
    }
    QString text;
    text.reserve(lines * lineMax);
    for (int r = 0; r < table.RowCount(); ++r) {
        if (!all && !table.checked.at(r)) {
            continue;
        }
        const ResultRow& row = table.rows.at(r);
        const qsizetype lineStart = text.size();
        for (int c = 0; c < columns; ++c) {
            const QString& cell = ColumnText(row, c);
            text += cell;
            if (c + 1 < columns) {
                text.resize(text.size() + widths[c] - cell.size(), u' ');
                text += u'\t';
            }
        }
        qsizetype end = text.size();
        while (end > lineStart && text.at(end - 1) == u' ') {
            --end;
        }
        text.truncate(end);
        text += kCrLf;
    }
    return text;
}

}  // namespace results
