#include "cache/sqlitefile.h"

#include "core/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace tessaly::sqlite {

namespace {
// SQLite's result codes for a query on a table or column that is not there,
// a damaged file, and a file that is not a database.
constexpr int kSqliteError = 1;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

std::atomic<int> connections{0};
}  // namespace

bool Private(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    QString reason;
    if (!StatLink(folder).exists) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        MakePrivateFolder(folder, &reason);
    }
    if (!IsUsersAlone(folder, &reason)) {
        return false;
    }
    for (const char* suffix : kSuffixes) {
        const QString path = file + QLatin1String(suffix);
        // SQLite would open a pipe there, and wait on it for ever.
        const FileStatus st = StatLink(path);
        if (!IsUsersAlone(path, &reason) || (st.exists && !st.isFile)) {
            return false;
        }
    }
    return MakePrivateFile(file);
}

Connection::Connection(const QString& file)
    : name_(QStringLiteral("tessaly-sqlite-%1").arg(connections.fetch_add(1))) {
    db_ = QSqlDatabase::addDatabase(kDriver, name_);
    db_.setDatabaseName(file);
    // Another Tessaly, or another worker, may be writing; its transaction is
    // short.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (Private(file)) {
        db_.open();
    }
}

Connection::~Connection() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

Health Judge(const QSqlError& error) {
    const QString said = error.databaseText();
    if (said.contains(QLatin1String("no such module")) ||
        said.contains(QLatin1String("no such tokenizer"))) {
        return Health::Unsupported;
    }
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
    if (!ok) {
        return Health::Unavailable;
    }
    const bool damaged =
        code == kSqliteError || code == kSqliteCorrupt || code == kSqliteNotADatabase;
    return damaged ? Health::Damaged : Health::Unavailable;
}

Health QueryValue(QSqlDatabase& db, const QString& sql, QVariant* value) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        return q.lastError().isValid() ? Judge(q.lastError()) : Health::Damaged;
    }
    *value = q.value(0);
    return Health::Ready;
}

Health Exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    return q.exec(sql) ? Health::Ready : Judge(q.lastError());
}

Health Prepare(QSqlDatabase& db, const QStringList& tables, int applicationId, int version) {
    if (Health h = Exec(db, QStringLiteral("BEGIN")); h != Health::Ready) {
        return h;
    }
    QVariant count;
    QVariant id;
    QVariant stamped;
    Health h = QueryValue(db, QStringLiteral("SELECT count(*) FROM sqlite_master"), &count);
    if (h == Health::Ready && count.toInt() == 0) {
        const QStringList statements =
            tables + QStringList{QStringLiteral("PRAGMA application_id = %1").arg(applicationId),
                                 QStringLiteral("PRAGMA user_version = %1").arg(version)};
        for (const QString& sql : statements) {
            if (h == Health::Ready) {
                h = Exec(db, sql);
            }
        }
    } else if (h == Health::Ready) {
        h = QueryValue(db, QStringLiteral("PRAGMA application_id"), &id);
        if (h == Health::Ready) {
            h = QueryValue(db, QStringLiteral("PRAGMA user_version"), &stamped);
        }
        if (h == Health::Ready && (id.toInt() != applicationId || stamped.toInt() != version)) {
            h = Health::Damaged;
        }
    }
    h = h == Health::Ready ? Exec(db, QStringLiteral("COMMIT")) : h;
    if (h != Health::Ready) {
        Exec(db, QStringLiteral("ROLLBACK"));
    }
    return h;
}

Health Check(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)")) || !q.next()) {
        return q.lastError().isValid() ? Judge(q.lastError()) : Health::Damaged;
    }
    return q.value(0).toString() == QLatin1String("ok") ? Health::Ready : Health::Damaged;
}

void Discard(const QString& file) {
    for (const char* suffix : kSuffixes) {
        QFile::remove(file + QLatin1String(suffix));
    }
}

}  // namespace tessaly::sqlite
