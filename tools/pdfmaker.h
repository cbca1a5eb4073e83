#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Writes a real PDF with one page per entry; each page's text is drawn line by
// line (split at '\n'), so that pdftotext gives the lines back.
bool MakePdf(const QString& path, const QStringList& pages);

// Writes a PDF as a scanner would: each page's text is drawn into a picture and
// the page holds only that picture, so the PDF has pages but no text layer.
bool MakeScannedPdf(const QString& path, const QStringList& pages);

// Writes a PDF with one A4 page for each picture, the picture filling it.
bool MakeImagePdf(const QString& path, const QList<QImage>& pages);
