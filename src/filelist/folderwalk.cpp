#include "filelist/folderwalk.h"

#include "core/filename.h"
#include "filelist/pathjoin.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <memory>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace filelist {

namespace {

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

enum class Kind { Folders, Files };

struct Entry {
    QString name;
    QString sortKey;
};

#ifdef Q_OS_UNIX
// Whether the entry is a folder (Folders) or a regular file (Files), links
// followed. The listing's own type spares a stat() for most entries.
bool IsWanted(const QByteArray& folder, const dirent* e, Kind kind) {
    const auto wanted = kind == Kind::Folders ? DT_DIR : DT_REG;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
        return e->d_type == wanted;
    }
    struct stat st {};
    if (::stat((folder + '/' + e->d_name).constData(), &st) != 0) {
        return false;  // a broken link, or gone since the listing
    }
    return kind == Kind::Folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}
#endif

// The folder's folders (hidden ones left out) or files (hidden ones too)
// whose names match one of the patterns, sorted by name in any letter case.
// Names are read as bytes, so that names which are not UTF-8 are listed as
// the paths that open them. False when the folder cannot be listed at all (an
// empty folder is listed fine).
bool ListEntries(const QString& folder, Kind kind, const QList<QRegularExpression>& patterns,
                 QStringList* out) {
    QList<Entry> entries;
#ifdef Q_OS_UNIX
    const QByteArray raw = EncodeFileName(folder);
    struct stat st {};
    if (::stat(raw.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(raw.constData(), R_OK | X_OK) != 0) {
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(raw.constData()), ::closedir);
    if (!dir) {
        return false;
    }
    while (const dirent* e = ::readdir(dir.get())) {
        const QByteArrayView name(e->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        if (kind == Kind::Folders && name.startsWith('.')) {
            continue;
        }
        const QString decoded = DecodeFileName(name);
        if (!patterns.isEmpty()) {
            // The regular expression engine refuses half a surrogate pair:
            // match the name as it is shown.
            const QString shown = DisplayFileName(decoded);
            const auto matches = [&](const QRegularExpression& re) {
                return re.match(shown).hasMatch();
            };
            if (std::none_of(patterns.begin(), patterns.end(), matches)) {
                continue;
            }
        }
        if (IsWanted(raw, e, kind)) {
            entries.append({decoded, decoded.toLower()});
        }
    }
#else
    const QFileInfo self(folder);
    if (!self.isDir() || !self.isReadable() || !self.isExecutable()) {
        return false;
    }
    const QDir::Filters filters =
        kind == Kind::Folders ? QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files | QDir::Hidden;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(filters)) {
        const QString name = fi.fileName();
        const auto matches = [&](const QRegularExpression& re) {
            return re.match(name).hasMatch();
        };
        if (patterns.isEmpty() || std::any_of(patterns.begin(), patterns.end(), matches)) {
            entries.append({name, name.toLower()});
        }
    }
#endif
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

// The folder's path with every link and ".." resolved, as bytes: two paths to
// one folder give the same. "" when it cannot be resolved.
QByteArray CanonicalPath(const QString& path) {
#ifdef Q_OS_UNIX
    const std::unique_ptr<char, void (*)(void*)> resolved(
        ::realpath(EncodeFileName(path).constData(), nullptr), std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
#else
    return QFileInfo(path).canonicalFilePath().toUtf8();
#endif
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
            if (!ListEntries(entry, Kind::Folders, {}, &subfolders)) {
                NoteUnreadable(report, entry);
                continue;
            }
            for (const QString& name : std::as_const(subfolders)) {
                if (name.contains(u'?')) {
                    continue;
                }
                const QString path = entry + name + QDir::separator();
                const QByteArray canonical = CanonicalPath(path);
                if (canonical.isEmpty() || visited.contains(canonical)) {
                    continue;  // gone meanwhile, or a folder this walk has entered already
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
    if (!ListEntries(folder, Kind::Files, patterns, &names)) {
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
