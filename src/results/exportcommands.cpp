#include "results/exportcommands.h"

#include "core/filename.h"
#include "results/textexport.h"
#include "results/xlsxexport.h"
#include "core/paths.h"
#include "core/errorreport.h"
#include "core/listmodel.h"
#include "core/mousepointer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

#include <exception>
#include <memory>
#include <optional>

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
    return work.then(QCoreApplication::instance(),
                     [alive, rest = std::move(rest), gone = std::move(gone)](const std::exception_ptr& e) {
                         if (!alive) {
                             gone();
                             return;
                         }
                         rest(e);
                     });
}

void Rethrow(const std::exception_ptr& e) {
    if (e) {
        std::rethrow_exception(e);
    }
}

QString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Through QSaveFile, so that a file the user chose to replace stays whole
// until the copy is complete.
void CopyFileReplacing(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        throw CommandError(QStringLiteral("Cannot read %1: %2")
                               .arg(QDir::toNativeSeparators(from), in.errorString()));
    }
    QSaveFile out(to);
    const auto fail = [&](const QString& reason) {
        throw CommandError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(to), reason));
    };
    if (!out.open(QIODevice::WriteOnly)) {
        fail(out.errorString());
    }
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(qint64(1) << 20);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError) {
            fail(in.errorString());
        }
        if (out.write(bytes) != bytes.size()) {
            fail(out.errorString());
        }
    }
    if (!out.commit()) {
        fail(out.errorString());
    }
}
}  // namespace

QString NewWorkbookFile() {
    const QDir folder(TempFolder());
    const QString stem =
        QStringLiteral("Tessaly results ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    QString reason;
    for (int n = 1; n <= 100; ++n) {
        const QString name = n == 1 ? stem + QStringLiteral(".xlsx")
                                    : QStringLiteral("%1 (%2).xlsx").arg(stem).arg(n);
        QFile file(folder.filePath(name));
        // NewOnly: a name that someone else has made in a shared folder is
        // never taken over.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            return file.fileName();
        }
        reason = file.errorString();
        if (!file.exists()) {
            break;
        }
    }
    throw CommandError(QStringLiteral("Cannot create a workbook file in %1: %2")
                           .arg(QDir::toNativeSeparators(folder.path()), reason));
}

QFuture<void> PushButton4_Click(Platform& platform, const ListModel& results,
                                MousePointer& pointer) {
    auto g = std::make_shared<Guard>(platform, Text(Location::PushButton4));
    QString path;
    // Lines 100 to 106 set up the dialog; here they are the arguments of the
    // one call. The dialog asks before an existing file is replaced.
    g->Step(108, [&] {
        path =
            platform.GetSaveFileName(Text(ExportText::kSaveTitle), Text(ExportText::kSaveFilter));
    });
    if (path.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    g->Step(112, [&] { pointer.Set(MousePointer::kBusy); });
    std::optional<Work> work;
    g->Step(114, [&] {
        const TableSnapshot table = results.Snapshot();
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

QFuture<void> PushButton8_Click(Platform& platform, const ListModel& results,
                                MousePointer& pointer) {
    auto g = std::make_shared<Guard>(platform, Text(Location::PushButton8));
    auto text = std::make_shared<QString>();
    std::optional<Work> work;
    g->Step(100, [&] {
        const TableSnapshot table = results.Snapshot();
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

QFuture<void> PushButton13_Click(Platform& platform, const ListModel& results,
                                 MousePointer& pointer) {
    auto g = std::make_shared<Guard>(platform, Text(Location::PushButton13));
    TableSnapshot table;
    g->Step(100, [&] { table = results.Snapshot(); });
    if (table.rows.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    g->Step(102, [&] { pointer.Set(MousePointer::kBusy); });
    QString file;
    std::optional<Work> work;
    g->Step(104, [&] {
        file = NewWorkbookFile();
        work = RunOffThread([table, file] { WriteWorkbook(table, file); });
    });
    const auto normal = [g, &pointer] {
        g->Step(106, [&] { pointer.Set(MousePointer::kNormal); });
    };
    if (!work) {
        normal();
        return QtFuture::makeReadyFuture();
    }
    const auto gone = [file] { QFile::remove(file); };
    return Then(*work, pointer, [g, file, normal, &platform](const std::exception_ptr& e) {
        const bool written = g->Step(104, [&] { Rethrow(e); });
        normal();
        if (!written) {
            // Every later step needs the workbook: one report is all the
            // user gets.
            QFile::remove(file);
            return;
        }
        bool opened = false;
        g->Step(108, [&] { opened = platform.OpenWithDefaultApplication(file); });
        if (opened) {
            // The application may read the file long after this command has
            // ended, so it stays in the temporary folder.
            return;
        }
        QString target;
        g->Step(110, [&] {
            target = platform.GetSaveFileName(Text(ExportText::kWorkbookTitle),
                                              Text(ExportText::kWorkbookFilter));
        });
        if (target.isEmpty()) {
            QFile::remove(file);
            return;
        }
        if (QFileInfo(target).canonicalFilePath() == QFileInfo(file).canonicalFilePath()) {
            return;  // saved where it already is
        }
        g->Step(112, [&] { CopyFileReplacing(file, target); });
        QFile::remove(file);
    }, gone);
}
