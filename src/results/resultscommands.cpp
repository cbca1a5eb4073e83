#include "results/resultscommands.h"

#include "commands/errorreport.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "core/filename.h"
#include "core/system.h"
#include "results/steps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <memory>

namespace results {

bool FileExists(const QString& path) {
    // stat() answers with the time of last change whenever it answers at all.
    return StatFile(path).exists;
}

void ClearResults(Platform& platform, ResultsModel& results) {
    Guard g(platform, QString::fromUtf16(Location::kClearResults));
    g.Step(steps::kClearResults, [&] { results.Clear(); });
}

void OpenSelectedFile(Platform& platform, const ResultsModel& results,
                      const SelectedItemFn& selectedItem) {
    Guard g(platform, QString::fromUtf16(Location::kOpenSelectedFile));
    bool any = false;
    g.Step(steps::kSelectedAny, [&] { any = results.Count() > 0; });
    if (any) {
        ResultRow row;
        bool exists = false;
        const bool read = g.Step(steps::kSelectedRead, [&] {
            row = results.Row(selectedItem());
            exists = FileExists(row.path);
        });
        if (read && exists) {
            g.Step(steps::kSelectedOpen,
                   [&] { platform.OpenPdfAtPage(row.path, row.page, results.Phrase()); });
        } else if (read) {
            g.Step(steps::kSelectedGone,
                   [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kDoesNotExist)); });
        }
    } else {
        g.Step(steps::kSelectedNone,
               [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kNoneSelected)); });
    }
}

QString MissingFilesMessage(const QStringList& missing) {
    constexpr qsizetype kNamed = 10;
    if (missing.size() == 1) {
        return QString::fromUtf16(ResultsText::kDoesNotExist) + QStringLiteral("\n\n") +
               QDir::toNativeSeparators(DisplayFileName(missing.at(0)));
    }
    QString text =
        QStringLiteral("Can not open these %1 files. They do not exist:").arg(missing.size());
    for (qsizetype i = 0; i < std::min(kNamed, missing.size()); ++i) {
        text += u'\n' + QDir::toNativeSeparators(DisplayFileName(missing.at(i)));
    }
    if (missing.size() > kNamed) {
        text += QStringLiteral("\n...and %1 more.").arg(missing.size() - kNamed);
    }
    return text;
}

QList<ResultRow> DistinctFiles(const QList<ResultRow>& rows) {
    QList<ResultRow> files;
    QSet<QString> seen;
    for (const ResultRow& row : rows) {
        if (!seen.contains(row.path)) {
            seen.insert(row.path);
            files.append(row);
        }
    }
    return files;
}

namespace {
// One "Open All Files" in progress: a few rows per turn of the event loop, so
// that starting a viewer for thousands of rows never freezes the window.
struct OpenAll {
    Platform& platform;
    MousePointer& pointer;
    std::shared_ptr<Guard> guard;
    QList<ResultRow> files;  // each file's first row
    QString phrase;          // of the search that made the rows
    qsizetype next = 0;
    QStringList missing;

    static void Turn(const std::shared_ptr<OpenAll>& self) {
        QElapsedTimer slice;
        slice.start();
        while (self->next < self->files.size() && slice.elapsed() < 20) {
            const ResultRow& first = self->files.at(self->next++);
            bool exists = false;
            self->guard->Step(steps::kAllExists, [&] { exists = FileExists(first.path); });
            if (exists) {
                self->guard->Step(steps::kAllOpen, [&] {
                    self->platform.OpenPdfAtPage(first.path, first.page, self->phrase);
                });
            } else {
                self->missing.append(first.path);
            }
        }
        if (self->next < self->files.size()) {
            QTimer::singleShot(0, &self->pointer, [self] { Turn(self); });
            return;
        }
        // One message for all the rows whose file is gone, not one per row.
        if (!self->missing.isEmpty()) {
            self->guard->Step(steps::kAllMissing, [&] {
                ShowMessage(self->platform, MissingFilesMessage(self->missing));
            });
        }
        self->guard->Step(steps::kAllPointerNormal,
                          [&] { self->pointer.Set(PointerShape::Normal); });
    }
};
}  // namespace

void OpenAllFiles(Platform& platform, const ResultsModel& results, MousePointer& pointer) {
    auto g = std::make_shared<Guard>(platform, QString::fromUtf16(Location::kOpenAllFiles));
    bool any = false;
    g->Step(steps::kAllAny, [&] { any = results.Count() > 0; });
    if (!any) {
        g->Step(steps::kAllNone,
                [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kNoneSelected)); });
        return;
    }
    // A search for a common word gives hundreds of rows per file: each file
    // opens once, never once per row.
    QList<ResultRow> files;
    g->Step(steps::kAllDistinct, [&] { files = DistinctFiles(results.Snapshot().rows); });
    const auto openAll = [g, &platform, &pointer,
                          phrase = results.Phrase()](QList<ResultRow> firstRows) {
        g->Step(steps::kAllPointerBusy, [&] { pointer.Set(PointerShape::Hourglass); });
        OpenAll::Turn(std::make_shared<OpenAll>(
            OpenAll{platform, pointer, g, std::move(firstRows), phrase, 0, {}}));
    };
    if (files.size() <= ResultsText::kAskAboveFiles) {
        openAll(std::move(files));
        return;
    }
    const qsizetype count = files.size();
    g->Step(steps::kAllAskMany, [&] {
        platform.MessageBox(QString::fromUtf16(ResultsText::kOpenManyFiles).arg(count),
                            QString::fromUtf16(kAppTitle), Platform::Icon::None,
                            Platform::Buttons::YesNo,
                            [openAll, files = std::move(files)](Platform::Answer answer) {
                                if (answer == Platform::Answer::Yes) {
                                    openAll(files);
                                }
                            });
    });
}

}  // namespace results
