#pragma once

#include <QList>
#include <QString>

namespace tessaly {

// One character of a text as the reader sees it: white space runs, quotes,
// hyphens and ligatures folded, each cluster of a letter and its accents in
// its canonical composed form, case folded (Unicode's full case folding: ß
// is ss) when case is ignored.
struct FoldedChar {
    char32_t c = 0;
    qsizetype source = 0;  // index of the first unit of the original it comes from
    // Whether a match may begin here: not after the letter of a cluster (an
    // accent), nor in a cluster that begins with what joins the one before,
    // but inside a ligature, whose letters stand for themselves, as do those
    // one character folds to.
    bool canBegin = true;
};

// Walks a text from a unit that begins a cluster, one folded character at a
// time. Reads nothing before from.
class FoldedStream {
  public:
    FoldedStream(const QString& text, qsizetype from, bool ignoreCase);

    // The next folded character; false at the end of the text.
    bool Next(FoldedChar* out) {
        if (head_ < count_) {
            const Slot& slot = buffer_[head_++];
            *out = FoldedChar{slot.c, slot.source, slot.canBegin};
            return true;
        }
        while (pos_ < n_) {
            const char16_t u = s_[pos_];
            // Nearly every text is mostly ASCII: a letter that no accent
            // follows stands for itself.
            if (u < 0x80 && u >= 0x20 && u != 0x7F &&
                (pos_ + 1 == n_ || (s_[pos_ + 1] < 0x80 && (u != 0x20 || s_[pos_ + 1] > 0x20)))) {
                // So is a space between two words.
                *out = FoldedChar{ignoreCase_ && u >= 'A' && u <= 'Z' ? char32_t(u + 32) : u, pos_,
                                  true};
                ++pos_;
                return true;
            }
            if (Fill()) {
                const Slot& slot = buffer_[head_++];
                *out = FoldedChar{slot.c, slot.source, slot.canBegin};
                return true;
            }
        }
        return false;
    }

    // The most folded characters one cluster gives.
    static constexpr int kMaxCluster = 96;

    // Whether what has been read ends where a cluster does, and where the
    // next one begins.
    bool AtClusterEnd() const { return head_ == count_; }
    qsizetype Position() const { return pos_; }

  private:
    bool Fill();
    void FillCluster(qsizetype end);
    void Put(char32_t c, qsizetype source, bool canBegin);

    const char16_t* s_;
    qsizetype n_;
    qsizetype pos_;
    bool ignoreCase_;
    // Filled before it is read: a stream is made for every candidate, and
    // clearing 96 entries each time would cost more than the match.
    struct Slot {
        char32_t c;
        qsizetype source;
        bool canBegin;
    };
    Slot buffer_[kMaxCluster];
    int head_ = 0;
    int count_ = 0;
};

// Builds the folding's tables, so that no scan waits for them on its first
// non-ASCII character. Safe from any thread.
void PrepareFolding();

// The phrase folded as every text is.
QList<char32_t> FoldPhrase(const QString& phrase, bool ignoreCase);

// Whether the character at i of a folded phrase is a hyphen that the text may
// also leave out: one between two letters, as in "right-hand", which the
// converter joins to "righthand" where the word was broken at a line end.
bool HyphenMayBeAbsent(const QList<char32_t>& folded, qsizetype i);
bool IsLetter(char32_t c);

// Unicode's full case folding of one character, as the folding does it when
// case is ignored: the one to three characters it writes to out.
int FoldCase(char32_t c, char32_t out[3]);

// Letters, digits, combining marks and '_': what a whole word may not touch.
bool IsWordCharacter(char32_t c);
bool IsMark(char32_t c);

// What the folding makes of one unit of a text.
bool IsFoldedSpace(char16_t u);     // one of the white space characters
bool IsFoldedAway(char16_t u);      // soft hyphen, zero-width characters
bool JoinsPrevious(char16_t u);     // an accent or another part of a cluster
bool IsFoldedLigature(char16_t u);  // stands for several letters (or a quote...)
// Folds to itself (or its lower case) when nothing joins it; not a surrogate.
bool IsPlain(char16_t u);

// The character at index i: the two halves of a surrogate pair as one.
char32_t CodePointAt(const QString& text, qsizetype i);

// The word character that ends just before index at (ignoring what the
// folding removes), or 0 when there is none.
char32_t CharacterBefore(const QString& text, qsizetype at);

}  // namespace tessaly
