#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

QString DataFolder(const QString& programFolder) {
    if (QFileInfo(programFolder + QStringLiteral("/Samples")).isDir()) {
        return programFolder;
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
