#include "badinputfixture.h"

#include "pdfmaker.h"
#include "promises.h"
#include "standin.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace tessaly;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A PDF whose cross-reference table or its pointer was spoilt.
QByteArray Damaged(Make make, const QByteArray& pdf) {
    if (make == Make::Truncated) {
        return pdf.left(pdf.size() / 2);
    }
    if (make == Make::NoStartXref) {
        return pdf.left(pdf.lastIndexOf("startxref"));
    }
    QByteArray b = pdf;
    const qsizetype at = b.lastIndexOf("xref");
    for (qsizetype i = at + 4; i < b.size() && i < at + 400; i += 3) {
        b[i] = char(b[i] ^ 0x5a);
    }
    return b;
}

QByteArray HeaderThenGarbage() {
    QByteArray b("%PDF-1.4\n");
    QRandomGenerator rng(7);
    for (int i = 0; i < 20000; ++i) {
        b.append(char(rng.bounded(256)));
    }
    return b;
}

QByteArray PngBytes() {
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return buf.data();
}

}  // namespace

bool NeedsQpdf(Make make) {
    return make == Make::UserPassword || make == Make::OwnerPassword ||
           make == Make::OwnerForbidsCopying;
}

BadInputFixture::~BadInputFixture() {
    RemoveTree(QFile::encodeName(scratch_.path()));
}

void BadInputFixture::SetUp() {
    QVERIFY(scratch_.isValid() && temp_.isValid());
    pdftotext_ = RealConverter();
    qpdf_ = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    qputenv("TEMP", QFile::encodeName(temp_.path()));
    if (pdftotext_.isEmpty()) {
        QSKIP("pdftotext is not installed");
    }
}

QByteArray BadInputFixture::NewFolder() {
    QByteArray f = QFile::encodeName(scratch_.path()) + "/case" + QByteArray::number(++folders_);
    ::mkdir(f.constData(), 0755);
    return f;
}

SearchOptions BadInputFixture::Options() const {
    SearchOptions o;
    o.converter = pdftotext_;
    o.phrase = kPhrase;
    o.tempFolder = temp_.path();
    o.jobs = 2;
    return o;
}

QByteArray BadInputFixture::Content(Make make, const QString& marker) {
    const QString line = kPhrase + u' ' + marker;
    switch (make) {
        case Make::Pdf:
            return PdfBytes({line, QStringLiteral("second page")});
        case Make::Truncated:
        case Make::XrefFlipped:
        case Make::NoStartXref:
            return Damaged(make, Content(Make::Pdf, marker));
        case Make::HeaderThenGarbage:
            return HeaderThenGarbage();
        case Make::UserPassword:
        case Make::OwnerPassword:
        case Make::OwnerForbidsCopying:
            return Encrypted(make, Content(Make::Pdf, marker));
        case Make::ZeroBytes:
            return {""};  // empty, not null: a file of zero bytes
        case Make::TextFile:
            return (line + QStringLiteral(" in a plain text file\n")).toUtf8();
        case Make::PngFile:
            return PngBytes();
        case Make::ImageOnly:
            return ImageOnlyPdf(line);
        case Make::ManyPages:
            return ManyPagesPdf(line);
    }
    return {};
}

void BadInputFixture::VerifyTempEmpty() const {
    const QStringList left = Leftovers(temp_.path());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

QByteArray BadInputFixture::PdfBytes(const QStringList& pages) {
    const QString path = scratch_.filePath(QStringLiteral("source.pdf"));
    if (!MakePdf(path, pages)) {
        return {};
    }
    QByteArray bytes = ReadAll(path);
    QFile::remove(path);
    return bytes;
}

QByteArray BadInputFixture::Encrypted(Make make, const QByteArray& pdf) {
    QStringList how{QString(), QStringLiteral("OWNER"), QStringLiteral("256")};
    if (make == Make::UserPassword) {
        how.first() = QStringLiteral("USER");
    } else if (make == Make::OwnerForbidsCopying) {
        how.append(QStringLiteral("--extract=n"));
    }
    const QString in = scratch_.filePath(QStringLiteral("plain.pdf"));
    const QString out = scratch_.filePath(QStringLiteral("locked.pdf"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) {
        return {};
    }
    f.close();
    QProcess p;
    p.start(qpdf_, QStringList{QStringLiteral("--encrypt")} + how +
                       QStringList{QStringLiteral("--"), in, out});
    p.waitForFinished();
    QByteArray bytes = p.exitCode() == 0 || p.exitCode() == 3 ? ReadAll(out) : QByteArray();
    QFile::remove(in);
    QFile::remove(out);
    return bytes;
}

QByteArray BadInputFixture::ImageOnlyPdf(const QString& line) {
    const QString path = scratch_.filePath(QStringLiteral("image.pdf"));
    QByteArray bytes = MakeScannedPdf(path, {line}) ? ReadAll(path) : QByteArray();
    QFile::remove(path);
    return bytes;
}

// Megabytes of text over 500 pages, the phrase on the first and the last.
QByteArray BadInputFixture::ManyPagesPdf(const QString& line) {
    QString page;
    for (int l = 0; l < 70; ++l) {
        page += QStringLiteral("line %1 of filler words that make this text long enough\n").arg(l);
    }
    QStringList pages(500, page);
    pages.first().prepend(line + u'\n');
    pages.last().append(line);
    return PdfBytes(pages);
}
