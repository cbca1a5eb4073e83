// TEMPORARY: replaced by the real placement when it is merged
//
// The page's size from `pdftotext -bbox-layout`, and each occurrence placed
// by a plain word-by-word comparison (letter case ignored, the phrase's
// first and last words may be parts of words): enough to show the preview.
#include "extract/decrypt.h"
#include "extract/process.h"
#include "search/pageplaces.h"

#include <QRegularExpression>
#include <QStandardPaths>

namespace search {

namespace {
// One word of the page: its box in points from the XML, and its text in lower case.
struct Word {
    QRectF box;
    QString text;
};

// Every word element of pdftotext's bbox-layout XML is taken in document order; lowering the text
// here lets matching ignore letter case.
QList<Word> ParseWords(const QString& xml) {
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> words;
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        words.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                      m.captured(5).toLower()});
    }
    return words;
}

// A one-word phrase may sit anywhere inside a word; otherwise the first part must end a word, the
// last must begin one, and those between must equal whole words. For example, "new york" matches
// the words "renew" and "yorker".
bool WordsMatch(const QList<Word>& words, qsizetype at, const QStringList& parts) {
    // A phrase that would run past the page's last word cannot match there.
    if (at + parts.size() > words.size()) {
        return false;
    }
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString& w = words.at(at + k).text;
        const bool first = k == 0;
        const bool last = k == parts.size() - 1;
        const bool ok = first && last ? w.contains(parts.at(k))
                        : first       ? w.endsWith(parts.at(k))
                        : last        ? w.startsWith(parts.at(k))
                                      : w == parts.at(k);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// One rectangle per line the words take.
QList<QRectF> LineBoxes(const QList<Word>& words, qsizetype at, qsizetype count) {
    QList<QRectF> boxes;
    for (qsizetype k = at; k < at + count; ++k) {
        const QRectF& b = words.at(k).box;
        // A word joins the previous rectangle when the centres differ by less than half its
        // height. With height 10, centres 100 and 103 share a line, but 100 and 112 do not.
        if (!boxes.isEmpty() && qAbs(boxes.last().center().y() - b.center().y()) < b.height() / 2) {
            boxes.last() = boxes.last().united(b);
        } else {
            boxes.append(b);
        }
    }
    return boxes;
}
}  // namespace

std::optional<PagePlaces> PlaceOnPage(const PageRequest& request, QString* reason,
                                      const std::atomic<bool>* stop) {
    ShellOptions shell;
    shell.timeout = std::chrono::seconds(20);
    shell.cancel = stop;
    // Output is capped at 64 MiB (64 shifted left by 20 bytes).
    shell.maxOutput = qint64(64) << 20;
    QString source = request.path;
    if (!request.password.isEmpty()) {
        Decryption d =
            Decrypt(DecrypterPath(), request.path, QString::fromUtf8(request.password), shell);
        if (d.result != Decryption::Result::Opened) {
            *reason = d.reason.isEmpty() ? QStringLiteral("password-protected") : d.reason;
            return std::nullopt;
        }
        // The decrypted bytes become pdftotext's standard input, and "-" as the source makes it
        // read them.
        shell.input = std::move(d.pdf);
        source = QStringLiteral("-");
    }
    // Setting -f and -l to the same page converts only that page; the last "-" sends the XML to
    // standard output.
    const QString n = QString::number(request.page);
    const ShellOutcome o =
        ShellAndWait(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                     {QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                      QStringLiteral("-bbox-layout"), source, QStringLiteral("-")},
                     shell);
    static const QRegularExpression pageTag(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    const QString xml = QString::fromUtf8(o.output);
    const auto size = pageTag.match(xml);
    // A run that succeeds but has no page tag also fails, since the page size is unknown.
    if (!o.Succeeded() || !size.hasMatch()) {
        *reason = o.errorLine.isEmpty() ? QStringLiteral("the page's words could not be read")
                                        : o.errorLine;
        return std::nullopt;
    }
    PagePlaces places;
    places.size = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    // The phrase is split on spaces alone, with empty parts dropped; a phrase made only of spaces
    // gives no parts, so no occurrences.
    const QStringList parts = request.phrase.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QList<Word> words = ParseWords(xml);
    // Every word index is tried, so overlapping occurrences are each reported.
    for (qsizetype i = 0; !parts.isEmpty() && i < words.size(); ++i) {
        if (WordsMatch(words, i, parts)) {
            places.occurrences.append(LineBoxes(words, i, parts.size()));
        }
    }
    return places;
}

}  // namespace search
