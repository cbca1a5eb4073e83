/*
 * Checks the file-name codec in both directions: DecodeFileName turns raw path bytes into a
 * QString, keeping each byte that is not valid UTF-8 as U+DC00 plus that byte. EncodeFileName must
 * give back exactly the bytes that went in. DisplayFileName shows each kept byte as U+FFFD. The
 * same decoded names are then checked through file URLs, StatFile and OpenForReading, so a file
 * whose name is not UTF-8 can still be reached on disk.
 */
#include "core/filename.h"
#include "core/system.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Random byte strings drawn mostly from the bytes that make UTF-8 hard: lead
// bytes, continuation bytes and those that never occur.
QByteArray AwkwardBytes(QRandomGenerator& rng) {
    static const QByteArray alphabet(
        "a/.\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1"
        "\xec\xed\xee\xef\xf0\xf1\xf3\xf4\xf5\xfe\xff");
    // Length is 1 to 8 bytes, since the upper bound of bounded is exclusive.
    QByteArray b(rng.bounded(1, 9), Qt::Uninitialized);
    for (char& c : b) {
        // About one byte in four is drawn from all 256 values, so bytes outside the alphabet still
        // occur.
        c = rng.bounded(4) == 0 ? char(rng.bounded(256))
                                : alphabet.at(rng.bounded(static_cast<int>(alphabet.size())));
    }
    return b;
}

// Returns true for a surrogate that is not part of a high-then-low pair; a proper pair is skipped
// whole by the extra ++i, so a low surrogate standing before a high one counts as lone.
bool HasLoneSurrogate(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (s.at(i).isSurrogate()) {
            return true;
        }
    }
    return false;
}

}  // namespace

class TestFileName : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void decodeAndShow_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("decoded");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << "/a b.pdf"_ba << u"/a b.pdf"_s << u"/a b.pdf"_s;
        QTest::newRow("UTF-8") << "caf\xc3\xa9 \xe6\x97\xa5"_ba << u"café 日"_s << u"café 日"_s;
        // Row 0xFF: the invalid byte 0xFF decodes to U+DCFF, which EncodeFileName turns back into
        // 0xFF and the display shows as U+FFFD.
        QTest::newRow("0xFF") << "bad\xffname.pdf"_ba << u"bad\xdcffname.pdf"_s
                              << u"bad\ufffdname.pdf"_s;
        QTest::newRow("Latin-1") << "caf\xe9.pdf"_ba << u"caf\xdce9.pdf"_s << u"caf\ufffd.pdf"_s;
        // An incomplete sequence is kept byte by byte: E2 82 gives two kept characters, not one
        // replacement for the pair.
        QTest::newRow("cut short") << "\xe2\x82"_ba << u"\xdce2\xdc82"_s << u"\ufffd\ufffd"_s;
        QTest::newRow("overlong") << "\xc0\xaf"_ba << u"\xdcc0\xdcaf"_s << u"\ufffd\ufffd"_s;
        // The bytes that would spell U+DC80 itself must not decode to it.
        QTest::newRow("encoded surrogate")
            << "\xed\xb2\x80"_ba << u"\xdced\xdcb2\xdc80"_s << u"\ufffd\ufffd\ufffd"_s;
        QTest::newRow("above U+10FFFF") << "\xf4\x90\x80\x80"_ba << u"\xdcf4\xdc90\xdc80\xdc80"_s
                                        << u"\ufffd\ufffd\ufffd\ufffd"_s;
        // U+1F480's second half lies in the kept range; as half of a pair it
        // is no kept byte.
        QTest::newRow("pair ending in the kept range")
            << "\xf0\x9f\x92\x80\x80"_ba << u"\U0001F480\xdc80"_s << u"\U0001F480\ufffd"_s;
        QTest::newRow("private use stays itself")
            << "\xee\x80\x80"_ba << u"\ue000"_s << u"\ue000"_s;
    }
    void decodeAndShow() {
        QFETCH(QByteArray, raw);
        QFETCH(QString, decoded);
        QFETCH(QString, shown);
        // Each row checks all three steps: raw to decoded, decoded back to raw, and decoded to
        // shown.
        QCOMPARE(DecodeFileName(raw), decoded);
        QCOMPARE(EncodeFileName(decoded), raw);
        QCOMPARE(DisplayFileName(decoded), shown);
    }

    // Every string of up to two bytes, and many longer ones: the bytes come
    // back exactly, valid UTF-8 decodes as UTF-8 does, and what is shown never
    // holds half a pair.
    void roundTripForAnyBytes() {
        QList<QByteArray> samples;
        // 256 one-byte and 65536 two-byte strings, 65792 in all, cover every input of up to two
        // bytes.
        for (int a = 0; a < 256; ++a) {
            samples.append(QByteArray(1, char(a)));
            for (int b = 0; b < 256; ++b) {
                samples.append(QByteArray{char(a), char(b)});
            }
        }
        // A fixed seed makes the random samples, and so any failure, the same on every run.
        QRandomGenerator rng(20240611);
        for (int i = 0; i < 50000; ++i) {
            samples.append(AwkwardBytes(rng));
        }
        for (const QByteArray& raw : std::as_const(samples)) {
            const QString name = DecodeFileName(raw);
            if (EncodeFileName(name) != raw) {
                QFAIL(qPrintable(u"not given back: "_s + QString::fromLatin1(raw.toHex())));
            }
            const QString utf8 = QString::fromUtf8(raw);
            // Input counts as valid UTF-8 when fromUtf8 needed no replacement and re-encodes to
            // the same bytes; only then must the decoded name equal the plain UTF-8 decoding.
            const bool valid = !utf8.contains(u'\ufffd') && utf8.toUtf8() == raw;
            if (valid != (name == utf8) || HasLoneSurrogate(DisplayFileName(name))) {
                QFAIL(qPrintable(u"decoded wrongly: "_s + QString::fromLatin1(raw.toHex())));
            }
        }
    }

    void fileUrls_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("url");
        // The kept byte comes out as %FF, and a literal % in the name must itself be escaped as
        // %25.
        QTest::newRow("kept byte") << "/tmp/bad\xff name%.pdf"_ba
                                   << "file:///tmp/bad%FF%20name%25.pdf"_ba;
        QTest::newRow("UTF-8, # and ?") << "/tmp/\xc3\xa9 #?.pdf"_ba
                                        << "file:///tmp/%C3%A9%20%23%3F.pdf"_ba;
        // A walk from the root gives "//Docs/..."; that is a path, not a host.
        QTest::newRow("double slash") << "//Docs/a.pdf"_ba
                                      << "file:////Docs/a.pdf"_ba;
    }
    void fileUrls() {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, url);
        const QString path = DecodeFileName(raw);
        QCOMPARE(FileUrl(path).toEncoded(), url);
        QCOMPARE(PathFromFileUrl(QUrl::fromEncoded(url)), path);
        // A URL with any scheme other than file yields an empty path.
        QCOMPARE(PathFromFileUrl(QUrl(u"https://example.org/a.pdf"_s)), QString());
    }

    void statAndOpenByKeptBytes() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name is built from raw bytes and created with POSIX open, so the file on disk really
        // holds byte 0xFF; O_EXCL makes the call fail if that name already exists.
        const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff.pdf";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "%PDF", 4), ssize_t(4));
        ::close(fd);
        const QString path = DecodeFileName(raw);
        const FileStatus st = StatFile(path);
        QVERIFY(st.exists && st.isFile && !st.isDir);
        QCOMPARE(st.size, qint64(4));
        QVERIFY(StatFile(DecodeFileName(QFile::encodeName(dir.path()))).isDir);
        QFile f;
        QString error;
        QVERIFY2(OpenForReading(f, path, &error), qPrintable(error));
        QCOMPARE(f.readAll(), "%PDF"_ba);
        QFile missing;
        // The path with ~ added names no file, so the reported error is the system text for a
        // missing file.
        QVERIFY(!OpenForReading(missing, path + u'~', &error));
        QCOMPARE(error, u"No such file or directory"_s);
        QVERIFY(!StatFile(path + u'~').exists);
        ::unlink(raw.constData());
    }
};

// The tests create no widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestFileName)
#include "test_filename.moc"
