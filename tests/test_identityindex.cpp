// The index that lets an unchanged file find its cached text unread: when a
// row may be believed, and that no state of the index can make a search give
// a file a text that is not its own.
#include "cache/identityindex.h"
#include "cache/textcache.h"
#include "core/filename.h"
#include "core/system.h"
#include "search/searchrun.h"
#include "standin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {
// Nanoseconds in a second; the identity's times are kept in nanoseconds.
constexpr qint64 kSecond = 1'000'000'000;

// Writes the file in place, so that an existing file keeps its inode.
bool Write(const QString& path, const QByteArray& bytes) {
    // Opened with O_TRUNC on the existing path rather than by writing a new file, so the inode
    // stays the same; sameSizeRewriteIsNeverServedStale depends on that. The bytes are wrapped by
    // FakePdf before writing.
    const int fd = ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const QByteArray pdf = FakePdf(bytes);
    const bool ok = fd >= 0 && ::write(fd, pdf.constData(), pdf.size()) == pdf.size();
    // True only if the open, the full write and the close all succeed; close is not reached when
    // the open failed.
    return fd >= 0 && ::close(fd) == 0 && ok;
}
}  // namespace

class TestIdentityIndex : public QObject {
    Q_OBJECT
  private:
    // Made anew by init for each test, so no test sees another's files, cache or log.
    std::unique_ptr<QTemporaryDir> dir_;
    SearchOptions options_;
    // Left empty when the run reports no cache problem; cacheIsUsedOnlyWhenTheUsersAlone reads it
    // as "the cache is used".
    std::optional<TextCache::Problem> problem_;  // of the last run

    QString Path(const char* name) const {
        // The name's bytes are appended to the encoded folder and only then decoded, so names that
        // are not UTF-8 keep their exact bytes.
        return DecodeFileName(EncodeFileName(dir_->path()) + '/' + name);
    }
    QString IndexFile() const {
        return IdentityIndex::FileIn(dir_->path() + QStringLiteral("/cache"));
    }
    // The cache's entries, by their names.
    QStringList Entries() const {
        // Only files whose names are 64 characters long are counted, so the index and anything
        // else in the cache folder are left out.
        QStringList out;
        QDirIterator it(options_.cache->Folder(), {QStringLiteral("*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().size() == 64) {
                out.append(path);
            }
        }
        return out;
    }
    // Each conversion appends one line to the log, and the test files write single-character
    // lines, so the log's size in bytes is the number of conversions so far.
    qint64 Conversions() const { return QFileInfo(dir_->path() + QStringLiteral("/log")).size(); }
    // Collects each file's result and waits up to 30 seconds for completion. A run that fails to
    // start or finish gives an empty list.
    QList<FileResult> Run(const QStringList& paths) {
        QList<FileResult> out;
        bool done = false;
        SearchRun run(paths, options_);
        connect(&run, &SearchRun::fileFinished, this, [&](const FileResult& f) { out.append(f); });
        connect(&run, &SearchRun::completed, this, [&] { done = true; });
        QString error;
        if (!run.Start(&error) || !QTest::qWaitFor([&] { return done; }, 30000)) {
            out.clear();  // the comparisons then fail and say so
        }
        problem_ = run.CacheProblem();
        return out;
    }
    // Gives -1 for a missing or unsearched result, so that a comparison with an expected count
    // fails and shows why.
    static int Hits(const QList<FileResult>& results, int i) {
        return i < results.size() && results.at(i).status == FileResult::Status::Searched
                   ? static_cast<int>(results.at(i).hits.size())
                   : -1;
    }
    // Changes the stored rows as a later run would find them.
    void Change(const std::function<void(IdentityIndex::Rows&)>& change) {
        // A failed QVERIFY here returns from Change only, but the test is still marked failed.
        const IdentityIndex index(IndexFile());
        IdentityIndex::Rows rows = index.Load();
        QVERIFY(!rows.isEmpty());
        change(rows);
        QVERIFY(index.Save(rows));
    }
    // As if every row had been recorded long after its file last changed.
    void AgeRows() {
        Change([](IdentityIndex::Rows& rows) {
            for (IdentityIndex::Row& row : rows) {
                // Moves each recording 10 s later than it was. As the trustedHash rows show, a row
                // recorded 10 s after its file's times is believed and one recorded 1 s after is
                // not.
                row.recordedNs += 10 * kSecond;
            }
        });
    }

  private Q_SLOTS:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The file's bytes are its text; every conversion adds a byte to the log.
        options_.converter =
            WriteStandIn(dir_->path(), QStringLiteral("conv"),
                         QStringLiteral("echo >> '%1/log'; ").arg(dir_->path()) + PrintFakeText());
        // The hit counts below are the number of times this word occurs in a file's text; for
        // example, "zebra zebra zebra" gives 3.
        options_.phrase = QStringLiteral("zebra");
        options_.tempFolder = dir_->path();
        // The index lives beside the entries in this folder. damagedIndexIsRebuilt drops the cache
        // for its "no cache" row.
        options_.cache = std::make_shared<TextCache>(dir_->path() + QStringLiteral("/cache"));
    }
    void cleanup() {
        // Names that are not UTF-8 are beyond QTemporaryDir.
        for (const char* name : {"x\xe9.pdf", "x\xe8.pdf"}) {
            ::unlink(EncodeFileName(Path(name)).constData());
        }
    }

    void trustedHash_data() {
        QTest::addColumn<qint64>("mtime");  // after the base time
        QTest::addColumn<qint64>("ctime");
        QTest::addColumn<int>("differs");  // the part of the identity changed since; -1 none
        QTest::addColumn<bool>("trusted");
        QTest::newRow("changed 10 s before recording") << 0LL << 0LL << -1 << true;
        QTest::newRow("status changed 1 s before") << 0LL << 9 * kSecond << -1 << false;
        QTest::newRow("content changed 1 s before") << 9 * kSecond << 0LL << -1 << false;
        QTest::newRow("times after the recording") << 20 * kSecond << 20 * kSecond << -1 << false;
        QTest::newRow("other device") << 0LL << 0LL << 0 << false;
        QTest::newRow("other inode") << 0LL << 0LL << 1 << false;
        QTest::newRow("other size") << 0LL << 0LL << 2 << false;
        QTest::newRow("other mtime, by 1 ns") << 0LL << 0LL << 3 << false;
        QTest::newRow("other ctime, by 1 ns") << 0LL << 0LL << 4 << false;
        // Both identities have device and inode 0, so the row cannot be tied to the file.
        QTest::newRow("no device and inode known") << 0LL << 0LL << 5 << false;
    }
    void trustedHash() {
        QFETCH(qint64, mtime);
        QFETCH(qint64, ctime);
        QFETCH(int, differs);
        QFETCH(bool, trusted);
        // Rows are recorded at base + 10 s. For example, a ctime offset of 9 s lies 1 s before the
        // recording and is not trusted, an offset of 0 lies 10 s before and is trusted, and 20 s
        // lies after the recording.
        const qint64 base = 1'700'000'000 * kSecond;
        IdentityIndex::Row row{
            {7, 42, 1000, base + mtime, base + ctime}, QByteArray(32, 'h'), base + 10 * kSecond};
        FileIdentity now = row.identity;
        switch (differs) {
            case 0:
                ++now.device;
                break;
            case 1:
                ++now.inode;
                break;
            case 2:
                ++now.size;
                break;
            case 3:
                ++now.mtimeNs;
                break;
            case 4:
                ++now.ctimeNs;
                break;
            case 5:
                now.device = now.inode = row.identity.device = row.identity.inode = 0;
                break;
        }
        // A trusted row gives its content hash and any other gives an empty array.
        QCOMPARE(IdentityIndex::TrustedHash(row, now), trusted ? row.contentHash : QByteArray());
    }

    // A believed row is never checked against the file: here, one pointing at
    // another file's content gives that file's text. That is what spares the
    // reading; a row recorded too soon after the change is not believed.
    void believedRowsSpareTheRead_data() {
        QTest::addColumn<bool>("aged");
        QTest::addColumn<int>("hits");
        QTest::newRow("recorded long after the change: believed") << true << 3;
        QTest::newRow("recorded right after: the file is read") << false << 1;
    }
    void believedRowsSpareTheRead() {
        QFETCH(bool, aged);
        QFETCH(int, hits);
        // Names that are not UTF-8, and alike once shown.
        const QString a = Path("x\xe9.pdf");
        const QString b = Path("x\xe8.pdf");
        QVERIFY(Write(a, "zebra\n"));
        QVERIFY(Write(b, "zebra zebra zebra\n"));
        // The cold run converts both files, so the log holds two conversions from here on.
        const QList<FileResult> cold = Run({a, b});
        QCOMPARE(Hits(cold, 0), 1);
        QCOMPARE(Hits(cold, 1), 3);
        Change([&](IdentityIndex::Rows& rows) {
            QVERIFY(rows.contains(EncodeFileName(a)) && rows.contains(EncodeFileName(b)));
            // a's row now names b's content. Once aged, that row is believed and a gets b's three
            // hits. When the row is recorded right after the change, a is read and finds its own
            // entry from the cold run, giving 1 hit. In both cases the result is marked as coming
            // from the cache and nothing is converted.
            rows[EncodeFileName(a)].contentHash = rows[EncodeFileName(b)].contentHash;
        });
        if (aged) {
            AgeRows();
        }
        const QList<FileResult> warm = Run({a});
        QCOMPARE(Hits(warm, 0), hits);
        QVERIFY(warm.at(0).facts.fromCache);
        QCOMPARE(Conversions(), 2);
    }

    // The same size, the same inode and the same mtime to the nanosecond: only
    // the change time tells, and must.
    void sameSizeRewriteIsNeverServedStale_data() {
        QTest::addColumn<bool>("aged");
        QTest::newRow("row recorded right after") << false;
        QTest::newRow("row recorded long after") << true;
    }
    void sameSizeRewriteIsNeverServedStale() {
        QFETCH(bool, aged);
        const QString path = Path("a.pdf");
        // "zebra zebra" and "zebra lions" are the same length, so the rewrite keeps the size.
        QVERIFY(Write(path, "zebra zebra\n"));
        QCOMPARE(Hits(Run({path}), 0), 2);
        if (aged) {
            AgeRows();
        }
        const FileStatus before = StatFile(path);
        QVERIFY(Write(path, "zebra lions\n"));
        // UTIME_OMIT leaves the access time alone, and the modification time is set back to its
        // value before the rewrite. The write and the utimensat call both move the change time on,
        // which the checks below make sure of.
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {before.mtimeNs / kSecond, before.mtimeNs % kSecond}};
        QCOMPARE(::utimensat(AT_FDCWD, EncodeFileName(path).constData(), times, 0), 0);
        const FileStatus after = StatFile(path);
        // These checks confirm that only the change time differs, so the test really leaves
        // nothing else to tell the two contents apart.
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.size, before.size);
        QCOMPARE(after.mtimeNs, before.mtimeNs);
        QVERIFY(after.ctimeNs != before.ctimeNs);
        const QList<FileResult> again = Run({path});
        // The second conversion here is the rewritten file's; its excerpt must come from the new
        // text.
        QCOMPARE(Hits(again, 0), 1);
        QVERIFY(again.at(0).hits.at(0).excerpt.contains(QStringLiteral("lions")));
        QCOMPARE(Conversions(), 2);
    }

    void movedOrLinkedFilesFindTheirTextByContent_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("hard link") << true;
        QTest::newRow("moved") << false;
    }
    void movedOrLinkedFilesFindTheirTextByContent() {
        QFETCH(bool, link);
        const QString path = Path("a.pdf");
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("elsewhere")));
        const QString other = Path("elsewhere/b.pdf");
        QVERIFY(Write(path, "zebra zebra\n"));
        QCOMPARE(Hits(Run({path}), 0), 2);
        AgeRows();
        // A hard link and a rename both keep the inode, but the new path has no row of its own.
        QVERIFY(
            link ? ::link(EncodeFileName(path).constData(), EncodeFileName(other).constData()) == 0
                 : QFile::rename(path, other));
        const QList<FileResult> again = Run({other});
        QCOMPARE(Hits(again, 0), 2);
        QVERIFY(again.at(0).facts.fromCache);
        // One conversion in all: the file at its new path gets its text from the cache without
        // being converted again.
        QCOMPARE(Conversions(), 1);
    }

    // A cache someone else can change is not used at all, and the index is
    // not opened; an entry is served only for its own content.
    void cacheIsUsedOnlyWhenTheUsersAlone_data() {
        QTest::addColumn<int>("planted");
        QTest::addColumn<QString>("reason");  // "": the cache is used
        QTest::newRow("world-writable folder") << 0 << QStringLiteral("writable by others");
        QTest::newRow("group-writable index") << 1 << QStringLiteral("writable by its group");
        QTest::newRow("linked index") << 2 << QStringLiteral("a symbolic link");
        QTest::newRow("index of another user") << 3 << QStringLiteral("owned by another user");
        QTest::newRow("entry copied over another's") << 4 << QString();
        QTest::newRow("a pipe in the index's place") << 5 << QStringLiteral("not a regular file");
    }
    void cacheIsUsedOnlyWhenTheUsersAlone() {
        QFETCH(int, planted);
        QFETCH(QString, reason);
        if (planted == 3 && ::geteuid() != 0) {
            // Changing a file's owner to another user needs root.
            QSKIP("only root can give a file to another user");
        }
        const QString a = Path("a.pdf");
        const QString b = Path("b.pdf");
        QVERIFY(Write(a, "zebra\n") && Write(b, "zebra zebra zebra\n"));
        QCOMPARE(Hits(Run({a}), 0), 1);
        // a's entry is taken before b's run, so removing it from the later list leaves b's; the
        // total of 2 shows each file made exactly one entry.
        const QStringList entryOfA = Entries();
        QCOMPARE(Hits(Run({b}), 0), 3);
        QStringList entryOfB = Entries();
        entryOfB.removeAll(entryOfA.value(0));
        QCOMPARE(entryOfA.size() + entryOfB.size(), 2);
        AgeRows();
        const QByteArray index = EncodeFileName(IndexFile());
        const QString target = Path("target");
        // Every case except 0 is reported at the index file; case 0 is reported at the cache
        // folder.
        QString plantedAt = IndexFile();
        switch (planted) {
            case 0:
                plantedAt = options_.cache->Folder();
                QCOMPARE(::chmod(EncodeFileName(plantedAt).constData(), 0777), 0);
                break;
            case 1:
                QCOMPARE(::chmod(index.constData(), 0660), 0);
                break;
            case 2:
                QVERIFY(QFile(target).open(QIODevice::WriteOnly) &&
                        ::unlink(index.constData()) == 0);
                QCOMPARE(::symlink(EncodeFileName(target).constData(), index.constData()), 0);
                break;
            case 3:
                QCOMPARE(::chown(index.constData(), 65534, 65534), 0);
                break;
            case 4:
                // Case 4 leaves the cache usable, with no reason reported, but a's entry name now
                // holds b's content, so it must not be served for a.
                QVERIFY(QFile::remove(entryOfA.value(0)));
                QVERIFY(QFile::copy(entryOfB.value(0), entryOfA.value(0)));
                break;
            case 5:
                QCOMPARE(::unlink(index.constData()), 0);
                QCOMPARE(::mkfifo(index.constData(), 0600), 0);
                break;
        }
        const QList<FileResult> again = Run({a});
        QCOMPARE(Hits(again, 0), 1);
        QVERIFY(!again.at(0).facts.fromCache);
        // a, b, and a again: with every planted change a is converted once more.
        QCOMPARE(Conversions(), 3);
        QCOMPARE(problem_ ? problem_->reason : QString(), reason);
        // When no problem is reported, this falls back to plantedAt and always holds; the reason
        // comparison above then carries the check.
        QCOMPARE(problem_ ? problem_->path : plantedAt, plantedAt);
        // Nor does the index itself read or write through what is planted.
        const IdentityIndex::Rows row{{"/x.pdf", {{1, 2, 3, 4, 5}, QByteArray(32, 'h'), 6}}};
        // Saving must fail whenever something is planted and succeed only when the cache was used.
        QCOMPARE(IdentityIndex(IndexFile()).Save(row), reason.isEmpty());
        if (planted == 2) {
            // The symbolic link's target must not have been written to or made writable by others.
            QCOMPARE(QFileInfo(target).size(), 0);
            QCOMPARE(QFile::permissions(target) & QFile::WriteOther, QFile::Permissions());
        }
    }

    // Whatever is at the index's place, the search gives the right rows; a
    // damaged index is made anew and filled again.
    void damagedIndexIsRebuilt_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<bool>("indexed");  // the index holds the file afterwards
        QTest::newRow("garbage") << 0 << true;
        QTest::newRow("truncated") << 1 << true;
        QTest::newRow("a page overwritten") << 2 << true;
        QTest::newRow("another program's database") << 3 << true;
        QTest::newRow("a folder in its place: no index") << 4 << false;
        QTest::newRow("no cache: no index") << 5 << false;
    }
    void damagedIndexIsRebuilt() {
        QFETCH(int, damage);
        QFETCH(bool, indexed);
        const QString path = Path("a.pdf");
        QVERIFY(Write(path, "zebra zebra\n"));
        if (damage == 5) {
            // Without a cache no index is made; the second run then has to convert the changed
            // file, which makes two conversions in all.
            options_.cache.reset();
        }
        QCOMPARE(Hits(Run({path}), 0), 2);
        QFile file(IndexFile());
        QCOMPARE(file.exists(), damage != 5);
        if (damage == 5) {
            QVERIFY(Write(path, "zebra zebra zebra\n"));
            QCOMPARE(Hits(Run({path}), 0), 3);
            QCOMPARE(Conversions(), 2);
            QVERIFY(!file.exists());
            return;
        }
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // At least two 4096-byte blocks, so case 2 overwrites only the last block, and case 1's
        // cut to size / 2 + 100 leaves a partial file.
        QVERIFY(size >= 8192);
        switch (damage) {
            case 0:
                // Written from the start of the file, so the whole file is overwritten, header
                // included.
                file.write(QByteArray(size, '\x5a'));
                break;
            case 1:
                file.resize(size / 2 + 100);
                break;
            case 2:
                file.seek(size - 4096);
                file.write(QByteArray(4096, '\x5a'));
                break;
            case 3: {
                file.close();
                QVERIFY(file.remove());
                // A readable SQLite file with an unrelated table. The connection is closed and its
                // handle dropped before removeDatabase, which expects no copy of the connection to
                // be in use.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
                db.setDatabaseName(IndexFile());
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec("CREATE TABLE files (path TEXT, size INTEGER)"));
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase("other");
                break;
            }
            case 4:
                QVERIFY(file.remove());
                // A directory where the index file was.
                QVERIFY(QDir().mkpath(IndexFile()));
                break;
        }
        file.close();
        // New content, so the run converts again and, when the index can be rebuilt, records a row
        // for the new bytes.
        QVERIFY(Write(path, "zebra zebra zebra\n"));
        QCOMPARE(Hits(Run({path}), 0), 3);
        const IdentityIndex::Rows rows = IdentityIndex(IndexFile()).Load();
        // The stored hash is the SHA-256 of the file's bytes as written, FakePdf wrapping
        // included; with a folder in the index's place no row exists and an empty array is
        // expected.
        QCOMPARE(rows.value(EncodeFileName(path)).contentHash,
                 indexed ? QCryptographicHash::hash(FakePdf("zebra zebra zebra\n"),
                                                    QCryptographicHash::Sha256)
                         : QByteArray());
    }
};

QTEST_MAIN(TestIdentityIndex)
#include "test_identityindex.moc"
