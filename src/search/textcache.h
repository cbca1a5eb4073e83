#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace search {

// Extracted text kept between runs, so that searching the same files again
// does not pay for their conversion again. An entry is found by the SHA-256 of
// the PDF's content together with the converter's identity, so the text of an
// older version of a file, or of another converter, is never served. Entries
// are compressed, checked on every read, written whole or not at all, and
// readable by the user alone.
class TextCache {
  public:
    static constexpr qint64 kDefaultLimit = 1024LL * 1024 * 1024;

    // folder "": the user's cache folder.
    explicit TextCache(QString folder = QString(), qint64 limitBytes = kDefaultLimit);

    static QString DefaultFolder();
    // What makes one converter different from another: its path, size and
    // time of last change.
    static QByteArray ConverterIdentity(const QString& converterPath);

    QString Folder() const { return folder_; }

    // The converter's bytes for this content, if they are cached and whole.
    std::optional<QByteArray> Find(const QByteArray& contentHash,
                                   const QByteArray& converterId) const;
    // Stores the converter's bytes; false when the cache cannot be written
    // (the search goes on without it).
    bool Store(const QByteArray& contentHash, const QByteArray& converterId,
               const QByteArray& text) const;
    // Drops the oldest entries until the cache fits its limit.
    void Trim() const;

  private:
    QString EntryPath(const QByteArray& contentHash, const QByteArray& converterId) const;

    QString folder_;
    qint64 limit_;
};

}  // namespace search
