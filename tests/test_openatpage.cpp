// A result opens at its page in the desktop's own PDF application, in the real
// window under a real X server: a stand-in viewer, registered the freedesktop
// way as the default for PDFs, records the arguments it is started with.
#include "pdfmaker.h"
#include "shell/mainwindow.h"
#include "windowparts.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
bool Put(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
}  // namespace

class TestOpenAtPage : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;
    QString pdf_;
    QString Record() const { return dir_.filePath(u"args"_s); }

    // The viewer's program, the desktop entry that starts it and the setting
    // that makes it the default for PDFs.
    void Register(const QString& viewer, const QString& exec) {
        const QString program = dir_.filePath(u"bin/"_s + viewer);
        QVERIFY(Put(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Record().toUtf8() +
                                 ".part\" && mv \"" + Record().toUtf8() + ".part\" \"" +
                                 Record().toUtf8() + "\"\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(Put(dir_.filePath(u"data/applications/standin.desktop"_s),
                    "[Desktop Entry]\nType=Application\nName=Stand-in\nMimeType=application/pdf;\n"
                    "Exec=" +
                        exec.arg(program).toUtf8() + '\n'));
        QVERIFY(Put(dir_.filePath(u"config/mimeapps.list"_s),
                    "[Default Applications]\napplication/pdf=standin.desktop\n"));
        QFile::remove(Record());
    }

  private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs a real X server (run under xvfb-run)");
        }
        QVERIFY2(!QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty(), "xdg-utils missing");
        qputenv("XDG_CONFIG_HOME", dir_.filePath(u"config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", dir_.filePath(u"data"_s).toUtf8());
        qputenv("XDG_DATA_DIRS", dir_.filePath(u"none"_s).toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        QSettings(u"Marrowind"_s, u"Tessaly"_s).setValue(u"Tessaly/ShowAgain"_s, u"0"_s);
        pdf_ = dir_.filePath(u"the pages.pdf"_s);
        QVERIFY(MakePdf(
            pdf_, {u"nothing here"_s, u"the marker on page two"_s, u"marker again, on three"_s}));
    }

    void opensAtThePage_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("exec");  // %1: the viewer's program
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("args");  // %P: the PDF, %U: its address
        // The phrase is the one the rows were found with, not what the
        // phrase box holds by then.
        QTest::newRow("evince, Open Selected File")
            << u"evince"_s << u"%1 %U"_s << u"button"_s << 2
            << QStringList{"--page-index=3", "--find=marker", "%P"};
        QTest::newRow("okular, double-click")
            << u"okular"_s << u"%1 %U"_s << u"double-click"_s << 1
            << QStringList{"--page", "2", "--find", "marker", "%P"};
        QTest::newRow("zathura, Open All Files: the first row's page")
            << u"zathura"_s << u"%1 %U"_s << u"open all"_s << 2
            << QStringList{"--page=2", "--find=marker", "%P"};
        QTest::newRow("qpdfview") << u"qpdfview"_s << u"%1 --unique %F"_s << u"button"_s << 2
                                  << QStringList{"--unique", "--search", "marker", "%P#3"};
        QTest::newRow("mupdf") << u"mupdf"_s << u"%1 %f"_s << u"button"_s << 1
                               << QStringList{"%P", "2"};
        QTest::newRow("firefox") << u"firefox"_s << u"%1 %u"_s << u"button"_s << 2
                                 << QStringList{"%U#page=3&search=marker&phrase=true"};
        QTest::newRow("any other viewer: at the start, as before")
            << u"xpdf"_s << u"%1 %f"_s << u"button"_s << 2 << QStringList{"%P"};
    }
    void opensAtThePage() {
        QFETCH(QString, viewer);
        QFETCH(QString, exec);
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(QStringList, args);
        Register(viewer, exec);
        MainWindow w;
        w.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Closes the search's closing message.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(30);
        FileList(w).Add(pdf_);
        auto* phrase = Part<QLineEdit>(w, "Text1");
        QTest::keyClicks(phrase, u"marker"_s);
        QTest::keyClick(phrase, Qt::Key_Return);  // Enter searches
        QTRY_COMPARE(Results(w).Count(), 2);
        QTRY_VERIFY(Part<QPushButton>(w, "PushButton7")->isEnabled());
        phrase->setText(u"something else"_s);
        auto* view = Part<ListView>(w, "ListView2");
        const QModelIndex at = Results(w).index(row - 1, 1);
        QCOMPARE(at.data(Qt::ToolTipRole).toString(),
                 pdf_ + u"\nPage "_s + QString::number(row + 1));
        view->setCurrentIndex(at);
        if (action == u"double-click") {
            // As a mouse gives it: a click, then the second press as a double-click.
            const QPoint point = view->visualRect(at).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
        } else {
            QTest::mouseClick(
                Part<QPushButton>(w, action == u"button" ? "PushButton11" : "PushButton3"),
                Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Record()), 15000);
        QFile record(Record());
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QString url = QUrl::fromLocalFile(pdf_).toString(QUrl::FullyEncoded);
        args.replaceInStrings(u"%P"_s, pdf_).replaceInStrings(u"%U"_s, url);
        QCOMPARE(QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts), args);
    }
};

QTEST_MAIN(TestOpenAtPage)
#include "test_openatpage.moc"
