#include "filelist/folderwalk.h"

#include "filelist/pathjoin.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Lists a folder; false when it cannot be listed at all (an empty folder is
// listed fine).
bool ListEntries(const QString& folder, QDir::Filters filters, const QStringList& patterns,
                 QFileInfoList* out) {
    const QDir dir(folder);
    const QFileInfo self(folder);
    if (!self.isDir() || !self.isReadable() || !self.isExecutable()) {
        return false;
    }
    *out = dir.entryInfoList(patterns, filters, QDir::Name | QDir::IgnoreCase);
    return true;
}

// Listed, yet not there under the name Qt decoded: a name in bytes that are
// not valid UTF-8 cannot be opened again. Named to the user, not dropped.
bool NameUnreadable(const QFileInfo& fi) {
    return !fi.exists() && !fi.isSymLink();
}

// Qt's listing leaves out names that do not survive decoding (bytes that are
// not valid UTF-8): such a file or folder could never be opened by its
// decoded name. The raw listing finds them, so that they are named.
QStringList UndecodableNames(const QString& folder) {
    QStringList names;
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray raw(e->d_name);
        if (QFile::encodeName(QFile::decodeName(raw)) != raw) {
            names.append(QFile::decodeName(raw));
        }
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
#endif
    return names;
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
    QSet<QString> visited;
    for (const QString& f : std::as_const(folders)) {
        const QString canonical = QFileInfo(f).canonicalFilePath();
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
            QFileInfoList subfolders;
            // Without QDir::Hidden, hidden folders are left out of the listing.
            // System lets through the entries Qt cannot look at, among them
            // names that are not valid UTF-8; they are named, not dropped.
            if (!ListEntries(entry, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, {},
                             &subfolders)) {
                NoteUnreadable(report, entry);
                continue;
            }
            for (const QFileInfo& fi : std::as_const(subfolders)) {
                const QString name = fi.fileName();
                if (name.contains(u'?')) {
                    continue;
                }
                if (NameUnreadable(fi)) {
                    NoteUnreadable(report, fi.filePath());
                    continue;
                }
                if (!fi.isDir()) {
                    continue;  // a pipe, device or broken link that System let in
                }
                const QString canonical = fi.canonicalFilePath();
                if (canonical.isEmpty() || visited.contains(canonical)) {
                    continue;  // a broken link, or a folder this walk has entered already
                }
                visited.insert(canonical);
                next.append(entry + name + QDir::separator());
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
    QFileInfoList entries;
    // "*.*" means every file, also one without a dot, and "name.*" takes
    // "name" too: the wildcard rule file lists were designed around.
    QStringList patterns{pattern};
    if (pattern.endsWith(QLatin1String(".*"))) {
        patterns.append(pattern.chopped(2));
    }
    // Files only, hidden ones too. Pipes, sockets and devices are not listed:
    // opening a pipe to copy it would wait for a writer that never comes.
    if (!ListEntries(folder, QDir::Files | QDir::Hidden | QDir::System, patterns, &entries)) {
        NoteUnreadable(report, folder);
        return {};
    }
    if (report) {
        for (const QString& name : UndecodableNames(folder)) {
            NoteUnreadable(report, folder + QDir::separator() + name +
                                       QStringLiteral(" (the name is not valid UTF-8)"));
        }
    }
    QStringList names;
    names.reserve(entries.size());
    for (const QFileInfo& fi : std::as_const(entries)) {
        // QDir lets a symbolic link through whatever it points to, so a link
        // to a pipe would still be listed; isFile() follows the link.
        if (fi.isFile()) {
            names.append(fi.fileName());
        } else if (NameUnreadable(fi)) {
            NoteUnreadable(report, fi.filePath());
        }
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
