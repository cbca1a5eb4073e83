#include "commands/addcommands.h"

#include "commands/errorreport.h"
#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/steps.h"
#include "core/filename.h"
#include "core/system.h"
#include "filelist/folderwalk.h"

#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace filelist {

void AddFiles(Platform& platform, ListModel& fileList) {
    auto g = std::make_shared<Guard>(platform, QString::fromUtf16(Location::kAddFiles));
    // The dialog answers with whole paths, so nothing is joined here: files
    // picked from several folders each keep their own.
    const auto chosen = [g, &fileList](const QStringList& paths) {
        if (paths.isEmpty()) {
            return;
        }
        if (paths.size() == 1) {
            g->Step(steps::kFilesAddOne, [&] { fileList.Add(paths.at(0)); });
            return;
        }
        g->Step(steps::kFilesAddMany, [&] { fileList.AddTexts(paths); });
    };
    g->Step(steps::kFilesAsk, [&] {
        platform.ShowOpenDialog(QString::fromUtf16(AddText::kOpenTitle),
                                QString::fromUtf16(AddText::kOpenFilter), chosen);
    });
}

void LoadSamples(Platform& platform, ListModel& fileList, const QString& programFolder,
                 const std::function<void(const QString&)>& setPhrase) {
    auto g = std::make_shared<Guard>(platform, QString::fromUtf16(Location::kLoadSamples));
    const QString samples = programFolder + QDir::separator() + QStringLiteral("Samples");
    QStringList names;
    g->Step(steps::kSamplesList, [&] { names = ListDirectory(samples, QStringLiteral("*")); });
    g->Step(steps::kSamplesAdd, [&] {
        QStringList rows;
        for (const QString& name : std::as_const(names)) {
            rows.append(samples + QDir::separator() + name);
        }
        fileList.AddTexts(rows);
    });
    const auto answered = [g, &platform, samples, setPhrase](Platform::Answer answer) {
        if (answer == Platform::Answer::Yes) {
            g->Step(steps::kSamplesOpenFolder,
                    [&] { platform.OpenWithDefaultApplication(samples); });
        }
        g->Step(steps::kSamplesPhrase,
                [&] { setPhrase(QString::fromUtf16(AddText::kSamplePhrase)); });
    };
    const bool asked = g->Step(steps::kSamplesOffer, [&] {
        platform.MessageBox(QString::fromUtf16(AddText::kOpenSamples),
                            QString::fromUtf16(kAppTitle), Platform::Icon::None,
                            Platform::Buttons::YesNo, answered);
    });
    if (!asked) {
        answered(Platform::Answer::No);
    }
}

bool CarriesLocalFiles(const QMimeData* data) {
    return !DroppedPaths(data).isEmpty();
}

QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        // The address's bytes, not toLocalFile(): that turns a name's bytes
        // that are not UTF-8 into U+FFFD, and no such file exists.
        const QString path = PathFromFileUrl(url);
        if (!path.isEmpty()) {
            paths.append(QDir::toNativeSeparators(path));
        }
    }
    return paths;
}

AddRows RowsForDrop(const QStringList& paths, const std::atomic<bool>* cancel) {
    AddRows out;
    for (const QString& path : paths) {
        if (cancel && cancel->load()) {
            break;
        }
        // A hidden folder is not one the walk can see: it becomes a row itself.
        const bool hidden = QDir::cleanPath(path).section(u'/', -1).startsWith(u'.');
        if (StatFile(path).isDir && !hidden) {
            WalkResult walk = CollectFiles(path, QStringLiteral("*"), false, cancel);
            out.rows += walk.files;
            out.unreadable += walk.unreadable;
        } else {
            out.rows.append(path);
        }
    }
    return out;
}

AddRows RowsForFolder(const QString& folder, const std::atomic<bool>* cancel) {
    WalkResult walk = CollectFiles(folder, QStringLiteral("*.pdf"), true, cancel);
    return {std::move(walk.files), std::move(walk.unreadable)};
}

QString UnreadableFoldersMessage(const QStringList& folders) {
    constexpr qsizetype kNamed = 10;
    QString text =
        folders.size() == 1
            ? QStringLiteral("This folder or file could not be read, so nothing in it was added:")
            : QStringLiteral("%1 folders or files could not be read, so nothing in them was added:")
                  .arg(folders.size());
    for (qsizetype i = 0; i < std::min(kNamed, folders.size()); ++i) {
        text += u'\n' + QDir::toNativeSeparators(DisplayFileName(folders.at(i)));
    }
    if (folders.size() > kNamed) {
        text += QStringLiteral("\n...and %1 more.").arg(folders.size() - kNamed);
    }
    return text;
}

FolderAddCommand::FolderAddCommand(Platform& platform, ListModel& fileList, MousePointer& pointer,
                                   QObject* parent)
    : QObject(parent),
      platform_(platform),
      fileList_(fileList),
      pointer_(pointer),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {}

FolderAddCommand::~FolderAddCommand() {
    // Closing the window ends the walks; they look at the flag once a folder.
    cancel_->store(true);
    for (auto* w : std::as_const(watchers_)) {
        w->disconnect(this);
        w->waitForFinished();
    }
}

void FolderAddCommand::AddFolder() {
    auto g = std::make_shared<Guard>(platform_, QString::fromUtf16(Location::kAddFolder));
    const auto chosen = [this, g, alive = QPointer<FolderAddCommand>(this)](const QString& folder) {
        if (!alive || folder.isEmpty()) {
            return;
        }
        g->Step(steps::kFolderWalk, [&] {
            Start(
                [folder](const std::atomic<bool>* cancel) { return RowsForFolder(folder, cancel); },
                true);
        });
    };
    g->Step(steps::kFolderAsk,
            [&] { platform_.BrowseForFolder(QString::fromUtf16(AddText::kFolderPrompt), chosen); });
}

void FolderAddCommand::AddDropped(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    Start([paths](const std::atomic<bool>* cancel) { return RowsForDrop(paths, cancel); }, false);
}

void FolderAddCommand::Start(std::function<AddRows(const std::atomic<bool>*)> walk,
                             bool busyPointer) {
    auto* watcher = new QFutureWatcher<AddRows>(this);
    watchers_.append(watcher);
    ++walking_;
    if (busyPointer) {
        ++busyWalks_;
        pointer_.Set(PointerShape::Hourglass);
    }
    connect(watcher, &QFutureWatcher<AddRows>::finished, this, [this, watcher, busyPointer] {
        watchers_.removeOne(watcher);
        watcher->deleteLater();
        const AddRows result = watcher->result();
        fileList_.AddTexts(result.rows);
        --walking_;
        if (busyPointer && --busyWalks_ == 0) {
            pointer_.Set(PointerShape::Normal);
        }
        if (!result.unreadable.isEmpty()) {
            ShowMessage(platform_, UnreadableFoldersMessage(result.unreadable));
        }
        Q_EMIT walkFinished();
    });
    std::shared_ptr<std::atomic<bool>> cancel = cancel_;
    watcher->setFuture(
        QtConcurrent::run([walk = std::move(walk), cancel] { return walk(cancel.get()); }));
}

}  // namespace filelist
