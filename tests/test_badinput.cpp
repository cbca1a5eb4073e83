// Bad input and faulty converters: whatever the files and the converter do, a
// run ends, every file is either searched or named with a reason, every row
// belongs to the file it names, the temporary folder is left empty and no
// input file changes.
#include "core/filename.h"
#include "fakeplatform.h"
#include "filelist/addcommands.h"
#include "pdfmaker.h"
#include "promises.h"
#include "search/searchcommand.h"
#include "search/searchrun.h"
#include "core/listmodel.h"
#include "core/mousepointer.h"
#include "standin.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// How a corpus file is made.
enum class Make {
    Pdf,
    Truncated,
    XrefFlipped,
    NoStartXref,
    HeaderThenGarbage,
    UserPassword,
    OwnerPassword,
    OwnerForbidsCopying,
    ZeroBytes,
    TextFile,
    PngFile,
    ImageOnly,
    ManyPages,
};

// What the user must get for it.
enum class Expect {
    Found,        // searched; the phrase found `hits` times, each next to its marker
    NoTextLayer,  // searched; no text, so no rows, and named as a scan
    Named,        // not searched, named with a reason
};

struct Case {
    const char* tag;
    QByteArray name;  // raw bytes; may hold a folder part
    Make make;
    Expect expect;
    int hits;
    const char* reason;  // a part of the reason, for Named
};

const QList<Case>& Cases() {
    static const QList<Case> cases{
        {"truncated in half", "truncated.pdf", Make::Truncated, Expect::Named, 0,
         "damaged or not a PDF: Syntax Error"},
        {"xref bytes flipped", "xref flipped.pdf", Make::XrefFlipped, Expect::Found, 1, ""},
        {"startxref cut off", "no startxref.pdf", Make::NoStartXref, Expect::Found, 1, ""},
        {"header, then random bytes", "garbage.pdf", Make::HeaderThenGarbage, Expect::Named, 0,
         "damaged or not a PDF: Syntax Error"},
        {"user password", "user password.pdf", Make::UserPassword, Expect::Named, 0, "password"},
        {"owner password only", "owner password.pdf", Make::OwnerPassword, Expect::Found, 1, ""},
        {"owner password forbids copying", "no copying.pdf", Make::OwnerForbidsCopying,
         Expect::Found, 1, ""},
        {"zero bytes", "empty.pdf", Make::ZeroBytes, Expect::Named, 0,
         "damaged or not a PDF: Syntax Error"},
        {"text file named .pdf", "notes.pdf", Make::TextFile, Expect::Named, 0,
         "damaged or not a PDF: Syntax Error"},
        {"PNG named .pdf", "picture.pdf", Make::PngFile, Expect::Named, 0,
         "damaged or not a PDF: Syntax Error"},
        {"no text layer", "scan.pdf", Make::ImageOnly, Expect::NoTextLayer, 0, ""},
        {"many pages, megabytes of text", "long.pdf", Make::ManyPages, Expect::Found, 2, ""},
        {"spaces", "  two  spaces .pdf", Make::Pdf, Expect::Found, 1, ""},
        {"quotes", "it's \"quoted\".pdf", Make::Pdf, Expect::Found, 1, ""},
        {"newline", "new\nline.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"tab and backslash", "tab\tand back\\slash.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"leading dash", "-f.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"looks like an option", "--help.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"question mark", "what?.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"upper-case extension", "LOUD.PDF", Make::Pdf, Expect::Found, 1, ""},
        {"non-ASCII", "Ünïcödé 日本語 \xf0\x9d\x84\x9e.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"folder with quotes and newline", "it's a\nfolder/inside.pdf", Make::Pdf, Expect::Found, 1,
         ""},
        {"folder with a leading dash", "-rf/inside.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"non-ASCII folder", "Dossier été/inside.pdf", Make::Pdf, Expect::Found, 1, ""},
        // Bytes that are not UTF-8: searched like any other name.
        {"invalid UTF-8 name", "bad \xff\xfe bytes.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"Latin-1 name", "caf\xe9.pdf", Make::Pdf, Expect::Found, 1, ""},
        {"invalid UTF-8 folder", "dir \xff/inside.pdf", Make::Pdf, Expect::Found, 1, ""},
    };
    return cases;
}

bool NeedsQpdf(Make m) {
    return m == Make::UserPassword || m == Make::OwnerPassword || m == Make::OwnerForbidsCopying;
}

// The markers are "mk<n>x": no marker is a part of another.
QString Marker(int n) {
    return QStringLiteral("mk%1x").arg(n);
}

QStringList MarkersIn(const QString& text) {
    static const QRegularExpression re(QStringLiteral("mk\\d+x"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        found.append(it.next().captured());
    }
    return found;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Encode(const QString& text, QStringConverter::Encoding e) {
    QStringEncoder enc(e, QStringConverter::Flag::WriteBom);
    return enc.encode(text);
}

const QString kPhrase = QStringLiteral("needle");

}  // namespace

class TestBadInput : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir scratch_;
    QTemporaryDir temp_;  // every run's TEMP, checked empty after each
    QString pdftotext_;
    QString qpdf_;
    int folders_ = 0;

    QByteArray NewFolder() {
        const QByteArray f =
            QFile::encodeName(scratch_.path()) + "/case" + QByteArray::number(++folders_);
        ::mkdir(f.constData(), 0755);
        return f;
    }

    SearchOptions Options() const {
        SearchOptions o;
        o.converter = pdftotext_;
        o.phrase = kPhrase;
        o.tempFolder = temp_.path();
        o.jobs = 2;
        return o;
    }

    QByteArray PdfBytes(const QStringList& pages) {
        const QString path = scratch_.filePath(QStringLiteral("source.pdf"));
        if (!MakePdf(path, pages)) {
            return {};
        }
        const QByteArray bytes = ReadAll(path);
        QFile::remove(path);
        return bytes;
    }

    QByteArray Encrypted(const QByteArray& pdf, const QStringList& how) {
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
        const QByteArray bytes =
            p.exitCode() == 0 || p.exitCode() == 3 ? ReadAll(out) : QByteArray();
        QFile::remove(in);
        QFile::remove(out);
        return bytes;
    }

    QByteArray ImageOnlyPdf(const QString& line) {
        const QString path = scratch_.filePath(QStringLiteral("image.pdf"));
        const QByteArray bytes = MakeScannedPdf(path, {line}) ? ReadAll(path) : QByteArray();
        QFile::remove(path);
        return bytes;
    }

    // The bytes of a corpus file whose text, where it has one, holds the
    // phrase next to the marker.
    QByteArray Content(Make make, const QString& marker) {
        const QString line = kPhrase + u' ' + marker;
        const QByteArray pdf = PdfBytes({line, QStringLiteral("second page")});
        switch (make) {
            case Make::Pdf:
                return pdf;
            case Make::Truncated:
                return pdf.left(pdf.size() / 2);
            case Make::XrefFlipped: {
                QByteArray b = pdf;
                const qsizetype at = b.lastIndexOf("xref");
                for (qsizetype i = at + 4; i < b.size() && i < at + 400; i += 3) {
                    b[i] = char(b[i] ^ 0x5a);
                }
                return b;
            }
            case Make::NoStartXref:
                return pdf.left(pdf.lastIndexOf("startxref"));
            case Make::HeaderThenGarbage: {
                QByteArray b("%PDF-1.4\n");
                QRandomGenerator rng(7);
                for (int i = 0; i < 20000; ++i) {
                    b.append(char(rng.bounded(256)));
                }
                return b;
            }
            case Make::UserPassword:
                return Encrypted(
                    pdf, {QStringLiteral("USER"), QStringLiteral("OWNER"), QStringLiteral("256")});
            case Make::OwnerPassword:
                return Encrypted(pdf, {QString(), QStringLiteral("OWNER"), QStringLiteral("256")});
            case Make::OwnerForbidsCopying:
                return Encrypted(pdf, {QString(), QStringLiteral("OWNER"), QStringLiteral("256"),
                                       QStringLiteral("--extract=n")});
            case Make::ZeroBytes:
                return QByteArray("");
            case Make::TextFile:
                return (line + QStringLiteral(" in a plain text file\n")).toUtf8();
            case Make::PngFile: {
                QImage img(32, 32, QImage::Format_RGB32);
                img.fill(Qt::blue);
                QBuffer buf;
                buf.open(QIODevice::WriteOnly);
                img.save(&buf, "PNG");
                return buf.data();
            }
            case Make::ImageOnly:
                return ImageOnlyPdf(line);
            case Make::ManyPages: {
                QString page;
                for (int l = 0; l < 70; ++l) {
                    page +=
                        QStringLiteral("line %1 of filler words that make this text long enough\n")
                            .arg(l);
                }
                QStringList pages(500, page);
                pages.first().prepend(line + u'\n');
                pages.last().append(line);
                return PdfBytes(pages);
            }
        }
        return {};
    }

    // Writes one case's file under folder; the raw path, or "" on failure.
    QByteArray Put(const QByteArray& folder, const Case& c, const QString& marker) {
        const QByteArray path = folder + '/' + c.name;
        const qsizetype slash = c.name.lastIndexOf('/');
        if (slash >= 0) {
            ::mkdir((folder + '/' + c.name.left(slash)).constData(), 0755);
        }
        const QByteArray bytes = Content(c.make, marker);
        if (bytes.isNull() || !WriteRaw(path, bytes)) {
            return {};
        }
        return path;
    }

    // The checks every run gets: each row belongs to its file and each file
    // that gave no text is named. markers maps a path as the user sees it to
    // the marker of the file that really has that name.
    void VerifyRows(const QStringList& list, const RunOutcome& out,
                    const QMap<QString, QString>& markers) {
        QVERIFY2(out.completed, "the run did not end");
        QVERIFY(!out.stopped);
        QCOMPARE(out.files.size(), list.size());
        for (int i = 0; i < out.files.size(); ++i) {
            const FileResult& r = out.files.at(i);
            QCOMPARE(r.index, i);
            QCOMPARE(r.path, list.at(i));
            if (r.status == FileResult::Status::Searched) {
                const QByteArray raw = EncodeFileName(r.path);
                QVERIFY2(markers.contains(r.path) && ::access(raw.constData(), F_OK) == 0,
                         qPrintable(u"searched under a name that is not the file's: "_s + r.path));
                for (const Hit& h : r.hits) {
                    const QStringList found = MarkersIn(h.excerpt);
                    QVERIFY2(!found.isEmpty(), qPrintable(h.excerpt));
                    for (const QString& m : found) {
                        QVERIFY2(m == markers.value(r.path),
                                 qPrintable(r.path + u": "_s + h.excerpt));
                    }
                }
            } else {
                QVERIFY2(r.Unsearched(), qPrintable(r.path));
                QVERIFY2(!r.reason.isEmpty(), qPrintable(r.path));
            }
        }
    }

    void VerifyTempEmpty() {
        const QStringList left = Leftovers(temp_.path());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        QVERIFY(temp_.isValid());
        pdftotext_ = RealConverter();
        if (pdftotext_.isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
        qpdf_ = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        qputenv("TEMP", QFile::encodeName(temp_.path()));
    }
    void cleanup() { VerifyTempEmpty(); }
    // Qt cannot remove names that are not valid UTF-8.
    void cleanupTestCase() { RemoveTree(QFile::encodeName(scratch_.path())); }

    void badInput_data() {
        QTest::addColumn<int>("which");
        for (int i = 0; i < Cases().size(); ++i) {
            QTest::newRow(Cases().at(i).tag) << i;
        }
    }
    // Each case between two good files, added both by the folder walk and as
    // a dropped file, searched two at a time.
    void badInput() {
        QFETCH(int, which);
        const Case& c = Cases().at(which);
        if (NeedsQpdf(c.make) && qpdf_.isEmpty()) {
            QSKIP("qpdf is not installed");
        }
        const QByteArray folder = NewFolder();
        const Case good{"", "a good.pdf", Make::Pdf, Expect::Found, 1, ""};
        const Case last{"", "zz good.pdf", Make::Pdf, Expect::Found, 1, ""};
        const QByteArray a = Put(folder, good, Marker(1));
        const QByteArray bad = Put(folder, c, Marker(2));
        const QByteArray z = Put(folder, last, Marker(3));
        QVERIFY(!a.isEmpty() && !bad.isEmpty() && !z.isEmpty());
        QMap<QString, QString> markers{{DecodeFileName(a), Marker(1)},
                                       {DecodeFileName(bad), Marker(2)},
                                       {DecodeFileName(z), Marker(3)}};
        const auto before = TreeHashes(folder);

        const AddRows walk = RowsForFolder(DecodeFileName(folder));
        const QString shown = DecodeFileName(bad);  // the path as the list holds it
        const AddRows drop = RowsForDrop({shown});
        const QStringList list = walk.rows + drop.rows;
        const RunOutcome out = RunSearch(list, Options(), 90000);
        VerifyRows(list, out, markers);
        if (QTest::currentTestFailed()) {
            return;
        }

        for (const QByteArray& g : {a, z}) {
            const QString p = DecodeFileName(g);
            QCOMPARE(walk.rows.count(p), 1);
            const FileResult& r = out.files.at(list.indexOf(p));
            QCOMPARE(r.status, FileResult::Status::Searched);
            QCOMPARE(r.hits.size(), 1);
        }
        QList<FileResult> mine;
        for (const FileResult& r : out.files) {
            if (r.path == shown) {
                mine.append(r);
            }
        }
        QVERIFY2(!mine.isEmpty(), "the file was not on the list at all");
        for (const FileResult& r : std::as_const(mine)) {
            QCOMPARE(r.noTextLayer, c.expect == Expect::NoTextLayer);
            switch (c.expect) {
                case Expect::Found:
                    QCOMPARE(r.status, FileResult::Status::Searched);
                    QCOMPARE(r.hits.size(), c.hits);
                    break;
                case Expect::NoTextLayer:
                    QCOMPARE(r.status, FileResult::Status::Searched);
                    QCOMPARE(r.hits.size(), 0);
                    break;
                case Expect::Named:
                    QVERIFY(r.Unsearched());
                    QVERIFY2(r.reason.contains(QLatin1String(c.reason)), qPrintable(r.reason));
                    break;
            }
        }
        QCOMPARE(TreeHashes(folder), before);
        VerifyTempEmpty();

        // The folder walk must not lose a file silently: it lists it, or
        // names the folder it could not read.
        QVERIFY2(walk.rows.contains(shown) || !walk.unreadable.isEmpty(),
                 qPrintable(u"not listed by the walk: "_s + shown));
    }

    // The whole corpus in one folder, through "Start Searching": the closing
    // message names every file that gave no text, and every row carries its
    // own file's marker.
    void wholeCorpusThroughTheCommand() {
        const QByteArray folder = NewFolder();
        QMap<QString, QString> markers;
        QMap<QString, const Case*> cases;
        for (int i = 0; i < Cases().size(); ++i) {
            const Case& c = Cases().at(i);
            if (NeedsQpdf(c.make) && qpdf_.isEmpty()) {
                continue;
            }
            // Some cases share a folder's name: keep them apart.
            Case distinct = c;
            distinct.name = QByteArray::number(i) + ' ' + c.name;
            const QByteArray p = Put(folder, distinct, Marker(i + 10));
            QVERIFY(!p.isEmpty());
            markers.insert(DecodeFileName(p), Marker(i + 10));
            cases.insert(DecodeFileName(p), &c);
        }
        const auto before = TreeHashes(folder);
        FakePlatform platform;
        ListModel files;
        ListModel results;
        MousePointer pointer;
        results.AddColumn(QStringLiteral("Results (File)"));
        results.AddColumn(QStringLiteral(" Where"));
        SearchCommand search(platform, files, results, pointer);
        search.SetConverterPath(pdftotext_);
        search.SetJobs(2);
        FolderAddCommand add(platform, files, pointer);
        QSignalSpy walked(&add, &FolderAddCommand::walkFinished);
        platform.folderAnswers.push_back(DecodeFileName(folder));
        add.PushButton6_Click();
        QVERIFY(walked.wait(30000));
        const QStringList list = files.Texts();
        QVERIFY(list.size() >= 20);

        QSignalSpy ended(&search, &SearchCommand::runEnded);
        search.PushButton7_Click(kPhrase, true);
        QVERIFY(ended.wait(90000));
        const QString done = platform.messages.last().text;
        QVERIFY2(done.startsWith(QStringLiteral("Done.")), qPrintable(done));
        int lastIndex = -1;
        for (int row = 1; row <= results.Count(); ++row) {
            const QString path = results.Text(row);
            const QStringList found = MarkersIn(results.SubItem(row, 1));
            QVERIFY2(found == QStringList{markers.value(path)},
                     qPrintable(path + u": "_s + results.SubItem(row, 1)));
            const int index = static_cast<int>(list.indexOf(path));
            QVERIFY2(index >= lastIndex, "rows out of list order");
            lastIndex = index;
        }
        int named = 0;
        for (const QString& path : list) {
            QVERIFY2(cases.contains(path),
                     qPrintable(u"listed under a name no file has: "_s + path));
            const Case& c = *cases.value(path);
            int rows = 0;
            for (int row = 1; row <= results.Count(); ++row) {
                rows += results.Text(row) == path ? 1 : 0;
            }
            QCOMPARE(rows, c.expect == Expect::Found ? c.hits : 0);
            const bool inDone =
                done.contains(QDir::toNativeSeparators(path) + QStringLiteral(" ("));
            QVERIFY2(inDone == (c.expect == Expect::Named), qPrintable(path + u"\n"_s + done));
            named += inDone ? 1 : 0;
            const bool asScan = done.section(u"(scanned pages?):"_s, 1)
                                    .split(u'\n')
                                    .contains(QDir::toNativeSeparators(path));
            QVERIFY2(asScan == (c.expect == Expect::NoTextLayer),
                     qPrintable(path + u"\n"_s + done));
        }
        QVERIFY(named <= kMaxNamedUnsearched);
        QCOMPARE(TreeHashes(folder), before);
    }

    void faultyConverter_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("excerpts");  // "" items: any excerpt with the marker
        QTest::addColumn<bool>("leavesAChild");
        using S = FileResult::Status;
        // $F is a file the test writes for the stand-in to copy; $P collects
        // the ids of every process the stand-in starts.
        QTest::newRow("random bytes around the phrase")
            << u"head -c 300000 /dev/urandom > \"$2\"; printf ' needle mk1x ' >> \"$2\"; "
               "head -c 300000 /dev/urandom >> \"$2\""_s
            << int(S::Searched) << QString() << QStringList{QString()} << false;
        QTest::newRow("NUL and control bytes")
            << u"printf 'a\\000b\\033needle mk1x\\000\\001\\002' > \"$2\""_s << int(S::Searched)
            << QString() << QStringList{u"a\0b\033needle mk1x\0\1\2..."_s} << false;
        QTest::newRow("UTF-16 mark, odd length")
            << u"printf '\\377\\376n\\000e\\000e\\000d\\000l\\000e\\000 \\000m\\000k\\0001\\000x\\000!' > \"$2\""_s
            << int(S::Searched) << QString() << QStringList{u"needle mk1x\uFFFD..."_s} << false;
        QTest::newRow("UTF-16 lone surrogates")
            << u"printf '\\377\\376\\000\\330n\\000e\\000e\\000d\\000l\\000e\\000\\000\\334m\\000k\\0001\\000x\\000' > \"$2\""_s
            << int(S::Searched) << QString() << QStringList{u"\xD800needle\xDC00mk1x..."_s}
            << false;
        QTest::newRow("UTF-16LE, non-ASCII")
            << u"cat \"$F.le\" > \"$2\""_s << int(S::Searched) << QString()
            << QStringList{u"...rème BRÛLÉE 𝄞 NEEDLE 日本語 mk1x..."_s} << false;
        QTest::newRow("UTF-16BE, non-ASCII")
            << u"cat \"$F.be\" > \"$2\""_s << int(S::Searched) << QString()
            << QStringList{u"...rème BRÛLÉE 𝄞 NEEDLE 日本語 mk1x..."_s} << false;
        QTest::newRow("UTF-16 without a mark is not UTF-16")
            << u"printf 'n\\000e\\000e\\000d\\000l\\000e\\000' > \"$2\""_s << int(S::Searched)
            << QString() << QStringList{} << false;
        QTest::newRow("exits 0 without writing")
            << u"exit 0"_s << int(S::NoText) << u"wrote no text"_s << QStringList{} << false;
        QTest::newRow("overwrites its input")
            << u"echo 'needle mk1x' > \"$2\"; echo ruined > \"$1\""_s << int(S::Searched)
            << QString() << QStringList{u"needle mk1x\n..."_s} << false;
        QTest::newRow("writes the text, then hangs")
            << u"echo 'needle mk1x' > \"$2\"; echo $$ >> \"$P\"; exec sleep 60"_s << int(S::NoText)
            << u"took too long"_s << QStringList{} << false;
        QTest::newRow("writes the text, then waits for a child that hangs")
            << u"echo 'needle mk1x' > \"$2\"; sleep 60 & echo $! >> \"$P\"; echo $$ >> \"$P\"; wait"_s
            << int(S::NoText) << u"took too long"_s << QStringList{} << false;
        QTest::newRow("leaves a child that keeps the pipes open")
            << u"sleep 60 & echo $! >> \"$P\"; echo $$ >> \"$P\"; echo 'needle mk1x' > \"$2\"; exit 0"_s
            << int(S::Searched) << QString() << QStringList{u"needle mk1x\n..."_s} << true;
    }
    void faultyConverter() {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QStringList, excerpts);
        QFETCH(bool, leavesAChild);
        Q_UNUSED(leavesAChild);  // with or without a child, nothing may be left running
        QTemporaryDir bin;
        const QString fixture = bin.filePath(QStringLiteral("fixture"));
        const QString pids = bin.filePath(QStringLiteral("pids"));
        const QString text = u"Crème BRÛLÉE 𝄞 NEEDLE 日本語 mk1x"_s;
        QVERIFY(WriteRaw(QFile::encodeName(fixture + QStringLiteral(".le")),
                         Encode(text, QStringConverter::Utf16LE)));
        QVERIFY(WriteRaw(QFile::encodeName(fixture + QStringLiteral(".be")),
                         Encode(text, QStringConverter::Utf16BE)));
        SearchOptions o = Options();
        o.converter = WriteStandIn(bin.path(), QStringLiteral("conv"),
                                   u"F='"_s + fixture + u"'; P='"_s + pids + u"'\n"_s + script);
        o.timeout = std::chrono::milliseconds(1000);
        o.jobs = 1;
        const QByteArray folder = NewFolder();
        const QByteArray input = folder + "/input.pdf";
        QVERIFY(WriteRaw(input, Content(Make::Pdf, Marker(9))));
        const auto before = TreeHashes(folder);
        const RunOutcome out = RunSearch({QFile::decodeName(input)}, o, 30000);
        QVERIFY2(out.completed, "the run did not end");
        QVERIFY2(out.elapsedMs < 20000, qPrintable(QString::number(out.elapsedMs)));
        QCOMPARE(out.files.size(), 1);
        const FileResult& r = out.files.at(0);
        QCOMPARE(int(r.status), status);
        QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
        QCOMPARE(r.hits.size(), excerpts.size());
        for (qsizetype i = 0; i < excerpts.size(); ++i) {
            if (excerpts.at(i).isEmpty()) {
                QCOMPARE(MarkersIn(r.hits.at(i).excerpt), QStringList{Marker(1)});
            } else {
                QCOMPARE(r.hits.at(i).excerpt, excerpts.at(i));
            }
        }
        if (QTest::currentDataTag() == QByteArrayLiteral("UTF-16LE, non-ASCII")) {
            QCOMPARE(r.hits.at(0).position, 17);  // the clef counts as two units
        }
        QCOMPARE(TreeHashes(folder), before);
        const QList<int> alive = StillRunning(ReadPids(pids));
        QVERIFY2(alive.isEmpty(),
                 qPrintable(u"still running: "_s + QString::number(alive.value(0))));
    }

    // Hundreds of megabytes of text: the run ends and finds the phrase at the
    // very end. How much memory that takes is printed; a bound is expected.
    void hugeOutput() {
        QTemporaryDir bin;
        SearchOptions o = Options();
        o.converter = WriteStandIn(
            bin.path(), QStringLiteral("huge"),
            QStringLiteral("yes 'filler text without the phrase, line after line, 0123456789' | "
                           "head -c 200000000 > \"$2\"\nprintf 'needle mk1x' >> \"$2\""));
        o.jobs = 1;
        const QByteArray folder = NewFolder();
        QVERIFY(WriteRaw(folder + "/huge.pdf", "x"));
        ResetPeakMemory();
        const qint64 base = PeakMemoryKiB();
        const RunOutcome out = RunSearch({QFile::decodeName(folder + "/huge.pdf")}, o, 100000);
        const qint64 grown = PeakMemoryKiB() - base;
        qInfo("200 MB of converter text: %lld ms, peak memory grew by %lld MiB", out.elapsedMs,
              grown / 1024);
        QVERIFY2(out.completed, "the run did not end");
        QCOMPARE(out.files.size(), 1);
        const FileResult& r = out.files.at(0);
        if (r.status == FileResult::Status::Searched) {
            QCOMPARE(r.hits.size(), 1);
            QCOMPARE(MarkersIn(r.hits.at(0).excerpt), QStringList{Marker(1)});
        } else {
            QVERIFY2(r.Unsearched() && !r.reason.isEmpty(), qPrintable(r.reason));
        }
        QVERIFY2(grown < 512 * 1024, qPrintable(QStringLiteral("%1 MiB").arg(grown / 1024)));
    }

    // Things a drop or a typed path can put on the list that are not files:
    // opening a pipe waits for a writer, a device never ends. The run must end
    // by itself and name them.
    void specialFiles_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("named pipe") << QByteArrayLiteral("fifo");
        QTest::newRow("link to a named pipe") << QByteArrayLiteral("link to fifo");
        QTest::newRow("link to /dev/zero") << QByteArrayLiteral("zero");
        QTest::newRow("/dev/null") << QByteArrayLiteral("null");
    }
    void specialFiles() {
        QFETCH(QByteArray, kind);
        const QByteArray folder = NewFolder();
        const QByteArray fifo = folder + "/pipe.pdf";
        QVERIFY(::mkfifo(fifo.constData(), 0644) == 0);
        QByteArray special = fifo;
        if (kind == "link to fifo" || kind == "zero") {
            special = folder + "/link.pdf";
            QVERIFY(::symlink(kind == "zero" ? "/dev/zero" : fifo.constData(),
                              special.constData()) == 0);
        } else if (kind == "null") {
            special = "/dev/null";
        }
        const QByteArray good = folder + "/good.pdf";
        QVERIFY(WriteRaw(good, Content(Make::Pdf, Marker(1))));
        const AddRows drop = RowsForDrop({QFile::decodeName(special), QFile::decodeName(good)});
        QCOMPARE(drop.rows.size(), 2);

        // Should the copy ever read a device again, it stops at this size
        // rather than filling the disk; and a worker held in open() on the
        // pipe is let go before the run's destructor waits for it.
        struct Limits {
            QByteArray fifo;
            rlimit old{};
            Limits(QByteArray f) : fifo(std::move(f)) {
                ::signal(SIGXFSZ, SIG_IGN);
                ::getrlimit(RLIMIT_FSIZE, &old);
                rlimit small = old;
                small.rlim_cur = 64 << 20;
                ::setrlimit(RLIMIT_FSIZE, &small);
            }
            void Release() const {
                const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
            ~Limits() {
                Release();
                ::setrlimit(RLIMIT_FSIZE, &old);
            }
        } limits(fifo);
        bool completed = false;
        QList<FileResult> files;
        {
            SearchRun run(drop.rows, Options());
            connect(&run, &SearchRun::fileFinished, this,
                    [&](const FileResult& r) { files.append(r); });
            connect(&run, &SearchRun::completed, this, [&] { completed = true; });
            QString error;
            QVERIFY(run.Start(&error));
            (void)QTest::qWaitFor([&] { return completed; }, 10000);
            const bool endedAlone = completed;
            if (!completed) {
                run.Stop();
                limits.Release();
            }
            QVERIFY2(endedAlone, "the run did not end by itself");
        }
        QCOMPARE(files.size(), 2);
        QVERIFY(files.at(0).Unsearched());
        QVERIFY2(files.at(0).reason.contains(QStringLiteral("not a regular file")),
                 qPrintable(files.at(0).reason));
        QCOMPARE(files.at(1).status, FileResult::Status::Searched);
        QCOMPARE(files.at(1).hits.size(), 1);
    }
};

QTEST_MAIN(TestBadInput)
#include "test_badinput.moc"
