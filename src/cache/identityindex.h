#pragma once

#include "core/system.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace tessaly {

// What tells one version of a file from another without reading it.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;

    static FileIdentity Of(const FileStatus& st) {
        return {st.device, st.inode, st.size, st.mtimeNs, st.ctimeNs};
    }
    bool operator==(const FileIdentity&) const = default;
};

// Remembers, per path, the identity of the file last read there and the
// SHA-256 of its content, so that a file unchanged since can find its text in
// the text cache without being read again. It is only ever a shortcut: a row
// it cannot be sure of is ignored and the file read as if there were none,
// and an index that cannot be opened, or is damaged, costs no more than that
// (a damaged one is deleted and started anew).
//
// Kept in an SQLite file through Qt SQL. Each call opens a connection of its
// own on the calling thread and closes it before it returns, so the object
// may be used from any thread, one call at a time.
class IdentityIndex {
  public:
    struct Row {
        FileIdentity identity;
        QByteArray contentHash;  // SHA-256 of the file's bytes; empty: forget the path
        qint64 recordedNs = 0;   // the clock just before the identity was taken
    };
    // By the path's bytes (EncodeFileName), absolute.
    using Rows = QHash<QByteArray, Row>;

    // A row is trusted only when both times of the file lie at least this far
    // before the row was recorded. Any change later than that moves them, even
    // on file systems that keep times to 2 s (FAT) and with the kernel's
    // coarse clock a tick behind; a change within it may leave them as they
    // were.
    static constexpr qint64 kRacyNs = 3'000'000'000;
    // The most rows kept; beyond it those recorded longest ago go first.
    static constexpr int kMaxRows = 200'000;

    // file: the SQLite file; its folder is created (for the user alone) when
    // missing.
    explicit IdentityIndex(QString file);
    // Where the index of the text cache in cacheFolder lives.
    static QString FileIn(const QString& cacheFolder);
    QString File() const { return file_; }

    // The realtime clock, in the ns of the file times.
    static qint64 Now();

    // The rows of these paths, read in one query: those of the folder they
    // all lie in, which may be more. None when the index is missing,
    // unreadable or damaged (a damaged one is then made anew, empty). No
    // paths: every row.
    Rows Load(const QList<QByteArray>& paths = {}) const;
    // Writes the rows (an empty content hash deletes the path's row) in one
    // transaction. False when the index cannot be written.
    bool Save(const Rows& rows) const;

    // The content hash the row gives for a file that now has this identity:
    // empty unless every part of the identity is known and equal, and the
    // row was recorded safely after the file's last change.
    static QByteArray TrustedHash(const Row& row, const FileIdentity& now);

  private:
    QString file_;
};

}  // namespace tessaly
