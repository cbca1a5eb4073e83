#pragma once

// What the export tests share: rows as the results list holds them, the files
// an export leaves, a workbook read back cell by cell, and the window's parts
// the three export commands work on, with the scripted platform.

#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "core/resultrow.h"
#include "fakeplatform.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <functional>

Q_DECLARE_METATYPE(ListRow)

inline ListRow R(const QStringList& cells, bool ticked = false) {
    return ListRow{cells, ticked};
}

// The rows as the export commands take them from the list, with the list's
// own headers unless told otherwise.
results::ResultsTable Table(const QList<ListRow>& rows,
                            const QStringList& headers = {QStringLiteral("Results (File)"),
                                                          QStringLiteral(" Where")});

QByteArray Bytes(const QString& path);
bool Put(const QString& path, const QByteArray& bytes);
// All that is in a folder, hidden names too.
QStringList Entries(const QString& folder);

// What a workbook holds, read back from its XML: "A1=text" for every
// non-empty cell, the column widths, and whether any cell is not a string.
struct Sheet {
    QStringList cells;
    QMap<int, double> widths;
    bool nonString = false;
    QString error;
};
Sheet ReadSheet(const QString& xlsx);

// The results list as the window has it: two columns, ticks, and the
// pointer's changes recorded.
struct Window {
    FakePlatform platform;
    ResultsModel results;
    MousePointer pointer;
    QSignalSpy pointerSpy{&pointer, &MousePointer::changed};
    explicit Window(const QList<ListRow>& rows = {});
    QList<int> PointerStates() const;
};

// The commands return while their work runs; the rest comes from the event loop.
bool Finish(QFuture<void> f);
// Starts the command and waits for its work, with files held to 64 KiB while
// it runs when full is set: a disk that fills part way. SIGXFSZ is ignored
// meanwhile, so that the write fails and not the test. False when the limit
// could not be set or the work did not end.
bool FinishOnFullDisk(const std::function<QFuture<void>()>& command, bool full = true);

// How every error report ends.
extern const QString kReportTail;
// Two results, none ticked.
extern const QList<ListRow> kTwo;
