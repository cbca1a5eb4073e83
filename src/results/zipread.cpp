#include "results/zipread.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>

namespace results {

namespace {
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEntrySignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr qint64 kEndSize = 22;
constexpr qint64 kEntrySize = 46;
constexpr qint64 kLocalSize = 30;
constexpr qint64 kPiece = 1 << 16;

quint32 U16(const QByteArray& b, qsizetype at) {
    return static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8;
}
quint32 U32(const QByteArray& b, qsizetype at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

QByteArray ReadAt(QFile& file, qint64 at, qint64 size) {
    if (!file.seek(at)) {
        return {};
    }
    return file.read(size);
}

// One member's data at `at`: compressed bytes in, plain bytes out in pieces.
bool ReadMember(QFile& file, qint64 at, quint32 method, qint64 packed, qint64 size, quint32 crc,
                const std::function<void(QByteArrayView)>& bytes) {
    if (!file.seek(at)) {
        return false;
    }
    z_stream z{};
    if (method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return false;
    }
    QByteArray out(kPiece, Qt::Uninitialized);
    qint64 done = 0;
    uLong sum = crc32(0, nullptr, 0);
    bool ok = true;
    int state = Z_OK;
    while (ok && packed > 0) {
        QByteArray in = file.read(std::min(packed, kPiece));
        if (in.isEmpty()) {
            ok = false;
            break;
        }
        packed -= in.size();
        if (method == 0) {
            sum = crc32(sum, reinterpret_cast<const Bytef*>(in.constData()),
                        static_cast<uInt>(in.size()));
            done += in.size();
            bytes(in);
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        while (z.avail_in > 0 && state != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            state = inflate(&z, Z_NO_FLUSH);
            if (state != Z_OK && state != Z_STREAM_END) {
                ok = false;
                break;
            }
            const qsizetype n = out.size() - z.avail_out;
            sum = crc32(sum, reinterpret_cast<const Bytef*>(out.constData()), static_cast<uInt>(n));
            done += n;
            bytes(QByteArrayView(out.constData(), n));
        }
    }
    if (method == 8) {
        ok = ok && state == Z_STREAM_END;
        inflateEnd(&z);
    }
    return ok && done == size && sum == crc;
}
}  // namespace

bool ReadZipMembers(const QString& path, const std::function<void(const QString& name)>& member,
                    const std::function<void(QByteArrayView piece)>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kEndSize) {
        return false;
    }
    // The directory's end record closes the file, before a comment of at most 64 KiB.
    const qint64 from = std::max<qint64>(0, file.size() - kEndSize - 0xFFFF);
    const QByteArray tail = ReadAt(file, from, file.size() - from);
    qsizetype end = tail.size() - kEndSize;
    while (end >= 0 && U32(tail, end) != kEndSignature) {
        --end;
    }
    if (end < 0) {
        return false;
    }
    const quint32 entries = U16(tail, end + 10);
    qint64 at = U32(tail, end + 16);
    for (quint32 i = 0; i < entries; ++i) {
        const QByteArray entry = ReadAt(file, at, kEntrySize);
        if (entry.size() != kEntrySize || U32(entry, 0) != kEntrySignature) {
            return false;
        }
        const quint32 flags = U16(entry, 8);
        const quint32 method = U16(entry, 10);
        const quint32 crc = U32(entry, 16);
        const qint64 packed = U32(entry, 20);
        const qint64 size = U32(entry, 24);
        const qint64 nameSize = U16(entry, 28);
        const qint64 local = U32(entry, 42);
        if ((flags & 1) != 0 || (method != 0 && method != 8)) {
            return false;
        }
        const QByteArray name = ReadAt(file, at + kEntrySize, nameSize);
        const QByteArray head = ReadAt(file, local, kLocalSize);
        if (name.size() != nameSize || head.size() != kLocalSize ||
            U32(head, 0) != kLocalSignature) {
            return false;
        }
        member(QString::fromUtf8(name));
        if (!ReadMember(file, local + kLocalSize + U16(head, 26) + U16(head, 28), method, packed,
                        size, crc, bytes)) {
            return false;
        }
        at += kEntrySize + nameSize + U16(entry, 30) + U16(entry, 32);
    }
    return true;
}

}  // namespace results
