#include "search/textextractor.h"

#include "cache/candidaterule.h"
#include "core/filename.h"
#include "core/system.h"
#include "extract/converter.h"
#include "extract/filecopy.h"
#include "extract/reasons.h"
#include "extract/scannedpages.h"
#include "extract/textfile.h"
#include "match/scan.h"

#include <QDir>

namespace tessaly {

namespace {

// The index knows a file by its absolute path's bytes; "" when the working
// folder cannot be told.
QByteArray IndexKey(const QString& path, const QByteArray& workingFolder) {
    if (QDir::isAbsolutePath(path)) {
        return EncodeFileName(path);
    }
    return workingFolder.isEmpty() ? QByteArray() : workingFolder + '/' + EncodeFileName(path);
}

}  // namespace

bool CopyForReading(PrivateCopy& copy, FileResult& r) {
    QString error;
    switch (copy.Make(&error)) {
        case CopyOutcome::Copied:
            return true;
        case CopyOutcome::Missing:
            r.status = FileResult::Status::Missing;
            r.reason = QString::fromUtf16(Reason::kMissing);
            return false;
        case CopyOutcome::NotPdf:
            r.status = FileResult::Status::NoText;
            r.reason = QString::fromUtf16(Reason::kNotPdf);
            return false;
        case CopyOutcome::Unreadable:
            r.status = FileResult::Status::NoText;
            r.reason = QString::fromUtf16(Reason::kUnreadable).arg(error);
            return false;
        case CopyOutcome::Failed:
            break;
    }
    r.status = FileResult::Status::CopyFailed;
    r.reason = error;
    return false;
}

TextExtractor::TextExtractor(SearchOptions options, const std::atomic<bool>* cancel,
                             std::function<void(int done, int total)> pagesRead)
    : options_(std::move(options)),
      cancel_(cancel),
      pagesRead_(pagesRead ? std::move(pagesRead) : [](int, int) {}) {
    if (options_.cache) {
        converterId_ = ConverterIdentity(options_.converter);
        index_ = std::make_unique<IdentityIndex>(IdentityIndex::FileIn(options_.cache->Folder()));
        candidates_ =
            std::make_shared<CandidateIndex>(CandidateIndex::FileIn(options_.cache->Folder()));
        workingFolder_ = CanonicalPath(QStringLiteral("."));
    }
}

TextExtractor::~TextExtractor() = default;

void TextExtractor::Prepare(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    if (options_.cache) {
        // Before any file is read: a cache others can change may hold any
        // text for any file.
        cacheProblem_ = options_.cache->WhyNotUsable();
        if (cacheProblem_) {
            options_.cache.reset();
            index_.reset();
            candidates_.reset();
        }
    }
    if (candidates_) {
        // A search that converts every file again rules none out.
        candidates_->Load(options_.reuseCache ? RequiredSequences(options_.phrase, options_.match)
                                              : std::nullopt);
    }
    if (index_) {
        // Each file's key is worked out once, here, for the whole run.
        keys_.clear();
        keys_.reserve(paths.size());
        for (const QString& path : paths) {
            keys_.append(IndexKey(path, workingFolder_));
        }
        known_ = index_->Load(keys_);
    }
}

qint64 TextExtractor::RememberedSize(int index) const {
    if (known_.isEmpty() || index < 0 || index >= keys_.size()) {
        return -1;
    }
    const auto it = known_.constFind(keys_.at(index));
    return it == known_.cend() ? -1 : it->identity.size;
}

void TextExtractor::Finish(const IdentityIndex::Rows& learned, bool stopped) {
    // Rows of a stopped run are as true as any, so they are kept too.
    if (index_) {
        index_->Save(learned);
    }
    if (candidates_) {
        candidates_->Flush();
    }
    if (options_.cache && !stopped) {
        const QList<QByteArray> trimmed = options_.cache->TrimAfterStores();
        if (candidates_) {
            candidates_->Forget(trimmed);
        }
    }
}

std::optional<TextExtractor::FileText> TextExtractor::TextOf(const QString& pdf, FileResult& r,
                                                             IdentityIndex::Rows* learned) {
    // One copy for every program that reads the file, removed when it is
    // done.
    PrivateCopy copy(r.path, pdf);
    std::optional<Extracted> got = Extract(copy, learned, r);
    if (!got) {
        return std::nullopt;
    }
    if (!got->read) {
        return FileText{{}, false, {}, std::move(got->contentHash), false};
    }
    FileText out{DecodeConverterText(got->bytes), false, {}, got->contentHash};
    const bool cached = got->cached;
    const bool convertedNow = got->convertedNow;
    got->bytes = QByteArray();  // not held twice while scanning
    out.pagesWithoutText = PagesWithoutText(out.text);
    if (r.openedWithPassword) {
        // Its pages go to no other program, and what they gave would be
        // cached.
        return out;
    }
    // Only a page without text costs a look for pictures.
    const QList<int> empty = out.pagesWithoutText ? QList<int>() : EmptyPages(out.text);
    if (!empty.isEmpty() && !ReadScannedPages(empty, got->contentHash, copy, r, &out)) {
        return std::nullopt;
    }
    if (out.pagesWithoutText && !ReadWholeScan(got->contentHash, copy, r, &out)) {
        return std::nullopt;
    }
    // The index holds the text that is searched, of texts with a text layer
    // and no scanned pages (those may go through recognition, and a text
    // that ruled them out would never be read again) that the cache holds.
    if (cached && candidates_ && !out.pagesWithoutText && out.scannedPages.isEmpty()) {
        const QByteArray key = TextCache::EntryKey(out.contentHash, converterId_);
        if (convertedNow) {
            candidates_->Learn(key, out.text);
        } else if (!candidates_->Holds(key)) {
            const std::lock_guard lock(unindexedMutex_);
            unindexed_.append(out.contentHash);
        }
    }
    return out;
}

std::optional<TextExtractor::Extracted> TextExtractor::Extract(PrivateCopy& copy,
                                                               IdentityIndex::Rows* learned,
                                                               FileResult& r) const {
    // The clock is read before the file's status, so that the row recorded
    // below can never seem younger than what it describes.
    const qint64 seenNs = IdentityIndex::Now();
    const FileStatus st = index_ ? StatFile(r.path) : FileStatus();
    const QByteArray key =
        index_ && r.index >= 0 && r.index < keys_.size() ? keys_.at(r.index) : QByteArray();
    if (std::optional<Extracted> cached = UnchangedText(key, st, learned)) {
        r.fromCache = true;
        return cached;
    }
    if (!CopyForReading(copy, r)) {
        return std::nullopt;
    }
    QByteArray contentHash = copy.Hash();
    if (st.isFile && !key.isEmpty()) {
        learned->insert(key, {FileIdentity::Of(st), contentHash, seenNs});
    }
    if (std::optional<Extracted> unneeded = Unneeded(contentHash)) {
        return unneeded;
    }
    if (options_.cache && options_.reuseCache) {
        if (std::optional<QByteArray> cached = options_.cache->Find(contentHash, converterId_)) {
            r.fromCache = true;
            return Extracted{std::move(*cached), std::move(contentHash), true, true};
        }
    }
    // Whatever the cache held under this content, a text converted now is
    // the one to keep.
    std::optional<QByteArray> bytes = Convert(copy.Path(), r);
    if (!bytes && r.passwordProtected) {
        return OpenWithPassword(copy, std::move(contentHash), r);  // never cached
    }
    if (!bytes) {
        return std::nullopt;
    }
    if (candidates_) {
        candidates_->Replacing(TextCache::EntryKey(contentHash, converterId_));
    }
    const bool stored = options_.cache && options_.cache->Store(contentHash, converterId_, *bytes);
    return Extracted{std::move(*bytes), std::move(contentHash), true, stored, true};
}

std::optional<TextExtractor::Extracted> TextExtractor::UnchangedText(
    const QByteArray& key, const FileStatus& st, IdentityIndex::Rows* learned) const {
    const auto known =
        key.isEmpty() || !options_.reuseCache ? known_.cend() : known_.constFind(key);
    if (known == known_.cend()) {
        return std::nullopt;
    }
    if (!st.exists) {
        learned->insert(key, {});  // gone: forget it
        return std::nullopt;
    }
    QByteArray contentHash = IdentityIndex::TrustedHash(*known, FileIdentity::Of(st));
    if (!st.isFile || contentHash.isEmpty()) {
        return std::nullopt;
    }
    if (std::optional<Extracted> unneeded = Unneeded(contentHash)) {
        return unneeded;
    }
    std::optional<QByteArray> text = options_.cache->Find(contentHash, converterId_);
    if (!text) {
        return std::nullopt;
    }
    return Extracted{std::move(*text), std::move(contentHash), true, true};
}

TextExtractor::IndexCatchUp TextExtractor::TakeIndexCatchUp() {
    IndexCatchUp work{options_.cache, candidates_, converterId_, {}};
    const std::lock_guard lock(unindexedMutex_);
    work.contentHashes.swap(unindexed_);
    return work;
}

void TextExtractor::IndexCatchUp::Run(const std::function<bool()>& stop) const {
    if (!candidates || !cache || contentHashes.isEmpty()) {
        return;
    }
    for (const QByteArray& contentHash : contentHashes) {
        if (stop()) {
            break;
        }
        if (std::optional<QByteArray> bytes = cache->Find(contentHash, converterId)) {
            const QString text = DecodeConverterText(*bytes);
            if (!PagesWithoutText(text)) {
                candidates->Learn(TextCache::EntryKey(contentHash, converterId), text);
            }
        }
    }
    candidates->Flush();
}

std::optional<TextExtractor::Extracted> TextExtractor::Unneeded(
    const QByteArray& contentHash) const {
    // The index rules out texts only of the content and converter it was
    // learned from, and knows the text that the search would read.
    const bool ruledOut = candidates_ && options_.reuseCache &&
                          candidates_->RulesOut(TextCache::EntryKey(contentHash, converterId_));
    if (!ruledOut && (!textNeeded_ || textNeeded_(contentHash))) {
        return std::nullopt;
    }
    return Extracted{{}, contentHash, false};
}

std::optional<QByteArray> TextExtractor::Convert(const QString& pdf, FileResult& r,
                                                 const QByteArray& pdfBytes) const {
    // The text comes through a pipe, never through a file that a full disk
    // could cut short, and is taken only when it came whole.
    const QString standardStream = QStringLiteral("-");
    r.commandLine = BuildCommandLine(options_.converter, pdf, standardStream);
    ShellOptions shell;
    shell.timeout = options_.timeout;
    shell.cancel = cancel_;
    shell.maxOutput = kMaxTextBytes;
    shell.input = pdfBytes;
    shell.watchFor = ConverterWatchedErrors();
    ShellOutcome o = ShellAndWait(
        options_.converter, {pdfBytes.isNull() ? pdf : standardStream, standardStream}, shell);
    if (o.cancelled) {
        return std::nullopt;  // Stopped
    }
    QString reason;
    std::optional<QByteArray> text = WholeConverterText(o, &reason);
    if (!text) {
        r.status = FileResult::Status::NoText;
        r.reason = reason;
        r.passwordProtected = ConverterWantsPassword(o);
    }
    return text;
}

}  // namespace tessaly
