#pragma once

#include "core/secret.h"
#include "extract/converter.h"

#include <QString>

namespace tessaly {

// qpdf on PATH, or "" when it is not installed.
QString DecrypterPath();

// Opening a password-protected PDF with one password: qpdf writes a copy
// without the encryption. The password reaches qpdf through a pipe to its
// standard input: never on a command line, where every local user could read
// it, and never in a file. The copy comes back through a pipe too: it never
// has a name on disk, so nothing of it is left whatever ends the run, and a
// full disk cannot cut it short.
struct Decryption {
    enum class Result { Opened, WrongPassword, Failed, Stopped };
    Result result = Result::Failed;
    QString reason;  // for Failed: what went wrong, for the user
    QByteArray pdf;  // for Opened: the decrypted PDF, whole
};
// The most a decrypted copy may take in memory.
inline constexpr qint64 kMaxDecryptedBytes = qint64(1) << 30;
Decryption Decrypt(const QString& decrypter, const QString& pdf, QByteArrayView password,
                   const ShellOptions& shell);
// The first of the passwords that opens the PDF (its place in *which), or
// the first failure that no other password would mend; WrongPassword when
// none fits.
Decryption DecryptWithAny(const QString& decrypter, const QString& pdf, const Secrets& passwords,
                          const ShellOptions& shell, qsizetype* which = nullptr);

}  // namespace tessaly
