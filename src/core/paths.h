#pragma once

#include <QString>

// The folder that holds the program's executable.
QString ProgramFolder();

// TEMP when set, otherwise the system's temporary folder.
QString TempFolder();
