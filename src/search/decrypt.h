#pragma once

#include "search/converter.h"

#include <QString>

namespace search {

// qpdf on PATH, or "" when it is not installed.
QString DecrypterPath();

// Opening a password-protected PDF with one password: qpdf writes a copy
// without the encryption. The password reaches qpdf through a file of the
// user's alone (0600) in the run's private folder, removed as soon as qpdf
// has ended, never on a command line, where every local user could read it.
struct Decryption {
    enum class Result { Opened, WrongPassword, Failed, Stopped };
    Result result = Result::Failed;
    QString reason;  // for Failed: what went wrong, for the user
};
// Writes the decrypted copy of pdf to decrypted; the password file is made
// and removed in folder, which must be the run's own.
Decryption Decrypt(const QString& decrypter, const QString& pdf, const QString& decrypted,
                   const QString& folder, const QString& password, const ShellOptions& shell);

}  // namespace search
