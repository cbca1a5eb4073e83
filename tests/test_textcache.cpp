// The extracted-text cache: what it serves, what it refuses to serve, and how
// it keeps to its size.
#include "cache/identityindex.h"
#include "cache/textcache.h"
#include "core/system.h"
#include "extract/converter.h"
#include "pdfmaker.h"
#include "search/searchrun.h"
#include "standin.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tessaly;

namespace {
QByteArray Hash(const QByteArray& content) {
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kEveryone = kOwnerOnly | QFile::ReadGroup | QFile::WriteGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                         QFile::ExeOther;
bool SetAge(const QString& path, qint64 hours) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) &&
           f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hours),
                         QFileDevice::FileModificationTime);
}
QByteArray Incompressible(int seed, int bytes) {
    QByteArray t;
    QRandomGenerator random(seed);
    while (t.size() < bytes) {
        t += QByteArray::number(random.generate64(), 36);
    }
    return t;
}
QStringList Entries(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out.append(it.next());
    }
    return out;
}
// Stores entries 0, 1 and 2, last used 10, 9 and 8 hours ago. The space the
// youngest two take, with room to spare for a small file; 0 on failure.
qint64 StoreThreeAged(const TextCache& cache) {
    qint64 kept = qint64(32) * 1024;
    for (int i = 0; i < 3; ++i) {
        const QStringList before = Entries(cache.Folder());
        if (!cache.Store(Hash(QByteArray::number(i)), "c", Incompressible(i, 100000))) {
            return 0;
        }
        const QStringList after = Entries(cache.Folder());
        const auto added = std::find_if(after.cbegin(), after.cend(),
                                        [&](const QString& e) { return !before.contains(e); });
        if (added == after.cend() || !SetAge(*added, 10 - i)) {
            return 0;
        }
        kept += i > 0 ? StatLink(*added).usedBytes : 0;
    }
    return kept;
}
}  // namespace

class TestTextCache : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void findsOnlyWhatWasStored() {
        QTemporaryDir d;
        const TextCache cache(d.path() + QStringLiteral("/cache"));
        const QByteArray text = QByteArray("salad \xc3\xa9 ") + QByteArray(100000, 'x');
        QVERIFY(!cache.Find(Hash("pdf one"), "conv").has_value());
        QVERIFY(cache.Store(Hash("pdf one"), "conv", text));
        QCOMPARE(cache.Find(Hash("pdf one"), "conv").value_or(QByteArray()), text);
        // Another version of the file, or another converter, is another entry.
        QVERIFY(!cache.Find(Hash("pdf one, changed"), "conv").has_value());
        QVERIFY(!cache.Find(Hash("pdf one"), "other conv").has_value());
        // An empty text is a text too.
        QVERIFY(cache.Store(Hash("empty"), "conv", QByteArray()));
        QCOMPARE(cache.Find(Hash("empty"), "conv").value_or(QByteArray("missing")), QByteArray());
    }

    // Installing or updating poppler's encoding data changes the converter's
    // identity: texts converted without it are converted again.
    void converterDataChangesTheIdentity() {
        QTemporaryDir d;
        const auto identity = [&] {
            return ConverterDataIdentity(d.path());
        };
        QCOMPARE(identity(), QByteArray());
        QVERIFY(QDir(d.path()).mkpath(QStringLiteral("cMap/Adobe-Japan1")));
        QFile cmap(d.filePath(QStringLiteral("cMap/Adobe-Japan1/UniJIS-UCS2-H")));
        QVERIFY(cmap.open(QIODevice::WriteOnly) && cmap.write("one") == 3);
        cmap.close();
        const QByteArray installed = identity();
        QVERIFY(!installed.isEmpty());
        QCOMPARE(identity(), installed);
        QVERIFY(cmap.open(QIODevice::Append) && cmap.write("two") == 3);
        cmap.close();
        QVERIFY(identity() != installed);
    }

    void damagedEntriesAreNotServed_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<bool>("incompressible");  // stored as it is: only the checksum can tell
        QTest::newRow("torn in the middle") << 0 << false;
        QTest::newRow("only the header") << 1 << false;
        QTest::newRow("one byte flipped") << 2 << false;
        QTest::newRow("empty file") << 3 << false;
        QTest::newRow("foreign file") << 4 << false;
        QTest::newRow("earlier format") << 5 << false;
        QTest::newRow("one byte of stored text flipped") << 6 << true;
        QTest::newRow("last byte cut off") << 7 << true;
    }
    void damagedEntriesAreNotServed() {
        QFETCH(int, damage);
        QFETCH(bool, incompressible);
        QTemporaryDir d;
        const TextCache cache(d.path());
        QByteArray text;
        QRandomGenerator random(7);
        for (int i = 0; i < 5000; ++i) {
            text += incompressible ? QByteArray::number(random.generate64(), 36)
                                   : QByteArray::number(i * 7919) + ' ';
        }
        QVERIFY(cache.Store(Hash("p"), "c", text));
        const QStringList files = Entries(d.path());
        QCOMPARE(files.size(), 1);
        QFile f(files.at(0));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        switch (damage) {
            case 0:
                bytes.truncate(bytes.size() / 2);
                break;
            case 1:
                bytes.truncate(48);
                break;
            case 2:
                bytes[bytes.size() - 10] = char(bytes[bytes.size() - 10] ^ 0x55);
                break;
            case 3:
                bytes.clear();
                break;
            case 4:
                bytes = "not a cache entry at all, but long enough to have a header of 48 bytes";
                break;
            case 5:
                bytes[7] = '1';
                break;
            case 6:
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
                break;
            case 7:
                bytes.chop(1);
                break;
        }
        f.resize(0);
        f.seek(0);
        f.write(bytes);
        f.close();
        QVERIFY(!cache.Find(Hash("p"), "c").has_value());
    }

    // Whatever the umask: the user's cache folder, every folder above its
    // entries that is the program's, the entries and the index.
    void entriesAreTheUsersAlone() {
        QTemporaryDir d;
        qputenv("XDG_CACHE_HOME", d.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Marrowind"));
        const mode_t umask = ::umask(0);
        const TextCache cache;
        const bool usable = !cache.WhyNotUsable().has_value();
        const bool stored = cache.Store(Hash("p"), "c", "text");
        const IdentityIndex index(IdentityIndex::FileIn(cache.Folder()));
        const bool indexed = index.Save({{"/a.pdf", {{1, 2, 3, 4, 5}, Hash("a"), 6}}});
        ::umask(umask);
        QCoreApplication::setOrganizationName(QString());
        qunsetenv("XDG_CACHE_HOME");
        QVERIFY(usable && stored && indexed);
        const QString entry = Entries(cache.Folder())
                                  .filter(QRegularExpression(QStringLiteral("/[0-9a-f]{64}$")))
                                  .value(0);
        QString folder = QFileInfo(entry).absolutePath();
        QCOMPARE(folder.section(u'/', 0, -5), d.path());
        for (; folder != d.path(); folder = QFileInfo(folder).absolutePath()) {
            QCOMPARE(QFile::permissions(folder) & kEveryone, kOwnerOnly);
        }
        for (const QString& file : {entry, index.File()}) {
            QCOMPARE(QFile::permissions(file) & kEveryone, QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    void trimmingDropsTheLeastRecentlyUsed_data() {
        QTest::addColumn<int>("readBeforeTrim");  // -1: none
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("oldest two go") << -1 << QList<int>{2, 3};
        QTest::newRow("a read makes the oldest young") << 0 << QList<int>{0, 3};
    }
    void trimmingDropsTheLeastRecentlyUsed() {
        QFETCH(int, readBeforeTrim);
        QFETCH(QList<int>, kept);
        QTemporaryDir d;
        const TextCache roomy(d.path(), 1LL << 30);
        const auto text = [](int i) {
            QByteArray t;
            for (int k = 0; k < 400; ++k) {
                t += QByteArray::number(i * 100003 + k * 7919, 36);
            }
            return t;
        };
        // Entry i was last used 10 - i hours ago.
        qint64 entrySize = 0;
        for (int i = 0; i < 4; ++i) {
            const QStringList before = Entries(d.path());
            QVERIFY(roomy.Store(Hash(QByteArray::number(i)), "c", text(i)));
            QStringList added = Entries(d.path());
            for (const QString& b : before) {
                added.removeAll(b);
            }
            QCOMPARE(added.size(), 1);
            // The space it takes, as the trim counts it.
            entrySize = std::max(entrySize, StatLink(added.at(0)).usedBytes);
            QVERIFY(SetAge(added.at(0), 10 - i));
        }
        if (readBeforeTrim >= 0) {
            QVERIFY(roomy.Find(Hash(QByteArray::number(readBeforeTrim)), "c").has_value());
        }
        // A cache that stored nothing since it last trimmed is not walked.
        const TextCache tight(d.path(), entrySize * 2);
        QVERIFY(tight.TrimAfterStores().isEmpty());
        QCOMPARE(Entries(d.path()).size(), 4);
        tight.Trim();
        QCOMPARE(Entries(d.path()).size(), 2);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(roomy.Find(Hash(QByteArray::number(i)), "c").has_value(), kept.contains(i));
        }
    }

    // A write a kill cut short leaves its temporary file: the trim removes it
    // once it is old, never while another search may still be writing it.
    void trimRemovesWritesLeftByAKill() {
        QTemporaryDir d;
        const TextCache cache(d.path(), 1LL << 30);
        QVERIFY(cache.Store(Hash("a"), "c", "text"));
        const QString entry = Entries(d.path()).value(0);
        const QString old = entry + QStringLiteral(".Ab12Cd");
        const QString fresh = entry + QStringLiteral(".Ef34Gh");
        for (const QString& path : {old, fresh}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("half") == 4);
        }
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadWrite) &&
                f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-7200),
                              QFileDevice::FileModificationTime));
        f.close();
        cache.Trim();
        QVERIFY(!QFile::exists(old));
        QVERIFY(QFile::exists(fresh));
        QVERIFY(cache.Find(Hash("a"), "c").has_value());
    }

    // What a trim must leave alone, though it lies in the cache's folder, is
    // older than any entry, or is far larger than the space it takes.
    void trimTakesOnlyItsOwnEntries_data() {
        QTest::addColumn<int>("planted");
        QTest::newRow("a link to a folder outside") << 0;
        QTest::newRow("a link to a folder outside, named as a bucket") << 1;
        QTest::newRow("a link in an entry's place, to a large file") << 2;
        QTest::newRow("a file named as an entry, without the header") << 3;
        QTest::newRow("a sparse entry, counted by its blocks") << 4;
    }
    void trimTakesOnlyItsOwnEntries() {
        QFETCH(int, planted);
        QTemporaryDir d;
        const QString folder = d.path() + QStringLiteral("/cache");
        const TextCache roomy(folder, 1LL << 30);
        const qint64 kept = StoreThreeAged(roomy);
        QVERIFY(kept > 0);
        // A sound entry of another cache: what a trim that follows links takes.
        const TextCache other(d.path() + QStringLiteral("/other"));
        QVERIFY(other.Store(Hash("planted"), "c", "Pay to IBAN XX00 EVIL"));
        const QString sound = Entries(d.path() + QStringLiteral("/other")).value(0);
        const QString name = QFileInfo(sound).fileName();
        const QString docs = d.path() + QStringLiteral("/docs");
        const QString bucket = folder + u'/' + name.left(2);
        QVERIFY(QDir().mkpath(docs) && (planted == 1 || QDir().mkpath(bucket)));
        QString target = planted <= 2 ? docs + u'/' + name : bucket + u'/' + name;
        if (planted == 3) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(200000, 'x')) == 200000);
        } else {
            QVERIFY(QFile::copy(sound, target));
        }
        switch (planted) {
            case 0:
                QVERIFY(QFile::link(docs, folder + QStringLiteral("/zz")));
                break;
            case 1:
                QVERIFY(QFile::link(docs, bucket));
                break;
            case 2: {
                QFile f(target);
                QVERIFY(f.open(QIODevice::Append) && f.write(QByteArray(1 << 20, 'x')) > 0);
                QVERIFY(QFile::link(target, bucket + u'/' + name));
                break;
            }
            case 4:
                QVERIFY(QFile(target).resize(1LL << 30));
                if (StatLink(target).usedBytes > (1 << 20)) {
                    QSKIP("this file system has no sparse files");
                }
                break;
        }
        // Older than every entry; the large ones are the youngest, so that
        // counting their size would take the entries before them.
        QVERIFY(SetAge(target, planted == 2 || planted == 4 ? 0 : 20));
        const qint64 size = QFileInfo(target).size();

        TextCache(folder, kept).Trim();
        QCOMPARE(StatLink(target).size, size);
        QVERIFY(!roomy.Find(Hash("0"), "c").has_value());
        QVERIFY(roomy.Find(Hash("1"), "c").has_value());
        QVERIFY(roomy.Find(Hash("2"), "c").has_value());
    }

    void repeatedRunsUseTheCache() {
        const QString converter = RealConverter();
        if (converter.isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
        QTemporaryDir d;
        const QString pdf = d.path() + QStringLiteral("/doc.pdf");
        QVERIFY(MakePdf(pdf, {QStringLiteral("first salad, second salad")}));
        SearchOptions o;
        o.converter = converter;
        o.phrase = QStringLiteral("salad");
        o.tempFolder = d.path();
        o.cache = std::make_shared<TextCache>(d.path() + QStringLiteral("/cache"));
        const auto run = [&] {
            QList<FileResult> out;
            bool done = false;
            SearchRun r({pdf, d.path() + QStringLiteral("/missing.pdf")}, o);
            connect(&r, &SearchRun::fileFinished, this,
                    [&](const FileResult& f) { out.append(f); });
            connect(&r, &SearchRun::completed, this, [&] { done = true; });
            QString error;
            if (r.Start(&error)) {
                if (!QTest::qWaitFor([&] { return done; }, 30000)) {
                    out.clear();  // the comparisons below then fail and say so
                }
            }
            return out;
        };
        const QList<FileResult> cold = run();
        const QList<FileResult> warm = run();
        QCOMPARE(cold.size(), 2);
        QCOMPARE(warm.size(), 2);
        QVERIFY(!cold.at(0).facts.fromCache);
        QVERIFY(warm.at(0).facts.fromCache);
        QCOMPARE(warm.at(0).hits.size(), 2);
        QCOMPARE(warm.at(0).hits.at(1).excerpt, cold.at(0).hits.at(1).excerpt);
        QCOMPARE(warm.at(0).hits.at(1).position, cold.at(0).hits.at(1).position);
        // A file that could not be searched is tried again, not remembered.
        QCOMPARE(warm.at(1).status, FileResult::Status::Missing);

        // A changed file is converted again: never the old version's text.
        QVERIFY(MakePdf(pdf, {QStringLiteral("only one salad now")}));
        const QList<FileResult> changed = run();
        QVERIFY(!changed.at(0).facts.fromCache);
        QCOMPARE(changed.at(0).hits.size(), 1);

        // So is a file converted by another converter.
        QTemporaryDir bin;
        o.converter = WriteStandIn(bin.path(), QStringLiteral("conv"),
                                   QStringLiteral("printf 'salad\\n\\f'"));
        const QList<FileResult> other = run();
        QVERIFY(!other.at(0).facts.fromCache);
        QCOMPARE(other.at(0).hits.at(0).excerpt, QStringLiteral("salad\n\f..."));
    }
};

QTEST_MAIN(TestTextCache)
#include "test_textcache.moc"
