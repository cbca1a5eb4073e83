#pragma once

#include <QByteArray>
#include <QString>

// Writes an executable shell script that stands in for the converter. The
// script gets the PDF path as $1 and "-" as $2: the text goes to standard
// output, each page ended by a form feed. A PDF the program hands over on
// standard input ("-") is first kept in ./stdin.pdf, which $1 then names.
QString WriteStandIn(const QString& folder, const QString& name, const QString& body);

// A stand-in's command that gives a fake PDF's text (FakePdf) as one page.
QString PrintFakeText();
// A file that passes for a PDF (it begins with the header) and whose text,
// for PrintFakeText(), is text.
QByteArray FakePdf(const QByteArray& text);

// The real converter on PATH, or "" (tests that need it then skip).
QString RealConverter();
