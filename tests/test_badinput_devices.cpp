// Things a drop or a typed path can put on the list that are not files:
// opening a pipe waits for a writer, a device never ends. The run must end by
// itself and name them, and still search the good file after them.
#include "badinputfixture.h"
#include "commands/addcommands.h"
#include "promises.h"
#include "search/searchrun.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

using namespace tessaly;
using namespace filelist;

namespace {

// Should the copy ever read a device again, it stops at this size rather
// than filling the disk; and a worker held in open() on the pipe is let go
// before the run's destructor waits for it.
class Limits {
  public:
    explicit Limits(QByteArray fifo) : fifo_(std::move(fifo)) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = rlim_t{64} << 20;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    Limits(const Limits&) = delete;
    Limits& operator=(const Limits&) = delete;
    ~Limits() {
        Release();
        ::setrlimit(RLIMIT_FSIZE, &old_);
    }
    void Release() const {
        const int fd = ::open(fifo_.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
    }

  private:
    QByteArray fifo_;
    rlimit old_{};
};

}  // namespace

class TestBadInputSpecialFiles : public QObject {
    Q_OBJECT
  private:
    BadInputFixture fx_;

    // The run over rows, left to end by itself; stopped, and the pipe let
    // go, when it does not.
    void RunAlone(const QStringList& rows, const Limits& limits, QList<FileResult>& files) {
        bool completed = false;
        SearchRun run(rows, fx_.Options());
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

  private Q_SLOTS:
    void initTestCase() { fx_.SetUp(); }
    void cleanup() { fx_.VerifyTempEmpty(); }

    void specialFiles_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("named pipe") << QByteArrayLiteral("fifo");
        QTest::newRow("link to a named pipe") << QByteArrayLiteral("link to fifo");
        QTest::newRow("link to /dev/zero") << QByteArrayLiteral("zero");
        QTest::newRow("/dev/null") << QByteArrayLiteral("null");
    }
    void specialFiles() {
        QFETCH(QByteArray, kind);
        const QByteArray folder = fx_.NewFolder();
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
        QVERIFY(WriteRaw(good, fx_.Content(Make::Pdf, Marker(1))));
        const AddRows drop = RowsForDrop({QFile::decodeName(special), QFile::decodeName(good)});
        QCOMPARE(drop.rows.size(), 2);

        const Limits limits(fifo);
        QList<FileResult> files;
        RunAlone(drop.rows, limits, files);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(files.size(), 2);
        QVERIFY(files.at(0).Unsearched());
        QVERIFY2(files.at(0).reason.contains(QStringLiteral("not a regular file")),
                 qPrintable(files.at(0).reason));
        QCOMPARE(files.at(1).status, FileResult::Status::Searched);
        QCOMPARE(files.at(1).hits.size(), 1);
    }
};

QTEST_MAIN(TestBadInputSpecialFiles)
#include "test_badinput_devices.moc"
