#include "cliharness.h"

#include "extract/converter.h"
#include "pdfmaker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

const QStringList kFoxPages{
    QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank.\n"
                   "A second line where the Fox is named again."),
    QStringLiteral("Page two ends with fox"),
};
const QStringList kNotesPages{QStringLiteral("Path C:\\temp\\dir and Ünïcødé café")};
const QStringList kPlainPages{QStringLiteral("Nothing to see on this page.")};

QList<QByteArray> Outcome::Lines() const {
    QList<QByteArray> lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void CliHarness::Make(const QString& name, const QStringList& pages) const {
    QDir().mkpath(QFileInfo(Path(name)).absolutePath());
    QVERIFY2(MakePdf(Path(name), pages), qPrintable(name));
}

Outcome CliHarness::Start(const QString& program, const QStringList& args, const QString& dir,
                          const QProcessEnvironment& env, const QByteArray& input) const {
    QProcess p;
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("TEMP"), temp_.path());
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(dir.isEmpty() ? data_.path() : dir);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    Outcome o;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        return o;
    }
    o.code = p.exitCode();
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}
void CliHarness::SetUp() {
    const QString bin = qEnvironmentVariable("TESSALY_BIN_DIR");
    QVERIFY2(!bin.isEmpty(), "TESSALY_BIN_DIR is not set");
    program_ = bin + QStringLiteral("/tessaly-search");
    QVERIFY2(QFileInfo(program_).isExecutable(), qPrintable(program_));
    QVERIFY(tessaly::ConverterAvailable(tessaly::ConverterPath()));
    QVERIFY(data_.isValid() && temp_.isValid());

    Make(QStringLiteral("fox.pdf"), kFoxPages);
    Make(QStringLiteral("notes.pdf"), kNotesPages);
    Make(QStringLiteral("plain.pdf"), kPlainPages);
    Make(QStringLiteral("blank.pdf"), {QString()});
    QFile text(Path(QStringLiteral("text.pdf")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("This is plain text with fox in it, not a PDF.\n");
    text.close();
    QVERIFY(MakeScannedPdf(Path(QStringLiteral("scan.pdf")), {QStringLiteral("a scanned fox")}));
    QFile fox(Path(QStringLiteral("fox.pdf")));
    QFile damaged(Path(QStringLiteral("damaged.pdf")));
    QFile zero(Path(QStringLiteral("zero.pdf")));
    QVERIFY(fox.open(QIODevice::ReadOnly) && damaged.open(QIODevice::WriteOnly) &&
            zero.open(QIODevice::WriteOnly));
    damaged.write(fox.read(fox.size() / 2));
    damaged.close();
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (!qpdf.isEmpty()) {
        QProcess::execute(
            qpdf, {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                   QStringLiteral("256"), QStringLiteral("--"), Path(QStringLiteral("fox.pdf")),
                   Path(QStringLiteral("locked.pdf"))});
    }
    QVERIFY(QDir(data_.path()).mkdir(QStringLiteral("empty")));
}
void CliHarness::CheckTempEmpty() const {
    const QStringList left =
        QDir(temp_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}
