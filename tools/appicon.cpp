/*
 * Paints the program icon into a transparent square image, scaling a 64-unit grid to the requested
 * size so every size uses the same coordinates. It draws a page with a folded corner, ruled lines
 * only from 32 px up, then a thick handle and a translucent lens over the page.
 */
#include "appicon.h"

#include <QPainter>
#include <QPainterPath>

// Drawn on a 64-unit grid so that every size is the same picture.
QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One grid unit becomes size/64 pixels: a quarter pixel at 16 px, four pixels at 256 px.
    p.scale(size / 64.0, size / 64.0);
    // Hairlines vanish at 16 px; small icons get relatively heavier strokes.
    const double stroke = size <= 16 ? 3.0 : size <= 32 ? 2.0 : 1.5;

    QPainterPath page;
    page.moveTo(10, 4);
    page.lineTo(40, 4);
    page.lineTo(52, 16);
    page.lineTo(52, 60);
    page.lineTo(10, 60);
    page.closeSubpath();
    p.setPen(QPen(QColor(0x5f, 0x6b, 0x7a), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(page);

    QPainterPath fold;
    fold.moveTo(40, 4);
    fold.lineTo(40, 16);
    fold.lineTo(52, 16);
    p.setBrush(QColor(0xdd, 0xe3, 0xea));
    p.drawPath(fold);

    if (size >= 32) {
        p.setPen(QPen(QColor(0xa9, 0xb4, 0xc2), stroke, Qt::SolidLine, Qt::RoundCap));
        for (int y = 22; y <= 50; y += 7) {
            // y takes 22, 29, 36, 43 and 50; the first two lines end at x 34, the other three at
            // 45.
            p.drawLine(QPointF(17, y), QPointF(y < 30 ? 34 : 45, y));
        }
    }

    const QPointF centre(34, 38);
    const double radius = 13;
    // The handle is three strokes wide and the ring two, so both thicken with the small-size
    // stroke.
    p.setPen(QPen(QColor(0x23, 0x4e, 0x8c), stroke * 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(9.5, 9.5), QPointF(55, 59));
    p.setPen(QPen(QColor(0x23, 0x4e, 0x8c), stroke * 2));
    p.setBrush(QColor(0xcf, 0xe4, 0xf7, 0xd0));
    p.drawEllipse(centre, radius, radius);
    return image;
}
