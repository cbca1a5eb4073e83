#include "extract/filecopy.h"

#include "extract/textfile.h"

#include "core/system.h"

#include <QFile>

#include <functional>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace tessaly {

namespace {
// OpenSSL frees its global state when the program exits, unless told not to;
// a worker still hashing when a stopped search ends (Ctrl+C) would use it
// after it was freed.
evp_md_ctx_st* NewContext() {
    static const bool initialized = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    return initialized ? EVP_MD_CTX_new() : nullptr;
}
}  // namespace

Sha256::Sha256() : context_(NewContext()) {
    if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        standIn_.emplace(QCryptographicHash::Sha256);
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::Add(QByteArrayView bytes) {
    if (standIn_) {
        standIn_->addData(bytes);
    } else if (EVP_DigestUpdate(context_, bytes.data(), size_t(bytes.size())) != 1) {
        failed_ = true;  // no hash rather than a wrong one
    }
}

QByteArray Sha256::Result() {
    if (standIn_) {
        return standIn_->result();
    }
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (failed_ ||
        EVP_DigestFinal_ex(context_, reinterpret_cast<unsigned char*>(digest.data()), &size) != 1) {
        return {};
    }
    digest.truncate(size);
    return digest;
}

std::optional<QByteArray> Sha256::OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    Sha256 hash;
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = file.read(buffer.data(), buffer.size())) > 0) {
        hash.Add(QByteArrayView(buffer.constData(), n));
    }
    QByteArray digest = hash.Result();
    if (n < 0 || digest.isEmpty()) {
        return std::nullopt;
    }
    return digest;
}

namespace {

QString CannotCopy(const QString& from, const QString& reason) {
    return QStringLiteral("Cannot copy %1: %2").arg(from, reason);
}
QString CannotCopyTo(const QString& from, const QString& to, const QString& reason) {
    return QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, reason);
}

// Reads a PDF in one streaming pass, hashing what it read and handing each
// piece to the sink; Failed with the sink's own error when it refuses one.
CopyOutcome ReadPdf(const QString& from, const FileStatus& st, Sha256* hash, QString* error,
                    const std::function<bool(QByteArrayView, QString*)>& sink) {
    // A pipe or device would hold the worker in open() where no stop reaches it.
    if (st.missing) {
        return CopyOutcome::Missing;
    }
    if (st.exists && !st.isFile) {
        *error = CannotCopy(from, st.isDir ? QStringLiteral("it is a folder")
                                           : QStringLiteral("not a regular file"));
        return CopyOutcome::Failed;
    }
    QFile in;
    QString reason;
    if (!OpenForReading(in, from, &reason)) {
        if (StatFile(from).missing) {
            return CopyOutcome::Missing;  // gone since it was looked at
        }
        *error = reason;
        return CopyOutcome::Unreadable;
    }
    QByteArray head;  // the first bytes, until the header is found or cannot be
    bool headerSeen = false;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            *error = in.errorString();
            return CopyOutcome::Unreadable;
        }
        const QByteArrayView chunk(buf.constData(), n);
        if (!headerSeen) {
            head += chunk.first(std::min<qsizetype>(n, kPdfHeaderWindow - head.size()));
            headerSeen = head.contains("%PDF-");
            if (!headerSeen && (head.size() == kPdfHeaderWindow || n == 0)) {
                return CopyOutcome::NotPdf;
            }
        }
        if (n == 0) {
            break;
        }
        hash->Add(chunk);
        if (!sink(chunk, error)) {
            return CopyOutcome::Failed;
        }
    }
    return CopyOutcome::Copied;
}

// A copy on disk, created with its first bytes; it must not exist yet.
class DiskCopy {
  public:
    DiskCopy(const QString& from, const QString& to) : from_(from), out_(to) {}
    bool Add(QByteArrayView chunk, QString* error) {
        if (!out_.isOpen() &&
            !out_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            *error = CannotCopyTo(from_, out_.fileName(), out_.errorString());
            return false;
        }
        QString reason;
        if (!WriteWhole(out_, chunk, &reason)) {
            *error = CannotCopyTo(from_, out_.fileName(), reason);
            return false;
        }
        return true;
    }

  private:
    const QString& from_;
    QFile out_;
};

}  // namespace

CopyOutcome CopyPdf(const QString& from, const QString& to, Sha256* hash, QString* error) {
    DiskCopy copy(from, to);
    return ReadPdf(from, StatFile(from), hash, error,
                   [&](QByteArrayView chunk, QString* why) { return copy.Add(chunk, why); });
}

PrivateCopy::PrivateCopy(QString source, QString path)
    : source_(std::move(source)), path_(std::move(path)) {}

PrivateCopy::~PrivateCopy() {
    if (fileMade_) {
        DeleteFileQuietly(path_);
    }
}

CopyOutcome PrivateCopy::Read(QString* error) {
    if (!made_) {
        const FileStatus st = StatFile(source_);
        if (st.size > kMostHeldBytes) {
            return Make(error);
        }
        made_ = true;
        Sha256 hash;
        bytes_.reserve(st.size);
        DiskCopy disk(source_, path_);
        outcome_ = ReadPdf(source_, st, &hash, &error_, [&](QByteArrayView chunk, QString* why) {
            if (!fileMade_ && bytes_.size() + chunk.size() <= kMostHeldBytes) {
                bytes_.append(chunk);
                return true;
            }
            // A file that grows while it is read goes on to disk, as a large
            // one would have.
            if (!fileMade_) {
                ClaimPath();
                if (!disk.Add(std::exchange(bytes_, QByteArray()), why)) {
                    return false;
                }
            }
            return disk.Add(chunk, why);
        });
        Hashed(hash);
        if (outcome_ != CopyOutcome::Copied) {
            bytes_ = QByteArray();
        }
    }
    *error = error_;
    return outcome_;
}

CopyOutcome PrivateCopy::Make(QString* error) {
    if (!made_) {
        made_ = true;
        ClaimPath();
        Sha256 hash;
        outcome_ = CopyPdf(source_, path_, &hash, &error_);
        Hashed(hash);
    } else if (outcome_ == CopyOutcome::Copied && !fileMade_) {
        // The bytes read before, not the file again: it may have changed.
        ClaimPath();
        if (DiskCopy disk(source_, path_); !disk.Add(bytes_, &error_)) {
            outcome_ = CopyOutcome::Failed;
        }
    }
    *error = error_;
    return outcome_;
}

void PrivateCopy::ClaimPath() {
    DeleteFileQuietly(path_);
    fileMade_ = true;
}

void PrivateCopy::Hashed(Sha256& hash) {
    hash_ = outcome_ == CopyOutcome::Copied ? hash.Result() : QByteArray();
    if (outcome_ == CopyOutcome::Copied && hash_.isEmpty()) {
        outcome_ = CopyOutcome::Failed;
        error_ = CannotCopy(source_, QStringLiteral("its bytes could not be hashed"));
    }
}

}  // namespace tessaly
