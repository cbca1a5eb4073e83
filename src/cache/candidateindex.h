#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace tessaly {

// Beside the text cache: for each cached text with a text layer, its
// three-character sequences as IndexedText folds them, so that a search
// reads and scans only the texts that can hold the phrase. It is only ever a
// shortcut: a text it does not know is scanned, and an index that cannot be
// opened, is damaged or of another version costs no more than that (it is
// deleted, started anew and filled again from the texts searches read).
//
// Kept in an SQLite file through Qt SQL: FTS5 with its trigram tokenizer,
// contentless and without positions, one row per cache entry; a table maps
// the entry's key to the row. Each call opens a connection of its own.
class CandidateIndex {
  public:
    explicit CandidateIndex(QString file);
    // Where the index of the text cache in cacheFolder lives.
    static QString FileIn(const QString& cacheFolder);

    // Before the first file: which texts the index knows, and of those,
    // which can hold every sequence (nothing: the phrase gives none, and
    // every text is scanned).
    void Load(const std::optional<QStringList>& sequences);
    // Whether Load found that this SQLite cannot hold the index (no FTS5 or
    // no trigram tokenizer): every text is scanned, and the file is left
    // alone.
    bool Unsupported() const { return unsupported_; }
    // Whether the text of this cache entry is known not to hold the phrase.
    bool RulesOut(const QByteArray& entryKey) const;
    // Whether the index holds, or is about to hold, this entry's text; false
    // when the index cannot be used.
    bool Holds(const QByteArray& entryKey);
    // Adds the text of a cache entry, in place of what the index held for
    // it; texts are written in batches, the last at Flush.
    void Learn(const QByteArray& entryKey, const QString& text);
    // Before a new text is stored under an entry the index knows: its row
    // goes at once, so that until the new one is written the index rules
    // nothing out by the old text.
    void Replacing(const QByteArray& entryKey);
    void Flush();
    // The entries trimmed from the cache go.
    void Forget(const QList<QByteArray>& entryKeys);

  private:
    struct Pending {
        QByteArray key;
        QString text;
    };
    void Write(const QList<Pending>& batch) const;

    QString file_;
    bool usable_ = false;
    bool narrowed_ = false;  // a phrase with sequences: candidates_ holds
    bool unsupported_ = false;
    QSet<QByteArray> known_;  // entries the index held at Load
    QSet<QByteArray> candidates_;
    std::mutex mutex_;          // guards what follows
    QSet<QByteArray> learned_;  // added since Load
    QList<Pending> pending_;
    qsizetype pendingSize_ = 0;
};

}  // namespace tessaly
