#pragma once

// tessaly-search end to end: the built program on real PDFs made at run time,
// with a TEMP of its own that every run must leave empty.

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// pdftotext gives this back for kFoxPages: lines end in \n, pages in \n\f.
extern const QStringList kFoxPages;
extern const QStringList kNotesPages;
extern const QStringList kPlainPages;

struct Outcome {
    int code = -1;
    QByteArray out;
    QByteArray err;
    QList<QByteArray> Lines() const;
};

class CliHarness {
  public:
    // Finds the program and makes the shared files: fox.pdf, notes.pdf,
    // plain.pdf, blank.pdf (no text, no picture), text.pdf (not a PDF), scan.pdf,
    // damaged.pdf, zero.pdf,
    // locked.pdf (when qpdf is there) and the folder "empty".
    void SetUp();
    // Fails the test when a run left something in TEMP.
    void CheckTempEmpty() const;

    Outcome Run(const QStringList& args, const QString& dir = {},
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) const {
        return Start(program_, args, dir, env);
    }
    // input: what the program reads on standard input.
    Outcome Start(const QString& program, const QStringList& args, const QString& dir = {},
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                  const QByteArray& input = {}) const;
    QString Path(const QString& name) const { return data_.filePath(name); }
    void Make(const QString& name, const QStringList& pages) const;

    QString program_;
    QTemporaryDir data_;
    QTemporaryDir temp_;  // TEMP for the program: every run must leave it empty
};
