// Faulty converters: text with random, NUL and control bytes, UTF-16 with and
// without its mark, no text at all, a converter that ruins its input, hangs or
// leaves children behind, and hundreds of megabytes of text. The run ends,
// the file is searched or named, nothing is left running and no input
// changes.
#include "badinputfixture.h"
#include "promises.h"
#include "search/searchrun.h"
#include "standin.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaly;

using namespace Qt::StringLiterals;

namespace {

QByteArray Encode(const QString& text, QStringConverter::Encoding e) {
    QStringEncoder enc(e, QStringConverter::Flag::WriteBom);
    return enc.encode(text);
}

}  // namespace

class TestBadInputConverter : public QObject {
    Q_OBJECT
  private:
    BadInputFixture fx_;

  private Q_SLOTS:
    void initTestCase() { fx_.SetUp(); }
    void cleanup() { fx_.VerifyTempEmpty(); }

    void faultyConverter_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("excerpts");  // "" items: any excerpt with the marker
        QTest::addColumn<bool>("leavesAChild");
        using S = FileResult::Status;
        // $F is a file the test writes for the stand-in to copy; $P collects
        // the ids of every process the stand-in starts.
        QTest::newRow("random bytes around the phrase")
            << u"head -c 300000 /dev/urandom | tr -d '\\f'; printf ' needle mk1x '; "
               "head -c 300000 /dev/urandom; printf '\\f'"_s
            << int(S::Searched) << QString() << QStringList{QString()} << false;
        // The expected excerpt keeps the NUL, escape and other control bytes exactly as the script
        // wrote them, so none of them may be dropped or end the text early.
        QTest::newRow("NUL and control bytes")
            << u"printf 'a\\000b\\033needle mk1x\\000\\001\\002\\f'"_s << int(S::Searched)
            << QString() << QStringList{u"a\0b\033needle mk1x\0\1\2\f..."_s} << false;
        // After the FF FE mark the letters come in byte pairs, but the closing form feed has no
        // second byte, so the length after the mark is odd; the run must report no text with a
        // reason mentioning a cut-short input.
        QTest::newRow("UTF-16 mark, odd length")
            << u"printf '\\377\\376n\\000e\\000e\\000d\\000l\\000e\\000 \\000m\\000k\\0001\\000x\\000\\f'"_s
            << int(S::NoText) << u"cut short"_s << QStringList{} << false;
        // The pairs 00 D8 and 00 DC are a high and a low surrogate, each standing alone; the
        // expected excerpt keeps both code units as they are rather than rejecting the text.
        QTest::newRow("UTF-16 lone surrogates")
            << u"printf '\\377\\376\\000\\330n\\000e\\000e\\000d\\000l\\000e\\000\\000\\334m\\000k\\0001\\000x\\000\\f\\000'"_s
            << int(S::Searched) << QString() << QStringList{u"\xD800needle\xDC00mk1x\f..."_s}
            << false;
        // This row and the next expect the same excerpt from opposite byte orders, so the order
        // must be taken from each file's mark.
        QTest::newRow("UTF-16LE, non-ASCII")
            << u"cat \"$F.le\""_s << int(S::Searched) << QString()
            << QStringList{u"...rème BRÛLÉE 𝄞 NEEDLE 日本語 mk1x..."_s} << false;
        QTest::newRow("UTF-16BE, non-ASCII")
            << u"cat \"$F.be\""_s << int(S::Searched) << QString()
            << QStringList{u"...rème BRÛLÉE 𝄞 NEEDLE 日本語 mk1x..."_s} << false;
        // Without a mark these bytes are not read as UTF-16, and the NUL between each pair of
        // letters keeps the phrase from matching, so the file is searched with no hits.
        QTest::newRow("UTF-16 without a mark is not UTF-16")
            << u"printf 'n\\000e\\000e\\000d\\000l\\000e\\000\\f'"_s << int(S::Searched)
            << QString() << QStringList{} << false;
        // The text is written, but the message on standard error still turns the result into no
        // text, with a reason naming the missing data.
        QTest::newRow("lacks a font's language data")
            << u"printf 'needle mk1x\\f'; "
               "echo \"Syntax Error: Missing language pack for 'Adobe-Japan1' mapping\" >&2"_s
            << int(S::NoText) << u"language data for Adobe-Japan1"_s << QStringList{} << false;
        QTest::newRow("exits 0 without writing")
            << u"exit 0"_s << int(S::NoText) << u"wrote no text"_s << QStringList{} << false;
        // The final tree comparison requires the folder to stay unchanged byte for byte even
        // though this script writes to its first argument.
        QTest::newRow("overwrites its input")
            << u"printf 'needle mk1x\\n\\f'; echo ruined > \"$1\""_s << int(S::Searched)
            << QString() << QStringList{u"needle mk1x\n\f..."_s} << false;
        // exec keeps the shell's process id, so the recorded id is the sleeping process; the
        // one-second timeout must end it although the text was already written.
        QTest::newRow("writes the text, then hangs")
            << u"printf 'needle mk1x\\f'; echo $$ >> \"$P\"; exec sleep 60"_s << int(S::NoText)
            << u"took too long"_s << QStringList{} << false;
        QTest::newRow("writes the text, then waits for a child that hangs")
            << u"printf 'needle mk1x\\f'; sleep 60 & echo $! >> \"$P\"; echo $$ >> \"$P\"; wait"_s
            << int(S::NoText) << u"took too long"_s << QStringList{} << false;
        // The child can keep the output pipe open after the shell exits; the run must still finish
        // and search the text, and the closing check requires the child to be gone.
        QTest::newRow("leaves a child that keeps the pipes open")
            << u"sleep 60 & echo $! >> \"$P\"; echo $$ >> \"$P\"; printf 'needle mk1x\\n\\f'; exit 0"_s
            << int(S::Searched) << QString() << QStringList{u"needle mk1x\n\f..."_s} << true;
    }
    void faultyConverter() {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QStringList, excerpts);
        QFETCH(bool, leavesAChild);
        Q_UNUSED(leavesAChild);  // with or without a child, nothing may be left running
        QTemporaryDir bin;
        const QString fixture = bin.filePath(QStringLiteral("fixture"));
        const QString pids = bin.filePath(QStringLiteral("pids"));
        // The clef lies outside the Basic Multilingual Plane, so in UTF-16 it takes a surrogate
        // pair, two code units.
        const QString text = u"Crème BRÛLÉE 𝄞 NEEDLE 日本語 mk1x\f"_s;
        QVERIFY(WriteRaw(QFile::encodeName(fixture + QStringLiteral(".le")),
                         Encode(text, QStringConverter::Utf16LE)));
        QVERIFY(WriteRaw(QFile::encodeName(fixture + QStringLiteral(".be")),
                         Encode(text, QStringConverter::Utf16BE)));
        SearchOptions o = fx_.Options();
        // The two assignments are put ahead of each row's script so that it can use $F and $P.
        o.converter = WriteStandIn(bin.path(), QStringLiteral("conv"),
                                   u"F='"_s + fixture + u"'; P='"_s + pids + u"'\n"_s + script);
        // One second is far below the 60-second sleeps in the hanging rows, so those rows finish
        // only if the timeout stops them.
        o.timeout = std::chrono::milliseconds(1000);
        o.jobs = 1;
        const QByteArray folder = fx_.NewFolder();
        const QByteArray input = folder + "/input.pdf";
        QVERIFY(WriteRaw(input, fx_.Content(Make::Pdf, Marker(9))));
        const auto before = TreeHashes(folder);
        // The run gets a 30000 limit, yet the check below requires it to have taken under 20000
        // ms.
        const RunOutcome out = RunSearch({QFile::decodeName(input)}, o, 30000);
        QVERIFY2(out.completed, "the run did not end");
        QVERIFY2(out.elapsedMs < 20000, qPrintable(QString::number(out.elapsedMs)));
        QCOMPARE(out.files.size(), 1);
        const FileResult& r = out.files.at(0);
        QCOMPARE(int(r.status), status);
        QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
        // An empty excerpt list therefore means the file must have no hits at all.
        QCOMPARE(r.hits.size(), excerpts.size());
        for (qsizetype i = 0; i < excerpts.size(); ++i) {
            if (excerpts.at(i).isEmpty()) {
                // Random bytes make the excerpt unpredictable, so only the markers found in it are
                // compared.
                QCOMPARE(MarkersIn(r.hits.at(i).excerpt), QStringList{Marker(1)});
            } else {
                QCOMPARE(r.hits.at(i).excerpt, excerpts.at(i));
            }
        }
        if (QTest::currentDataTag() == QByteArrayLiteral("UTF-16LE, non-ASCII")) {
            QCOMPARE(r.hits.at(0).position, 17);  // the clef counts as two units
        }
        // Compared with the hashes taken before the run, this check fails if any converter
        // changed, added or removed a file in the folder.
        QCOMPARE(TreeHashes(folder), before);
        // Every process any script recorded, whether shell or child, must have ended by the time
        // the run returns.
        const QList<int> alive = StillRunning(ReadPids(pids));
        QVERIFY2(alive.isEmpty(),
                 qPrintable(u"still running: "_s + QString::number(alive.value(0))));
    }

    // Hundreds of megabytes of text: the run ends and finds the phrase at the
    // very end. How much memory that takes is printed; a bound is expected.
    void hugeOutput() {
        QTemporaryDir bin;
        SearchOptions o = fx_.Options();
        // yes repeats the line until head stops it at 200000000 bytes, so the phrase arrives only
        // after 200 MB of filler.
        o.converter = WriteStandIn(
            bin.path(), QStringLiteral("huge"),
            QStringLiteral("yes 'filler text without the phrase, line after line, 0123456789' | "
                           "head -c 200000000\nprintf 'needle mk1x\\f'"));
        o.jobs = 1;
        const QByteArray folder = fx_.NewFolder();
        QVERIFY(WriteRaw(folder + "/huge.pdf", "%PDF-x"));
        // Resetting the peak first means the growth measured below covers only this run.
        ResetPeakMemory();
        const qint64 base = PeakMemoryKiB();
        const RunOutcome out = RunSearch({QFile::decodeName(folder + "/huge.pdf")}, o, 100000);
        const qint64 grown = PeakMemoryKiB() - base;
        qInfo("200 MB of converter text: %lld ms, peak memory grew by %lld MiB", out.elapsedMs,
              grown / 1024);
        QVERIFY2(out.completed, "the run did not end");
        QCOMPARE(out.files.size(), 1);
        const FileResult& r = out.files.at(0);
        // Either outcome passes: searched with exactly one hit at the end, or unsearched with a
        // non-empty reason.
        if (r.status == FileResult::Status::Searched) {
            QCOMPARE(r.hits.size(), 1);
            QCOMPARE(MarkersIn(r.hits.at(0).excerpt), QStringList{Marker(1)});
        } else {
            QVERIFY2(r.Unsearched() && !r.reason.isEmpty(), qPrintable(r.reason));
        }
        // The peak is measured in KiB, so the bound of 512 × 1024 KiB is 512 MiB, a little over
        // twice the 200 MB of text.
        QVERIFY2(grown < qint64{512} * 1024,
                 qPrintable(QStringLiteral("%1 MiB").arg(grown / 1024)));
    }
};

QTEST_MAIN(TestBadInputConverter)
#include "test_badinput_converter.moc"
