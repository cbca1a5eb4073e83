#pragma once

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
class WordAlignment {
  public:
    WordAlignment(const QString& text, const QList<QString>& words);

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
    int WordsFound() const { return found_; }

  private:
    // For each unit of the text: its word (-1: none) and where in it.
    QList<int> word_;
    QList<int> offset_;
    QList<int> wordLength_;
    QString text_;
    int found_ = 0;
};

}  // namespace tessaly
