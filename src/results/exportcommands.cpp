#include "results/exportcommands.h"

#include "commands/errorreport.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "core/filename.h"
#include "results/textexport.h"
#include "results/xlsxexport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QtConcurrent>

#include <exception>
#include <memory>
#include <optional>

namespace results {

namespace {
using Work = QFuture<std::exception_ptr>;

// The failure travels back to the GUI thread with the result, where the guard
// reports it under the step that started the work.
template <class F>
Work RunOffThread(F work) {
    return QtConcurrent::run([work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

// The rest of a command, back on the window's thread once the work is done.
// The window may have been closed meanwhile: then nothing of it is touched
// and only gone() runs, to tidy up what the work left.
template <class F, class Gone>
QFuture<void> Then(Work& work, MousePointer& pointer, F rest, Gone gone) {
    QPointer<MousePointer> alive(&pointer);
    return work.then(
        QCoreApplication::instance(),
        [alive, rest = std::move(rest), gone = std::move(gone)](const std::exception_ptr& e) {
            if (!alive) {
                gone();
                return;
            }
            rest(e);
        });
}

// What a command that goes on after a dialog returns: a future that ends
// when the rest has ended. A promise dropped unfinished (the window closed
// with the dialog open, so the rest never runs) ends it all the same.
using Ended = std::shared_ptr<QPromise<void>>;

Ended Begin() {
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    return ended;
}

void EndWith(const Ended& ended, QFuture<void> rest) {
    rest.then([ended] { ended->finish(); });
}

void Rethrow(const std::exception_ptr& e) {
    if (e) {
        std::rethrow_exception(e);
    }
}

QString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Where the save dialog starts: today's workbook in the user's documents, or
// in the home folder where there is no documents folder (the dialog would
// otherwise start wherever the program was started from).
QString SuggestedWorkbookPath() {
    const QString name = Text(ExportText::kWorkbookName)
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).filePath(name);
}

// A name typed without an extension is a workbook all the same: the dialog
// offers no other type, and a spreadsheet program goes by the extension.
QString WithWorkbookExtension(const QString& path) {
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".xlsx") : path;
}
}  // namespace

namespace {
// "Save Results As Text File" once the user has said where.
QFuture<void> SaveTextTo(const std::shared_ptr<Guard>& g, Platform& platform,
                         const ResultsModel& results, MousePointer& pointer, const QString& path) {
    g->Step(112, [&] { pointer.Set(MousePointer::kBusy); });
    std::optional<Work> work;
    g->Step(114, [&] {
        const ResultsTable table = results.Snapshot();
        if (table.rows.isEmpty()) {
            ShowMessage(platform, Text(ExportText::kNoResultsToSave));
            return;
        }
        work = RunOffThread([table, path] { SaveListViewAsText(table, path); });
    });
    const auto finish = [g, &pointer] {
        g->Step(116, [&] { pointer.Set(MousePointer::kNormal); });
    };
    if (!work) {
        finish();
        return QtFuture::makeReadyFuture();
    }
    return Then(
        *work, pointer,
        [g, finish](const std::exception_ptr& e) {
            g->Step(114, [&] { Rethrow(e); });
            finish();
        },
        [] {});
}
}  // namespace

QFuture<void> PushButton4_Click(Platform& platform, const ResultsModel& results,
                                MousePointer& pointer) {
    auto g = std::make_shared<Guard>(platform, Text(Location::PushButton4));
    const Ended ended = Begin();
    QFuture<void> future = ended->future();
    const auto chosen = [g, ended, &platform, &results, &pointer](const QString& path) {
        if (path.isEmpty()) {
            ended->finish();
            return;
        }
        EndWith(ended, SaveTextTo(g, platform, results, pointer, path));
    };
    // Lines 100 to 106 set up the dialog; here they are the arguments of the
    // one call. The dialog asks before an existing file is replaced.
    const bool asked = g->Step(108, [&] {
        platform.GetSaveFileName(Text(ExportText::kSaveTitle), Text(ExportText::kSaveFilter),
                                 QString(), chosen);
    });
    if (!asked) {
        ended->finish();
    }
    return future;
}

QFuture<void> PushButton8_Click(Platform& platform, const ResultsModel& results,
                                MousePointer& pointer) {
    auto g = std::make_shared<Guard>(platform, Text(Location::PushButton8));
    auto text = std::make_shared<QString>();
    std::optional<Work> work;
    g->Step(100, [&] {
        const ResultsTable table = results.Snapshot();
        if (table.rows.isEmpty()) {
            return;  // the clipboard keeps what it holds
        }
        // A clipboard text cannot carry a name's bytes that are not UTF-8.
        work = RunOffThread([table, text] { *text = DisplayFileName(CopyListViewText(table)); });
        pointer.Set(MousePointer::kBusy);
    });
    const auto confirm = [g, &platform] {
        g->Step(102, [&] { ShowMessage(platform, Text(ExportText::kCopied)); });
    };
    if (!work) {
        confirm();
        return QtFuture::makeReadyFuture();
    }
    return Then(
        *work, pointer,
        [g, text, confirm, &platform, &pointer](const std::exception_ptr& e) {
            g->Step(100, [&] {
                Rethrow(e);
                platform.SetClipboardText(*text);
            });
            pointer.Set(MousePointer::kNormal);
            confirm();
        },
        [] {});
}

namespace {
// "Save Results As Excel File" once the user has said where.
void WriteWorkbookTo(const std::shared_ptr<Guard>& g, Platform& platform, MousePointer& pointer,
                     const ResultsTable& table, const QString& target, const Ended& ended) {
    g->Step(104, [&] { pointer.Set(MousePointer::kBusy); });
    std::optional<Work> work;
    g->Step(106, [&] { work = RunOffThread([table, target] { WriteWorkbook(table, target); }); });
    const auto normal = [g, &pointer] {
        g->Step(108, [&] { pointer.Set(MousePointer::kNormal); });
    };
    if (!work) {
        normal();
        ended->finish();
        return;
    }
    // The command ends when the opener has answered.
    Then(
        *work, pointer,
        [g, target, normal, ended, &platform, &pointer](const std::exception_ptr& e) {
            const bool written = g->Step(106, [&] { Rethrow(e); });
            normal();
            if (!written) {
                ended->finish();
                return;
            }
            const auto opened = [g, target, ended, &platform](bool ok) {
                if (!ok) {
                    g->Step(112, [&] {
                        ShowMessage(platform, Text(ExportText::kWorkbookSavedAt)
                                                  .arg(QDir::toNativeSeparators(target)));
                    });
                }
                ended->finish();
            };
            if (!g->Step(110, [&] {
                    platform.OpenWithDefaultApplicationAsync(target, &pointer, opened);
                })) {
                opened(false);
            }
        },
        [] {});
}
}  // namespace

QFuture<void> PushButton13_Click(Platform& platform, const ResultsModel& results,
                                 MousePointer& pointer) {
    auto g = std::make_shared<Guard>(platform, Text(Location::PushButton13));
    ResultsTable table;
    g->Step(100, [&] { table = results.Snapshot(); });
    if (table.rows.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    const Ended ended = Begin();
    QFuture<void> future = ended->future();
    const auto chosen = [g, ended, table = std::move(table), &platform,
                         &pointer](const QString& target) {
        if (target.isEmpty()) {
            ended->finish();
            return;
        }
        WriteWorkbookTo(g, platform, pointer, table, WithWorkbookExtension(target), ended);
    };
    // The user says first where the workbook goes, so that it is never left
    // where nobody will look for it.
    const bool asked = g->Step(102, [&] {
        platform.GetSaveFileName(Text(ExportText::kWorkbookTitle),
                                 Text(ExportText::kWorkbookFilter), SuggestedWorkbookPath(),
                                 chosen);
    });
    if (!asked) {
        ended->finish();
    }
    return future;
}

}  // namespace results
