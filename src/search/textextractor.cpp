#include "search/textextractor.h"

#include "cache/candidaterule.h"
#include "core/filename.h"
#include "core/system.h"
#include "extract/converter.h"
#include "extract/filecopy.h"
#include "extract/scannedpages.h"
#include "extract/textfile.h"
#include "match/scan.h"

#include <QDir>
#include <QFileInfo>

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

std::optional<NoText> WhyNotRead(CopyOutcome outcome, const QString& error) {
    using Kind = Failure::Kind;
    switch (outcome) {
        case CopyOutcome::Copied:
            return std::nullopt;
        case CopyOutcome::Missing:
            return NoText{FileResult::Status::Missing, Failure(Kind::Missing)};
        case CopyOutcome::NotPdf:
            return NoText{FileResult::Status::NoText, Failure(Kind::NotPdf)};
        case CopyOutcome::Unreadable:
            return NoText{FileResult::Status::NoText, Failure::WithDetail(Kind::Unreadable, error)};
        case CopyOutcome::Failed:
            break;
    }
    return NoText{FileResult::Status::CopyFailed, Failure::WithDetail(Kind::CopyFailed, error)};
}

std::optional<NoText> CopyForReading(PrivateCopy& copy) {
    QString error;
    const CopyOutcome outcome = copy.Make(&error);
    return WhyNotRead(outcome, error);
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

void TextExtractor::WriteLearned() {
    if (candidates_) {
        candidates_->Flush();
    }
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

TextExtractor::FileRead TextExtractor::TextOf(const QString& pdf, int index, const QString& path,
                                              IdentityIndex::Rows* learned) {
    // One copy for every program that reads the file, removed when it is
    // done.
    PrivateCopy copy(path, pdf);
    ExtractStep step = Extract(copy, index, path, learned);
    FileRead out{std::nullopt, step.why, step.facts};
    std::optional<Extracted>& got = step.got;
    if (!got) {
        return out;
    }
    if (!got->read) {
        out.text = FileText{{}, false, {}, std::move(got->contentHash), false};
        return out;
    }
    FileText text{DecodeConverterText(got->bytes), false, {}, got->contentHash};
    got->bytes = QByteArray();  // not held twice while scanning
    text.pagesWithoutText = PagesWithoutText(text.text);
    // Its pages go to no other program, and what they gave would be cached.
    if (!out.facts.openedWithPassword) {
        // Only a page without text costs a look for pictures.
        const QList<int> empty = text.pagesWithoutText ? QList<int>() : EmptyPages(text.text);
        std::optional<NoText> failed;
        if (!empty.isEmpty()) {
            failed =
                TakeScan(ReadScannedPages(empty, got->contentHash, copy), false, &text, &out.facts);
        } else if (text.pagesWithoutText) {
            const auto pages = static_cast<int>(text.text.count(u'\f'));
            failed =
                TakeScan(ReadWholeScan(got->contentHash, copy, pages), true, &text, &out.facts);
        }
        if (failed) {
            out.why = std::move(*failed);
            return out;
        }
        LearnCandidates(text, *got);
    }
    out.text = std::move(text);
    return out;
}

std::optional<NoText> TextExtractor::TakeScan(ScanRead read, bool wholeScan, FileText* text,
                                              FileFacts* facts) const {
    facts->drawingsOnly = read.drawingsOnly;
    if (!wholeScan) {
        text->scannedPages = read.pages;
        facts->scannedPages = read.pages;
    }
    if (read.failed) {
        // Stopped, or a scan that could not be read, has no text; the typed
        // pages of a file with text are searched all the same: their rows
        // are not lost with the pages that could not be read.
        if (wholeScan || *cancel_ || !read.failed->reason) {
            return read.failed;
        }
        facts->scannedPagesUnread = read.failed->reason;
        return std::nullopt;
    }
    facts->recognized = facts->recognized || read.recognized;
    facts->fromCache = read.fromCache.value_or(facts->fromCache);
    if (read.text) {
        const QString recognized = DecodeConverterText(*read.text);
        text->text = wholeScan ? recognized : SplicePages(text->text, read.pages, recognized);
    }
    return std::nullopt;
}

void TextExtractor::LearnCandidates(const FileText& text, const Extracted& got) {
    // The index holds the text that is searched, of texts with a text layer
    // and no scanned pages (those may go through recognition, and a text
    // that ruled them out would never be read again) that the cache holds.
    if (got.cached && candidates_ && !text.pagesWithoutText && text.scannedPages.isEmpty()) {
        const QByteArray key = TextCache::EntryKey(text.contentHash, converterId_);
        if (got.convertedNow) {
            candidates_->Learn(key, text.text);
        } else if (!candidates_->Holds(key)) {
            const std::lock_guard lock(unindexedMutex_);
            unindexed_.append(text.contentHash);
        }
    }
}

TextExtractor::ExtractStep TextExtractor::Extract(PrivateCopy& copy, int index, const QString& path,
                                                  IdentityIndex::Rows* learned) const {
    // The clock is read before the file's status, so that the row recorded
    // below can never seem younger than what it describes.
    const qint64 seenNs = IdentityIndex::Now();
    const FileStatus st = index_ ? StatFile(path) : FileStatus();
    const QByteArray key =
        index_ && index >= 0 && index < keys_.size() ? keys_.at(index) : QByteArray();
    ExtractStep step;
    if (std::optional<Extracted> cached = UnchangedText(key, st, learned)) {
        step.got = std::move(cached);
        step.facts.fromCache = true;
        return step;
    }
    QString error;
    const CopyOutcome read = copy.Read(&error);
    if (std::optional<NoText> why = WhyNotRead(read, error)) {
        step.why = std::move(*why);
        return step;
    }
    QByteArray contentHash = copy.Hash();
    if (st.isFile && !key.isEmpty()) {
        learned->insert(key, {FileIdentity::Of(st), contentHash, seenNs});
    }
    step.got = Unneeded(contentHash);
    if (step.got) {
        return step;
    }
    if (options_.cache && options_.reuseCache) {
        if (std::optional<QByteArray> cached = options_.cache->Find(contentHash, converterId_)) {
            step.got = Extracted{std::move(*cached), std::move(contentHash), true, true};
            step.facts.fromCache = true;
            return step;
        }
    }
    // Whatever the cache held under this content, a text converted now is
    // the one to keep.
    Converted c = Convert(copy.Path(), copy.Bytes());
    step.facts.commandLine = c.commandLine;
    if (!c.bytes) {
        step.why = std::move(c.why);
        step.facts.passwordProtected = c.wantsPassword;
        // Never cached.
        return c.wantsPassword ? OpenWithPassword(copy, std::move(contentHash), std::move(step))
                               : step;
    }
    if (candidates_) {
        candidates_->Replacing(TextCache::EntryKey(contentHash, converterId_));
    }
    const bool stored =
        options_.cache && options_.cache->Store(contentHash, converterId_, *c.bytes);
    step.got = Extracted{std::move(*c.bytes), std::move(contentHash), true, stored, true};
    return step;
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

TextExtractor::Converted TextExtractor::Convert(const QString& pdf,
                                                const QByteArray& pdfBytes) const {
    // The text comes through a pipe, never through a file that a full disk
    // could cut short, and is taken only when it came whole.
    const QString standardStream = QStringLiteral("-");
    Converted out;
    out.commandLine = BuildCommandLine(options_.converter, pdf, standardStream);
    ShellOptions shell;
    shell.timeout = options_.timeout;
    shell.cancel = cancel_;
    shell.maxOutput = kMaxTextBytes;
    shell.input = pdfBytes;
    shell.watchFor = ConverterWatchedErrors();
    if (!pdfBytes.isNull()) {
        // Whatever it writes beside its input ("-") stays in the run's
        // private folder.
        shell.workingFolder = QFileInfo(pdf).absolutePath();
    }
    ShellOutcome o = ShellAndWait(
        options_.converter, {pdfBytes.isNull() ? pdf : standardStream, standardStream}, shell);
    if (o.cancelled) {
        return out;  // Stopped
    }
    out.bytes = WholeConverterText(o, &out.why.reason);
    if (!out.bytes) {
        out.why.status = FileResult::Status::NoText;
        out.wantsPassword = ConverterWantsPassword(o);
    }
    return out;
}

}  // namespace tessaly
