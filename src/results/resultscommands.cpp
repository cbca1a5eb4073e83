#include "results/resultscommands.h"

#include "commands/errorreport.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "core/filename.h"
#include "core/system.h"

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

void PushButton2_Click(Platform& platform, ResultsModel& results) {
    Guard g(platform, QString::fromUtf16(Location::PushButton2));
    g.Step(100, [&] { results.Clear(); });
}

void PushButton11_Click(Platform& platform, const ResultsModel& results,
                        const SelectedItemFn& selectedItem) {
    Guard g(platform, QString::fromUtf16(Location::PushButton11));
    bool any = false;
    g.Step(100, [&] { any = results.Count() > 0; });
    if (any) {
        ResultRow row;
        bool exists = false;
        const bool read = g.Step(102, [&] {
            row = results.Row(selectedItem());
            exists = FileExists(row.path);
        });
        if (read && exists) {
            g.Step(104, [&] { platform.OpenPdfAtPage(row.path, row.page, results.Phrase()); });
        } else if (read) {
            g.Step(106,
                   [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kDoesNotExist)); });
        }
    } else {
        g.Step(108, [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kNoneSelected)); });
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
            self->guard->Step(110, [&] { exists = FileExists(first.path); });
            if (exists) {
                self->guard->Step(112, [&] {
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
            self->guard->Step(
                114, [&] { ShowMessage(self->platform, MissingFilesMessage(self->missing)); });
        }
        self->guard->Step(118, [&] { self->pointer.Set(MousePointer::kNormal); });
    }
};
}  // namespace

void PushButton3_Click(Platform& platform, const ResultsModel& results, MousePointer& pointer) {
    auto g = std::make_shared<Guard>(platform, QString::fromUtf16(Location::PushButton3));
    bool any = false;
    g->Step(100, [&] { any = results.Count() > 0; });
    if (!any) {
        g->Step(120,
                [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kNoneSelected)); });
        return;
    }
    // A search for a common word gives hundreds of rows per file: each file
    // opens once, never once per row.
    QList<ResultRow> files;
    g->Step(104, [&] { files = DistinctFiles(results.Snapshot().rows); });
    const auto openAll = [g, &platform, &pointer,
                          phrase = results.Phrase()](QList<ResultRow> firstRows) {
        g->Step(102, [&] { pointer.Set(MousePointer::kBusy); });
        OpenAll::Turn(std::make_shared<OpenAll>(
            OpenAll{platform, pointer, g, std::move(firstRows), phrase, 0, {}}));
    };
    if (files.size() <= ResultsText::kAskAboveFiles) {
        openAll(std::move(files));
        return;
    }
    const qsizetype count = files.size();
    g->Step(104, [&] {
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
