// The part of text extraction that opens password-protected files. Their
// text is never cached: it stays behind the password.
#include "extract/decrypt.h"
#include "search/textextractor.h"

namespace tessaly {

TextExtractor::ExtractStep TextExtractor::OpenWithPassword(PrivateCopy& copy,
                                                           QByteArray contentHash,
                                                           ExtractStep locked) const {
    if (options_.passwords.isEmpty()) {
        return locked;
    }
    // The decrypter reads a file.
    if (std::optional<NoText> why = CopyForReading(copy)) {
        locked.why = std::move(*why);
        return locked;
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
        ExtractStep step;
        step.facts.commandLine = locked.facts.commandLine;
        if (d.result == Decryption::Result::Stopped) {
            step.facts.passwordProtected = true;
            return step;
        }
        if (d.result == Decryption::Result::Failed) {
            // No other password would fare better.
            step.why = NoText{locked.why.status, std::move(d.reason)};
            return step;
        }
        Converted c = Convert(copy.Path(), d.pdf);
        d.pdf.fill('\0');  // the unprotected copy lives no longer than it must
        d.pdf.clear();
        step.facts.commandLine = c.commandLine;
        step.facts.passwordProtected = c.wantsPassword;
        if (!c.bytes) {
            step.why = std::move(c.why);
            return step;
        }
        step.facts.openedWithPassword = true;
        step.got = Extracted{std::move(*c.bytes), std::move(contentHash)};
        return step;
    }
    // Still password-protected: its reason says so, and how many were tried.
    locked.facts.passwordsRejected = static_cast<int>(options_.passwords.size());
    return locked;
}

}  // namespace tessaly
