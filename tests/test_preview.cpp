// The page preview in the real window: it follows the selection made with
// the mouse and the arrow keys, names the file and page, shows the page with
// its occurrences shaded, and a renderer that crashes or hangs costs only
// the preview, which says why and shows the excerpt.
#include "commands/pagepreview.h"
#include "fakeplatform.h"
#include "shell/mainwindow.h"
#include "standin.h"
#include "windowfixture.h"
#include "windowparts.h"

#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaly;
using namespace Qt::StringLiterals;

class TestPreview : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;

    // Pixels of the page's picture under the shade of an occurrence.
    static int ShadedPixels(QWidget* page) {
        const QImage shot = page->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += c.red() > 230 && c.green() > 200 && c.green() < 240 && c.blue() < 180;
            }
        }
        return n;
    }

  private Q_SLOTS:
    // script: the pdftoppm first on PATH ("" for the real one); says: the
    // start of the preview's message ("" when the page is shown).
    void followsTheSelectionAndSurvivesTheRenderer_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("says");
        QTest::newRow("renders") << QString() << QString();
        QTest::newRow("renderer crashes")
            << QStringLiteral("kill -SEGV $$")
            << QStringLiteral("The page could not be shown: pdftoppm crashed\n\n");
        QTest::newRow("renderer hangs")
            << QStringLiteral("exec sleep 60")
            << QStringLiteral(
                   "The page could not be shown: pdftoppm took too long and was stopped\n\n");
    }
    void followsTheSelectionAndSurvivesTheRenderer() {
        QFETCH(QString, script);
        QFETCH(QString, says);
        QTemporaryDir bin;
        const QByteArray path = qgetenv("PATH");
        if (!script.isEmpty()) {
            WriteStandIn(bin.path(), QStringLiteral("pdftoppm"), script);
            qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
        }
        FakePlatform p;
        MainWindow w(&p);
        w.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Part<PagePreview>(w, "PagePreview")->SetTimeout(std::chrono::milliseconds(500));
        FileList(w).AddTexts({MakePdfIn(dir_, QStringLiteral("a.pdf"), QStringLiteral("a pear")),
                              MakePdfIn(dir_, QStringLiteral("b.pdf"), QStringLiteral("b pear"))});
        QVERIFY(RunSearch(w, QStringLiteral("pear")));
        QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(p.settings.value(QStringLiteral("PreviewOpen")), QStringLiteral("1"));
        auto* preview = Part<QWidget>(w, "PreviewWindow");
        auto* title = Part<QLabel>(*preview, "PreviewTitle");
        auto* message = Part<QLabel>(*preview, "PreviewMessage");
        auto* list = Part<ListView>(w, "ListView2");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 1)).center());
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("a.pdf \u2014 page 1"), 20000);
        QTest::keyClick(list, Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("b.pdf \u2014 page 1"), 20000);
        QVERIFY(preview->isVisible() && w.isVisible());
        if (says.isEmpty()) {
            QVERIFY(message->isHidden());
            auto* page = Part<QWidget>(*preview, "PreviewPage");
            QVERIFY(ShadedPixels(page) > 20);
            // Narrower: the page follows the window's width, shaded still.
            preview->resize(preview->width() - 120, preview->height());
            auto* viewport = Part<QScrollArea>(*preview, "PreviewScroll")->viewport();
            QTRY_COMPARE(page->width(), viewport->width());
            QTRY_VERIFY(ShadedPixels(page) > 20);
        } else {
            QCOMPARE(message->text(), says + Results(w).Row(2).excerpt);
        }
        qputenv("PATH", path);
    }

    // A file opened with a password: its page with its occurrences placed,
    // whichever of the passwords opens it, and nothing of it left in the
    // temporary folder; a problem when none does.
    void showsAProtectedPage_data() {
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<bool>("shown");
        QTest::newRow("the first password") << QStringList{u"user"_s} << true;
        QTest::newRow("the second password") << QStringList{u"wrong"_s, u"user"_s} << true;
        QTest::newRow("none fits") << QStringList{u"wrong"_s} << false;
    }
    void showsAProtectedPage() {
        QFETCH(QStringList, passwords);
        QFETCH(bool, shown);
        const QString qpdf = QStandardPaths::findExecutable(u"qpdf"_s);
        if (qpdf.isEmpty()) {
            QSKIP("qpdf is not installed");
        }
        const QString plain = MakePdfIn(dir_, u"open.pdf"_s, u"a pear and a pear"_s);
        const QString locked = dir_.filePath(u"locked.pdf"_s);
        QCOMPARE(QProcess::execute(qpdf, {u"--encrypt"_s, u"user"_s, u"owner"_s, u"256"_s, u"--"_s,
                                          plain, locked}),
                 0);
        QTemporaryDir temp;
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        PreviewRow row{locked, 1, {}, 1, u"pear"_s, {}, {}};
        for (QString p : passwords) {
            row.passwords.append(Secret::TakeText(p));
        }
        PagePreview preview;
        QSignalSpy ready(&preview, &PagePreview::pageReady);
        preview.Show(row);
        QVERIFY(ready.wait(20000));
        const auto page = ready.first().first().value<PreviewPage>();
        qputenv("TMPDIR", oldTemp);
        QCOMPARE(page.picture.isEmpty(), !shown);
        QCOMPARE(page.problem.isEmpty(), shown);
        QCOMPARE(page.places.occurrences.size(), shown ? 2 : 0);
        for (const QList<QRectF>& boxes : page.places.occurrences) {
            QVERIFY(!boxes.isEmpty());
        }
        QVERIFY(QDir(temp.path()).isEmpty());
        QCOMPARE(preview.CachedBytes(), 0);  // never kept
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
