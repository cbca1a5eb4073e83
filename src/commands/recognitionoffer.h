#pragma once

#include "commands/searchcommand.h"
#include "extract/recognizer.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaly {

// What the closing message says of the pages text recognition could read:
// the files with text whose other pages are scanned, and the question.

// "\n\n", the heading and each file with its pages ("page 2", "pages 2, 5",
// and why they could not be read); "" for none.
QString ScannedPagesGroup(const QList<RunSummary::WithPages>& files);

// The question for `scans` scanned files and `pages` scanned pages of files
// with text; about: the seconds a page takes.
QString RecognitionQuestion(qsizetype scans, qsizetype pages, const QString& about);

// The languages the question offers: those Tesseract has (but osd, which
// tells a page's orientation and reads no text), the chosen ones first in
// their order.
QStringList OfferedLanguages(const RecognizerCheck& check, const QStringList& chosen);

}  // namespace tessaly
