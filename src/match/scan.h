#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace tessaly {

// Positions are 1-based and count 16-bit units of the text; 0 means none.

// The text mapped to lower case one unit at a time, so that every position in
// the result is the same position in the original (QString::toLower() can
// change the length, for example for U+0130).
QString LowerCaseKeepingPositions(const QString& text);

// The lower case of one character as LowerCaseKeepingPositions maps it.
char32_t LowerCase(char32_t c);

// True when the text has pages (the converter ends each with a form feed) and
// nothing but white space on them: a scan without a text layer. Stops at the
// first other character, so an ordinary text costs next to nothing.
bool PagesWithoutText(const QString& text);

// The page of each occurrence: 1 plus the form feeds (the converter's page
// ends) before it. Positions must come in increasing order, as the scan finds
// them; each part of the text is counted once, so the pages cost one pass.
class PageCounter {
  public:
    explicit PageCounter(const QString& text) : text_(text) {}
    // Counting on from the unit at index from, which is on page.
    PageCounter(const QString& text, qsizetype from, int page)
        : text_(text), counted_(from), page_(page) {}
    int PageAt(int position);

  private:
    const QString& text_;
    qsizetype counted_ = 0;  // units before this have been counted
    int page_ = 1;
};

inline constexpr int kExcerptLead = 15;
inline constexpr int kExcerptWidth = 30;

// An occurrence: its 1-based position and its page, 1 plus the form feeds
// before it.
struct Occurrence {
    int position = 0;
    int page = 1;
};

// The excerpt shown for an occurrence at position: 15 units before it and 15
// from it on, always followed by "...", and led by "..." unless the
// occurrence starts within the first 15 units. The excerpts of one text's
// occurrences are made in one allocation for all of them: each is an
// ordinary QString that shares it (and is copied first when changed). The
// block lives as long as one of them does.
class ExcerptMaker {
  public:
    ExcerptMaker(const QString& text, qsizetype count);
    // At most count times.
    QString Make(int position);

  private:
    const QString& text_;
    QString block_;
    qsizetype used_ = 0;
};

// Scans one text for every (overlapping) occurrence. Nothing is copied: the
// text is shared, and when case is ignored each unit is mapped as it is
// compared, exactly as LowerCaseKeepingPositions maps it. Candidates are found
// 8 units at a time by the units the occurrence must begin and end with, and
// compared one by one until that has cost more than kWorkPerUnit units for
// each unit of the text so far, plus the allowance; then the rest of the
// text is scanned in one pass (Knuth-Morris-Pratt).
class PhraseScanner {
  public:
    static constexpr qsizetype kWorkPerUnit = 8;
    static constexpr qsizetype kWorkAllowance = qsizetype(1) << 16;

    // Tests and the fuzzer give a small or negative allowance, to reach the
    // one-pass scan on short texts.
    PhraseScanner(QString text, const QString& phrase, bool ignoreCase,
                  qsizetype workAllowance = kWorkAllowance);
    // The next occurrence at or after start, or 0.
    int Find(int start) const;
    // Every occurrence in text order, each with its page, in one pass over
    // the text: what Find from 1 on and PageCounter give.
    QList<Occurrence> FindAll() const;
    // The same, each handed to each as it is found. Looks at stop at least
    // every 64K units of the text and every 1M units compared; false when
    // stop was set first.
    bool ForEach(const std::atomic<bool>* stop,
                 const std::function<void(const Occurrence&)>& each) const;

  private:
    // The units a unit of the text may be for it to match one of the needle,
    // at most kMaxUnits of them; none when the unit can only be told in
    // context (a surrogate).
    static constexpr int kMaxUnits = 4;
    struct Filter {
        qsizetype offset = 0;  // from the start of the occurrence
        char16_t units[kMaxUnits] = {};
        int count = 0;
    };
    bool Matches(qsizetype at) const;
    Filter UnitsMatching(qsizetype offset) const;
    char16_t UnitAt(qsizetype i) const;
    // The occurrences found by their first units, until stopped (false) or
    // until they cost too much: then *linearAfter is where the one-pass scan
    // goes on, on *linearPage.
    bool ByCandidates(const std::atomic<bool>* stop,
                      const std::function<void(const Occurrence&)>& each, qsizetype* linearAfter,
                      int* linearPage) const;
    bool ScanOn(qsizetype after, int page, const std::atomic<bool>* stop,
                const std::function<void(const Occurrence&)>& each) const;

    QString text_;
    QString needle_;  // lower-cased when case is ignored
    bool ignoreCase_;
    qsizetype workAllowance_;
    Filter first_;
    Filter second_;
};

}  // namespace tessaly
