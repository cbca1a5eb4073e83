/*
 * Runs qpdf to write a decrypted copy of a password-protected PDF, with the password fed on its
 * standard input and the copy read from its standard output. The run is then sorted into Opened,
 * WrongPassword, Stopped or Failed with a reason. DecryptWithAny calls Decrypt once per password,
 * in order.
 */
#include "extract/decrypt.h"

#include <QStandardPaths>
#include "core/secret.h"
#include "extract/reasons.h"

namespace tessaly {

namespace {
// qpdf's exit statuses: 3 is a success with warnings, the copy written.
constexpr int kDecrypterWarnings = 3;

}  // namespace

QString DecrypterPath() {
    return QStandardPaths::findExecutable(QStringLiteral("qpdf"));
}

namespace {
// qpdf ends every PDF it writes with "%%EOF" and a line end: a copy without
// it was cut short.
bool WholePdf(const QByteArray& bytes) {
    QByteArrayView tail(bytes);
    // qpdf's trailing line end may be \n or \r\n; with it stripped, a copy ending "%%EOF\r\n"
    // still counts as whole.
    while (!tail.isEmpty() && (tail.back() == '\n' || tail.back() == '\r')) {
        tail.chop(1);
    }
    return bytes.startsWith("%PDF-") && tail.endsWith("%%EOF");
}
}  // namespace

Decryption Decrypt(const QString& decrypter, const QString& pdf, QByteArrayView password,
                   const ShellOptions& shell) {
    Decryption out;
    const QString program = QStringLiteral("qpdf");
    if (decrypter.isEmpty()) {
        out.reason = QString::fromUtf16(Reason::kNoDecrypter);
        return out;
    }
    ShellOptions withPassword = shell;
    // The password's bytes as they were given: qpdf takes them as they are.
    withPassword.input.reserve(password.size() + 1);
    withPassword.input.append(password).append('\n');
    withPassword.maxOutput = kMaxDecryptedBytes;
    ShellOutcome o = ShellAndWait(decrypter,
                                  {QStringLiteral("--password-file=-"), QStringLiteral("--decrypt"),
                                   pdf, QStringLiteral("-")},
                                  withPassword);
    WipeBytes(withPassword.input);
    // Checked first: a stopped run is neither a failure nor a wrong password.
    if (o.cancelled) {
        out.result = Decryption::Result::Stopped;
        return out;
    }
    const bool ended = o.started && !o.crashed && !o.timedOut && !o.tooMuchOutput &&
                       (o.exitCode == 0 || o.exitCode == kDecrypterWarnings);
    if (ended && WholePdf(o.output)) {
        out.result = Decryption::Result::Opened;
        out.pdf = std::move(o.output);
        return out;
    }
    // Matched on qpdf's error line, and only once a whole copy has been ruled out.
    if (o.started && o.errorLine.contains(QLatin1String("invalid password"))) {
        out.result = Decryption::Result::WrongPassword;
        return out;
    }
    if (o.tooMuchOutput) {
        // kMaxDecryptedBytes is 1 << 30 bytes, shown as 1024 MB.
        out.reason = QString::fromUtf16(Reason::kDecryptedTooLarge).arg(kMaxDecryptedBytes >> 20);
    } else if (ended) {
        out.reason = QString::fromUtf16(Reason::kDecryptedCutShort);
    } else {
        out.reason = DescribeFailure(o, program);
    }
    return out;
}

Decryption DecryptWithAny(const QString& decrypter, const QString& pdf, const Secrets& passwords,
                          const ShellOptions& shell, qsizetype* which) {
    Decryption d;
    // With no passwords the loop never runs: WrongPassword comes back without qpdf being started,
    // and *which is left as it was.
    d.result = Decryption::Result::WrongPassword;
    for (qsizetype i = 0; i < passwords.size(); ++i) {
        d = Decrypt(decrypter, pdf, passwords.at(i).Bytes(), shell);
        // Opened, Failed and Stopped all end the search, since another password would not mend a
        // failure such as a missing qpdf.
        if (d.result != Decryption::Result::WrongPassword) {
            if (which != nullptr) {
                *which = i;
            }
            break;
        }
    }
    return d;
}

}  // namespace tessaly
