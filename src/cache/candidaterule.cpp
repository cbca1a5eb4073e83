#include "cache/candidaterule.h"

#include "match/fold.h"

#include <QList>

namespace tessaly {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool Indexable(char32_t c) {
    return c >= 0x20 && !(c >= 0xD800 && c <= 0xDFFF) && c != kReplacement && c <= 0x10FFFF;
}

void AppendCharacter(QString& out, char32_t c) {
    const char32_t shown = Indexable(c) ? c : kReplacement;
    if (shown > 0xFFFF) {
        out.append(QChar::highSurrogate(shown));
        out.append(QChar::lowSurrogate(shown));
    } else {
        out.append(QChar(char16_t(shown)));
    }
}

// Every sequence of three indexable characters in folded.
void AddSequences(const QList<char32_t>& folded, QStringList* out) {
    for (qsizetype i = 0; i + 3 <= folded.size(); ++i) {
        if (!Indexable(folded[i]) || !Indexable(folded[i + 1]) || !Indexable(folded[i + 2])) {
            continue;
        }
        QString sequence;
        for (qsizetype k = i; k < i + 3; ++k) {
            AppendCharacter(sequence, folded[k]);
        }
        if (!out->contains(sequence)) {
            out->append(sequence);
        }
    }
}

bool PrintableAscii(char16_t u) {
    return u >= 0x20 && u < 0x7F;
}

// Exact characters match unit by unit, so an occurrence need not fold as the
// phrase does alone: an accent after its last letter joins that letter, a
// phrase may begin with an accent, and case is ignored before canonical
// forms are made rather than after. Only the printable ASCII units followed,
// within the phrase, by another one fold in the text exactly as they do in
// the phrase, whatever stands around the occurrence.
QList<QList<char32_t>> FoldedSafeRuns(const QString& phrase) {
    QList<QList<char32_t>> runs;
    QString run;
    for (qsizetype i = 0; i < phrase.size(); ++i) {
        const bool safe = i + 1 < phrase.size() && PrintableAscii(phrase.at(i).unicode()) &&
                          PrintableAscii(phrase.at(i + 1).unicode());
        if (safe) {
            run.append(phrase.at(i));
        } else if (!run.isEmpty()) {
            runs.append(FoldPhrase(run, true));
            run.clear();
        }
    }
    if (!run.isEmpty()) {
        runs.append(FoldPhrase(run, true));
    }
    return runs;
}

}  // namespace

QString IndexedText(const QString& text) {
    QString out;
    out.reserve(text.size());
    FoldedStream stream(text, 0, true);
    FoldedChar f;
    while (stream.Next(&f)) {
        AppendCharacter(out, f.c);
    }
    return out;
}

std::optional<QStringList> RequiredSequences(const QString& phrase, const MatchOptions& options) {
    QStringList sequences;
    if (options.exactCharacters) {
        for (const QList<char32_t>& run : FoldedSafeRuns(phrase)) {
            AddSequences(run, &sequences);
        }
    } else {
        // An occurrence as the reader sees it is the folded phrase, in the
        // case of the text; the index holds the folded text in lower case.
        // A hyphen that may be absent is in some occurrences and not in
        // others: only the sequences of the parts between such hyphens are
        // in every one.
        const QList<char32_t> folded = FoldPhrase(phrase, true);
        qsizetype part = 0;
        for (qsizetype i = 0; i <= folded.size(); ++i) {
            if (i == folded.size() || HyphenMayBeAbsent(folded, i)) {
                AddSequences(folded.mid(part, i - part), &sequences);
                part = i + 1;
            }
        }
    }
    if (sequences.isEmpty()) {
        return std::nullopt;
    }
    return sequences;
}

QString SequenceQuery(const QStringList& sequences) {
    QStringList quoted;
    for (QString s : sequences) {
        quoted.append(u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"');
    }
    return quoted.join(QStringLiteral(" AND "));
}

}  // namespace tessaly
