#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlError;
class QVariant;

// What the text cache's SQLite files share: they are opened only when the
// user alone can change them, one connection per call on the calling thread,
// and a file found damaged is deleted and made anew.
namespace tessaly::sqlite {

inline const QString kDriver = QStringLiteral("QSQLITE");

// Unsupported: this SQLite lacks a module or tokenizer the tables need (FTS5,
// its trigram tokenizer): nothing is wrong with the file.
enum class Health { Ready, Damaged, Unavailable, Unsupported };

// Whether SQLite may open the file: its folder and the files it reads are the
// user's alone, so that no one else has planted rows, or a journal that
// SQLite would roll into them. Makes the file, for the user alone, because
// SQLite follows a link where it creates one.
bool Private(const QString& file);

// The database behind one connection of the calling thread, open when the
// file is private. The connection is removed when this goes, so every query
// on it must be gone by then.
class Connection {
  public:
    explicit Connection(const QString& file);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase& Db() { return db_; }

  private:
    QString name_;
    QSqlDatabase db_;
};

// Whether the error says the file is not a sound database of ours, rather
// than that it cannot be reached now (locked, unreadable, disk full).
Health Judge(const QSqlError& error);
// Runs a statement that gives one value, into *value.
Health QueryValue(QSqlDatabase& db, const QString& sql, QVariant* value);
Health Exec(QSqlDatabase& db, const QString& sql);
// Creates the tables in a new, empty file and stamps it with the
// application id and version; a file that has tables already must carry
// both, else it is Damaged. One transaction: a deferred one, so that a file
// that may only be read is read all the same.
Health Prepare(QSqlDatabase& db, const QStringList& tables, int applicationId, int version);
// Every page read once: a file torn or overwritten shows here.
Health Check(QSqlDatabase& db);
// Deletes the file and whatever SQLite keeps beside it.
void Discard(const QString& file);
// The files SQLite may read as part of this one.
inline constexpr const char* kSuffixes[] = {"", "-journal", "-wal", "-shm"};

}  // namespace tessaly::sqlite
