/*
 * Sorts each finished file's result into one outcome and gathers a run's outcomes into lists for
 * the closing report. OutcomeOf decides from the status first, then from a searched file's facts
 * in a fixed order, so each file gets exactly one outcome. RunSummary::Add takes that outcome and
 * appends the file to the matching lists, and Troubles counts problems from those lists.
 */
#include "search/fileresult.h"

namespace tessaly {

FileOutcome OutcomeOf(const FileResult& r) {
    switch (r.status) {
        case FileResult::Status::Stopped:
            return FileOutcome::Stopped;
        case FileResult::Status::Searched:
            break;
        // Every status other than Searched and Stopped means the file was not read; password
        // protection alone decides Locked over Unsearched.
        default:
            return r.facts.passwordProtected ? FileOutcome::Locked : FileOutcome::Unsearched;
    }
    // The order sets precedence: no text layer outranks drawings only, which outranks unread
    // scanned pages.
    if (r.noTextLayer) {
        return FileOutcome::NoTextLayer;
    }
    if (r.facts.drawingsOnly) {
        return FileOutcome::DrawingsOnly;
    }
    if (!r.facts.scannedPages.isEmpty() && !r.facts.recognized) {
        // A reason means reading the scanned pages was tried and failed; none means they were left
        // unread.
        return !r.reason ? FileOutcome::ScannedPagesUnread : FileOutcome::ScannedPagesFailed;
    }
    return FileOutcome::Searched;
}

Failure LockedReason(const FileResult& r) {
    // With no password rejected, the result's own reason stands; with, say, 3 rejected, a
    // PasswordsRejected failure carries the count 3.
    if (r.facts.passwordsRejected == 0) {
        return r.reason;
    }
    return Failure::WithCount(Failure::Kind::PasswordsRejected, r.facts.passwordsRejected);
}

int RunSummary::Troubles() const {
    int n = static_cast<int>(unsearched.size());
    for (const WithPages& f : scannedPages) {
        // Only files whose scanned pages failed with a reason add to the count; unread pages
        // without a reason do not.
        n += f.reason ? 1 : 0;
    }
    return n;
}

void RunSummary::Add(const FileResult& r, FileOutcome outcome) {
    // Counted by status, not outcome, so scans and files with unread pages count as searched too.
    if (r.status == FileResult::Status::Searched) {
        ++searched;
        // Rows already handed out are not in hits, so both are added.
        rows += r.handedOut + r.hits.size();
    }
    switch (outcome) {
        case FileOutcome::Searched:
        case FileOutcome::Stopped:
            break;
        case FileOutcome::Locked:
            // A locked file goes in both lists, keeping locked a subset of unsearched.
            locked.append(r.path);
            unsearched.append({r.path, r.reason});
            break;
        case FileOutcome::Unsearched:
            unsearched.append({r.path, r.reason});
            break;
        case FileOutcome::NoTextLayer:
            withoutTextLayer.append(r.path);
            // Else read before, and nothing was found; a protected file's
            // pages go to no recogniser.
            if (!r.facts.recognized && !r.facts.openedWithPassword) {
                unread.append(r.path);
            }
            break;
        case FileOutcome::DrawingsOnly:
            drawingsOnly.append(r.path);
            break;
        case FileOutcome::ScannedPagesUnread:
        case FileOutcome::ScannedPagesFailed:
            scannedPages.append({r.path, r.facts.scannedPages, r.reason});
            unread.append(r.path);
            unreadPages += r.facts.scannedPages.size();
            break;
    }
}

}  // namespace tessaly
