#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace tessaly {

// The child programs a failure may name.
enum class Program : std::uint8_t {
    Converter,  // pdftotext
    Tesseract,
    Renderer,   // pdftoppm
    PageSizes,  // pdfinfo
    Decrypter,  // qpdf
};

// Why a file could not be read, or what stands in the way of reading it, as
// a value: the engine carries it unworded, and report/describe.h words it for
// the window and tessaly-search alike.
struct Failure {
    enum class Kind : std::uint8_t {
        None,  // no failure
        // A program that did not do its work; program names it.
        NotFound,       // could not be started
        Denied,         // could not be started: permission denied
        TookTooLong,    // stopped after its time
        Stopped,        // the run was stopped
        TooMuchOutput,  // wrote more than count MB of text
        Crashed,
        Failed,  // ended with exitCode
        // What the converter found in the file.
        Password,  // password-protected
        CopyForbidden,
        Damaged,
        WroteNoText,
        CutShort,
        MissingLanguageData,  // detail: the encoding data, e.g. Adobe-Japan1
        // Password-protected: count passwords were tried and none opened it.
        PasswordsRejected,
        NoDecrypter,        // qpdf is not installed
        DecryptedCutShort,  // qpdf's copy was cut short
        DecryptedTooLarge,  // the decrypted copy is larger than count MB
        // The file itself.
        Missing,
        NotPdf,
        Unreadable,  // detail: the system's reason
        CopyFailed,  // detail: what the private copy's making said
        // Text recognition of a page (count: its number).
        RenderFailed,
        RecognitionFailed,
        NoPageSizes,
        BadPicture,         // count x count2 pixels were expected
        NoRecognizedWords,  // its recognised words are not in the cache
        // Text recognition cannot be used at all.
        NoRecognizer,      // Tesseract is not installed
        NoRenderer,        // program (pdftoppm or pdfinfo) was not found
        RecognizerBroken,  // detail: the Tesseract that does not answer
        BadOcrLanguages,   // detail: what was given
        NoOcrLanguage,     // detail: the language
    };
    Kind kind = Kind::None;
    Program program = Program::Converter;
    qint64 count = 0;   // a page, a size in MB, how many passwords
    qint64 count2 = 0;  // BadPicture's height
    int exitCode = 0;   // Failed's; a page's step's when not 0
    QString detail;     // as each kind says
    // What lies under it (a page's step: the program's failure), worded
    // after it.
    std::shared_ptr<const Failure> cause;
    // The program's own decisive error line, worded last.
    QString errorLine;

    Failure() = default;
    explicit Failure(Kind k, Program p = Program::Converter) : kind(k), program(p) {}
    static Failure WithCount(Kind k, qint64 n) {
        Failure f(k);
        f.count = n;
        return f;
    }
    static Failure WithDetail(Kind k, QString text) {
        Failure f(k);
        f.detail = std::move(text);
        return f;
    }
    Failure& Because(Failure under) {
        cause = std::make_shared<const Failure>(std::move(under));
        return *this;
    }

    bool IsSet() const { return kind != Kind::None; }
    explicit operator bool() const { return IsSet(); }
};

}  // namespace tessaly
