/*
 * Stores, for each file path, the file's device, inode, size, mtime and ctime together with its
 * content SHA-256 and the time the row was recorded, so that a later run can reuse the hash
 * without reading the file. Load reads only the rows under the common folder of the given paths.
 * Like the candidate index, it tries twice and discards a damaged file in between. Save writes or
 * deletes rows in one transaction and trims the table to kMaxRows. TrustedHash decides whether a
 * stored hash still applies to the file as it is now.
 */
#include "cache/identityindex.h"

#include "cache/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace tessaly {

namespace {

using namespace sqlite;

constexpr int kApplicationId = 0x54534c59;  // "TSLY"
constexpr int kSchemaVersion = 1;
// A SHA-256 digest is 32 bytes; ReadRows treats a stored hash of any other length as damage.
constexpr int kHashBytes = 32;

// Creates the table in a new, empty file; a file that has tables already must
// be ours, in this version.
Health Prepare(QSqlDatabase& db) {
    return sqlite::Prepare(
        db,
        {QStringLiteral("CREATE TABLE files (path BLOB PRIMARY KEY NOT NULL, device INTEGER "
                        "NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL, mtime_ns "
                        "INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, content_sha256 BLOB NOT "
                        "NULL, recorded_ns INTEGER NOT NULL) WITHOUT ROWID")},
        kApplicationId, kSchemaVersion);
}

// The folder all paths lie in, with its last '/'; "" when they share none.
QByteArray CommonFolder(const QList<QByteArray>& paths) {
    if (paths.isEmpty()) {
        return {};
    }
    // For "/a/bc/x" and "/a/bd/y" the shared bytes are "/a/b", and cutting after the last '/'
    // gives "/a/". With no shared '/', lastIndexOf gives -1 and left(0) is empty.
    QByteArray common = paths.first();
    for (const QByteArray& path : paths) {
        qsizetype n = 0;
        const qsizetype most = std::min(common.size(), path.size());
        while (n < most && common[n] == path[n]) {
            ++n;
        }
        common.truncate(n);
    }
    return common.left(common.lastIndexOf('/') + 1);
}

// The rows whose path starts with prefix. Blobs sort bytewise, so they are
// one range of the table's key; the next prefix is its end.
Health ReadRows(QSqlDatabase& db, const QByteArray& prefix, IdentityIndex::Rows* rows) {
    // Trailing 0xFF bytes are dropped and the last remaining byte is raised by one, so "/a/" ends
    // before "/a0". An empty or all-0xFF prefix gives no end, and the whole table is read.
    QByteArray end = prefix;
    while (!end.isEmpty() && static_cast<unsigned char>(end.back()) == 0xFF) {
        end.chop(1);
    }
    if (!end.isEmpty()) {
        end.back() = char(static_cast<unsigned char>(end.back()) + 1);
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString select = QStringLiteral(
        "SELECT path, device, inode, size, mtime_ns, ctime_ns, "
        "content_sha256, recorded_ns FROM files");
    if (!end.isEmpty()) {
        select += QStringLiteral(" WHERE path >= ? AND path < ?");
    }
    if (!q.prepare(select)) {
        return Judge(q.lastError());
    }
    if (!end.isEmpty()) {
        q.addBindValue(prefix);
        q.addBindValue(end);
    }
    if (!q.exec()) {
        return Judge(q.lastError());
    }
    while (q.next()) {
        IdentityIndex::Row row;
        // Device and inode are stored as signed 64-bit; casting back to unsigned restores the same
        // bits.
        row.identity.device = quint64(q.value(1).toLongLong());
        row.identity.inode = quint64(q.value(2).toLongLong());
        row.identity.size = q.value(3).toLongLong();
        row.identity.mtimeNs = q.value(4).toLongLong();
        row.identity.ctimeNs = q.value(5).toLongLong();
        row.contentHash = q.value(6).toByteArray();
        row.recordedNs = q.value(7).toLongLong();
        if (row.contentHash.size() != kHashBytes) {
            return Health::Damaged;
        }
        rows->insert(q.value(0).toByteArray(), row);
    }
    return q.lastError().isValid() ? Judge(q.lastError()) : Health::Ready;
}

// Writes or, for an empty content hash, deletes one path's row.
bool Put(QSqlQuery& put, QSqlQuery& forget, const QByteArray& path, const IdentityIndex::Row& row) {
    if (row.contentHash.isEmpty()) {
        forget.addBindValue(path);
        return forget.exec();
    }
    // The order follows the table's columns, since the INSERT names none.
    const QVariantList values = {
        path,
        qint64(row.identity.device),
        qint64(row.identity.inode),
        row.identity.size,
        row.identity.mtimeNs,
        row.identity.ctimeNs,
        row.contentHash,
        row.recordedNs,
    };
    for (const QVariant& v : values) {
        put.addBindValue(v);
    }
    return put.exec();
}

// Drops the rows recorded longest ago beyond the most kept.
Health KeepAtMost(QSqlDatabase& db, qint64 most) {
    QVariant count;
    Health h = QueryValue(db, QStringLiteral("SELECT count(*) FROM files"), &count);
    if (h == Health::Ready && count.toLongLong() > most) {
        // The oldest recorded_ns go first: with 1,050 rows and most 1,000, the 50 oldest are
        // deleted.
        h = Exec(db, QStringLiteral("DELETE FROM files WHERE path IN (SELECT path FROM files "
                                    "ORDER BY recorded_ns LIMIT %1)")
                         .arg(count.toLongLong() - most));
    }
    return h;
}

Health WriteAll(QSqlDatabase& db, const IdentityIndex::Rows& rows) {
    if (Health h = Exec(db, QStringLiteral("BEGIN IMMEDIATE")); h != Health::Ready) {
        return h;
    }
    Health h = Health::Ready;
    {
        QSqlQuery put(db);
        QSqlQuery forget(db);
        if (!put.prepare(
                QStringLiteral("INSERT OR REPLACE INTO files VALUES (?, ?, ?, ?, ?, ?, ?, ?)")) ||
            !forget.prepare(QStringLiteral("DELETE FROM files WHERE path = ?"))) {
            // A failed prepare leaves h not Ready, so the loop writes nothing and the transaction
            // is rolled back.
            h = Judge(put.lastError().isValid() ? put.lastError() : forget.lastError());
        }
        // In the table's order, so that neighbours land on the same pages.
        QList<QByteArray> paths = rows.keys();
        std::sort(paths.begin(), paths.end());
        for (auto it = paths.cbegin(); it != paths.cend() && h == Health::Ready; ++it) {
            if (!Put(put, forget, *it, rows.value(*it))) {
                h = Judge(put.lastError().isValid() ? put.lastError() : forget.lastError());
            }
        }
    }
    if (h == Health::Ready) {
        // Trimming happens inside the same transaction, so the write and the trim are committed
        // together or not at all.
        h = KeepAtMost(db, IdentityIndex::kMaxRows);
    }
    if (h == Health::Ready) {
        h = Exec(db, QStringLiteral("COMMIT"));
    }
    if (h != Health::Ready) {
        Exec(db, QStringLiteral("ROLLBACK"));
    }
    return h;
}

}  // namespace

IdentityIndex::IdentityIndex(QString file) : file_(std::move(file)) {}

QString IdentityIndex::FileIn(const QString& cacheFolder) {
    return cacheFolder + QStringLiteral("/identity.sqlite");
}

qint64 IdentityIndex::Now() {
    // Nanoseconds since the epoch, on the same scale as the mtime_ns and ctime_ns it is compared
    // with in TrustedHash.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

IdentityIndex::Rows IdentityIndex::Load(const QList<QByteArray>& paths) const {
    if (!QSqlDatabase::isDriverAvailable(kDriver)) {
        return {};
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        Rows rows;
        Health h = Health::Unavailable;
        {
            Connection c(file_);
            if (c.Db().isOpen()) {
                h = Check(c.Db());
                if (h == Health::Ready) {
                    h = Prepare(c.Db());
                }
                if (h == Health::Ready) {
                    h = ReadRows(c.Db(), CommonFolder(paths), &rows);
                }
            } else {
                h = Judge(c.Db().lastError());
            }
        }
        if (h == Health::Ready) {
            return rows;
        }
        // A locked or unreachable file gives no rows and is kept; other failures discard it and
        // try once more.
        if (h == Health::Unavailable) {
            break;  // locked, or out of reach: nothing to mend
        }
        Discard(file_);
    }
    return {};
}

bool IdentityIndex::Save(const Rows& rows) const {
    // Nothing to write counts as success, without opening the file.
    if (rows.isEmpty()) {
        return true;
    }
    if (!QSqlDatabase::isDriverAvailable(kDriver)) {
        return false;
    }
    Connection c(file_);
    return c.Db().isOpen() && Prepare(c.Db()) == Health::Ready &&
           WriteAll(c.Db(), rows) == Health::Ready;
}

QByteArray IdentityIndex::TrustedHash(const Row& row, const FileIdentity& now) {
    // Zeros are what a system that cannot tell gives.
    if (now.device == 0 && now.inode == 0) {
        return {};
    }
    // A time that is zero or negative is treated as unknown, and so is any change in the identity.
    if (now.mtimeNs <= 0 || now.ctimeNs <= 0 || !(row.identity == now)) {
        return {};
    }
    // A row recorded less than kRacyNs after the file's mtime or ctime is refused: a write that
    // soon after the hash was taken could leave the same stamps.
    if (row.recordedNs - now.mtimeNs < kRacyNs || row.recordedNs - now.ctimeNs < kRacyNs) {
        return {};
    }
    return row.contentHash;
}

}  // namespace tessaly
