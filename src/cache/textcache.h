#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

namespace tessaly {

// Extracted text kept between runs, so that searching the same files again
// does not pay for their conversion again. An entry is found by the SHA-256 of
// the PDF's content together with the converter's identity, so the text of an
// older version of a file, or of another converter, is never served. Entries
// are compressed, checked on every read, written whole or not at all, and
// readable by the user alone. Each records the content it belongs to, so an
// entry put in another's place is not served.
class TextCache {
  public:
    static constexpr qint64 kDefaultLimit = 1024LL * 1024 * 1024;

    // folder "": the user's cache folder, whose own folders begin with the
    // organisation's; otherwise the folder is the cache's top.
    explicit TextCache(QString folder = QString(), qint64 limitBytes = kDefaultLimit);

    static QString DefaultFolder();

    QString Folder() const { return folder_; }

    // Why the cache may not be used: one of its folders, the folders of its
    // entries or the identity index can be changed by someone else, so that
    // nothing in it may be believed (nor the paths searched written there).
    struct Problem {
        QString path;
        QString reason;
    };
    // Makes the missing folders first, for the user alone. Nothing when the
    // cache is the user's alone.
    std::optional<Problem> WhyNotUsable() const;

    // The converter's bytes for this content, if they are cached and whole.
    std::optional<QByteArray> Find(const QByteArray& contentHash,
                                   const QByteArray& converterId) const;
    // Stores the converter's bytes; false when the cache cannot be written
    // (the search goes on without it).
    bool Store(const QByteArray& contentHash, const QByteArray& converterId,
               const QByteArray& text) const;
    // Drops the oldest entries until the cache fits its limit, counting the
    // space they take on disk. Only the cache's own entries go: files named
    // and begun as entries are, in the entries' folders, no link followed.
    // Gives the keys of the entries it dropped.
    QList<QByteArray> Trim() const;
    // Trim(), when this object has stored an entry since it last trimmed: a
    // search that only read the cache does not walk all its entries.
    QList<QByteArray> TrimAfterStores() const;
    // What names the entry of this content and converter.
    static QByteArray EntryKey(const QByteArray& contentHash, const QByteArray& converterId);

  private:
    QString EntryPath(const QByteArray& contentHash, const QByteArray& converterId) const;
    // The cache's folders from the top down, made for the user alone where
    // missing; the first that is not the user's alone, or cannot be made.
    std::optional<Problem> MakeFolders() const;

    QString top_;  // the highest folder that is the cache's own
    QString folder_;
    qint64 limit_;
    mutable std::atomic<bool> stored_{false};
};

}  // namespace tessaly
