// Smooth-edged images: the About page's loudspeakers and the program icon.
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace art {

QImage speaker(bool facingRight)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(kFace);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor rim(24, 24, 28);
    // Magnet and cone, lit from above.
    QLinearGradient steel(0, 12, 0, 28);
    steel.setColorAt(0, QColor(150, 150, 158));
    steel.setColorAt(0.45, QColor(78, 78, 86));
    steel.setColorAt(1, QColor(40, 40, 46));
    p.setPen(QPen(rim, 1.2));
    p.setBrush(steel);
    p.drawRoundedRect(QRectF(3.5, 13.5, 8, 13), 1.5, 1.5);
    QPainterPath cone;
    cone.moveTo(11.5, 14.5);
    cone.lineTo(21.5, 4.5);
    cone.lineTo(21.5, 35.5);
    cone.lineTo(11.5, 25.5);
    cone.closeSubpath();
    QLinearGradient coneFill(0, 4, 0, 36);
    coneFill.setColorAt(0, QColor(170, 170, 178));
    coneFill.setColorAt(0.5, QColor(92, 92, 100));
    coneFill.setColorAt(1, QColor(46, 46, 52));
    p.setBrush(coneFill);
    p.drawPath(cone);
    // Sound waves in the red of the program's name.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 30, 30), 2.4, Qt::SolidLine, Qt::RoundCap));
    for (double r : {6.0, 11.0, 16.0}) {
        const QRectF box(20 - r, 20 - r, 2 * r, 2 * r);
        p.drawArc(box, -45 * 16, 90 * 16);
    }
    p.end();
    return facingRight ? img : img.mirrored(true, false);
}

QImage icon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // A grey player body with a black display and a green note on it.
    QLinearGradient body(0, 1, 0, 31);
    body.setColorAt(0, QColor(232, 232, 232));
    body.setColorAt(1, QColor(150, 150, 150));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    p.drawRoundedRect(QRectF(5, 5, 22, 22), 2.5, 2.5);
    // Two beamed eighth notes.
    const QColor green(80, 255, 120);
    p.setBrush(green);
    p.save();
    p.translate(11.2, 22.2);
    p.rotate(-22);
    p.drawEllipse(QRectF(-3.2, -2.2, 6.4, 4.4));
    p.restore();
    p.save();
    p.translate(21.2, 20.2);
    p.rotate(-22);
    p.drawEllipse(QRectF(-3.2, -2.2, 6.4, 4.4));
    p.restore();
    p.drawRect(QRectF(13.2, 10.5, 1.6, 11.5));
    p.drawRect(QRectF(23.2, 8.5, 1.6, 11.5));
    QPainterPath beam;
    beam.moveTo(13.2, 10.5);
    beam.lineTo(24.8, 8.5);
    beam.lineTo(24.8, 11.7);
    beam.lineTo(13.2, 13.7);
    beam.closeSubpath();
    p.drawPath(beam);
    p.end();
    return img;
}

}  // namespace art
