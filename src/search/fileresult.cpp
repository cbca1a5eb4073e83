#include "search/fileresult.h"

#include "extract/reasons.h"

namespace tessaly {

FileOutcome OutcomeOf(const FileResult& r) {
    switch (r.status) {
        case FileResult::Status::Stopped:
            return FileOutcome::Stopped;
        case FileResult::Status::Searched:
            break;
        default:
            return r.passwordProtected ? FileOutcome::Locked : FileOutcome::Unsearched;
    }
    if (r.noTextLayer) {
        return FileOutcome::NoTextLayer;
    }
    if (r.drawingsOnly) {
        return FileOutcome::DrawingsOnly;
    }
    if (!r.scannedPages.isEmpty() && !r.recognized) {
        return r.reason.isEmpty() ? FileOutcome::ScannedPagesUnread
                                  : FileOutcome::ScannedPagesFailed;
    }
    return FileOutcome::Searched;
}

QString LockedReason(const FileResult& r) {
    if (r.passwordsRejected == 0) {
        return r.reason;
    }
    return r.passwordsRejected == 1
               ? QString::fromUtf16(Reason::kPasswordRejected)
               : QString::fromUtf16(Reason::kPasswordsRejected).arg(r.passwordsRejected);
}

int RunSummary::Troubles() const {
    int n = static_cast<int>(unsearched.size());
    for (const WithPages& f : scannedPages) {
        n += f.reason.isEmpty() ? 0 : 1;
    }
    return n;
}

void RunSummary::Add(const FileResult& r, FileOutcome outcome) {
    if (r.status == FileResult::Status::Searched) {
        ++searched;
        rows += r.handedOut + r.hits.size();
    }
    switch (outcome) {
        case FileOutcome::Searched:
        case FileOutcome::Stopped:
            break;
        case FileOutcome::Locked:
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
            if (!r.recognized && !r.openedWithPassword) {
                unread.append(r.path);
            }
            break;
        case FileOutcome::DrawingsOnly:
            drawingsOnly.append(r.path);
            break;
        case FileOutcome::ScannedPagesUnread:
        case FileOutcome::ScannedPagesFailed:
            scannedPages.append({r.path, r.scannedPages, r.reason});
            unread.append(r.path);
            unreadPages += r.scannedPages.size();
            break;
    }
}

}  // namespace tessaly
