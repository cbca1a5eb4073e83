#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tessaly {

// Which word of a page each unit of the page's text comes from, so that an
// occurrence found in the text (by the same matching as the search) can be
// put on the page where its words are.
//
// The words are those the converter lays out on the page, in its reading
// order: the text is made of them, joined by white space, except that a word
// hyphenated at the end of a line comes without its hyphen and joined to the
// next. A word whose characters are not found in the text where it should be
// is looked for a little further on; what lies between belongs to no word.
//
// Working it out reads every word against the text; a repeat search takes it
// from where the first one kept it (Saved, FromSaved) with the page's words.
class WordAlignment {
  public:
    WordAlignment(const QString& text, const QList<QString>& words);
    // The alignment Saved() gave for this text and a page of wordCount
    // words; nothing when the bytes are not one.
    static std::optional<WordAlignment> FromSaved(const QString& text, QByteArrayView saved,
                                                  qsizetype wordCount);
    QByteArray Saved() const;

    // A part of one word: the share of its characters (units) before where the
    // part begins and before where it ends, 0 to 1.
    struct Piece {
        int word = 0;
        double from = 0;
        double to = 1;
    };
    // The words units [begin, end) of the text come from, in text order, one
    // piece per word; nothing when a unit in it that is not white space
    // belongs to no word (the occurrence cannot be placed).
    std::optional<QList<Piece>> PiecesOf(qsizetype begin, qsizetype end) const;

    // How many words were found in the text.
    qsizetype WordsFound() const { return found_.size(); }
    // How many units a word has.
    int WordLength(int word) const { return words_.at(word).length; }

  private:
    WordAlignment() = default;
    static constexpr qsizetype kSavedWordSize = 8;

    // Where a word stands in the text: units [start, start + units) of it
    // (start -1: not in the text), of its length units.
    struct Span {
        int start = -1;
        int units = 0;
        int length = 0;
    };
    QList<Span> words_;
    // The words found in the text, in text order: their spans follow one
    // another without overlapping.
    QList<int> found_;
    QString text_;
};

}  // namespace tessaly
