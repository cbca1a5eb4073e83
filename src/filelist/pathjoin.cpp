#include "filelist/pathjoin.h"

#include <QDir>

namespace filelist {

QString JoinPathPlain(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}

QString JoinPath(const QString& folder, const QString& name) {
    QString path = JoinPathPlain(folder, name);
#ifdef Q_OS_WIN
    path.replace(QStringLiteral(":\\\\"), QStringLiteral(":\\"));
#else
    // A root folder gives "//name"; elsewhere on the path a double separator
    // cannot come from a root, so it is left as the caller gave it.
    if (path.startsWith(QStringLiteral("//"))) {
        path.remove(0, 1);
    }
#endif
    return path;
}

}  // namespace filelist
