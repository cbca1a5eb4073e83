#include "cache/textcache.h"

#include "cache/candidateindex.h"
#include "cache/identityindex.h"
#include "core/system.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tessaly {

namespace {
// An entry: the magic, the SHA-256 of the content it is the text of and the
// SHA-256 of the converter's identity, then one Zstandard frame holding the
// text, with the text's size and the frame's content checksum (XXH64 of the
// text), so that a read verifies every byte as fast as it decompresses. A
// torn, foreign or damaged file fails one of the checks, an entry put in
// another's place the header; so does an entry of an earlier format.
constexpr char kMagic[8] = {'T', 'S', 'L', 'Y', 'T', 'X', 'T', '3'};
// The format before, which had no hashes: a trim still knows it as ours.
constexpr char kOldMagic[8] = {'T', 'S', 'L', 'Y', 'T', 'X', 'T', '2'};
constexpr qsizetype kMagicSize = 8;
constexpr qsizetype kHashSize = 32;
constexpr qsizetype kHeaderSize = kMagicSize + 2 * kHashSize;
constexpr int kLevel = 1;
// Far beyond any text a search stores; a damaged size must not make the read
// try to allocate it.
constexpr unsigned long long kMaxText = 1ULL << 30;

// The frame's own magic number, and the bit of the byte after it (the frame
// header descriptor) that says the frame ends with a content checksum.
constexpr unsigned char kFrameMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr unsigned char kChecksumFlag = 0x04;

// What the entry of this content and converter begins with; empty for a
// content hash that is not a SHA-256.
QByteArray Header(const QByteArray& contentHash, const QByteArray& converterId) {
    if (contentHash.size() != kHashSize) {
        return {};
    }
    return QByteArray(kMagic, kMagicSize) + contentHash +
           QCryptographicHash::hash(converterId, QCryptographicHash::Sha256);
}

bool FrameAt(QByteArrayView bytes, qsizetype at) {
    return bytes.size() >= at + 4 &&
           std::equal(kFrameMagic, kFrameMagic + 4,
                      reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

// Whether the file begins as an entry does, of this format or the one
// before: only such files are the cache's to delete.
bool BeginsAsEntry(const QString& path) {
    QFile f;
    if (!OpenPrivateForReading(f, path)) {
        return false;
    }
    const QByteArray head = f.read(kHeaderSize + 4);
    return (head.startsWith(QByteArrayView(kMagic, kMagicSize)) && FrameAt(head, kHeaderSize)) ||
           (head.startsWith(QByteArrayView(kOldMagic, kMagicSize)) && FrameAt(head, kMagicSize));
}

// Names the cache gives: hex digits, in lower case.
bool IsHexName(const QString& name, qsizetype length) {
    return name.size() == length && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

struct FreeDCtx {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
struct FreeCCtx {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// One context per worker thread, kept between entries.
ZSTD_DCtx* Decompressor() {
    thread_local std::unique_ptr<ZSTD_DCtx, FreeDCtx> context(ZSTD_createDCtx());
    return context.get();
}
ZSTD_CCtx* Compressor() {
    thread_local std::unique_ptr<ZSTD_CCtx, FreeCCtx> context(ZSTD_createCCtx());
    return context.get();
}

// The text of an entry, or nothing when the entry is not whole and sound.
std::optional<QByteArray> DecodeEntry(QByteArrayView entry, QByteArrayView header) {
    if (header.isEmpty() || entry.size() < header.size() + 5 || !entry.startsWith(header)) {
        return std::nullopt;
    }
    const QByteArrayView frame = entry.sliced(header.size());
    if (!FrameAt(frame, 0) || (static_cast<unsigned char>(frame[4]) & kChecksumFlag) == 0) {
        return std::nullopt;
    }
    const unsigned long long length = ZSTD_getFrameContentSize(frame.data(), size_t(frame.size()));
    if (length == ZSTD_CONTENTSIZE_UNKNOWN || length == ZSTD_CONTENTSIZE_ERROR ||
        length > kMaxText ||
        ZSTD_findFrameCompressedSize(frame.data(), size_t(frame.size())) != size_t(frame.size())) {
        return std::nullopt;
    }
    QByteArray text(qsizetype(length), Qt::Uninitialized);
    ZSTD_DCtx* context = Decompressor();
    if (context == nullptr) {
        return std::nullopt;
    }
    // Fails on a wrong checksum as on any other damage.
    const size_t got = ZSTD_decompressDCtx(context, text.data(), size_t(text.size()), frame.data(),
                                           size_t(frame.size()));
    if (ZSTD_isError(got) || got != length) {
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> EncodeEntry(const QByteArray& header, const QByteArray& text) {
    ZSTD_CCtx* context = Compressor();
    if (context == nullptr) {
        return std::nullopt;
    }
    ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
    const size_t bound = ZSTD_compressBound(size_t(text.size()));
    QByteArray entry(header.size() + qsizetype(bound), Qt::Uninitialized);
    std::copy(header.cbegin(), header.cend(), entry.begin());
    const size_t written = ZSTD_compress2(context, entry.data() + header.size(), bound,
                                          text.constData(), size_t(text.size()));
    if (ZSTD_isError(written)) {
        return std::nullopt;
    }
    entry.truncate(header.size() + qsizetype(written));
    return entry;
}
}  // namespace

TextCache::TextCache(QString folder, qint64 limitBytes)
    : top_(folder),
      folder_(folder.isEmpty() ? DefaultFolder() : std::move(folder)),
      limit_(limitBytes) {
    if (top_.isEmpty()) {
        // The organisation's folder holds nothing but its programs' caches.
        const QString app = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        top_ = QCoreApplication::organizationName().isEmpty() ? app : QFileInfo(app).absolutePath();
    }
}

QString TextCache::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/text");
}

QByteArray TextCache::EntryKey(const QByteArray& contentHash, const QByteArray& converterId) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(contentHash);
    h.addData(QByteArrayView("\0", 1));
    h.addData(converterId);
    return h.result();
}

QString TextCache::EntryPath(const QByteArray& contentHash, const QByteArray& converterId) const {
    const QString name = QString::fromLatin1(EntryKey(contentHash, converterId).toHex());
    // Two levels keep folders small with hundreds of thousands of entries.
    return folder_ + u'/' + name.left(2) + u'/' + name;
}

std::optional<TextCache::Problem> TextCache::MakeFolders() const {
    // Above the top the folders are not the cache's (~/.cache itself); those
    // missing are made private all the same, as nothing else is in them yet.
    QStringList levels{top_};
    for (QString above = QFileInfo(top_).absolutePath(); !StatLink(above).exists;
         above = QFileInfo(above).absolutePath()) {
        levels.prepend(above);
    }
    const qsizetype own = levels.indexOf(top_);
    const QString below = QDir(top_).relativeFilePath(folder_);
    for (const QString& name : below.split(u'/', Qt::SkipEmptyParts)) {
        if (name != u'.') {
            levels.append(levels.last() + u'/' + name);
        }
    }
    for (qsizetype i = 0; i < levels.size(); ++i) {
        QString reason;
        if ((i >= own && !IsUsersAlone(levels.at(i), &reason)) ||
            !MakePrivateFolder(levels.at(i), &reason)) {
            return Problem{levels.at(i), reason};
        }
    }
    return std::nullopt;
}

std::optional<TextCache::Problem> TextCache::WhyNotUsable() const {
    if (std::optional<Problem> problem = MakeFolders()) {
        return problem;
    }
    QString reason;
    const QStringList names = QDir(folder_).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        const QString path = folder_ + u'/' + name;
        if (IsHexName(name, 2) && !IsUsersAlone(path, &reason)) {
            return Problem{path, reason};
        }
    }
    // SQLite rolls a journal left beside an index into it. A pipe or a
    // device in an index's place would hold the opening up for ever.
    for (const QString& index : {IdentityIndex::FileIn(folder_), CandidateIndex::FileIn(folder_)}) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            const QString path = index + QLatin1String(suffix);
            if (!IsUsersAlone(path, &reason)) {
                return Problem{path, reason};
            }
            const QFileInfo fi(path);
            if (fi.exists() && !fi.isFile()) {
                return Problem{path, QStringLiteral("not a regular file")};
            }
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> TextCache::Find(const QByteArray& contentHash,
                                          const QByteArray& converterId) const {
    const QByteArray header = Header(contentHash, converterId);
    // Reading an entry makes it young again, so that trimming drops the
    // entries nobody has asked for longest; once an hour is enough for that.
    const std::optional<QByteArray> entry =
        header.isEmpty() ? std::nullopt
                         : ReadPrivateFile(EntryPath(contentHash, converterId),
                                           qint64(ZSTD_COMPRESSBOUND(kMaxText)) + header.size(),
                                           std::chrono::hours(1));
    return entry ? DecodeEntry(*entry, header) : std::nullopt;
}

bool TextCache::Store(const QByteArray& contentHash, const QByteArray& converterId,
                      const QByteArray& text) const {
    const QByteArray header = Header(contentHash, converterId);
    const QString path = EntryPath(contentHash, converterId);
    QString reason;
    if (header.isEmpty() || MakeFolders() ||
        !MakePrivateFolder(QFileInfo(path).absolutePath(), &reason)) {
        return false;
    }
    // Written under a name of its own and renamed into place, which also
    // replaces a link in the entry's place rather than writing through it.
    // Not synced to the disk: a cache entry cut short by a crash fails its
    // checksum and its file is converted again, and a sync per file made a
    // search of many small files a quarter slower.
    QTemporaryFile f(path + QStringLiteral(".XXXXXX"));  // the owner's alone
    const std::optional<QByteArray> entry = EncodeEntry(header, text);
    if (!entry || !f.open() || f.write(*entry) != entry->size() || !f.flush() ||
        std::rename(QFile::encodeName(f.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        return false;  // the temporary file goes with f
    }
    f.setAutoRemove(false);
    stored_ = true;
    return true;
}

QList<QByteArray> TextCache::TrimAfterStores() const {
    return stored_.exchange(false) ? Trim() : QList<QByteArray>();
}

namespace {
// The temporary file Store writes an entry under: its name and six more
// characters after a dot.
bool IsLeftoverWrite(const QString& name, const QString& bucket) {
    return name.size() == 2 * kHashSize + 7 && name.at(2 * kHashSize) == u'.' &&
           name.startsWith(bucket) && IsHexName(name.left(2 * kHashSize), 2 * kHashSize);
}
}  // namespace

QList<QByteArray> TextCache::Trim() const {
    struct Entry {
        QString path;
        qint64 used;
        qint64 time;
    };
    QList<Entry> entries;
    qint64 total = 0;
    const QDir::Filters plain = QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot;
    // An entry's write that a kill cut short leaves its temporary file; one
    // an hour old is no other search's write in progress.
    const qint64 staleBefore =
        (QDateTime::currentMSecsSinceEpoch() - qint64(3600) * 1000) * 1000000;
    for (const QString& bucket : QDir(folder_).entryList(QDir::Dirs | plain)) {
        const QString dir = folder_ + u'/' + bucket;
        const FileStatus folder = StatLink(dir);
        if (!IsHexName(bucket, 2) || !folder.isDir) {
            continue;
        }
        for (const QString& name : QDir(dir).entryList(QDir::Files | plain)) {
            const FileStatus st = StatLink(dir + u'/' + name);
            if (IsHexName(name, 2 * kHashSize) && name.startsWith(bucket) && st.isFile) {
                entries.append({dir + u'/' + name, st.usedBytes, st.mtimeNs});
                total += st.usedBytes;
            } else if (IsLeftoverWrite(name, bucket) && st.isFile && st.mtimeNs < staleBefore) {
                QFile::remove(dir + u'/' + name);
            }
        }
    }
    QList<QByteArray> dropped;
    if (total <= limit_) {
        return dropped;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const Entry& e : std::as_const(entries)) {
        if (total <= limit_) {
            break;
        }
        // A file that is not an entry should not have been counted either.
        if (!BeginsAsEntry(e.path)) {
            total -= e.used;
        } else if (QFile::remove(e.path)) {
            total -= e.used;
            dropped.append(QByteArray::fromHex(QFileInfo(e.path).fileName().toLatin1()));
        }
    }
    return dropped;
}

}  // namespace tessaly
