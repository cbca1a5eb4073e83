#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

QString DataFolder(const QString& programFolder) {
    // A build folder, or a copy of the program given its own samples or
    // splash picture beside it.
    for (const char16_t* beside : {u"/Samples", u"/Splash"}) {
        if (QFileInfo(programFolder + QString::fromUtf16(beside)).isDir()) {
            return programFolder;
        }
    }
    return QDir::cleanPath(programFolder + QStringLiteral("/" TESSALY_DATA_FROM_PROGRAM));
}

QString DataFolder() {
    return DataFolder(ProgramFolder());
}

QString TempFolder() {
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}
