#include "core/filename.h"
#include "filelist/folderwalk.h"
#include "filelist/pathjoin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filelist;

using namespace Qt::StringLiterals;

namespace {

// Entries ending in '/' are folders, the others empty files. Made by their
// bytes, so that a name may hold bytes that are not UTF-8 (kept as
// core/filename.h keeps them).
bool MakeTree(const QString& root, const QStringList& entries) {
    const qsizetype start = EncodeFileName(root).size() + 1;
    for (const QString& e : entries) {
        const QByteArray path = EncodeFileName(root + u'/' + e);
        for (qsizetype at = path.indexOf('/', start); at > 0; at = path.indexOf('/', at + 1)) {
            ::mkdir(path.left(at).constData(), 0755);
        }
        if (!e.endsWith(u'/')) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
            if (fd < 0) {
                return false;
            }
            ::close(fd);
        }
    }
    return true;
}

// QTemporaryDir cannot remove names that are not UTF-8; rm can.
struct RemovedByBytes {
    QString path;
    ~RemovedByBytes() { QProcess::execute(u"rm"_s, {u"-rf"_s, u"--"_s, path}); }
};

QStringList Prefixed(const QString& root, const QStringList& relative) {
    QStringList out;
    for (const QString& r : relative) {
        out.append(root + u'/' + r);
    }
    return out;
}

const QStringList kOrderTree{u"a.pdf"_s, u"A/a1.pdf"_s, u"A/A1/x.pdf"_s, u"B/b.pdf"_s};
const QStringList kUnreadableTree{u"a.pdf"_s,   u"A/secret.pdf"_s, u"A/deep/d.pdf"_s,
                                  u"B/b.pdf"_s, u"B/B1/b1.pdf"_s,  u"C/c.pdf"_s};
const char* const kTreeVariable = "TESSALY_UNREADABLE_TREE";

}  // namespace

class TestFolderWalk : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void collectFiles_data() {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("level by level")
            << kOrderTree << QStringList{u"a.pdf"_s, u"A/a1.pdf"_s, u"B/b.pdf"_s, u"A/A1/x.pdf"_s};
        QTest::newRow("extension in any case")
            << QStringList{u"B.PDF"_s, u"a.pdf"_s, u"c.Pdf"_s, u"d.txt"_s, u"e.pdfx"_s, u"pdf"_s}
            << QStringList{u"a.pdf"_s, u"B.PDF"_s, u"c.Pdf"_s};
        QTest::newRow("tilde names skipped, tilde folders entered")
            << QStringList{u"~$notes.pdf"_s, u"~temp.pdf"_s,   u"a~b.pdf"_s,
                           u"~old/in.pdf"_s, u"~old/~x.pdf"_s, u"~old/deeper/~y.pdf"_s}
            << QStringList{u"a~b.pdf"_s, u"~old/in.pdf"_s};
        QTest::newRow("hidden files listed, hidden folders not entered")
            << QStringList{u".h.pdf"_s, u".hid/z.pdf"_s, u".hid/sub/z2.pdf"_s, u"s/.g.pdf"_s}
            << QStringList{u".h.pdf"_s, u"s/.g.pdf"_s};
        QTest::newRow("folder named like a pdf")
            << QStringList{u"x.pdf/in.pdf"_s, u"x.pdf/y.pdf/"_s} << QStringList{u"x.pdf/in.pdf"_s};
        QTest::newRow("names that are not UTF-8")
            << QStringList{u"ok.pdf"_s, u"bad\xdcffname.pdf"_s, u"caf\xdce9/in.pdf"_s}
            << QStringList{u"bad\xdcffname.pdf"_s, u"ok.pdf"_s, u"caf\xdce9/in.pdf"_s};
        QTest::newRow("no pdf files")
            << QStringList{u"a.txt"_s, u"d/b.doc"_s, u"e/"_s} << QStringList{};
    }
    void collectFiles() {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const RemovedByBytes cleanup{dir.path()};
        QVERIFY(MakeTree(dir.path(), tree));
        const WalkResult r = CollectFiles(dir.path(), u"*.pdf"_s, true);
        QCOMPARE(r.files, Prefixed(dir.path(), expected));
        QCOMPARE(r.unreadable, QStringList());
    }

    // No character of a folder's name is special to the walk: not the
    // wildcards, not blanks or line breaks, not a leading dash.
    void awkwardFolderNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("question mark") << u"wh?t"_s;
        QTest::newRow("star") << u"*"_s;
        QTest::newRow("brackets") << u"[ab]"_s;
        QTest::newRow("brackets inside out") << u"]x["_s;
        QTest::newRow("like a pattern") << u"?.pdf"_s;
        QTest::newRow("spaces") << u" two  spaces "_s;
        QTest::newRow("line break and tab") << u"new\nline\t"_s;
        QTest::newRow("leading dashes") << u"--x"_s;
        QTest::newRow("backslash") << u"back\\slash"_s;
        QTest::newRow("non-ASCII") << u"\u00dcn\u00efc\u00f8d\u00e9 \u65e5\u672c"_s;
    }
    void awkwardFolderNames() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList tree{u"ok.pdf"_s, name + u"/in.pdf"_s, name + u"/sub/deep.pdf"_s};
        QVERIFY(MakeTree(dir.path(), tree));
        const WalkResult r = CollectFiles(dir.path(), u"*.pdf"_s, true);
        QCOMPARE(r.files, Prefixed(dir.path(), tree));
        QCOMPARE(r.unreadable, QStringList());
    }

    void findFilesRecursive_data() {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<bool>("wholeDepth");
        QTest::addColumn<QStringList>("expected");

        const QStringList p{u""_s};
        QTest::newRow("whole depth")
            << p << true
            << QStringList{u""_s, u"A/"_s, u"B/"_s, u"A/A1/"_s, u"B/B1/"_s, u"A/A1/A2/"_s};
        QTest::newRow("one level") << p << false << QStringList{u""_s, u"A/"_s, u"B/"_s};
        QTest::newRow("grouped by parent in parents' order")
            << QStringList{u"B/"_s, u"A/"_s} << true
            << QStringList{u"B/"_s, u"A/"_s, u"B/B1/"_s, u"A/A1/"_s, u"A/A1/A2/"_s};
    }
    void findFilesRecursive() {
        QFETCH(QStringList, start);
        QFETCH(bool, wholeDepth);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(MakeTree(dir.path(), {u"A/A1/A2/"_s, u"B/B1/"_s}));
        QStringList folders = Prefixed(dir.path(), start);
        FindFilesRecursive(folders, wholeDepth);
        QCOMPARE(folders, Prefixed(dir.path(), expected));
    }

    void listDirectory_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("pdf") << u"*.pdf"_s << QStringList{u".h.pdf"_s, u"a.pdf"_s, u"B.PDF"_s};
        // The wildcard rule the file list was designed around: "*.*" is every
        // file, with or without a dot.
        QTest::newRow("every file")
            << u"*.*"_s << QStringList{u".h.pdf"_s, u"a.pdf"_s, u"B.PDF"_s, u"notes"_s, u"t.txt"_s};
    }
    void listDirectory() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(MakeTree(dir.path(), {u"a.pdf"_s, u"B.PDF"_s, u".h.pdf"_s, u"notes"_s, u"t.txt"_s,
                                      u"sub.pdf/"_s, u"sub2/"_s}));
        QCOMPARE(ListDirectory(dir.path(), pattern), expected);
        QCOMPARE(ListDirectory(dir.path() + u'/', pattern), expected);
    }

    void symlinkLoopEnds() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(MakeTree(dir.path(), kOrderTree));
        QVERIFY(QFile::link(u".."_s, dir.filePath(u"A/up"_s)));
        QVERIFY(QFile::link(u"../.."_s, dir.filePath(u"A/A1/top"_s)));
        QVERIFY(QFile::link(u"."_s, dir.filePath(u"B/self"_s)));
        QVERIFY(QFile::link(u"../B"_s, dir.filePath(u"A/toB"_s)));

        QStringList folders{dir.path() + u'/'};
        FindFilesRecursive(folders, true);
        QSet<QString> canonical;
        for (const QString& f : std::as_const(folders)) {
            const QString c = QFileInfo(f).canonicalFilePath();
            QVERIFY2(!canonical.contains(c), qPrintable(f + u" entered twice"_s));
            canonical.insert(c);
        }
        QCOMPARE(canonical.size(), 4);
        const WalkResult r = CollectFiles(dir.path(), u"*.pdf"_s, true);
        QCOMPARE(r.files.size(), 4);
        QCOMPARE(r.unreadable, QStringList());

        // Links that can never be followed are named, not passed over.
        QVERIFY(QFile::link(u"loop"_s, dir.filePath(u"loop"_s)));
        QVERIFY(QFile::link(u"q"_s, dir.filePath(u"p"_s)));
        QVERIFY(QFile::link(u"p"_s, dir.filePath(u"q"_s)));
        QCOMPARE(CollectFiles(dir.path(), u"*.pdf"_s, true).unreadable,
                 Prefixed(dir.path(), {u"loop"_s, u"p"_s, u"q"_s}));
    }

    // Copying a pipe would wait for a writer that never comes.
    void pipesNotListed() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(MakeTree(dir.path(), {u"real.pdf"_s}));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"f.pdf"_s)).constData(), 0644), 0);
        QVERIFY(QFile::link(dir.filePath(u"f.pdf"_s), dir.filePath(u"to-fifo.pdf"_s)));
        QVERIFY(QFile::link(dir.filePath(u"gone"_s), dir.filePath(u"broken.pdf"_s)));
        QCOMPARE(ListDirectory(dir.path(), u"*.pdf"_s), QStringList{u"real.pdf"_s});
    }

    void hiddenRootWalked() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(MakeTree(dir.path(), {u".chosen/a.pdf"_s, u".chosen/sub/b.pdf"_s}));
        const QString root = dir.filePath(u".chosen"_s);
        QCOMPARE(CollectFiles(root, u"*.pdf"_s, true).files,
                 Prefixed(root, {u"a.pdf"_s, u"sub/b.pdf"_s}));
    }

    void missingRoot() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(u"missing"_s);
        const WalkResult r = CollectFiles(root, u"*.pdf"_s, true);
        QCOMPARE(r.files, QStringList());
        QCOMPARE(r.unreadable, QStringList{root});
    }

    // Root reads a chmod 000 folder, so as root the check runs again as nobody
    // on a tree made here.
    void unreadableFolderSkipped() {
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
            if (setpriv.isEmpty()) {
                QSKIP("running as root and setpriv is missing, so a folder cannot be unreadable");
            }
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            QVERIFY(MakeTree(dir.path(), kUnreadableTree));
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
            const QString locked = dir.filePath(u"A"_s);
            QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);

            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kTreeVariable), dir.path());
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(setpriv,
                        {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                         QCoreApplication::applicationFilePath(), u"unreadableFolderSkipped"_s});
            QVERIFY(child.waitForFinished(60000));
            const QString output = QString::fromLocal8Bit(child.readAll());
            ::chmod(QFile::encodeName(locked).constData(), 0755);
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     qPrintable(output));
            QVERIFY2(output.contains(u"PASS   : TestFolderWalk::unreadableFolderSkipped()"_s),
                     qPrintable(output));
            return;
        }

        QTemporaryDir own;
        QString root = qEnvironmentVariable(kTreeVariable);
        if (root.isEmpty()) {
            QVERIFY(own.isValid());
            root = own.path();
            QVERIFY(MakeTree(root, kUnreadableTree));
            QVERIFY(QFile::setPermissions(root + u"/A"_s, {}));
        }
        const WalkResult r = CollectFiles(root, u"*.pdf"_s, true);
        if (root == own.path()) {
            QFile::setPermissions(root + u"/A"_s,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QCOMPARE(r.files,
                 Prefixed(root, {u"a.pdf"_s, u"B/b.pdf"_s, u"C/c.pdf"_s, u"B/B1/b1.pdf"_s}));
        QCOMPARE(r.unreadable, QStringList{root + u"/A"_s});
    }

    void joinPath_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("plain");
        QTest::newRow("root") << u"/"_s << u"a.pdf"_s << u"/a.pdf"_s << u"//a.pdf"_s;
        QTest::newRow("folder") << u"/x"_s << u"a.pdf"_s << u"/x/a.pdf"_s << u"/x/a.pdf"_s;
        // A walk started at the root gives folders such as "//Docs".
        QTest::newRow("below root")
            << u"//Docs"_s << u"b.pdf"_s << u"/Docs/b.pdf"_s << u"//Docs/b.pdf"_s;
        QTest::newRow("spaces") << u"/my docs"_s << u"a b.pdf"_s << u"/my docs/a b.pdf"_s
                                << u"/my docs/a b.pdf"_s;
    }
    void joinPath() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QFETCH(QString, plain);
        QCOMPARE(JoinPath(folder, name), joined);
        QCOMPARE(JoinPathPlain(folder, name), plain);
    }
};

QTEST_GUILESS_MAIN(TestFolderWalk)
#include "test_folderwalk.moc"
