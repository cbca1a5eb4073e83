#include "search/textcache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace search {

namespace {
// An entry: the magic, then one Zstandard frame holding the text, with the
// text's size and the frame's content checksum (XXH64 of the text), so that a
// read verifies every byte as fast as it decompresses. A torn, foreign or
// damaged file fails one of the checks; so does an entry of an earlier format.
constexpr char kMagic[8] = {'T', 'S', 'L', 'Y', 'T', 'X', 'T', '2'};
constexpr qsizetype kMagicSize = 8;
constexpr int kLevel = 1;
// Far beyond any text a search stores; a damaged size must not make the read
// try to allocate it.
constexpr unsigned long long kMaxText = 1ULL << 30;

// The frame's own magic number, and the bit of the byte after it (the frame
// header descriptor) that says the frame ends with a content checksum.
constexpr unsigned char kFrameMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr unsigned char kChecksumFlag = 0x04;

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
std::optional<QByteArray> DecodeEntry(QByteArrayView entry) {
    if (entry.size() < kMagicSize + 5 || !entry.startsWith(QByteArrayView(kMagic, kMagicSize))) {
        return std::nullopt;
    }
    const QByteArrayView frame = entry.sliced(kMagicSize);
    const auto* head = reinterpret_cast<const unsigned char*>(frame.data());
    if (!std::equal(kFrameMagic, kFrameMagic + 4, head) || (head[4] & kChecksumFlag) == 0) {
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

std::optional<QByteArray> EncodeEntry(const QByteArray& text) {
    ZSTD_CCtx* context = Compressor();
    if (context == nullptr) {
        return std::nullopt;
    }
    ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
    const size_t bound = ZSTD_compressBound(size_t(text.size()));
    QByteArray entry(kMagicSize + qsizetype(bound), Qt::Uninitialized);
    std::copy_n(kMagic, kMagicSize, entry.data());
    const size_t written = ZSTD_compress2(context, entry.data() + kMagicSize, bound,
                                          text.constData(), size_t(text.size()));
    if (ZSTD_isError(written)) {
        return std::nullopt;
    }
    entry.truncate(kMagicSize + qsizetype(written));
    return entry;
}
}  // namespace

TextCache::TextCache(QString folder, qint64 limitBytes)
    : folder_(folder.isEmpty() ? DefaultFolder() : std::move(folder)), limit_(limitBytes) {}

QString TextCache::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/text");
}

QByteArray TextCache::ConverterIdentity(const QString& converterPath) {
    const QFileInfo fi(converterPath);
    const QString canonical = fi.canonicalFilePath();
    return (canonical.isEmpty() ? converterPath : canonical).toUtf8() + '\n' +
           QByteArray::number(fi.size()) + '\n' +
           QByteArray::number(fi.lastModified().toMSecsSinceEpoch());
}

QString TextCache::EntryPath(const QByteArray& contentHash, const QByteArray& converterId) const {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(contentHash);
    h.addData(QByteArrayView("\0", 1));
    h.addData(converterId);
    const QString name = QString::fromLatin1(h.result().toHex());
    // Two levels keep folders small with hundreds of thousands of entries.
    return folder_ + u'/' + name.left(2) + u'/' + name;
}

std::optional<QByteArray> TextCache::Find(const QByteArray& contentHash,
                                          const QByteArray& converterId) const {
    QFile f(EntryPath(contentHash, converterId));
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::optional<QByteArray> text = DecodeEntry(f.readAll());
    if (!text) {
        return std::nullopt;
    }
    // Reading an entry makes it young again, so that trimming drops the
    // entries nobody has asked for longest.
    f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return text;
}

bool TextCache::Store(const QByteArray& contentHash, const QByteArray& converterId,
                      const QByteArray& text) const {
    const QString path = EntryPath(contentHash, converterId);
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        return false;
    }
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const std::optional<QByteArray> entry = EncodeEntry(text);
    if (!entry || f.write(*entry) != entry->size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

void TextCache::Trim() const {
    struct Entry {
        QString path;
        qint64 size;
        qint64 time;
    };
    QList<Entry> entries;
    qint64 total = 0;
    const QFileInfoList buckets = QDir(folder_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& bucket : buckets) {
        const QFileInfoList files =
            QDir(bucket.filePath()).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& fi : files) {
            entries.append({fi.filePath(), fi.size(), fi.lastModified().toMSecsSinceEpoch()});
            total += fi.size();
        }
    }
    if (total <= limit_) {
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const Entry& e : std::as_const(entries)) {
        if (total <= limit_) {
            break;
        }
        if (QFile::remove(e.path)) {
            total -= e.size;
        }
    }
}

}  // namespace search
