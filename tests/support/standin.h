#pragma once

#include <QString>

// Writes an executable shell script that stands in for the converter. The
// script gets the PDF path as $1 and the text path as $2.
QString WriteStandIn(const QString& folder, const QString& name, const QString& body);

// The real converter on PATH, or "" (tests that need it then skip).
QString RealConverter();
