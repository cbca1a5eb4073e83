#pragma once

#include "core/settings.h"
#include "extract/pagepicture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace tessaly {

struct ShellOutcome;

// Text recognition for PDFs whose pages are only pictures (scans): each page
// is rendered by pdftoppm and read by Tesseract, both run as separate
// processes like the converter.

struct RecognitionOptions {
    QString languages = QString::fromUtf16(kDefaultOcrLanguages);  // Tesseract's -l
    QString renderer;    // pdftoppm; "": beside the converter, else on PATH
    QString pageSizes;   // pdfinfo; "": beside the converter, else on PATH
    QString recognizer;  // tesseract; "": on PATH
    std::chrono::milliseconds pageTimeout{std::chrono::minutes(2)};  // each step of a page
    double maxPagePixels = kMaxPagePixels;  // larger pages are rendered at a lower resolution
};

// What a look at the installed recogniser found.
struct RecognizerCheck {
    QString renderer;
    QString pageSizes;
    QString recognizer;
    // What its texts are cached under: the programs, Tesseract's version and the
    // languages. Empty when it cannot be used.
    QByteArray identity;
    QString problem;        // why text recognition cannot be used; "" when it can
    bool missing = false;   // Tesseract itself is not installed
    QStringList installed;  // the languages Tesseract has, once it answered

    bool Ready() const { return problem.isEmpty(); }
};

// "eng", "eng+deu", "chi_sim": Tesseract language names joined by '+'.
bool ValidOcrLanguages(const QString& languages);

// Finds the programs, asks Tesseract for its version and its languages. Starts
// Tesseract twice and waits (a few seconds at most), so never call it on the
// window's thread.
RecognizerCheck CheckRecognizer(const QString& converter, const RecognitionOptions& options);

// The program found beside the converter, else on PATH; "" when there is
// none that can be run.
QString RunnableProgram(const QString& name, const QString& converter);

// Whether a PDF whose pages hold no text holds pictures (a scan), not only
// drawings; nothing when that cannot be told (the caller then takes it for a
// scan, so that no scan is missed).
// pdfimages is looked for beside the converter, else on PATH (these two are in
// picturelist.cpp).
std::optional<bool> HoldsPictures(const QString& pdf, const QString& converter,
                                  const std::atomic<bool>* cancel);

// What `pdfimages -list -f first -l last` says of a PDF; nothing when it
// cannot be told, or said more than can be read.
std::optional<QByteArray> ListPictures(const QString& pdf, const QString& converter,
                                       const std::atomic<bool>* cancel, int first, int last);

// Reads the pages of PDFs, up to `jobs` pages at a time across all callers.
class Recognizer {
  public:
    Recognizer(RecognizerCheck check, RecognitionOptions options, int jobs);
    ~Recognizer();

    struct Outcome {
        std::optional<QByteArray> text;  // UTF-8, each page followed by a form feed
        QString reason;                  // no text: why; "" when stopped
        // With the text, each page's words where Tesseract put them
        // (RecognizedPageBlob), in the order of the pages.
        QList<QByteArray> words;
    };
    // Reads pages 1..pages of pdf, working in folder, which must be private to
    // the caller; every image is removed as soon as it has been read. Blocks
    // until all pages are read, one fails, or cancel is set; pageDone() runs
    // on a page's thread after each page read.
    Outcome Recognize(const QString& pdf, int pages, const QString& folder,
                      const std::atomic<bool>* cancel, const std::function<void()>& pageDone);
    // The same for the given pages only (1-based, in order).
    Outcome Recognize(const QString& pdf, const QList<int>& pages, const QString& folder,
                      const std::atomic<bool>* cancel, const std::function<void()>& pageDone);

    const RecognizerCheck& Check() const { return check_; }

  private:
    struct Page;
    // Whether a step of a page ran well; when not, the page says it was
    // stopped or why program failed.
    static bool StepDone(const ShellOutcome& o, const char16_t* step, const char16_t* program,
                         Page& page);
    void ReadPage(Page& page, const std::atomic<bool>* cancel);
    // Gives each page its size; false when out says why they cannot be read
    // (or the run was stopped).
    bool ReadPageSizes(const QString& pdf, std::vector<Page>& pages,
                       const std::atomic<bool>* cancel, Outcome* out) const;

    const RecognizerCheck check_;
    const RecognitionOptions options_;
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace tessaly
