#include "extract/workfolder.h"

#include "core/system.h"

#include <QDir>
#include <QRegularExpression>

namespace tessaly {

namespace {
const QString kLockName = QStringLiteral("lock");
}  // namespace

WorkFolder::WorkFolder(const QString& base) : dir_(base + QStringLiteral("/tessaly-XXXXXX")) {
    if (dir_.isValid()) {
        lock_ = HoldLock(dir_.filePath(kLockName));
    }
}

WorkFolder::~WorkFolder() {
    dir_.remove();
    ReleaseLock(lock_);
}

int WorkFolder::RemoveLeftBehind(const QString& base) {
    // QTemporaryDir's names: the template's six places filled with letters
    // and digits.
    static const QRegularExpression ours(QStringLiteral("^tessaly-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList names =
        QDir(base).entryList({QStringLiteral("tessaly-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = base + u'/' + name;
        // A folder without a lock is not judged: it may be one being made.
        if (!ours.match(name).hasMatch() || !IsOwnFolder(path) ||
            ProbeLock(path + u'/' + kLockName) != LockState::Free) {
            continue;
        }
        // Links inside are removed, never followed.
        if (QDir(path).removeRecursively()) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace tessaly
