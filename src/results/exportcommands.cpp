#include "results/exportcommands.h"

#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "core/filename.h"
#include "results/exportrun.h"
#include "results/steps.h"
#include "results/textexport.h"
#include "results/xlsxexport.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace results {

namespace {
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

// "Save Results As Text File" once the user has said where.
void SaveTextTo(const ExportRun::Ptr& run, const ResultsModel& results, const QString& path) {
    run->SetPointer(steps::kTextPointerBusy, PointerShape::Hourglass);
    const auto done = [run](bool) {
        run->SetPointer(steps::kTextPointerNormal, PointerShape::Normal);
        run->Finish();
    };
    ResultsTable table;
    bool started = false;
    if (run->Step(steps::kTextWrite, [&] { table = results.Snapshot(); })) {
        if (table.rows.isEmpty()) {
            run->Message(steps::kTextWrite, Text(ExportText::kNoResultsToSave));
        } else {
            started = run->OffThread(
                steps::kTextWrite, [table, path] { SaveListViewAsText(table, path); }, done);
        }
    }
    if (!started) {
        done(false);
    }
}

// The end of "Copy Results To Clipboard", also when there was nothing to
// copy: then the clipboard keeps what it holds.
void ConfirmCopy(const ExportRun::Ptr& run) {
    run->Message(steps::kCopyConfirm, Text(ExportText::kCopied));
    run->Finish();
}

// The copied text goes on the clipboard once the work has made it.
void PutOnClipboard(const ExportRun::Ptr& run, const QString& text, bool made) {
    if (made) {
        run->Step(steps::kCopyText, [&] { run->platform().SetClipboardText(text); });
    }
    run->pointer().Set(PointerShape::Normal);
    ConfirmCopy(run);
}

// "Save Results As Excel File" once the user has said where: writes the
// workbook, then opens it; when nothing opens it, the user is told where it is.
void SaveWorkbookTo(const ExportRun::Ptr& run, const ResultsTable& table, const QString& path) {
    run->SetPointer(steps::kWorkbookPointerBusy, PointerShape::Hourglass);
    const auto opened = [run, path](bool ok) {
        if (!ok) {
            run->Message(steps::kWorkbookSavedAt,
                         Text(ExportText::kWorkbookSavedAt).arg(QDir::toNativeSeparators(path)));
        }
        run->Finish();
    };
    const auto written = [run, path, opened](bool ok) {
        run->SetPointer(steps::kWorkbookPointerNormal, PointerShape::Normal);
        if (!ok) {
            run->Finish();
            return;
        }
        // The command ends when the opener has answered.
        run->OpenSaved(steps::kWorkbookOpen, path, opened);
    };
    if (!run->OffThread(
            steps::kWorkbookWrite, [table, path] { WriteWorkbook(table, path); }, written)) {
        written(false);
    }
}
}  // namespace

QFuture<void> SaveResultsAsText(Platform& platform, const ResultsModel& results,
                                MousePointer& pointer) {
    const ExportRun::Ptr run = ExportRun::Start(platform, pointer, Location::kSaveResultsAsText);
    // Lines 100 to 106 set up the dialog; here they are the arguments of the
    // one call. The dialog asks before an existing file is replaced.
    run->AskWhere(steps::kTextAskWhere, ExportText::kSaveTitle, ExportText::kSaveFilter, QString(),
                  [run, &results](const QString& path) { SaveTextTo(run, results, path); });
    return run->Ended();
}

QFuture<void> CopyResultsToClipboard(Platform& platform, const ResultsModel& results,
                                     MousePointer& pointer) {
    const ExportRun::Ptr run = ExportRun::Start(platform, pointer, Location::kCopyResults);
    ResultsTable table;
    run->Step(steps::kCopyText, [&] { table = results.Snapshot(); });
    auto text = std::make_shared<QString>();
    // A clipboard text cannot carry a name's bytes that are not UTF-8.
    const auto make = [table, text] {
        *text = DisplayFileName(CopyListViewText(table));
    };
    const auto put = [run, text](bool made) {
        PutOnClipboard(run, *text, made);
    };
    if (!table.rows.isEmpty() && run->OffThread(steps::kCopyText, make, put)) {
        run->SetPointer(steps::kCopyText, PointerShape::Hourglass);
    } else {
        ConfirmCopy(run);
    }
    return run->Ended();
}

QFuture<void> SaveResultsAsWorkbook(Platform& platform, const ResultsModel& results,
                                    MousePointer& pointer) {
    const ExportRun::Ptr run =
        ExportRun::Start(platform, pointer, Location::kSaveResultsAsWorkbook);
    ResultsTable table;
    run->Step(steps::kWorkbookSnapshot, [&] { table = results.Snapshot(); });
    if (table.rows.isEmpty()) {
        run->Finish();
        return run->Ended();
    }
    // The user says first where the workbook goes, so that it is never left
    // where nobody will look for it.
    run->AskWhere(steps::kWorkbookAskWhere, ExportText::kWorkbookTitle, ExportText::kWorkbookFilter,
                  SuggestedWorkbookPath(), [run, table](const QString& path) {
                      SaveWorkbookTo(run, table, WithWorkbookExtension(path));
                  });
    return run->Ended();
}

}  // namespace results
