#include "report/describe.h"

#include "extract/scannedpages.h"
#include "report/reasons.h"
#include "search/fileresult.h"

namespace tessaly {

namespace {

QString Text(const char16_t* t) {
    return QString::fromUtf16(t);
}

// Debian names a language's package after it: chi_sim is tesseract-ocr-chi-sim.
QString LanguagePackage(const QString& language) {
    return QStringLiteral("tesseract-ocr-") + language.toLower().replace(u'_', u'-');
}

// The words of a program's trouble.
QString ProgramWords(const Failure& f) {
    using Kind = Failure::Kind;
    const QString program = ProgramName(f.program);
    switch (f.kind) {
        case Kind::NotFound:
            return Text(Reason::kNotFound).arg(program);
        case Kind::Denied:
            return Text(Reason::kDenied).arg(program);
        case Kind::TookTooLong:
            return Text(Reason::kTookTooLong).arg(program);
        case Kind::TooMuchOutput:
            return Text(Reason::kTooMuchText).arg(program).arg(f.count);
        case Kind::Crashed:
            return Text(Reason::kCrashed).arg(program);
        case Kind::Failed:
            return Text(Reason::kFailed).arg(program).arg(f.exitCode);
        case Kind::NoRenderer:
            return Text(Reason::kNoRenderer).arg(program);
        default:
            return {};
    }
}

// The words of a failure whose words name no program.
QString FileWords(const Failure& f) {
    using Kind = Failure::Kind;
    switch (f.kind) {
        case Kind::Stopped:
            return Text(Reason::kStoppedFile);
        case Kind::Password:
            return Text(Reason::kPassword);
        case Kind::CopyForbidden:
            return Text(Reason::kCopyForbidden);
        case Kind::Damaged:
            return Text(Reason::kDamaged);
        case Kind::WroteNoText:
            return Text(Reason::kWroteNoText);
        case Kind::CutShort:
            return Text(Reason::kCutShort);
        case Kind::MissingLanguageData:
            return Text(Reason::kMissingLanguageData).arg(f.detail);
        case Kind::PasswordsRejected:
            return f.count == 1 ? Text(Reason::kPasswordRejected)
                                : Text(Reason::kPasswordsRejected).arg(f.count);
        case Kind::NoDecrypter:
            return Text(Reason::kNoDecrypter);
        case Kind::DecryptedCutShort:
            return Text(Reason::kDecryptedCutShort);
        case Kind::DecryptedTooLarge:
            return Text(Reason::kDecryptedTooLarge).arg(f.count);
        case Kind::Missing:
            return Text(Reason::kMissing);
        case Kind::NotPdf:
            return Text(Reason::kNotPdf);
        case Kind::Unreadable:
            return Text(Reason::kUnreadable).arg(f.detail);
        case Kind::CopyFailed:
            return f.detail;
        default:
            return {};
    }
}

// The words of text recognition's troubles.
QString RecognitionWords(const Failure& f) {
    using Kind = Failure::Kind;
    switch (f.kind) {
        case Kind::RenderFailed:
        case Kind::RecognitionFailed: {
            QString r = Text(f.kind == Kind::RenderFailed ? Reason::kRenderFailed
                                                          : Reason::kRecognitionFailed)
                            .arg(f.count);
            return f.exitCode == 0 ? r : r + Text(Reason::kPageExitCode).arg(f.exitCode);
        }
        case Kind::NoPageSizes:
            return Text(Reason::kNoPageSizes);
        case Kind::BadPicture:
            return Text(Reason::kBadPicture).arg(f.count).arg(f.count2);
        case Kind::NoRecognizedWords:
            return Text(Reason::kNoRecognizedWords).arg(f.count);
        case Kind::NoRecognizer:
            return Text(Reason::kNoRecognizer);
        case Kind::RecognizerBroken:
            return Text(Reason::kRecognizerBroken).arg(f.detail);
        case Kind::BadOcrLanguages:
            return Text(Reason::kBadOcrLanguages).arg(f.detail);
        case Kind::NoOcrLanguage:
            return Text(Reason::kNoOcrLanguage).arg(f.detail, LanguagePackage(f.detail));
        default:
            return {};
    }
}

}  // namespace

QString ProgramName(Program program) {
    switch (program) {
        case Program::Converter:
            return Text(Reason::kTheConverter);
        case Program::Tesseract:
            return Text(Reason::kTesseract);
        case Program::Renderer:
            return Text(Reason::kRenderer);
        case Program::PageSizes:
            return Text(Reason::kPageSizes);
        case Program::Decrypter:
            return Text(Reason::kDecrypter);
    }
    return {};
}

QString Describe(const Failure& f) {
    QString r = ProgramWords(f);
    if (r.isEmpty()) {
        r = FileWords(f);
    }
    if (r.isEmpty()) {
        r = RecognitionWords(f);
    }
    if (f.cause) {
        r += QStringLiteral(": ") + Describe(*f.cause);
    }
    if (!f.errorLine.isEmpty()) {
        r += QStringLiteral(": ") + f.errorLine;
    }
    return r;
}

QString DescribeLocked(const FileResult& r) {
    return Describe(LockedReason(r));
}

QString NoTextLayerText() {
    return Text(Reason::kNoTextLayer);
}

QString DrawingsOnlyText() {
    return Text(Reason::kDrawingsOnly);
}

QString ScannedPagesText(const QList<int>& pages) {
    return Text(Reason::kScannedPages).arg(PageRanges(pages));
}

}  // namespace tessaly
