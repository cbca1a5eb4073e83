// How each known PDF viewer is told the page: the command built from its
// desktop entry's Exec line, and the entry found where the desktop looks.
#include "core/pdfviewer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(viewer::Command)

class TestPdfViewer : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void atPage_data() {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("command");  // empty: no page argument known
        const QString f = u"/docs/a b.pdf"_s;
        QTest::newRow("evince") << u"evince %U"_s << QStringList{"evince", "--page-index=7", f};
        QTest::newRow("atril, full path")
            << u"/usr/bin/atril %U"_s << QStringList{"/usr/bin/atril", "--page-index=7", f};
        QTest::newRow("xreader") << u"xreader %U"_s << QStringList{"xreader", "--page-index=7", f};
        QTest::newRow("okular") << u"okular %U"_s << QStringList{"okular", "--page", "7", f};
        QTest::newRow("zathura") << u"zathura %U"_s << QStringList{"zathura", "--page=7", f};
        QTest::newRow("qpdfview") << u"qpdfview --unique %F"_s
                                  << QStringList{"qpdfview", "--unique", f + "#7"};
        QTest::newRow("mupdf") << u"mupdf %f"_s << QStringList{"mupdf", f, "7"};
        QTest::newRow("firefox") << u"/usr/lib/firefox-esr/firefox-esr %u"_s
                                 << QStringList{"/usr/lib/firefox-esr/firefox-esr",
                                                "file:///docs/a%20b.pdf#page=7"};
        QTest::newRow("chromium, no field code")
            << u"chromium"_s << QStringList{"chromium", "file:///docs/a%20b.pdf#page=7"};
        QTest::newRow("quoted program, icon code dropped")
            << u"\"/opt/my viewers/evince\" %i --class=x %U"_s
            << QStringList{"/opt/my viewers/evince", "--class=x", "--page-index=7", f};
        QTest::newRow("escapes in quotes")
            << u"okular \"--title=\\\\$a\\\"b\" %U"_s
            << QStringList{"okular", "--title=$a\"b", "--page", "7", f};
        QTest::newRow("env before the program")
            << u"env GDK_BACKEND=x11 zathura %U"_s
            << QStringList{"env", "GDK_BACKEND=x11", "zathura", "--page=7", f};
        QTest::newRow("flatpak evince")
            << u"/usr/bin/flatpak run --branch=stable org.gnome.Evince @@u %U @@"_s
            << QStringList{"/usr/bin/flatpak",
                           "run",
                           "--branch=stable",
                           "org.gnome.Evince",
                           "--page-index=7",
                           "@@u",
                           f,
                           "@@"};
        QTest::newRow("flatpak qpdfview: no page")
            << u"flatpak run com.github.qpdfview @@ %F @@"_s << QStringList{};
        QTest::newRow("unknown viewer") << u"xpdf %f"_s << QStringList{};
        QTest::newRow("quote left open") << u"\"evince %U"_s << QStringList{};
        QTest::newRow("no Exec line") << QString() << QStringList{};
    }
    void atPage() {
        QFETCH(QString, exec);
        QFETCH(QStringList, command);
        const std::optional<viewer::Command> got = viewer::AtPage(exec, u"/docs/a b.pdf"_s, 7);
        QCOMPARE(got.has_value(), !command.isEmpty());
        if (got) {
            QCOMPARE(QStringList{got->program} + got->arguments, command);
        }
    }

    // Viewers that take a text to find get the phrase as well (its runs of
    // white space made one space); the others open at the page alone.
    void findsThePhrase_data() {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("command");
        const QString f = u"/docs/a b.pdf"_s;
        QTest::newRow("evince") << u"evince %U"_s
                                << QStringList{"evince", "--page-index=7", "--find=don't -x", f};
        QTest::newRow("okular") << u"okular %U"_s
                                << QStringList{"okular", "--page", "7", "--find", "don't -x", f};
        QTest::newRow("zathura") << u"zathura %U"_s
                                 << QStringList{"zathura", "--page=7", "--find=don't -x", f};
        QTest::newRow("qpdfview") << u"qpdfview --unique %F"_s
                                  << QStringList{"qpdfview", "--unique", "--search", "don't -x",
                                                 f + "#7"};
        QTest::newRow("mupdf: no search") << u"mupdf %f"_s << QStringList{"mupdf", f, "7"};
        QTest::newRow("firefox")
            << u"firefox %u"_s
            << QStringList{"firefox",
                           "file:///docs/a%20b.pdf#page=7&search=don%27t%20-x&phrase=true"};
        QTest::newRow("chromium: no search")
            << u"chromium %U"_s << QStringList{"chromium", "file:///docs/a%20b.pdf#page=7"};
    }
    void findsThePhrase() {
        QFETCH(QString, exec);
        QFETCH(QStringList, command);
        const auto got = viewer::AtPage(exec, u"/docs/a b.pdf"_s, 7, u" don't\n  -x "_s);
        QVERIFY(got);
        QCOMPARE(QStringList{got->program} + got->arguments, command);
    }

    // Names that are not UTF-8 cannot travel as arguments unchanged; as a
    // file address they can.
    void nameThatIsNotUtf8() {
        const QString path = u"/docs/caf"_s + QChar(0xDCE9) + u".pdf"_s;
        QVERIFY(!viewer::AtPage(u"evince %U"_s, path, 2));
        const auto browser = viewer::AtPage(u"firefox %u"_s, path, 2);
        QVERIFY(browser);
        QCOMPARE(browser->arguments, QStringList{u"file:///docs/caf%E9.pdf#page=2"_s});
    }

    // The user's own entries come before the system's; an entry may stand in
    // a subfolder ("kde4-okular.desktop" is kde4/okular.desktop).
    void desktopEntryLookup() {
        QTemporaryDir home;
        QTemporaryDir system;
        const auto put = [](const QString& path, const QByteArray& text) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        put(home.filePath(u"applications/v.desktop"_s),
            "[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nName=V\nExec = evince %U\n");
        put(system.filePath(u"applications/v.desktop"_s), "[Desktop Entry]\nExec=xpdf %f\n");
        put(system.filePath(u"applications/kde4/okular.desktop"_s),
            "[Desktop Entry]\nExec=okular %U\n");
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("XDG_DATA_DIRS", system.path().toUtf8());
        QCOMPARE(viewer::DesktopEntryExec(u"v.desktop"_s), u"evince %U"_s);
        QCOMPARE(viewer::DesktopEntryExec(u"kde4-okular.desktop"_s), u"okular %U"_s);
        QCOMPARE(viewer::DesktopEntryExec(u"none.desktop"_s), QString());
        QCOMPARE(viewer::DesktopEntryExec(u"../v.desktop"_s), QString());
    }
};

QTEST_GUILESS_MAIN(TestPdfViewer)
#include "test_pdfviewer.moc"
