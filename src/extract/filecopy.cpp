#include "extract/filecopy.h"

#include "extract/textfile.h"

#include "core/system.h"

#include <QCryptographicHash>
#include <QFile>

namespace tessaly {

namespace {

QString CannotCopy(const QString& from, const QString& reason) {
    return QStringLiteral("Cannot copy %1: %2").arg(from, reason);
}
QString CannotCopyTo(const QString& from, const QString& to, const QString& reason) {
    return QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, reason);
}

}  // namespace

CopyOutcome CopyPdf(const QString& from, const QString& to, QCryptographicHash* hash,
                    QString* error) {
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
        hash->addData(chunk);
        if (!WriteWhole(out, chunk, &reason)) {
            *error = CannotCopyTo(from, to, reason);
            return CopyOutcome::Failed;
        }
    }
    return CopyOutcome::Copied;
}

PrivateCopy::PrivateCopy(QString source, QString path)
    : source_(std::move(source)), path_(std::move(path)) {
    DeleteFileQuietly(path_);
}

PrivateCopy::~PrivateCopy() {
    DeleteFileQuietly(path_);
}

CopyOutcome PrivateCopy::Make(QString* error) {
    if (!made_) {
        made_ = true;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        outcome_ = CopyPdf(source_, path_, &hash, &error_);
        hash_ = outcome_ == CopyOutcome::Copied ? hash.result() : QByteArray();
    }
    *error = error_;
    return outcome_;
}

}  // namespace tessaly
