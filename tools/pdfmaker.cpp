/*
 * Builds PDF test files on A4 pages at 72 dots per inch, so page coordinates are points, 595 by
 * 842. MakeScannedPdf renders text into grayscale pictures and passes them to MakeImagePdf, which
 * stretches each over a whole page.
 */
#include "pdfmaker.h"

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

bool MakePdf(const QString& path, const QStringList& pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Tessaly tests"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    // No ligatures, so that "fi" comes back from the PDF as two letters.
    font.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(font);
    const int lineHeight = 14;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0) {
            writer.newPage();
        }
        int y = 40;
        const QStringList lines = pages.at(p).split(u'\n');
        for (const QString& line : lines) {
            // Lines start at y 40 in 14-point steps, so 55 fit, from y 40 to 796; the next, at
            // 810, starts a fresh page.
            if (y > 800) {
                writer.newPage();
                y = 40;
            }
            painter.drawText(40, y, line);
            y += lineHeight;
        }
    }
    return painter.end();
}

bool MakeImagePdf(const QString& path, const QList<QImage>& pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0) {
            writer.newPage();
        }
        painter.drawImage(QRect(0, 0, 595, 842), pages.at(p));
    }
    return painter.end();
}

bool MakeScannedPdf(const QString& path, const QStringList& pages) {
    // Scanned at 150 dots per inch, in 12-point type: what text recognition
    // reads as well as an office scan.
    constexpr int kWidth = 1240;
    // 1240 by 1754 pixels is A4 at 150 dpi; 25 pixels there is 12 points.
    constexpr int kHeight = 1754;
    QList<QImage> scans;
    for (const QString& text : pages) {
        QImage scan(kWidth, kHeight, QImage::Format_Grayscale8);
        scan.fill(Qt::white);
        QPainter ink(&scan);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(25);
        ink.setFont(font);
        ink.drawText(QRect(120, 120, kWidth - 240, kHeight - 240), Qt::TextWordWrap, text);
        ink.end();
        scans.append(scan);
    }
    return MakeImagePdf(path, scans);
}
