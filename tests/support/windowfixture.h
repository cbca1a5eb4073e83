#pragma once

// What the tests of the main window share: the PDFs they make, and a search
// started as a user starts it.

#include <QObject>
#include <QString>
#include <QTemporaryDir>

// A one-page PDF holding the text, made in the folder; the test program stops
// when it cannot be written.
QString MakePdfIn(const QTemporaryDir& folder, const QString& name, const QString& text);

// Types the phrase, presses Start Searching and waits for the run to end;
// false when it has not ended in time.
bool RunSearch(const QObject& window, const QString& phrase, int ms = 60000);
