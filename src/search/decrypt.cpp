#include "search/decrypt.h"

#include "search/searchtext.h"
#include "search/textfile.h"

#include <QFile>
#include <QStandardPaths>

namespace search {

namespace {
// qpdf's exit statuses: 3 is a success with warnings, the copy written.
constexpr int kDecrypterWarnings = 3;

bool WritePasswordFile(const QString& path, const QString& password) {
    QFile f(path);
    // Made for the user alone from the start, never widened later, and never
    // one that was there before.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return false;
    }
    // qpdf takes the file's first line.
    const QByteArray line = password.toUtf8() + '\n';
    return f.write(line) == line.size() && f.flush();
}
}  // namespace

QString DecrypterPath() {
    return QStandardPaths::findExecutable(QStringLiteral("qpdf"));
}

Decryption Decrypt(const QString& decrypter, const QString& pdf, const QString& decrypted,
                   const QString& folder, const QString& password, const ShellOptions& shell) {
    Decryption out;
    const QString program = QStringLiteral("qpdf");
    if (decrypter.isEmpty()) {
        out.reason = QString::fromUtf16(SearchText::kNoDecrypter);
        return out;
    }
    const QString passwordFile = folder + QStringLiteral("/password");
    // Nothing left from an earlier file may pass for this one's copy.
    DeleteFileQuietly(decrypted);
    ShellOutcome o;
    {
        const ScratchFiles scratch({passwordFile});
        if (!WritePasswordFile(passwordFile, password)) {
            out.reason = QString::fromUtf16(SearchText::kNoPasswordFile);
            return out;
        }
        o = ShellAndWait(decrypter,
                         {QStringLiteral("--password-file=") + passwordFile,
                          QStringLiteral("--decrypt"), pdf, decrypted},
                         shell);
        // The password file goes here, before anything else is done.
    }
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
