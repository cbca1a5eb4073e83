#pragma once

#include <QString>

#include <memory>

class QSettings;

// The settings the window and tessaly-search share: the [Tessaly] section of
// Marrowind/Tessaly.conf in the user's configuration folder.

// Where they are kept.
QString SettingsFile();

// Said after the file's name when OpenSettings refuses it.
inline constexpr char16_t kSettingsNotRegular[] =
    u"not a regular file, so the settings were not read: the defaults hold";

// The settings, in their section, for reading and writing; none when the
// file is there but is not a regular file (a FIFO would keep the program
// waiting in open() for a writer, a device would give anything), which is
// then not opened at all and the defaults hold.
std::unique_ptr<QSettings> OpenSettings();
