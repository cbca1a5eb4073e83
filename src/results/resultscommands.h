#pragma once

#include "commands/listmodel.h"
#include "core/resultrow.h"

#include <QString>
#include <QStringList>

class ResultsModel;
class MousePointer;
class Platform;

namespace results {

namespace ResultsText {
inline constexpr char16_t kDoesNotExist[] = u"Can not open this file. It does not exist.";
inline constexpr char16_t kNoneSelected[] = u"No PDF selected in Results list.";
// Asked before more than kAskAboveFiles distinct files are opened at once.
inline constexpr char16_t kOpenManyFiles[] = u"Open %1 files?";
inline constexpr int kAskAboveFiles = 20;
}  // namespace ResultsText

// True when the path's time of last change can be read; never fails.
bool FileExists(const QString& path);

// "Clear Results".
void ClearResults(Platform& platform, ResultsModel& results);
// "Open Selected File" (and a double-click on a result): the file at the
// page of the occurrence.
void OpenSelectedFile(Platform& platform, const ResultsModel& results,
                      const SelectedItemFn& selectedItem);
// What "Open All Files" says about rows whose file is gone: once, naming them.
QString MissingFilesMessage(const QStringList& missing);
// The first row of each file, in the order of the rows.
QList<ResultRow> DistinctFiles(const QList<ResultRow>& rows);
// "Open All Files": each distinct file once, at the page of its first row,
// after asking when there are many; a few files at a time from the event
// loop, the pointer busy until the last.
void OpenAllFiles(Platform& platform, const ResultsModel& results, MousePointer& pointer);

}  // namespace results
