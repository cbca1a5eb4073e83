#include "reference.h"

#include "core/commanderror.h"
#include "extract/textfile.h"
#include "match/scan.h"

#include <QDir>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>

namespace search {

int FindPhrase(const QString& text, const QString& phrase, int start, bool ignoreCase) {
    return PhraseScanner(text, phrase, ignoreCase).Find(start);
}

QString MakeExcerpt(const QString& text, int position) {
    const int from = position - kExcerptLead;
    const QString dots = QStringLiteral("...");
    return (from >= 1 ? dots : QString()) + text.mid(std::max(from - 1, 0), kExcerptWidth) + dots;
}

QString ReadTextFile(const QString& path) {
    return DecodeConverterText(ReadFileBytes(path));
}

}  // namespace search

namespace results {

QString SaveListViewText(const ResultsTable& table) {
    if (table.rows.isEmpty()) {
        return {};
    }
    QString text;
    const auto line = [&](auto cellOf, const ResultRow& shown) {
        for (int c = 0; c < table.ColumnCount(); ++c) {
            if (!ColumnText(shown, c).isEmpty()) {
                text += cellOf(c) + u'\t';
            }
        }
        text += u"\r\n";
    };
    line([&](int c) { return table.headers.at(c); }, table.rows.front());
    for (const ResultRow& row : table.rows) {
        line([&](int c) { return ColumnText(row, c); }, row);
    }
    return text;
}

void WriteTextFile(const QString& text, const QString& path) {
    QSaveFile file(path);
    QStringEncoder encoder(QStringEncoder::System, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text + QStringLiteral("\r\n"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw CommandError(QStringLiteral("Cannot write %1: %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

}  // namespace results
