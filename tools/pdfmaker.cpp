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

bool MakeScannedPdf(const QString& path, const QStringList& pages) {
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
        QImage scan(595, 842, QImage::Format_RGB32);
        scan.fill(Qt::white);
        QPainter ink(&scan);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        ink.setFont(font);
        ink.drawText(QRect(40, 30, 515, 780), Qt::TextWordWrap, pages.at(p));
        ink.end();
        painter.drawImage(QRect(0, 0, 595, 842), scan);
    }
    return painter.end();
}
