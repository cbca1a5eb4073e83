#include "faultfixture.h"
#include "listcells.h"

#include "promises.h"
#include "standin.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace tessaly;

using namespace Qt::StringLiterals;

namespace {

// The stand-in copies its "PDF" as the text, so a plain file is its own text.
const QString kCopyingConverter =
    u"echo $$ >> \"$(dirname \"$0\")/pids\"\n"
    "case \"$(sed -n 2p \"$1\" | head -c 4)\" in slow) sleep 1;; hang) exec sleep 60;; esac\n"_s +
    PrintFakeText();

}  // namespace

Window::Window(const QString& converter, int jobs) {
    results.AddColumn(u"Results (File)"_s);
    results.AddColumn(u" Where"_s);
    search.SetConverterPath(converter);
    search.SetJobs(jobs);
}

bool Window::Search() {
    QSignalSpy ended(&search, &SearchCommand::runEnded);
    search.StartSearch(kPhrase, MatchOptions{});
    return !search.Running() || ended.wait(60000);
}

bool FaultFixture::Prepare() {
    QStandardPaths::setTestModeEnabled(true);
    if (!dir_.isValid() || !temp_.isValid() || !bin_.isValid()) {
        return false;
    }
    converter_ = WriteStandIn(bin_.path(), u"conv"_s, kCopyingConverter);
    qputenv("TEMP", QFile::encodeName(temp_.path()));
    return true;
}

void FaultFixture::Reset() {
    QFile::remove(bin_.filePath(u"pids"_s));
}

QString FaultFixture::Put(int n, const QString& lead, const QString& folder) {
    QString path = (folder.isEmpty() ? dir_.path() : folder) + u"/file %1.pdf"_s.arg(++files_);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    const QString marker = Marker(n);
    f.write(
        FakePdf((lead + u" needle "_s + marker + u" and then some filler text, needle "_s + marker)
                    .toUtf8()));
    return path;
}

void VerifyRowsBelong(const ResultsModel& results, const QMap<QString, QString>& markers) {
    for (int row = 1; row <= results.Count(); ++row) {
        const QStringList found = MarkersIn(SubItem(results, row, 1));
        QVERIFY2(found == QStringList{markers.value(results.Text(row))},
                 qPrintable(results.Text(row) + u": "_s + SubItem(results, row, 1)));
    }
}

void FaultFixture::VerifyTempEmpty() const {
    const QStringList left = Leftovers(temp_.path());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

void FaultFixture::VerifyNoConverterRunning() const {
    const QList<int> alive = StillRunning(ReadPids(bin_.filePath(u"pids"_s)));
    QVERIFY2(alive.isEmpty(),
             qPrintable(u"converter still running: "_s + QString::number(alive.value(0))));
}
