#pragma once

// What the fault tests share: a folder for the files they make, a TEMP for
// every run that must be empty after it, and a stand-in converter that copies
// each file as its text and notes its process id, so that none is left
// running.

#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "commands/searchcommand.h"
#include "fakeplatform.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>

// The file list and results of the window, with the search command.
struct Window {
    FakePlatform platform;
    ListModel files;
    ResultsModel results;
    MousePointer pointer;
    tessaly::SearchCommand search{platform, files, results, pointer};

    explicit Window(const QString& converter, int jobs = 1);
    // Starts Start Searching and waits for its end; false if it did not end.
    bool Search();
};

// Every row carries its own file's marker.
void VerifyRowsBelong(const ResultsModel& results, const QMap<QString, QString>& markers);

class FaultFixture {
  public:
    // Writes the stand-in and points TEMP at the runs' folder; false when the
    // folders could not be made.
    bool Prepare();
    // Forgets the process ids of the last test.
    void Reset();
    // The stand-in: a file whose text begins with "slow" takes a while,
    // "hang" never ends.
    const QString& Converter() const { return converter_; }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    QString TempFolder() const { return temp_.path(); }

    // A plain file that the copying stand-in turns into the text
    // "<lead> needle mk<n>x ... needle mk<n>x": two rows per file.
    QString Put(int n, const QString& lead = QString(), const QString& folder = QString());

    void VerifyTempEmpty() const;
    void VerifyNoConverterRunning() const;

  private:
    QTemporaryDir dir_;
    QTemporaryDir temp_;  // TEMP of every run
    QTemporaryDir bin_;
    QString converter_;
    int files_ = 0;
};
