#pragma once

#include <QString>

// The folder that holds the program's executable.
QString ProgramFolder();

// The folder of the program's data: the Samples folder and the optional
// files (Splash/, x/o.cjs, HAND-M.CUR). In a build folder, or a program folder
// of its own, that is the program's folder, where Samples or Splash lies beside it;
// installed, the program is in <prefix>/bin and its data in
// <prefix>/share/tessaly (TESSALY_DATA_FROM_PROGRAM, the way from one to the
// other, so that an unpacked tree works wherever it lies).
QString DataFolder(const QString& programFolder);
QString DataFolder();

// TEMP when set, otherwise the system's temporary folder.
QString TempFolder();
