#pragma once

#include <QString>

namespace filelist {

// Folder, one separator and the file name; a separator doubled after a root
// (a folder that already ends in one, such as "/" or "C:\") is collapsed.
QString JoinPath(const QString& folder, const QString& name);
// The same join without the collapse, as dropped folders use it.
QString JoinPathPlain(const QString& folder, const QString& name);

}  // namespace filelist
