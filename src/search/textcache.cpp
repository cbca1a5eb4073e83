#include "search/textcache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace search {

namespace {
// An entry: the magic, the length of the text, the SHA-256 of the text, and
// the compressed text. A torn or foreign file fails one of the checks.
constexpr char kMagic[8] = {'T', 'S', 'L', 'Y', 'T', 'X', 'T', '1'};
constexpr qsizetype kHeader = 8 + 8 + 32;

QByteArray LittleEndian64(quint64 v) {
    QByteArray out(8, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        out[i] = char((v >> (8 * i)) & 0xFF);
    }
    return out;
}

quint64 FromLittleEndian64(const char* p) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    return v;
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
    const QByteArray data = f.readAll();
    if (data.size() < kHeader || !data.startsWith(QByteArrayView(kMagic, 8))) {
        return std::nullopt;
    }
    const quint64 length = FromLittleEndian64(data.constData() + 8);
    const QByteArray sum = data.mid(16, 32);
    const QByteArray text = qUncompress(data.mid(kHeader));
    if (quint64(text.size()) != length ||
        QCryptographicHash::hash(text, QCryptographicHash::Sha256) != sum) {
        return std::nullopt;
    }
    // Reading an entry makes it young again, so that trimming drops the
    // entries nobody has asked for longest.
    f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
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
    f.write(kMagic, 8);
    f.write(LittleEndian64(quint64(text.size())));
    f.write(QCryptographicHash::hash(text, QCryptographicHash::Sha256));
    f.write(qCompress(text, 1));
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
