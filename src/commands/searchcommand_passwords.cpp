// "Start Searching" and password-protected files: the closing message offers
// to enter a password, which is tried on each of them.
#include "commands/passwordtext.h"
#include "commands/platform.h"
#include "commands/searchcommand.h"
#include "core/filename.h"

#include <QDir>
#include <QFileInfo>

namespace tessaly {

// Every file opened with a password is marked, whichever password opened it; PasswordsFor reads
// this set.
void SearchCommand::NotePasswords(const FileResult& r) {
    if (r.facts.openedWithPassword) {
        unlocked_.insert(r.path);
    }
    // A typed password is kept for the session only when it opened a file, and only once, however
    // many files it opened.
    if (r.facts.openedWithPassword && !tryingPassword_.IsEmpty() &&
        !sessionPasswords_.contains(tryingPassword_)) {
        sessionPasswords_.append(tryingPassword_);
    }
}

bool SearchCommand::OfferPassword(bool stopped, const QString& text) {
    // A typed password still set means this run was a retry, so the offer asks for another one.
    const bool another = !tryingPassword_.IsEmpty();
    tryingPassword_ = {};  // the run is over: it is kept above, or forgotten
    // The typed password is cleared before this return, so a stopped run or a run with no locked
    // files also drops it.
    if (stopped || locked_.isEmpty()) {
        return false;
    }
    const qsizetype n = locked_.size();
    // Example: a first run leaving 3 locked files offers kOfferMany with 3; a failed retry offers
    // kOfferAnother whatever the count.
    const QString offer = another  ? QString::fromUtf16(PasswordText::kOfferAnother)
                          : n == 1 ? QString::fromUtf16(PasswordText::kOfferOne)
                                   : QString::fromUtf16(PasswordText::kOfferMany).arg(n);
    const auto alive = QPointer<SearchCommand>(this);
    platform_.MessageBox(text + QStringLiteral("\n\n") + offer, QString::fromUtf16(kAppTitle),
                         Platform::Icon::None, Platform::Buttons::YesNo,
                         [this, alive](Platform::Answer answer) {
                             // The answer can come after this command is destroyed; the QPointer
                             // is then null and the callback does nothing.
                             if (!alive) {
                                 return;
                             }
                             if (answer == Platform::Answer::Yes) {
                                 AskForPassword();
                             } else {
                                 EndRun();
                             }
                         });
    // True tells the caller that this box is the closing message, so it must not show its own.
    return true;
}

void SearchCommand::AskForPassword() {
    // One file is named in the prompt by its shown name with native separators; several are only
    // counted.
    const QString prompt = locked_.size() == 1
                               ? QString::fromUtf16(PasswordText::kPromptOne)
                                     .arg(QDir::toNativeSeparators(
                                         DisplayFileName(QFileInfo(locked_.first()).fileName())))
                               : QString::fromUtf16(PasswordText::kPromptMany).arg(locked_.size());
    const auto alive = QPointer<SearchCommand>(this);
    platform_.AskPassword(prompt, QString::fromUtf16(kAppTitle), [this, alive](QString typed) {
        // Held as bytes from here on; the text is wiped.
        const Secret password = Secret::TakeText(typed);
        // The secret is taken before the alive check, so the typed text is wiped even when the
        // command is gone.
        if (!alive) {
            return;
        }
        // An empty password ends the run, as No does.
        if (password.IsEmpty()) {
            EndRun();
        } else {
            StartUnlocking(password);
        }
    });
}

void SearchCommand::StartUnlocking(const Secret& password) {
    const QStringList files = locked_;
    tryingPassword_ = password;
    SearchOptions o;
    o.ocr = SearchOptions::Ocr::CachedOnly;
    // Only the typed password is given to this run.
    o.passwords = {password};
    try {
        StartRun(files, std::move(o));
    } catch (const CommandError& e) {
        // Clearing it keeps a failed start from being read as a retry by OfferPassword or stored
        // by NotePasswords.
        tryingPassword_ = {};
        platform_.MessageBox(e.description(), QString::fromUtf16(kAppTitle),
                             Platform::Icon::Warning, Platform::Buttons::Ok,
                             [this, alive = QPointer<SearchCommand>(this)](Platform::Answer) {
                                 // The run ends only after the warning is closed, and only if the
                                 // command still exists.
                                 if (alive) {
                                     EndRun();
                                 }
                             });
    }
}

}  // namespace tessaly
