#include "search/decrypt.h"

#include "search/searchtext.h"
#include "search/textfile.h"

#include <QFile>
#include <QStandardPaths>

namespace search {

namespace {
// qpdf's exit statuses: 3 is a success with warnings, the copy written.
constexpr int kDecrypterWarnings = 3;

}  // namespace

QString DecrypterPath() {
    return QStandardPaths::findExecutable(QStringLiteral("qpdf"));
}

Decryption Decrypt(const QString& decrypter, const QString& pdf, const QString& decrypted,
                   const QString& password, const ShellOptions& shell) {
    Decryption out;
    const QString program = QStringLiteral("qpdf");
    if (decrypter.isEmpty()) {
        out.reason = QString::fromUtf16(SearchText::kNoDecrypter);
        return out;
    }
    // Nothing left from an earlier file may pass for this one's copy.
    DeleteFileQuietly(decrypted);
    // The password goes through a pipe: never on a command line, where every
    // local user can read it, and never in a file.
    ShellOptions withPassword = shell;
    withPassword.input = password.toUtf8() + '\n';
    const ShellOutcome o = ShellAndWait(
        decrypter,
        {QStringLiteral("--password-file=-"), QStringLiteral("--decrypt"), pdf, decrypted},
        withPassword);
    if (o.cancelled) {
        out.result = Decryption::Result::Stopped;
        return out;
    }
    const bool wrote = o.started && !o.crashed && !o.timedOut &&
                       (o.exitCode == 0 || o.exitCode == kDecrypterWarnings);
    if (wrote && QFile::exists(decrypted)) {
        out.result = Decryption::Result::Opened;
        return out;
    }
    DeleteFileQuietly(decrypted);
    if (o.started && o.errorLine.contains(QLatin1String("invalid password"))) {
        out.result = Decryption::Result::WrongPassword;
        return out;
    }
    out.reason = DescribeFailure(o, program);
    return out;
}

}  // namespace search
