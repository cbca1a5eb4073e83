// Writes the program's icon as PNG files in the freedesktop icon theme layout,
// FOLDER/<size>x<size>/apps/tessaly.png, so that nothing binary is committed.
#include "appicon.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: tessaly-makeicons FOLDER\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const int size : kAppIconSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString path = dir + QStringLiteral("/tessaly.png");
        if (!QDir().mkpath(dir) || !DrawAppIcon(size).save(path, "PNG")) {
            QTextStream(stderr) << "tessaly-makeicons: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
