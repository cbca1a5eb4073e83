#include "core/settings.h"

#include "core/system.h"

#include <QSettings>
#include <QStandardPaths>

QString SettingsFile() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Marrowind/Tessaly.conf");
#else
    return QSettings(QStringLiteral("Marrowind"), QStringLiteral("Tessaly")).fileName();
#endif
}

std::unique_ptr<QSettings> OpenSettings() {
    std::unique_ptr<QSettings> settings;
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The file alone, by its name: QSettings("Marrowind", "Tessaly") would
    // also read the organisation's file and the system's beside it, which
    // nothing here writes and any of which could be a FIFO too.
    const QString file = SettingsFile();
    const FileStatus st = StatFile(file);
    if (st.exists && !st.isFile) {
        return nullptr;
    }
    settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
#else
    settings = std::make_unique<QSettings>(QStringLiteral("Marrowind"), QStringLiteral("Tessaly"));
#endif
    settings->beginGroup(QStringLiteral("Tessaly"));
    return settings;
}
