#include "core/commanderror.h"
#include "extract/textfile.h"
#include "reference.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaly;

using namespace Qt::StringLiterals;

class TestTextFile : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void decode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("plain ascii") << "abc\r\n\fdef"_ba << u"abc\r\n\fdef"_s;
        QTest::newRow("utf-8 is one character per letter") << "caf\xc3\xa9"_ba << u"caf\u00e9"_s;
        QTest::newRow("utf-8 mark dropped") << "\xef\xbb\xbf"
                                               "abc"_ba
                                            << u"abc"_s;
        // Past the first 16 bytes, which are decoded together.
        QTest::newRow("utf-8 beyond the BMP after ascii")
            << "0123456789abcdefg\xf0\x90\x90\x80!"_ba << u"0123456789abcdefg\U00010400!"_s;
        QTest::newRow("malformed utf-8 after ascii")
            << "0123456789abcdefg\xc3(\xed\xa0\x80"_ba
            << u"0123456789abcdefg\ufffd(\ufffd\ufffd\ufffd"_s;
        QTest::newRow("utf-16le mark dropped") << "\xff\xfe"
                                                  "A\0\xe9\0"_ba
                                               << u"A\u00e9"_s;
        QTest::newRow("utf-16be mark dropped") << "\xfe\xff\0A\0\xe9"_ba << u"A\u00e9"_s;
        QTest::newRow("utf-16le mark only") << "\xff\xfe"_ba << QString();
        QTest::newRow("utf-16le surrogate pair")
            << "\xff\xfe\x01\xd8\x00\xdc"_ba << u"\U00010400"_s;
        // Only the first mark is the encoding's; one after it is text.
        QTest::newRow("utf-16le second mark kept") << "\xff\xfe\xff\xfe"
                                                      "A\0"_ba
                                                   << u"\ufeffA"_s;
        QTest::newRow("utf-16be second mark kept") << "\xfe\xff\xfe\xff\0A"_ba << u"\ufeffA"_s;
        QTest::newRow("utf-16le text starting with swapped mark") << "\xff\xfe\xfe\xff"
                                                                     "A\0"_ba
                                                                  << u"\ufffeA"_s;
    }
    void decode() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(DecodeConverterText(bytes), expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"tmp.txt"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();
        QCOMPARE(ReadTextFile(path), expected);
    }

    void readFailureNamesPath_data() {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing file") << u"no such file.txt"_s;
        QTest::newRow("missing folder") << u"gone/tmp.txt"_s;
        QTest::newRow("a folder") << u"folder"_s;
    }
    void readFailureNamesPath() {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
        const QString path = dir.filePath(relative);
        try {
            ReadTextFile(path);
            QFAIL("ReadTextFile did not throw");
        } catch (const CommandError& e) {
            QVERIFY2(e.description().contains(path), qPrintable(e.description()));
        }
    }

    void deleteFileQuietly() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(u"tmp.pdf"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DeleteFileQuietly(file);
        QVERIFY(!QFile::exists(file));

        // None of these may throw or take the folder with it.
        DeleteFileQuietly(file);
        DeleteFileQuietly(dir.filePath(u"missing/x.txt"_s));
        DeleteFileQuietly(QString());
        DeleteFileQuietly(dir.path());
        QVERIFY(QDir(dir.path()).exists());
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_textfile.moc"
