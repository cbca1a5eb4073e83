#pragma once

// What the bad-input tests share: a scratch folder for the files they make, a
// TEMP for every run that must be empty after it, the real converter, and the
// makers of the corpus's files.

#include "promises.h"
#include "search/searchrun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// How a corpus file is made.
enum class Make {
    Pdf,
    Truncated,
    XrefFlipped,
    NoStartXref,
    HeaderThenGarbage,
    UserPassword,
    OwnerPassword,
    OwnerForbidsCopying,
    ZeroBytes,
    TextFile,
    PngFile,
    ImageOnly,
    ManyPages,
};

bool NeedsQpdf(Make make);

class BadInputFixture {
  public:
    BadInputFixture() = default;
    BadInputFixture(const BadInputFixture&) = delete;
    BadInputFixture& operator=(const BadInputFixture&) = delete;
    // Qt cannot remove names that are not valid UTF-8: the scratch folder
    // goes by its bytes.
    ~BadInputFixture();

    // For initTestCase: finds the converters and points TEMP at the runs'
    // folder. Fails when the folders could not be made, and skips the whole
    // test when pdftotext is not installed.
    void SetUp();
    const QString& Converter() const { return pdftotext_; }
    bool HasQpdf() const { return !qpdf_.isEmpty(); }

    // A new, empty folder in the scratch folder, as raw bytes.
    QByteArray NewFolder();
    // Two jobs of the real converter, with the runs' TEMP.
    tessaly::SearchOptions Options() const;
    // The bytes of a corpus file whose text, where it has one, holds the
    // phrase next to the marker.
    QByteArray Content(Make make, const QString& marker);
    void VerifyTempEmpty() const;

  private:
    QByteArray PdfBytes(const QStringList& pages);
    QByteArray Encrypted(Make make, const QByteArray& pdf);
    QByteArray ImageOnlyPdf(const QString& line);
    QByteArray ManyPagesPdf(const QString& line);

    QTemporaryDir scratch_;
    QTemporaryDir temp_;  // every run's TEMP, checked empty after each
    QString pdftotext_;
    QString qpdf_;
    int folders_ = 0;
};
