#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

namespace filelist {

// What a walk could not do: the folders it could not list, for one message
// afterwards. The walk itself skips them and goes on.
struct WalkReport {
    QStringList unreadable;
};

// Paths here hold names that are not UTF-8 as core/filename.h keeps them.

// Appends to folders (each entry ending in a separator) every folder below the
// ones it holds: first those directly below the starting entries, grouped by
// parent in the parents' order and each group by name, then the next level in
// the same grouping, and so on. Only the first level when wholeDepth is false.
// Hidden folders are not entered, and within one walk no folder is entered
// twice, so symbolic links that lead back up the tree end. A folder that
// cannot be listed or resolved (no permission, a link that loops) is named in
// report.
void FindFilesRecursive(QStringList& folders, bool wholeDepth, WalkReport* report = nullptr,
                        const std::atomic<bool>* cancel = nullptr);

// The names (no folder part) of the files in folder that match the wildcard
// pattern in any letter case, by name ("*.*" is every file, with or without a
// dot). Hidden files are included; folders, pipes and other special files are
// not. A folder that cannot be listed gives no names and is named in report.
QStringList ListDirectory(const QString& folder, const QString& pattern,
                          WalkReport* report = nullptr);

struct WalkResult {
    QStringList files;       // full paths, in the walk's order
    QStringList unreadable;  // folders that could not be listed
};

// Every file under root that matches pattern: root's own files first, then the
// folders below level by level. Names beginning with '~' are skipped. With
// collapseRoot the rows are joined by JoinPath, otherwise by JoinPathPlain.
WalkResult CollectFiles(const QString& root, const QString& pattern, bool collapseRoot,
                        const std::atomic<bool>* cancel = nullptr);

}  // namespace filelist
