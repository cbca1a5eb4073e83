#include "filelist/folderwalk.h"

#include "core/filename.h"
#include "core/system.h"
#include "filelist/pathjoin.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace filelist {

namespace {

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

struct Entry {
    QString name;
    QString sortKey;
};

// The folder's folders (hidden ones left out) or files (hidden ones too)
// whose names match one of the patterns, sorted by name in any letter case.
// Names are read as bytes, so that names which are not UTF-8 are listed as
// the paths that open them. False when the folder cannot be listed at all (an
// empty folder is listed fine).
bool ListEntries(const QString& folder, EntryKind kind, const QList<QRegularExpression>& patterns,
                 QStringList* out) {
    QList<Entry> entries;
    QStringList names;
    if (!ListFolder(folder, kind, &names)) {
        return false;
    }
    for (QString& name : names) {
        if (!patterns.isEmpty()) {
            // The regular expression engine refuses half a surrogate pair:
            // match the name as it is shown.
            const QString shown = DisplayFileName(name);
            const auto matches = [&](const QRegularExpression& re) {
                return re.match(shown).hasMatch();
            };
            if (std::none_of(patterns.begin(), patterns.end(), matches)) {
                continue;
            }
        }
        QString key = name.toLower();
        entries.append({std::move(name), std::move(key)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = a.sortKey.compare(b.sortKey);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    out->reserve(out->size() + entries.size());
    for (Entry& e : entries) {
        out->append(std::move(e.name));
    }
    return true;
}

void NoteUnreadable(WalkReport* report, const QString& folder) {
    if (!report) {
        return;
    }
    QString f = QDir::cleanPath(folder);
    if (!report->unreadable.contains(f)) {
        report->unreadable.append(f);
    }
}

}  // namespace

void FindFilesRecursive(QStringList& folders, bool wholeDepth, WalkReport* report,
                        const std::atomic<bool>* cancel) {
    QSet<QByteArray> visited;
    for (const QString& f : std::as_const(folders)) {
        const QByteArray canonical = CanonicalPath(f);
        if (!canonical.isEmpty()) {
            visited.insert(canonical);
        }
    }
    QStringList level = folders;
    QStringList found;
    while (!level.isEmpty() && !Cancelled(cancel)) {
        QStringList next;
        for (const QString& entry : std::as_const(level)) {
            if (Cancelled(cancel)) {
                break;
            }
            QStringList subfolders;
            if (!ListEntries(entry, EntryKind::Folders, {}, &subfolders)) {
                NoteUnreadable(report, entry);
                continue;
            }
            for (const QString& name : std::as_const(subfolders)) {
                const QString path = entry + name + QDir::separator();
                const QByteArray canonical = CanonicalPath(path);
                if (canonical.isEmpty()) {
                    // A link that loops, a path too long to resolve, or gone
                    // meanwhile: either way nothing in it is found.
                    NoteUnreadable(report, path);
                    continue;
                }
                if (visited.contains(canonical)) {
                    continue;  // entered already: a link back up the tree, say
                }
                visited.insert(canonical);
                next.append(path);
            }
        }
        found += next;
        if (!wholeDepth) {
            break;
        }
        level = std::move(next);
    }
    folders += found;
}

QStringList ListDirectory(const QString& folder, const QString& pattern, WalkReport* report) {
    // "*.*" means every file, also one without a dot, and "name.*" takes
    // "name" too: the wildcard rule file lists were designed around.
    QList<QRegularExpression> patterns{
        QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive)};
    if (pattern.endsWith(QLatin1String(".*"))) {
        patterns.append(QRegularExpression::fromWildcard(pattern.chopped(2), Qt::CaseInsensitive));
    }
    // Regular files only, hidden ones too; a link counts as what it points to.
    // Pipes, sockets and devices are not listed: opening a pipe to copy it
    // would wait for a writer that never comes.
    QStringList names;
    if (!ListEntries(folder, EntryKind::Files, patterns, &names)) {
        NoteUnreadable(report, folder);
    }
    return names;
}

WalkResult CollectFiles(const QString& root, const QString& pattern, bool collapseRoot,
                        const std::atomic<bool>* cancel) {
    WalkReport report;
    // "dir/" must give "dir/a.pdf", not "dir//a.pdf"; a root folder stays as it is
    // and the joining rule collapses its separator.
    QString start = root;
    while (start.size() > 1 && (start.endsWith(u'/') || start.endsWith(QDir::separator()))) {
        start.chop(1);
    }
    QStringList folders{start + QDir::separator()};
    FindFilesRecursive(folders, true, &report, cancel);
    WalkResult result;
    for (const QString& entry : std::as_const(folders)) {
        if (Cancelled(cancel)) {
            break;
        }
        const QString folder = entry.chopped(1);
        const QStringList names = ListDirectory(folder, pattern, &report);
        for (const QString& name : names) {
            if (name.startsWith(u'~')) {
                continue;
            }
            result.files.append(collapseRoot ? JoinPath(folder, name)
                                             : JoinPathPlain(folder, name));
        }
    }
    result.unreadable = std::move(report.unreadable);
    return result;
}

}  // namespace filelist
