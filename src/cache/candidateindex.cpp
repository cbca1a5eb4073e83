/*
 * Answers, from memory, which cache entries a search can skip, and records the folded texts of the
 * entries it reads in an SQLite trigram table. Load runs first: it reads the keys the file holds
 * into known_ and the keys matching every required sequence into candidates_. After that, RulesOut
 * and Holds only consult those sets and learned_. Learn queues texts under mutex_ and writes a
 * batch once it is large enough, and Flush writes whatever is left. Replacing and Forget delete
 * entry rows. Each call that touches the file opens its own Connection.
 */
#include "cache/candidateindex.h"

#include "cache/candidaterule.h"
#include "cache/sqlitefile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace tessaly {

namespace {

using sqlite::Connection;
using sqlite::Exec;
using sqlite::Health;
using sqlite::Judge;
using sqlite::QueryValue;

constexpr int kApplicationId = 0x54534c43;  // "TSLC"
// 2: the texts case folded by Unicode's full case folding (ß is ss).
constexpr int kSchemaVersion = 2;
// Texts are written this many characters at a time: few transactions while a
// cold search fills the cache, little held in memory.
constexpr qsizetype kBatchCharacters = qsizetype(8) << 20;
// Rows of trimmed entries stay in the sequences (a contentless table cannot
// delete a row without its text); past this many per entry kept, the index
// is started anew.
constexpr qint64 kMostDeadPerLive = 2;
// With 1,000 live entries, the index is rebuilt once more than 10,000 + 2 × 1,000 = 12,000 ids
// have been handed out beyond the live ones.
constexpr qint64 kDeadAllowed = 10'000;

// Creates the tables in a new, empty file; a file that has tables already
// must be ours, in this version.
Health Prepare(QSqlDatabase& db) {
    // The texts and the sequences are folded to lower case before they get here, so the tokenizer
    // keeps case as it is. Because the table is contentless with detail=none, it answers MATCH
    // only and stores no text or positions.
    return sqlite::Prepare(
        db,
        {QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "key BLOB UNIQUE NOT NULL)"),
         QStringLiteral("CREATE VIRTUAL TABLE sequences USING fts5(text, content='', "
                        "detail=none, tokenize='trigram case_sensitive 1')")},
        kApplicationId, kSchemaVersion);
}

// The keys one query gives, bound to value unless it is empty.
Health ReadKeys(QSqlDatabase& db, const QString& sql, const QString& value,
                QSet<QByteArray>* keys) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        return Judge(q.lastError());
    }
    // With an empty value nothing is bound, so a query with a placeholder must be given a
    // non-empty value.
    if (!value.isEmpty()) {
        q.addBindValue(value);
    }
    if (!q.exec()) {
        return Judge(q.lastError());
    }
    while (q.next()) {
        keys->insert(q.value(0).toByteArray());
    }
    // An error raised by next() partway through the rows counts as a failure, not as the end of
    // the rows.
    return q.lastError().isValid() ? Judge(q.lastError()) : Health::Ready;
}

// Too many rows of trimmed entries: the index is better made anew.
Health CountDead(QSqlDatabase& db, qint64 live) {
    QSqlQuery q(db);
    // sqlite_sequence keeps the highest id AUTOINCREMENT has issued, and ids are never reused. So
    // seq minus the live count is the number of deleted entries, whose sequences rows linger.
    if (!q.exec(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'entries'"))) {
        return Judge(q.lastError());
    }
    // No row means nothing was ever inserted, which counts as 0 made.
    const qint64 made = q.next() ? q.value(0).toLongLong() : 0;
    return made - live > kDeadAllowed + kMostDeadPerLive * live ? Health::Damaged : Health::Ready;
}

// Runs the statements of one batch in one transaction.
template <class Each>
Health InTransaction(QSqlDatabase& db, const Each& each) {
    // IMMEDIATE takes the write lock at the start, so a busy file fails here rather than in the
    // middle of the batch.
    if (Health h = Exec(db, QStringLiteral("BEGIN IMMEDIATE")); h != Health::Ready) {
        return h;
    }
    Health h = each();
    // COMMIT runs only after every statement succeeded; any failure, including one in COMMIT
    // itself, is rolled back.
    h = h == Health::Ready ? Exec(db, QStringLiteral("COMMIT")) : h;
    if (h != Health::Ready) {
        Exec(db, QStringLiteral("ROLLBACK"));
    }
    return h;
}

}  // namespace

CandidateIndex::CandidateIndex(QString file) : file_(std::move(file)) {}

QString CandidateIndex::FileIn(const QString& cacheFolder) {
    return cacheFolder + QStringLiteral("/candidates.sqlite");
}

void CandidateIndex::Load(const std::optional<QStringList>& sequences) {
    if (!QSqlDatabase::isDriverAvailable(sqlite::kDriver)) {
        return;
    }
    // A Damaged or mismatched file is discarded and opened once more fresh. Unsupported and
    // Unavailable stop at once. Both sets are cleared on each attempt so that a half-finished read
    // leaves no keys behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        known_.clear();
        candidates_.clear();
        Health h = Health::Unavailable;
        {
            // The connection is scoped so that it is closed before Discard removes the file.
            Connection c(file_);
            h = c.Db().isOpen() ? sqlite::Check(c.Db()) : Judge(c.Db().lastError());
            h = h == Health::Ready ? Prepare(c.Db()) : h;
            if (h == Health::Ready) {
                h = ReadKeys(c.Db(), QStringLiteral("SELECT key FROM entries"), {}, &known_);
            }
            // The dead count needs the number of live keys, so it runs only after they are read.
            h = h == Health::Ready ? CountDead(c.Db(), known_.size()) : h;
            if (h == Health::Ready && sequences) {
                h = ReadKeys(c.Db(),
                             QStringLiteral("SELECT e.key FROM sequences JOIN entries e ON e.id "
                                            "= sequences.rowid WHERE sequences MATCH ?"),
                             SequenceQuery(*sequences), &candidates_);
            }
        }
        if (h == Health::Ready) {
            usable_ = true;
            // Without sequences candidates_ stays empty, and narrowed_ false keeps RulesOut from
            // treating that as "no candidates".
            narrowed_ = sequences.has_value();
            return;
        }
        if (h == Health::Unsupported) {
            unsupported_ = true;  // the file is not to blame: it stays
            break;
        }
        if (h == Health::Unavailable) {
            break;  // locked, or out of reach: every text is scanned
        }
        sqlite::Discard(file_);
    }
    known_.clear();
    candidates_.clear();
}

bool CandidateIndex::RulesOut(const QByteArray& entryKey) const {
    // known_ is the snapshot taken at Load, so an entry first written after Load is never ruled
    // out.
    return usable_ && narrowed_ && known_.contains(entryKey) && !candidates_.contains(entryKey);
}

bool CandidateIndex::Holds(const QByteArray& entryKey) {
    // known_ changes only in Load, so it is read without the lock; learned_ is filled by Learn
    // under mutex_.
    if (!usable_ || known_.contains(entryKey)) {
        return true;
    }
    const std::lock_guard lock(mutex_);
    return learned_.contains(entryKey);
}

void CandidateIndex::Learn(const QByteArray& entryKey, const QString& text) {
    if (!usable_) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // Only the first Learn of a key since Load is queued; later ones return here.
        if (learned_.contains(entryKey)) {
            return;
        }
        learned_.insert(entryKey);
    }
    // Folding can be long, so it is done between the two locked sections.
    QString indexed = IndexedText(text);
    QList<Pending> batch;
    {
        const std::lock_guard lock(mutex_);
        pendingSize_ += indexed.size();
        pending_.append(Pending{entryKey, std::move(indexed)});
        if (pendingSize_ >= kBatchCharacters) {
            // The full batch is swapped out under the lock and written after it is released, so
            // other threads are not held while SQL runs.
            batch.swap(pending_);
            pendingSize_ = 0;
        }
    }
    Write(batch);
}

void CandidateIndex::Flush() {
    QList<Pending> batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(pending_);
        pendingSize_ = 0;
    }
    Write(batch);
}

void CandidateIndex::Write(const QList<Pending>& batch) const {
    if (batch.isEmpty()) {
        return;
    }
    Connection c(file_);
    if (!c.Db().isOpen() || Prepare(c.Db()) != Health::Ready) {
        return;
    }
    const Health h = InTransaction(c.Db(), [&] {
        QSqlQuery forget(c.Db());
        QSqlQuery entry(c.Db());
        QSqlQuery text(c.Db());
        // For each key the old entries row is deleted and a new one inserted, so AUTOINCREMENT
        // gives a fresh id. The text goes in under that id as rowid, while the old sequences row
        // stays behind as a dead row.
        if (!forget.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?")) ||
            !entry.prepare(QStringLiteral("INSERT INTO entries (key) VALUES (?)")) ||
            !text.prepare(QStringLiteral("INSERT INTO sequences (rowid, text) VALUES (?, ?)"))) {
            return Health::Damaged;
        }
        for (const Pending& p : batch) {
            forget.addBindValue(p.key);
            entry.addBindValue(p.key);
            if (!forget.exec() || !entry.exec()) {
                return Judge(forget.lastError().isValid() ? forget.lastError() : entry.lastError());
            }
            text.addBindValue(entry.lastInsertId());
            text.addBindValue(p.text);
            if (!text.exec()) {
                return Judge(text.lastError());
            }
        }
        return Health::Ready;
    });
    // Only a Damaged result discards the file; a lock or another failure leaves it as it is.
    if (h == Health::Damaged) {
        sqlite::Discard(file_);
    }
}

void CandidateIndex::Replacing(const QByteArray& entryKey) {
    // Only keys held at Load can have an old row; a key learned since has its row replaced by
    // Write itself.
    if (usable_ && known_.contains(entryKey)) {
        Forget({entryKey});
    }
}

void CandidateIndex::Forget(const QList<QByteArray>& entryKeys) {
    if (!usable_ || entryKeys.isEmpty()) {
        return;
    }
    Connection c(file_);
    if (!c.Db().isOpen() || Prepare(c.Db()) != Health::Ready) {
        return;
    }
    InTransaction(c.Db(), [&] {
        QSqlQuery forget(c.Db());
        if (!forget.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"))) {
            return Judge(forget.lastError());
        }
        for (const QByteArray& key : entryKeys) {
            forget.addBindValue(key);
            if (!forget.exec()) {
                return Judge(forget.lastError());
            }
        }
        return Health::Ready;
    });
}

}  // namespace tessaly
