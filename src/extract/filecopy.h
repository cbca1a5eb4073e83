#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <optional>

struct evp_md_ctx_st;

namespace tessaly {

// The SHA-256 of bytes given piece by piece. A cold search hashes every PDF it
// reads: the system's crypto library does it with the processor's own
// instructions, ten times as fast as Qt's (which stands in where the library
// cannot).
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Add(QByteArrayView bytes);
    // The hash, or nothing when the library failed.
    QByteArray Result();
    // The hash of the file's bytes; nothing when it cannot be read.
    static std::optional<QByteArray> OfFile(const QString& path);

  private:
    evp_md_ctx_st* context_ = nullptr;
    std::optional<QCryptographicHash> standIn_;
    bool failed_ = false;
};

// Copies a file to be converted into the run's private folder in one
// streaming pass and hashes what it copied, so that a cached text always
// belongs to exactly the bytes that were converted. The destination must not
// exist yet. A file that does not begin like a PDF is not copied on. A file
// the user may not read (its permissions, a read error) is Unreadable, with
// the system's reason alone: a fact about that file, not a failed copy.
enum class CopyOutcome { Copied, Missing, NotPdf, Unreadable, Failed };
CopyOutcome CopyPdf(const QString& from, const QString& to, Sha256* hash, QString* error);

// One user's file as every program of the run reads it: read once, when first
// needed, and hashed while read, so that a file's text, its pictures and its
// recognised pages all come from the same bytes. A file of up to
// kMostHeldBytes is held in memory and handed to the converter on its
// standard input (poppler reads a file 256 bytes to a system call, but
// standard input whole): a copy on disk is written from those bytes only for
// a program that needs a file. A larger file is copied straight away. The
// copy on disk is removed with this object.
class PrivateCopy {
  public:
    // Anything at path is removed before the copy is made: nothing left from
    // an earlier file may pass for this one's copy. A file whose text is
    // cached costs no call to the system here.
    PrivateCopy(QString source, QString path);
    ~PrivateCopy();
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    // Reads the file, once, into memory when it is small enough and into the
    // copy on disk otherwise; later calls give the first call's outcome.
    CopyOutcome Read(QString* error);
    // Makes sure the copy is on disk at Path(): reads and copies the file, or
    // writes the bytes read before.
    CopyOutcome Make(QString* error);
    // The bytes read, when held in memory; null otherwise.
    const QByteArray& Bytes() const { return bytes_; }
    const QString& Path() const { return path_; }
    const QString& Source() const { return source_; }
    // The SHA-256 of the bytes copied, once made.
    const QByteArray& Hash() const { return hash_; }

  private:
    void Hashed(Sha256& hash);
    // Clears the copy's path of anything there; the copy on disk is ours from
    // here on, removed with this object.
    void ClaimPath();

    QString source_;
    QString path_;
    bool made_ = false;      // read, or tried to be
    bool fileMade_ = false;  // the copy on disk, or tried to be
    CopyOutcome outcome_ = CopyOutcome::Failed;
    QString error_;
    QByteArray hash_;
    QByteArray bytes_;
};

// Where a PDF must show its header: readers accept it anywhere in this many
// bytes from the start.
inline constexpr qsizetype kPdfHeaderWindow = 1024;

// The largest file PrivateCopy holds in memory.
inline constexpr qint64 kMostHeldBytes = qint64(64) << 20;

}  // namespace tessaly
