#include "exportfixture.h"

#include "commands/errorreport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

#include <sys/resource.h>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {
QByteArray Unzip(const QString& xlsx, const QString& member) {
    QProcess p;
    p.start(u"unzip"_s, {u"-p"_s, xlsx, member});
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}
}  // namespace

results::ResultsTable Table(const QList<ListRow>& rows, const QStringList& headers) {
    results::ResultsTable t{headers, {}, {}};
    for (const ListRow& row : rows) {
        // The cells of a row, as the list shows them, typed: path, then excerpt.
        t.rows.append(results::ResultRow{row.cells.value(0), row.cells.value(1)});
        t.checked.append(row.checked);
    }
    return t;
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

Sheet ReadSheet(const QString& xlsx) {
    Sheet sheet;
    QStringList shared;
    // Absent when the strings stand in the cells themselves.
    const QByteArray strings = Unzip(xlsx, u"xl/sharedStrings.xml"_s);
    QXmlStreamReader sst(strings);
    while (!strings.isEmpty() && !sst.atEnd()) {
        if (sst.readNext() == QXmlStreamReader::StartElement && sst.name() == u"si") {
            shared.append(QString());
        } else if (sst.isStartElement() && sst.name() == u"t") {
            shared.last() += sst.readElementText();
        }
    }
    const QByteArray xml = Unzip(xlsx, u"xl/worksheets/sheet1.xml"_s);
    if (xml.isEmpty()) {
        sheet.error = u"no sheet1.xml"_s;
        return sheet;
    }
    QXmlStreamReader r(xml);
    QString ref, type, text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"col") {
            const auto a = r.attributes();
            for (int c = a.value("min"_L1).toInt(); c <= a.value("max"_L1).toInt(); ++c) {
                sheet.widths[c] = a.value("width"_L1).toDouble();
            }
        } else if (r.isStartElement() && r.name() == u"c") {
            ref = r.attributes().value("r"_L1).toString();
            type = r.attributes().value("t"_L1).toString();
            text.clear();
            sheet.nonString |= type != u"s" && type != u"inlineStr";
        } else if (r.isStartElement() && r.name() == u"f") {
            sheet.nonString = true;
        } else if (r.isStartElement() && r.name() == u"v" && type == u"s") {
            text = shared.value(r.readElementText().toInt());
        } else if (r.isStartElement() && r.name() == u"t") {
            text += r.readElementText();
        } else if (r.isEndElement() && r.name() == u"c" && !text.isEmpty()) {
            sheet.cells.append(ref + u'=' + text);
        }
    }
    if (r.hasError() || sst.hasError()) {
        sheet.error = r.errorString() + sst.errorString();
    }
    return sheet;
}

Window::Window(const QList<ListRow>& rows) {
    results.AddColumn(u"Results (File)"_s);
    results.AddColumn(u" Where"_s);
    results.SetCheckable(true);
    const results::ResultsTable t = Table(rows);
    results.AddRows(t.rows);
    for (int r = 0; r < t.RowCount(); ++r) {
        results.SetChecked(r + 1, t.checked.at(r));
    }
}

QList<int> Window::PointerStates() const {
    QList<int> states;
    for (const QList<QVariant>& args : pointerSpy) {
        states.append(args.at(0).toInt());
    }
    return states;
}

bool Finish(QFuture<void> f) {
    return QTest::qWaitFor([&] { return f.isFinished(); }, 60000);
}

bool FinishOnFullDisk(const std::function<QFuture<void>()>& command, bool full) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) {
        return false;
    }
    rlimit small = old;
    small.rlim_cur = rlim_t{64} * 1024;
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (full && setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, oldSignal);
        return false;
    }
    const bool finished = Finish(command());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    return finished;
}

const QString kReportTail =
    u"\r\rPlease email screenshot of this message to "_s + QString::fromUtf16(kSupportAddress);

const QList<ListRow> kTwo{R({u"/docs/a.pdf"_s, u"one salad"_s}),
                          R({u"/docs/bb.pdf"_s, u"two salad"_s})};
