// Smooth-edged images: the About page's loudspeakers and the program icon.
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace art {

// Paints the images that need antialiased edges: the loudspeaker, drawn facing right and mirrored
// for the other side, and the program icon as a bitmap of a requested size or as SVG text. Both
// icon forms take their shapes from the constants in icongrid and draw them in the same order,
// body, bevel, display, then notes. The gradient's end points, the line widths and the display's
// black are written out in each of the two functions, so a change to one of these has to be made
// twice.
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
    // Half-pixel edges put the 1.2-wide outline over pixel centres, which keeps straight sides
    // crisp despite antialiasing.
    p.drawRoundedRect(QRectF(3.5, 13.5, 8, 13), 1.5, 1.5);
    QPainterPath cone;
    // The narrow end lies on the magnet's right edge at x = 11.5, and both parts are symmetric
    // about y = 20.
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
    // The arcs share the centre (20, 20); the largest reaches x = 36 plus half the pen, still
    // inside the 40 pixels.
    for (double r : {6.0, 11.0, 16.0}) {
        const QRectF box(20 - r, 20 - r, 2 * r, 2 * r);
        // Qt counts angles in sixteenths of a degree from three o'clock, so this spans 45 degrees
        // to either side of the axis.
        p.drawArc(box, -45 * 16, 90 * 16);
    }
    p.end();
    // The gradients run vertically, so a horizontal flip leaves the light coming from above.
    return facingRight ? img : img.mirrored(true, false);
}

// The program icon on a 32-unit grid, shared by its bitmaps and its SVG: a
// grey player body with a black display and two beamed green eighth notes.
namespace icongrid {
// With one-unit lines the rim covers 1 to 2 and the bevel 2 to 3, so they touch without
// overlapping.
const QRectF kBody(1.5, 1.5, 29, 29), kBevel(2.5, 2.5, 27, 27), kDisplay(5, 5, 22, 22);
constexpr double kBodyR = 5, kBevelR = 4, kDisplayR = 2.5;
const QColor kBodyTop(232, 232, 232), kBodyBottom(150, 150, 150), kRim(60, 60, 60);
const QColor kBevelLine(255, 255, 255, 150), kNote(80, 255, 120);
// Note heads: centre, turned by kTilt degrees.
const QPointF kHeads[] = {{11.2, 22.2}, {21.2, 20.2}};
// Centred on the origin, so the tilt turns a head about its own middle.
const QRectF kHead(-3.2, -2.2, 6.4, 4.4);
constexpr double kTilt = -22;
// The second note is the first moved by (10, -2), heads and stems alike; each stem ends within its
// head.
const QRectF kStems[] = {{13.2, 10.5, 1.6, 11.5}, {23.2, 8.5, 1.6, 11.5}};
// Runs from the left stem's outer edge to the right stem's, 23.2 + 1.6 = 24.8, starting at the
// stem tops.
const QPointF kBeam[] = {{13.2, 10.5}, {24.8, 8.5}, {24.8, 11.7}, {13.2, 13.7}};
}  // namespace icongrid

QImage icon(int size)
{
    using namespace icongrid;
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on everything is in grid units, line widths included: the one-unit rim is half a
    // pixel at size 16 and eight at 256.
    p.scale(size / 32.0, size / 32.0);
    QLinearGradient body(0, 1, 0, 31);
    body.setColorAt(0, kBodyTop);
    body.setColorAt(1, kBodyBottom);
    p.setPen(QPen(kRim, 1));
    p.setBrush(body);
    p.drawRoundedRect(kBody, kBodyR, kBodyR);
    p.setPen(QPen(kBevelLine, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(kBevel, kBevelR, kBevelR);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    p.drawRoundedRect(kDisplay, kDisplayR, kDisplayR);
    p.setBrush(kNote);
    for (const QPointF &at : kHeads) {
        // Without save and restore the second head would be placed relative to the first one's
        // shift and tilt.
        p.save();
        p.translate(at);
        p.rotate(kTilt);
        p.drawEllipse(kHead);
        p.restore();
    }
    for (const QRectF &stem : kStems)
        p.drawRect(stem);
    // The count must follow the number of points in kBeam; the SVG's loop adapts by itself.
    p.drawPolygon(kBeam, 4);
    p.end();
    return img;
}

QString iconSvg()
{
    using namespace icongrid;
    auto n = [](double v) { return QString::number(v, 'g', 6); };
    // This form drops alpha, which is why the bevel's opacity is written separately, 150 / 255 as
    // 0.588235.
    auto hex = [](const QColor &c) { return c.name(QColor::HexRgb); };
    auto rect = [&](const QRectF &r, double radius, const QString &paint) {
        return QString("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" %6/>\n")
            .arg(n(r.x()), n(r.y()), n(r.width()), n(r.height()), n(radius), paint);
    };
    QString svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n"
        "  <defs>\n"
        "    <linearGradient id=\"body\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"31\">\n";
    svg += QString("      <stop offset=\"0\" stop-color=\"%1\"/>\n").arg(hex(kBodyTop));
    svg += QString("      <stop offset=\"1\" stop-color=\"%1\"/>\n").arg(hex(kBodyBottom));
    svg += "    </linearGradient>\n  </defs>\n";
    svg += rect(kBody, kBodyR, QString("fill=\"url(#body)\" stroke=\"%1\" stroke-width=\"1\"").arg(hex(kRim)));
    svg += rect(kBevel, kBevelR,
                QString("fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"%1\" stroke-width=\"1\"")
                    .arg(n(kBevelLine.alphaF())));
    svg += rect(kDisplay, kDisplayR, "fill=\"#000000\"");
    svg += QString("  <g fill=\"%1\">\n").arg(hex(kNote));
    // Translate then rotate, as in icon(); SVG and Qt both turn clockwise for positive angles, so
    // kTilt serves both.
    for (const QPointF &at : kHeads)
        svg += QString(
                   "    <ellipse transform=\"translate(%1 %2) rotate(%3)\" cx=\"%4\" cy=\"%5\" rx=\"%6\" ry=\"%7\"/>\n")
                   .arg(n(at.x()), n(at.y()), n(kTilt), n(kHead.center().x()), n(kHead.center().y()),
                        n(kHead.width() / 2), n(kHead.height() / 2));
    for (const QRectF &stem : kStems)
        svg += QString("    <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>\n")
                   .arg(n(stem.x()), n(stem.y()), n(stem.width()), n(stem.height()));
    QString points;
    // Gives "13.2,10.5 24.8,8.5 ...", with a space only between points.
    for (const QPointF &pt : kBeam)
        points += (points.isEmpty() ? "" : " ") + n(pt.x()) + "," + n(pt.y());
    svg += "    <polygon points=\"" + points + "\"/>\n  </g>\n</svg>\n";
    return svg;
}

}  // namespace art
