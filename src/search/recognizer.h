#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace search {

struct ShellOutcome;

// Text recognition for PDFs whose pages are only pictures (scans): each page
// is rendered by pdftoppm and read by Tesseract, both run as separate
// processes like the converter.
inline constexpr char16_t kDefaultOcrLanguages[] = u"eng";
// The setting that names Tesseract's languages ("eng+deu").
inline constexpr char16_t kOcrLanguagesSetting[] = u"OcrLanguages";

struct RecognitionOptions {
    QString languages = QString::fromUtf16(kDefaultOcrLanguages);  // Tesseract's -l
    QString renderer;    // pdftoppm; "": beside the converter, else on PATH
    QString recognizer;  // tesseract; "": on PATH
    std::chrono::milliseconds pageTimeout{std::chrono::minutes(2)};  // each step of a page
};

// What a look at the installed recogniser found.
struct RecognizerCheck {
    QString renderer;
    QString recognizer;
    // What its texts are cached under: the programs, Tesseract's version and the
    // languages. Empty when it cannot be used.
    QByteArray identity;
    QString problem;       // why text recognition cannot be used; "" when it can
    bool missing = false;  // Tesseract itself is not installed

    bool Ready() const { return problem.isEmpty(); }
};

// "eng", "eng+deu", "chi_sim": Tesseract language names joined by '+'.
bool ValidOcrLanguages(const QString& languages);

// Finds the programs, asks Tesseract for its version and its languages. Starts
// Tesseract twice and waits, so never call it on the window's thread.
RecognizerCheck CheckRecognizer(const QString& converter, const RecognitionOptions& options);

// Reads the pages of PDFs, up to `jobs` pages at a time across all callers.
class Recognizer {
  public:
    Recognizer(RecognizerCheck check, RecognitionOptions options, int jobs);
    ~Recognizer();

    struct Outcome {
        std::optional<QByteArray> text;  // UTF-8, each page followed by a form feed
        QString reason;                  // no text: why; "" when stopped
    };
    // Reads pages 1..pages of pdf, working in folder, which must be private to
    // the caller; every image is removed as soon as it has been read. Blocks
    // until all pages are read, one fails, or cancel is set; pageDone() runs
    // on a page's thread after each page read.
    Outcome Recognize(const QString& pdf, int pages, const QString& folder,
                      const std::atomic<bool>* cancel, const std::function<void()>& pageDone);

    const RecognizerCheck& Check() const { return check_; }

  private:
    struct Page;
    // Whether a step of a page ran well and left its output; when not, the
    // page says it was stopped or why it failed.
    static bool StepDone(const ShellOutcome& o, const QString& output, const char16_t* step,
                         Page& page);
    void ReadPage(Page& page, const std::atomic<bool>* cancel);

    const RecognizerCheck check_;
    const RecognitionOptions options_;
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace search
