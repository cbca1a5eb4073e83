#pragma once

#include "cache/textcache.h"
#include "core/secret.h"
#include "extract/failure.h"
#include "extract/recognizer.h"
#include "match/matcher.h"

#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace tessaly {

// What a search is asked to do, and what it finds out about each file.
struct SearchOptions {
    QString converter;
    QString phrase;
    // Case, exact characters, whole words: one value from the window's boxes
    // or the command line down to the matcher and the candidate rule.
    MatchOptions match;
    int jobs = 0;        // 0: one per core
    QString tempFolder;  // "": TempFolder()
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
    std::shared_ptr<const TextCache> cache;  // none: every file is converted

    // Files whose pages hold no text (scans): left as they are, given the
    // text recognised before when the cache holds it, or recognised now.
    enum class Ocr { Off, CachedOnly, Recognize };
    Ocr ocr = Ocr::Off;
    // false: every file is converted again, and its cache entry replaced.
    bool reuseCache = true;
    RecognitionOptions recognition;
    // A look at the recogniser taken before the run, for these options; none:
    // the run takes its own, once, when a scan first needs it.
    std::shared_ptr<const RecognizerCheck> recognizerChecked;
    // Only files without a text layer give rows: the others were searched
    // by an earlier run.
    bool scansOnly = false;
    // Tried in order on a password-protected file; held in memory only, as
    // the bytes given.
    Secrets passwords;
    // Each row also gets the rectangles its characters take on its page
    // (Hit::boxes), from the converter's words of the page.
    bool placeRows = false;
};

struct Hit {
    int position = 0;  // 1-based, in 16-bit units of the text
    int page = 1;      // 1 plus the form feeds before it
    QString excerpt;
    // With SearchOptions::placeRows: the rectangles the occurrence takes on
    // its page, in PDF user space (points, the page's own origin, y upwards),
    // one per line it runs over; none when it could not be placed.
    QList<QRectF> boxes;
};

// What one file's way found out about it besides its text.
struct FileFacts {
    QString commandLine;        // the converter command line built for it
    bool fromCache = false;     // the text came from the cache, not the converter
    bool recognized = false;    // the text was read from its pages' pictures
    bool drawingsOnly = false;  // its pages hold neither text nor pictures
    // The converter needed a password that none of those given was.
    bool passwordProtected = false;
    // Of those, how many passwords were tried on it and did not open it.
    int passwordsRejected = 0;
    // Opened with one of the passwords given; its text is never cached.
    bool openedWithPassword = false;
    // In a file with text elsewhere, the pages that hold only pictures
    // (1-based): read by text recognition when recognized is set.
    QList<int> scannedPages;
    // Why its scanned pages could not be read; its typed pages are searched
    // all the same.
    Failure scannedPagesUnread;
};

struct FileResult {
    enum class Status {
        Searched,    // the text was scanned; hits may be empty
        NoText,      // the converter gave no text: see reason
        CopyFailed,  // the file could not be copied
        ReadFailed,  // the text file could not be read
        Stopped,     // the run was stopped before this file was done
        Missing,     // the file was gone when its turn came
    };
    int index = 0;  // 0-based place in the file list
    QString path;
    Status status = Status::Stopped;
    Failure reason;  // why the file could not be searched, or its scanned pages read
    QList<Hit> hits;
    // Rows already handed to the run's row sink as they were found; they are
    // not in hits.
    qsizetype handedOut = 0;
    FileFacts facts;
    bool noTextLayer = false;  // searched, but its pages hold no text, only pictures (scans?)
    // With SearchOptions::placeRows: why rows of the file could not be
    // placed, when the page's words could not be read (none otherwise).
    Failure unplacedReason;

    bool Unsearched() const { return status != Status::Searched && status != Status::Stopped; }
};

// What became of one file, as the window's closing message and
// tessaly-search's standard error both tell it.
enum class FileOutcome {
    Searched,            // its text was searched (rows or none)
    Stopped,             // the run ended before its turn
    Unsearched,          // it could not be read: the result's reason says why
    Locked,              // password-protected, and no password given opened it
    NoTextLayer,         // searched, but its pages hold only pictures (a scan)
    DrawingsOnly,        // searched, but its pages hold neither text nor pictures
    ScannedPagesUnread,  // searched; some pages hold only pictures, not read
    ScannedPagesFailed,  // searched; reading those pages failed: the reason says why
};
FileOutcome OutcomeOf(const FileResult& r);

// Why a locked file was not searched: that the passwords tried did not open
// it, else the result's reason.
Failure LockedReason(const FileResult& r);

// What a run did with its files, gathered as they finish, in list order.
struct RunSummary {
    struct Named {
        QString path;
        Failure reason;
    };
    struct WithPages {
        QString path;
        QList<int> pages;  // 1-based
        Failure reason;    // why they could not be read, else none
    };
    int searched = 0;  // files whose text was searched, scans included
    qsizetype rows = 0;
    QList<Named> unsearched;  // could not be read (locked ones too), with the reason
    QStringList locked;       // of those, the ones a password may open
    QStringList withoutTextLayer;
    QStringList drawingsOnly;
    QList<WithPages> scannedPages;  // files with text and pages of pictures
    // What text recognition may read: the scans and the files with scanned
    // pages not read yet, and those pages.
    QStringList unread;
    qsizetype unreadPages = 0;
    // Files that could not be read, or whose scanned pages could not.
    int Troubles() const;

    void Add(const FileResult& r, FileOutcome outcome);
    void Add(const FileResult& r) { Add(r, OutcomeOf(r)); }
};

}  // namespace tessaly

Q_DECLARE_METATYPE(tessaly::FileResult)
