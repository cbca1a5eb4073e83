#pragma once

#include "extract/failure.h"

#include <QList>
#include <QString>

namespace tessaly {

struct FileResult;

// The one place where the engine's failures are put into words, for the
// window and tessaly-search alike (reasons.h holds the words).

// One line: what kind of trouble it was, what lies under it, then the
// program's own error line. "" for no failure.
QString Describe(const Failure& failure);
// How a program is named where the trouble is its own ("the converter").
QString ProgramName(Program program);

// Why a locked file was not searched: that the passwords tried did not open
// it, else the result's reason.
QString DescribeLocked(const FileResult& r);

// What tessaly-search says of a file that was searched but gave little.
QString NoTextLayerText();
QString DrawingsOnlyText();
// Its pages that hold only pictures (1-based), as ranges.
QString ScannedPagesText(const QList<int>& pages);

}  // namespace tessaly
