// A file's text scanned for the phrase: its rows kept with the file for the
// window, or handed to the run's row sink as they are found.
#include "search/searchrun.h"

#include "match/scan.h"

#include <optional>

namespace search {

namespace {

// With a row sink, rows are made and handed out this many at a time: their
// excerpts share one block.
constexpr qsizetype kRowBatch = 256;

}  // namespace

void SearchRun::Scan(const QString& text, FileResult& r, const QList<int>* onlyPages) {
    r.status = FileResult::Status::Searched;
    r.noTextLayer = !r.drawingsOnly && PagesWithoutText(text);
    bool whole = true;
    if (sink_) {
        whole = ScanToSink(text, r, onlyPages);
    } else {
        // The rows stay with the file: the list is as long as it needs to
        // be, and the excerpts are made in one block.
        QList<Occurrence> found;
        whole = matcher_.ForEach(text, &cancel_, [&](const Occurrence& o) {
            if (onlyPages == nullptr || onlyPages->contains(o.page)) {
                found.append(o);
            }
        });
        r.hits.reserve(found.size());
        ExcerptMaker excerpts(text, found.size());
        for (const Occurrence& o : found) {
            r.hits.append(Hit{o.position, o.page, excerpts.Make(o.position)});
        }
    }
    if (!whole) {
        r.status = FileResult::Status::Stopped;  // the rows found so far stay
    }
}

bool SearchRun::ScanToSink(const QString& text, FileResult& r, const QList<int>* onlyPages) {
    std::optional<ExcerptMaker> excerpts;
    qsizetype made = kRowBatch;
    qsizetype held = 0;
    const bool whole = matcher_.ForEach(text, &cancel_, [&](const Occurrence& o) {
        if (onlyPages != nullptr && !onlyPages->contains(o.page)) {
            return;
        }
        if (made == kRowBatch) {
            excerpts.emplace(text, kRowBatch);
            made = 0;
        }
        r.hits.append(Hit{o.position, o.page, excerpts->Make(o.position)});
        if (++made == kRowBatch) {
            HandOut(r, &held);
        }
    });
    HandOut(r, &held);  // the rest: out now, or held for the file's turn
    return whole;
}

void SearchRun::HandOut(FileResult& r, qsizetype* held) {
    if (!InTurn(r.index)) {
        heldRows_ += r.hits.size() - *held;
        *held = r.hits.size();
        // A file before this one that no worker has taken would never come:
        // then the rows are held however many they are.
        if (*held == 0 || heldRows_.load() <= mostHeld_ || cancel_ ||
            next_.load() <= takenBefore_[r.index]) {
            return;
        }
        WaitForTurn(r.index);
        if (!InTurn(r.index)) {
            return;  // stopped
        }
    }
    heldRows_ -= *held;
    *held = 0;
    Give(r);
}

void SearchRun::Give(FileResult& r) {
    if (r.hits.isEmpty()) {
        return;
    }
    if (!sink_(r, r.hits)) {
        Stop();
    }
    r.handedOut += r.hits.size();
    r.hits.clear();  // keeps its room for the next rows
}

}  // namespace search
