// The one report every command shows for an unexpected failure, and the guard
// that carries a command on to its next step.
#include "commands/errorreport.h"
#include "fakeplatform.h"

#include <QTest>

class TestErrorReport : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void reportText_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("expected");
        const QString mail = QString::fromUtf16(kSupportAddress);
        QTest::newRow("save, line 122")
            << QStringLiteral("Permission denied")
            << QString::fromUtf16(Location::kSaveResultsAsText) << 122
            << QStringLiteral(
                   "Permission denied\r\nin Tessaly11/7/2013.Form1.PushButton4_Click at line "
                   "122\r\r"
                   "Please email screenshot of this message to ") +
                   mail;
        QTest::newRow("open all has no date")
            << QStringLiteral("x") << QString::fromUtf16(Location::kOpenAllFiles) << 104
            << QStringLiteral(
                   "x\r\nin Tessaly.Form1.PushButton3_Click at line 104\r\r"
                   "Please email screenshot of this message to ") +
                   mail;
        QTest::newRow("empty description starts with the line break")
            << QString() << QString::fromUtf16(Location::kHelp) << 100
            << QStringLiteral(
                   "\r\nin Tessaly11/7/2013.Form1.PushButton5_Click at line 100\r\r"
                   "Please email screenshot of this message to ") +
                   mail;
        QTest::newRow("no step started yet")
            << QStringLiteral("y") << QString::fromUtf16(Location::kClearFileList) << 0
            << QStringLiteral(
                   "y\r\nin Tessaly11/7/2013.Form1.PushButton9_Click at line 0\r\r"
                   "Please email screenshot of this message to ") +
                   mail;
    }
    void reportText() {
        QFETCH(QString, description);
        QFETCH(QString, location);
        QFETCH(int, line);
        QFETCH(QString, expected);
        QCOMPARE(ReportText(description, location, line), expected);
    }

    void searchReportText_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::newRow("before the first command line") << QString();
        QTest::newRow("with a command line")
            << QStringLiteral("\"/usr/bin/pdftotext\" \"/t/tmp.pdf\" \"/t/tmp.txt\"");
    }
    void searchReportText() {
        QFETCH(QString, commandLine);
        const QString text =
            SearchReportText(QStringLiteral("File not found"),
                             QString::fromUtf16(Location::kStartSearch), 114, commandLine);
        QCOMPARE(text,
                 QStringLiteral(
                     "File not found\r\nin Tessaly11/7/2013.Form1.PushButton7_Click at line 114\r\r"
                     "Please email ") +
                     QString::fromUtf16(kSupportAddress) + QStringLiteral("\rexe: ") + commandLine);
    }

    void guardReportsAndGoesOn() {
        FakePlatform p;
        Guard g(p, QString::fromUtf16(Location::kSaveResultsAsText));
        QStringList ran;
        QVERIFY(g.Step(100, [&] { ran << QStringLiteral("100"); }));
        QVERIFY(!g.Step(102, [&] {
            ran << QStringLiteral("102");
            throw CommandError(QStringLiteral("disk full"));
        }));
        QVERIFY(!g.Step(104, [&] { throw std::runtime_error("plain failure"); }));
        QVERIFY(g.Step(106, [&] { ran << QStringLiteral("106"); }));
        QCOMPARE(ran, (QStringList{QStringLiteral("100"), QStringLiteral("102"),
                                   QStringLiteral("106")}));
        QCOMPARE(g.Line(), 106);
        QCOMPARE(p.messages.size(), 2);
        for (const auto& m : p.messages) {
            QCOMPARE(m.title, QStringLiteral("Application Error"));
            QCOMPARE(m.icon, Platform::Icon::Warning);
            QCOMPARE(m.buttons, Platform::Buttons::Ok);
        }
        QVERIFY(p.messages.at(0).text.startsWith(QStringLiteral("disk full\r\n")));
        QVERIFY(p.messages.at(0).text.contains(QStringLiteral("at line 102\r\r")));
        QVERIFY(p.messages.at(1).text.startsWith(QStringLiteral("plain failure\r\n")));
        QVERIFY(p.messages.at(1).text.contains(QStringLiteral("at line 104\r\r")));
    }

    void searchGuardShowsTheLastCommandLine() {
        FakePlatform p;
        Guard g(p, QString::fromUtf16(Location::kStartSearch));
        g.UseSearchVariant();
        g.Step(112, [] { throw CommandError(QStringLiteral("a")); });
        g.SetCommandLine(QStringLiteral("\"c\" \"p\" \"t\""));
        g.Step(126, [] { throw CommandError(QStringLiteral("b")); });
        QCOMPARE(p.messages.size(), 2);
        QVERIFY(p.messages.at(0).text.endsWith(QStringLiteral("\rexe: ")));
        QVERIFY(p.messages.at(1).text.endsWith(QStringLiteral("\rexe: \"c\" \"p\" \"t\"")));
    }
};

QTEST_GUILESS_MAIN(TestErrorReport)
#include "test_errorreport.moc"
