// The export builders on any table: the saved text, the clipboard text and
// the workbook, whose XML must parse and give back every text it was given.
#include "core/commanderror.h"
#include "fuzzinput.h"
#include "reference.h"
#include "results/textexport.h"
#include "results/xlsxexport.h"
#include "results/zipread.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace results;

namespace {

// Column count and rows from the input; there may be fewer or more columns
// than a row has texts.
ResultsTable MakeTable(FuzzInput& in) {
    ResultsTable t;
    const int columns = in.Byte() % 5;
    for (int c = 0; c < columns; ++c) {
        t.headers.append(in.Text(12));
    }
    while (!in.Empty() && t.rows.size() < 64) {
        const uint8_t shape = in.Byte();
        ResultRow row;
        row.path = shape & 1 ? in.Text(40) : QString();
        row.excerpt = shape & 2 ? in.Text(40) : QString();
        row.position = shape >> 2 & 0x1f;
        t.rows.append(row);
        t.checked.append(shape & 0x80);
    }
    return t;
}

QString Cell(const ResultsTable& t, int r, int c) {
    return t.Cell(r, c);
}

void CheckSaved(const ResultsTable& t) {
    const QString text = SaveListViewText(t);
    if (t.rows.isEmpty()) {
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    FUZZ_CHECK(text.endsWith(QLatin1String("\r\n")));
    // The header line, then one line per row; each non-empty text followed by
    // a TAB, each line closed by CR LF, nothing else.
    QString expected;
    for (int c = 0; c < t.ColumnCount(); ++c) {
        if (!Cell(t, 0, c).isEmpty()) {
            expected += t.headers.at(c) + u'\t';
        }
    }
    expected += QLatin1String("\r\n");
    for (int r = 0; r < t.RowCount(); ++r) {
        for (int c = 0; c < t.ColumnCount(); ++c) {
            const QString cell = Cell(t, r, c);
            if (!cell.isEmpty()) {
                FUZZ_CHECK(text.contains(cell));
                expected += cell + u'\t';
            }
        }
        expected += QLatin1String("\r\n");
    }
    FUZZ_CHECK(text == expected);
}

void CheckCopied(const ResultsTable& t) {
    const QString text = CopyListViewText(t);
    int ticked = 0;
    for (const bool checked : t.checked) {
        ticked += checked ? 1 : 0;
    }
    const int lines = ticked == 0 ? t.RowCount() : ticked;
    FUZZ_CHECK(text.isEmpty() == (lines == 0));
    if (lines == 0) {
        return;
    }
    FUZZ_CHECK(text.endsWith(QLatin1String("\r\n")));
    FUZZ_CHECK(text.count(QLatin1String("\r\n")) >= lines);
    qsizetype from = 0;
    for (int r = 0; r < t.RowCount(); ++r) {
        if (ticked != 0 && !t.checked.at(r)) {
            continue;
        }
        // Each copied row's texts, in order; the last one without the
        // trailing spaces.
        for (int c = 0; c < t.ColumnCount(); ++c) {
            QString cell = Cell(t, r, c);
            if (c + 1 == t.ColumnCount()) {
                while (cell.endsWith(u' ')) {
                    cell.chop(1);
                }
            }
            if (cell.isEmpty()) {
                continue;
            }
            const qsizetype at = text.indexOf(cell, from);
            FUZZ_CHECK(at >= 0);
            from = at + cell.size();
        }
    }
}

// A reader's view of a cell text: every "_xHHHH_" is the unit HHHH.
QString Unescape(QStringView text) {
    const auto hex = [&](qsizetype at) {
        const char16_t c = text[at].unicode();
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    };
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (i + 6 < text.size() && text[i] == u'_' && text[i + 1] == u'x' && hex(i + 2) &&
            hex(i + 3) && hex(i + 4) && hex(i + 5) && text[i + 6] == u'_') {
            out += QChar(text.sliced(i + 2, 4).toUShort(nullptr, 16));
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The texts the sheet must hold, in order: the headers over non-empty
// first-row texts, then every row's non-empty texts, "=" removed after the
// first column. Empty texts make no cell.
QStringList WorkbookTexts(const ResultsTable& t) {
    QStringList out;
    if (t.rows.isEmpty()) {
        return out;
    }
    for (int c = 0; c < t.ColumnCount(); ++c) {
        if (!Cell(t, 0, c).isEmpty() && !t.headers.at(c).isEmpty()) {
            out.append(t.headers.at(c));
        }
    }
    for (int r = 0; r < t.RowCount(); ++r) {
        for (int c = 0; c < t.ColumnCount(); ++c) {
            QString cell = Cell(t, r, c);
            if (c > 0) {
                cell.remove(u'=');
            }
            if (!cell.isEmpty()) {
                out.append(cell);
            }
        }
    }
    return out;
}

void CheckWorkbook(const ResultsTable& t) {
    // In memory where the system offers it: the replacement of the file syncs
    // it to disk, which would otherwise take most of the time of a run.
    static const QTemporaryDir folder((QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                           ? QStringLiteral("/dev/shm")
                                           : QDir::tempPath()) +
                                      QStringLiteral("/fuzz_export-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("book.xlsx"));
    try {
        WriteWorkbook(t, path);
    } catch (const CommandError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        FUZZ_CHECK(!"the workbook was written");
    }
    QString name;
    QMap<QString, QByteArray> parts;
    FUZZ_CHECK(ReadZipMembers(
        path, [&](const QString& member) { name = member; },
        [&](QByteArrayView piece) { parts[name] += piece; }));
    QStringList texts;
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        if (!part.key().endsWith(QLatin1String(".xml"))) {
            continue;
        }
        QXmlStreamReader xml(part.value());
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t" &&
                part.key() == QLatin1String("xl/worksheets/sheet1.xml")) {
                texts.append(Unescape(xml.readElementText()));
            }
        }
        if (xml.hasError()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(part.key()), qPrintable(xml.errorString()));
        }
        FUZZ_CHECK(!xml.hasError());
    }
    FUZZ_CHECK(texts == WorkbookTexts(t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const ResultsTable t = MakeTable(in);
    CheckSaved(t);
    CheckCopied(t);
    CheckWorkbook(t);
    return 0;
}
