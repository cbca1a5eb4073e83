// The part of text extraction that opens password-protected files. Their
// text is never cached: it stays behind the password.
#include "extract/decrypt.h"
#include "search/textextractor.h"

namespace tessaly {

std::optional<TextExtractor::Extracted> TextExtractor::OpenWithPassword(const PrivateCopy& copy,
                                                                        QByteArray contentHash,
                                                                        FileResult& r) const {
    if (options_.passwords.isEmpty()) {
        return std::nullopt;
    }
    const QString decrypter = DecrypterPath();
    ShellOptions shell;
    shell.timeout = options_.timeout;
    shell.cancel = cancel_;
    for (const Secret& password : options_.passwords) {
        Decryption d = Decrypt(decrypter, copy.Path(), password.Bytes(), shell);
        if (d.result == Decryption::Result::WrongPassword) {
            continue;
        }
        if (d.result == Decryption::Result::Stopped) {
            r.status = FileResult::Status::Stopped;
            r.reason.clear();
            return std::nullopt;
        }
        if (d.result == Decryption::Result::Failed) {
            r.reason = d.reason;
            r.passwordProtected = false;  // no other password would fare better
            return std::nullopt;
        }
        r.status = FileResult::Status::Stopped;  // until its text is scanned
        r.reason.clear();
        r.passwordProtected = false;
        std::optional<QByteArray> bytes = Convert(copy.Path(), r, d.pdf);
        d.pdf.fill('\0');  // the unprotected copy lives no longer than it must
        d.pdf.clear();
        if (!bytes) {
            return std::nullopt;
        }
        r.openedWithPassword = true;
        return Extracted{std::move(*bytes), std::move(contentHash)};
    }
    // Still password-protected: r's reason says so, and how many were tried.
    r.passwordsRejected = static_cast<int>(options_.passwords.size());
    return std::nullopt;
}

}  // namespace tessaly
