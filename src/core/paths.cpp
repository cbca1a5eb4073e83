#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

QString TempFolder() {
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}
