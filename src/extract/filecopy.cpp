#include "extract/filecopy.h"

#include "extract/textfile.h"

#include "core/system.h"

#include <QFile>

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

}  // namespace

CopyOutcome CopyPdf(const QString& from, const QString& to, Sha256* hash, QString* error) {
    // A pipe or device would hold the worker in open() where no stop reaches it.
    const FileStatus st = StatFile(from);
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
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        *error = CannotCopyTo(from, to, out.errorString());
        return CopyOutcome::Failed;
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
        if (!WriteWhole(out, chunk, &reason)) {
            *error = CannotCopyTo(from, to, reason);
            return CopyOutcome::Failed;
        }
    }
    return CopyOutcome::Copied;
}

PrivateCopy::PrivateCopy(QString source, QString path)
    : source_(std::move(source)), path_(std::move(path)) {}

PrivateCopy::~PrivateCopy() {
    if (made_) {
        DeleteFileQuietly(path_);
    }
}

CopyOutcome PrivateCopy::Make(QString* error) {
    if (!made_) {
        made_ = true;
        DeleteFileQuietly(path_);
        Sha256 hash;
        outcome_ = CopyPdf(source_, path_, &hash, &error_);
        hash_ = outcome_ == CopyOutcome::Copied ? hash.Result() : QByteArray();
        if (outcome_ == CopyOutcome::Copied && hash_.isEmpty()) {
            outcome_ = CopyOutcome::Failed;
            error_ = CannotCopy(source_, QStringLiteral("its bytes could not be hashed"));
        }
    }
    *error = error_;
    return outcome_;
}

}  // namespace tessaly
