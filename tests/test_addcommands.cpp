// Every way of filling the file list: the open dialog's answers, the folder
// command, drops and the sample files.
#include "commands/addcommands.h"
#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "core/filename.h"
#include "core/paths.h"
#include "fakeplatform.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace filelist;

namespace {
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
}
}  // namespace

class TestAddCommands : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void openAnswers_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("cancelled") << QStringList{};
        QTest::newRow("one file, kept as given")
            << QStringList{QStringLiteral("/docs//odd name.PDF")};
        QTest::newRow("two in one folder")
            << QStringList{QStringLiteral("/docs/b.pdf"), QStringLiteral("/docs/a.pdf")};
        QTest::newRow("two folders")
            << QStringList{QStringLiteral("/a/x.pdf"), QStringLiteral("/b/y.pdf")};
    }
    void openAnswers() {
        QFETCH(QStringList, paths);
        FakePlatform p;
        ListModel list;
        list.AddColumn(QStringLiteral(" PDF File(s)"));
        list.Add(QStringLiteral("/already.pdf"));
        p.openAnswers.push_back(paths);
        AddFiles(p, list);
        QCOMPARE(list.Texts(), QStringList{QStringLiteral("/already.pdf")} + paths);
        QCOMPARE(p.dialogTitles,
                 QStringList{QStringLiteral("Add File(s) - Hold Ctrl to select multiple files")});
        QCOMPARE(p.dialogFilters, QStringList{QStringLiteral("PDF Files (*.pdf)")});
        QVERIFY(p.messages.isEmpty());
    }

    void samples_data() {
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << true << int(Platform::Answer::Yes);
        QTest::newRow("no") << true << int(Platform::Answer::No);
        QTest::newRow("no Samples folder") << false << int(Platform::Answer::Yes);
    }
    void samples() {
        QFETCH(bool, withFolder);
        QFETCH(int, answer);
        QTemporaryDir program;
        const QString samples = program.path() + QStringLiteral("/Samples");
        if (withFolder) {
            Touch(samples + QStringLiteral("/b.pdf"));
            Touch(samples + QStringLiteral("/a.pdf"));
            Touch(samples + QStringLiteral("/notes.txt"));
            Touch(samples + QStringLiteral("/~draft.pdf"));
            Touch(samples + QStringLiteral("/below/c.pdf"));
        }
        FakePlatform p;
        ListModel list;
        list.AddColumn(QStringLiteral(" PDF File(s)"));
        QString phrase = QStringLiteral("typed before");
        for (int press = 1; press <= 2; ++press) {
            p.answers.push_back(Platform::Answer(answer));
            LoadSamples(p, list, program.path(), [&](const QString& s) { phrase = s; });
        }
        const QStringList once = withFolder ? QStringList{samples + QStringLiteral("/a.pdf"),
                                                          samples + QStringLiteral("/b.pdf"),
                                                          samples + QStringLiteral("/notes.txt"),
                                                          samples + QStringLiteral("/~draft.pdf")}
                                            : QStringList{};
        QCOMPARE(list.Texts(), once + once);
        QCOMPARE(phrase, QStringLiteral("salad"));
        QCOMPARE(p.messages.size(), 2);
        QCOMPARE(p.messages.at(0).buttons, Platform::Buttons::YesNo);
        QCOMPARE(p.messages.at(0).icon, Platform::Icon::None);
        QVERIFY(p.messages.at(0).text.startsWith(
            QStringLiteral("Would you like this software to open the folder")));
        const QStringList opened =
            answer == int(Platform::Answer::Yes) ? QStringList{samples, samples} : QStringList{};
        QCOMPARE(p.opened, opened);
    }

    // Where the window looks for its samples: beside the program in a build
    // folder, else in the data folder of an installed tree.
    void dataFolder_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("made");  // the folder of data there is
        QTest::addColumn<QString>("expected");
        QTest::newRow("build folder") << "build/bin"
                                      << "build/bin/Samples"
                                      << "build/bin";
        QTest::newRow("installed") << "usr/bin"
                                   << "usr/share/tessaly/Samples"
                                   << "usr/share/tessaly";
        QTest::newRow("beside wins") << "usr/bin"
                                     << "usr/bin/Samples"
                                     << "usr/bin";
        QTest::newRow("none yet") << "usr/bin" << QString() << "usr/share/tessaly";
        // A copy of the program given a splash picture of its own.
        QTest::newRow("splash beside") << "opt/bin"
                                       << "opt/bin/Splash"
                                       << "opt/bin";
    }
    void dataFolder() {
        QFETCH(QString, program);
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(program));
        if (!made.isEmpty()) {
            QVERIFY(QDir(root.path()).mkpath(made));
        }
        QCOMPARE(DataFolder(root.filePath(program)), root.filePath(expected));
    }

    void dragsMustCarryLocalFiles_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("text only")
            << QList<QUrl>{} << QStringLiteral("/etc/passwd") << QStringList{};
        QTest::newRow("a web address")
            << QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.pdf"))} << QString()
            << QStringList{};
        QTest::newRow("files, in order")
            << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/z/b.pdf")),
                           QUrl::fromLocalFile(QStringLiteral("/z/a name.txt"))}
            << QString()
            << QStringList{QStringLiteral("/z/b.pdf"), QStringLiteral("/z/a name.txt")};
        // What a file manager sends for a name that is not UTF-8.
        QTest::newRow("bytes that are not UTF-8")
            << QList<QUrl>{QUrl::fromEncoded("file:///z/bad%FFname%20x.pdf")} << QString()
            << QStringList{DecodeFileName("/z/bad\xffname x.pdf")};
    }
    void dragsMustCarryLocalFiles() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        QMimeData data;
        if (!urls.isEmpty()) {
            data.setUrls(urls);
        }
        if (!text.isEmpty()) {
            data.setText(text);
        }
        QCOMPARE(CarriesLocalFiles(&data), !paths.isEmpty());
        QCOMPARE(DroppedPaths(&data), paths);
    }

    void dropRows() {
        QTemporaryDir d;
        const QString root = d.path();
        Touch(root + QStringLiteral("/A/a.pdf"));
        Touch(root + QStringLiteral("/A/~$a.pdf"));
        Touch(root + QStringLiteral("/A/readme.txt"));
        Touch(root + QStringLiteral("/A/sub/deep.doc"));
        Touch(root + QStringLiteral("/B/b.pdf"));
        Touch(root + QStringLiteral("/.hidden/h.pdf"));
        Touch(root + QStringLiteral("/~single.pdf"));
        const AddRows r =
            RowsForDrop({root + QStringLiteral("/~single.pdf"), root + QStringLiteral("/A"),
                         root + QStringLiteral("/B"), root + QStringLiteral("/.hidden"),
                         root + QStringLiteral("/vanished.pdf")});
        QCOMPARE(r.rows,
                 (QStringList{
                     root + QStringLiteral("/~single.pdf"), root + QStringLiteral("/A/a.pdf"),
                     root + QStringLiteral("/A/readme.txt"),
                     root + QStringLiteral("/A/sub/deep.doc"), root + QStringLiteral("/B/b.pdf"),
                     root + QStringLiteral("/.hidden"), root + QStringLiteral("/vanished.pdf")}));
        QVERIFY(r.unreadable.isEmpty());
    }

    void folderCommandWalksOffTheWindowThread() {
        QTemporaryDir d;
        const QString root = d.path() + QStringLiteral("/P");
        Touch(root + QStringLiteral("/a.pdf"));
        Touch(root + QStringLiteral("/notes.txt"));
        Touch(root + QStringLiteral("/A/a1.PDF"));
        Touch(root + QStringLiteral("/A/A1/x.pdf"));
        Touch(root + QStringLiteral("/B/b.pdf"));
        FakePlatform p;
        ListModel list;
        list.AddColumn(QStringLiteral(" PDF File(s)"));
        MousePointer pointer;
        FolderAddCommand cmd(p, list, pointer);
        cmd.AddFolder();  // cancelled
        QCOMPARE(pointer.State(), PointerShape::Normal);
        QCOMPARE(cmd.Walking(), 0);
        p.folderAnswers.push_back(root);
        QSignalSpy done(&cmd, &FolderAddCommand::walkFinished);
        cmd.AddFolder();
        QCOMPARE(pointer.State(), PointerShape::Hourglass);
        QVERIFY(done.wait(10000));
        QCOMPARE(pointer.State(), PointerShape::Normal);
        QCOMPARE(
            list.Texts(),
            (QStringList{root + QStringLiteral("/a.pdf"), root + QStringLiteral("/A/a1.PDF"),
                         root + QStringLiteral("/B/b.pdf"), root + QStringLiteral("/A/A1/x.pdf")}));
        QCOMPARE(p.dialogTitles.last(), QStringLiteral("Please select folder to add:"));
        QVERIFY(p.messages.isEmpty());
    }

    void foldersThatCannotBeReadAreNamedOnce() {
        FakePlatform p;
        ListModel list;
        list.AddColumn(QStringLiteral(" PDF File(s)"));
        MousePointer pointer;
        FolderAddCommand cmd(p, list, pointer);
        QSignalSpy done(&cmd, &FolderAddCommand::walkFinished);
        p.folderAnswers.push_back(QStringLiteral("/no/such/folder"));
        cmd.AddFolder();
        QVERIFY(done.wait(10000));
        QCOMPARE(list.Count(), 0);
        QCOMPARE(p.Texts(),
                 QStringList{UnreadableFoldersMessage({QStringLiteral("/no/such/folder")})});
        QVERIFY(p.messages.at(0).text.contains(QStringLiteral("/no/such/folder")));
    }

    void unreadableMessage_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("end");
        QTest::newRow("one") << 1 << QStringLiteral("was added:\n/f0");
        QTest::newRow("ten") << 10 << QStringLiteral("\n/f9");
        QTest::newRow("twelve") << 12 << QStringLiteral("\n/f9\n...and 2 more.");
    }
    void unreadableMessage() {
        QFETCH(int, count);
        QFETCH(QString, end);
        QStringList folders;
        for (int i = 0; i < count; ++i) {
            folders.append(QStringLiteral("/f%1").arg(i));
        }
        const QString text = UnreadableFoldersMessage(folders);
        QVERIFY2(text.endsWith(end), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("/f10")));
    }
};

QTEST_GUILESS_MAIN(TestAddCommands)
#include "test_addcommands.moc"
