#include "reference.h"

#include "core/commanderror.h"
#include "extract/textfile.h"
#include "match/fold.h"
#include "match/scan.h"

#include <QDir>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>
#include <functional>
#include <vector>

namespace tessaly {

int FindPhrase(const QString& text, const QString& phrase, int start, bool ignoreCase) {
    return PhraseScanner(text, phrase, ignoreCase).Find(start);
}

QList<Occurrence> FindFolded(const QString& text, const QString& phrase, bool ignoreCase,
                             bool wholeWords) {
    std::vector<FoldedChar> t;
    FoldedStream stream(text, 0, ignoreCase);
    for (FoldedChar f; stream.Next(&f);) {
        t.push_back(f);
    }
    const QList<char32_t> p = FoldPhrase(phrase, ignoreCase);
    QList<Occurrence> found;
    if (p.isEmpty()) {
        return found;
    }
    // Whether the end of a match just before the folded character at i is
    // one: not between a letter and its accents, not inside a word.
    const auto endsAt = [&](std::size_t i) {
        const bool next = i < t.size();
        if (next && t[i].source == t[i - 1].source && IsMark(t[i].c)) {
            return false;
        }
        return !(wholeWords && IsWordCharacter(p.last()) && next && IsWordCharacter(t[i].c));
    };
    // Whether p from k on matches the text from i on.
    std::function<bool(qsizetype, std::size_t)> matches = [&](qsizetype k, std::size_t i) {
        if (k == p.size()) {
            return endsAt(i);
        }
        if (HyphenMayBeAbsent(p, k) && matches(k + 1, i)) {
            return true;
        }
        return i < t.size() && t[i].c == p[k] && matches(k + 1, i + 1);
    };
    for (std::size_t j = 0; j < t.size(); ++j) {
        const qsizetype at = t[j].source;
        const bool first = j == 0 || t[j - 1].source != at;
        if (!t[j].canBegin || (!found.isEmpty() && found.last().position == at + 1)) {
            continue;
        }
        if (wholeWords && IsWordCharacter(p.first()) &&
            (!first || IsWordCharacter(CharacterBefore(text, at)))) {
            continue;
        }
        if (matches(0, j)) {
            found.append(Occurrence{int(at + 1), int(1 + text.left(at).count(u'\f'))});
        }
    }
    return found;
}

QString MakeExcerpt(const QString& text, int position) {
    const int from = position - kExcerptLead;
    const QString dots = QStringLiteral("...");
    return (from >= 1 ? dots : QString()) + text.mid(std::max(from - 1, 0), kExcerptWidth) + dots;
}

QString ReadTextFile(const QString& path) {
    return DecodeConverterText(ReadFileBytes(path));
}

}  // namespace tessaly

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
