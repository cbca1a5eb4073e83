#pragma once

#include "search/converter.h"

#include <QString>

namespace search {

// qpdf on PATH, or "" when it is not installed.
QString DecrypterPath();

// Opening a password-protected PDF with one password: qpdf writes a copy
// without the encryption. The password reaches qpdf through a pipe to its
// standard input: never on a command line, where every local user could read
// it, and never in a file.
struct Decryption {
    enum class Result { Opened, WrongPassword, Failed, Stopped };
    Result result = Result::Failed;
    QString reason;  // for Failed: what went wrong, for the user
};
// Writes the decrypted copy of pdf to decrypted, which must be in the run's
// own folder.
Decryption Decrypt(const QString& decrypter, const QString& pdf, const QString& decrypted,
                   const QString& password, const ShellOptions& shell);

}  // namespace search
