// A file's text as the extractor gives it, one file at a time on the test's
// own thread: from the converter, from the cache, or the reason there is none.
#include "extract/filecopy.h"
#include "report/describe.h"
#include "report/reasons.h"
#include "search/textextractor.h"
#include "standin.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaly;

class TestTextExtractor : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;
    std::atomic<bool> cancel_{false};

    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? f.fileName()
                                                                              : QString();
    }
    SearchOptions Options(const QString& converterBody) const {
        SearchOptions o;
        o.converter = WriteStandIn(dir_.path(), QStringLiteral("conv"), converterBody);
        return o;
    }
    std::optional<TextExtractor::FileText> TextOf(TextExtractor& x, const QString& path,
                                                  FileResult& r, IdentityIndex::Rows& learned) {
        r.path = path;
        x.Prepare({path});
        TextExtractor::FileRead read =
            x.TextOf(dir_.filePath(QStringLiteral("copy.pdf")), r.index, path, &learned);
        if (!read.text) {
            r.status = read.why.status;
            r.reason = read.why.reason;
        }
        r.facts.fromCache = read.facts.fromCache;
        r.facts.commandLine = read.facts.commandLine;
        return read.text;
    }

  private Q_SLOTS:
    void textOrReason_data() {
        QTest::addColumn<QByteArray>("file");  // null: no such file
        QTest::addColumn<QString>("converter");
        QTest::addColumn<QString>("text");  // null: none, for reason
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        const auto none = static_cast<int>(FileResult::Status::Stopped);
        const auto noText = static_cast<int>(FileResult::Status::NoText);
        QTest::newRow("converted") << FakePdf("two words") << PrintFakeText()
                                   << QStringLiteral("two words\f") << none << QString();
        QTest::newRow("missing") << QByteArray() << PrintFakeText() << QString()
                                 << static_cast<int>(FileResult::Status::Missing)
                                 << QString::fromUtf16(Reason::kMissing);
        QTest::newRow("not a PDF") << QByteArray("two words") << PrintFakeText() << QString()
                                   << noText << QString::fromUtf16(Reason::kNotPdf);
        QTest::newRow("no text") << FakePdf("x") << QStringLiteral("true") << QString() << noText
                                 << QString::fromUtf16(Reason::kWroteNoText);
        QTest::newRow("cut short") << FakePdf("x") << QStringLiteral("printf 'two'") << QString()
                                   << noText << QString::fromUtf16(Reason::kCutShort);
    }
    void textOrReason() {
        QFETCH(QByteArray, file);
        QFETCH(QString, converter);
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const QString path = file.isNull() ? dir_.filePath(QStringLiteral("gone.pdf"))
                                           : Write(QStringLiteral("doc.pdf"), file);
        TextExtractor x(Options(converter), &cancel_, {});
        FileResult r;
        IdentityIndex::Rows learned;
        const std::optional<TextExtractor::FileText> got = TextOf(x, path, r, learned);
        QCOMPARE(got.has_value(), !text.isNull());
        if (got) {
            QCOMPARE(got->text, text);
            QVERIFY(!r.facts.fromCache);
        }
        QCOMPARE(static_cast<int>(r.status), status);
        QCOMPARE(Describe(r.reason), reason);
        QVERIFY(learned.isEmpty());  // no cache, no index
    }

    // The bytes converted, hashed and later copied for other programs are
    // those read first, whatever became of the file since; a file too large
    // to hold is copied to disk at once.
    void privateCopyKeepsWhatItRead_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("held in memory") << qint64(100);
        QTest::newRow("too large to hold") << kMostHeldBytes + 1;
    }
    void privateCopyKeepsWhatItRead() {
        QFETCH(qint64, size);
        const QString source = Write(QStringLiteral("held.pdf"), FakePdf("first"));
        QVERIFY(QFile::resize(source, size));
        const std::optional<QByteArray> hash = Sha256::OfFile(source);
        QVERIFY(hash);
        const QString path = dir_.filePath(QStringLiteral("held-copy.pdf"));
        {
            PrivateCopy copy(source, path);
            QString error;
            QCOMPARE(copy.Read(&error), CopyOutcome::Copied);
            QCOMPARE(copy.Hash(), *hash);
            const bool held = size <= kMostHeldBytes;
            QCOMPARE(copy.Bytes().size(), held ? size : 0);
            QCOMPARE(QFile::exists(path), !held);
            QVERIFY(!Write(QStringLiteral("held.pdf"), FakePdf("second")).isEmpty());
            QCOMPARE(copy.Make(&error), CopyOutcome::Copied);
            QCOMPARE(Sha256::OfFile(path), hash);
        }
        QVERIFY(!QFile::exists(path));
    }

    // A file the index knows unchanged is served from the cache unread; one
    // that changed is converted again.
    void indexServesUnchangedFiles() {
        SearchOptions o = Options(PrintFakeText());
        o.cache = std::make_shared<TextCache>(dir_.filePath(QStringLiteral("cache")));
        const QString path = Write(QStringLiteral("known.pdf"), FakePdf("first"));
        const auto pass = [&](FileResult& r, IdentityIndex::Rows& learned) {
            TextExtractor x(o, &cancel_, {});
            std::optional<TextExtractor::FileText> got = TextOf(x, path, r, learned);
            // As if recorded long after the file last changed.
            for (IdentityIndex::Row& row : learned) {
                row.recordedNs += 10'000'000'000;
            }
            x.Finish(learned, false);
            return got ? got->text : QString();
        };
        FileResult cold, warm, changed;
        IdentityIndex::Rows coldRows, warmRows, changedRows;
        QCOMPARE(pass(cold, coldRows), QStringLiteral("first\f"));
        QVERIFY(!cold.facts.fromCache && !cold.facts.commandLine.isEmpty());
        QCOMPARE(coldRows.size(), 1);
        QCOMPARE(pass(warm, warmRows), QStringLiteral("first\f"));
        QVERIFY(warm.facts.fromCache && warm.facts.commandLine.isEmpty());
        QVERIFY(warmRows.isEmpty());  // found by the index, the file unread
        QVERIFY(!Write(QStringLiteral("known.pdf"), FakePdf("second, longer")).isEmpty());
        QCOMPARE(pass(changed, changedRows), QStringLiteral("second, longer\f"));
        QVERIFY(!changed.facts.fromCache);
        QCOMPARE(changedRows.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTextExtractor)
#include "test_textextractor.moc"
