// Pixel masks, lighting and palette conversion for the resource generator.
#include "art.h"
#include "resid.h"

#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace art {

// Covers x to x + cw - 1 and y to y + ch - 1, so a zero or negative size sets nothing. The mask
// itself is returned so that calls chain; they apply in written order, which matters once cut or
// subtract is among them.
Mask &Mask::rect(int x, int y, int cw, int ch)
{
    for (int j = y; j < y + ch; ++j)
        for (int i = x; i < x + cw; ++i)
            set(i, j);
    return *this;
}

Mask &Mask::cut(int x, int y, int cw, int ch)
{
    for (int j = y; j < y + ch; ++j)
        for (int i = x; i < x + cw; ++i)
            set(i, j, false);
    return *this;
}

// Tests each pixel at its centre, hence the 0.5. With the odd-even rule, an area the outline
// encloses twice stays unset.
Mask &Mask::poly(std::initializer_list<QPointF> pts)
{
    const QPolygonF p(pts);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (p.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill))
                set(x, y);
    return *this;
}

// The centre is in pixel-edge coordinates: disc(2, 2, 1) sets the 2 by 2 block from (1, 1) to (2,
// 2), because those pixel centres lie at squared distance 0.5 and the next ones out at 2.5.
Mask &Mask::disc(double cx, double cy, double r)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r)
                set(x, y);
        }
    return *this;
}

// Sets the pixels whose centre lies within half the width of the segment, which gives round ends.
Mask &Mask::stroke(double x0, double y0, double x1, double y1, double width)
{
    const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // t is the nearest point's position along the segment, 0 to 1 after clamping. A
            // zero-length segment keeps t at 0 and draws a dot instead of dividing by zero.
            double t = len2 > 0 ? (px * vx + py * vy) / len2 : 0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double dx = px - t * vx, dy = py - t * vy;
            if (dx * dx + dy * dy <= width * width / 4)
                set(x, y);
        }
    return *this;
}

// Both masks are aligned at their top left corners, and only this mask's area is scanned, so it
// never grows to fit o.
Mask &Mask::add(const Mask &o)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (o.at(x, y))
                set(x, y);
    return *this;
}

Mask &Mask::subtract(const Mask &o)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (o.at(x, y))
                set(x, y, false);
    return *this;
}

// A set pixel with at least one unset neighbour left, right, above or below; diagonals don't
// count. At the mask's edge this asks at() about coordinates outside it, such as x = -1.
bool Mask::boundary(int x, int y) const
{
    return at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1));
}

// Lights the shape from the top left by looking at which neighbours are outline. The order of the
// tests decides corners: a 5 by 5 square with room around it gets a one-pixel outline, light along
// the inner top row and left column, shade on the other three inner edge pixels, and fill only in
// the middle.
void paint(QImage &img, const Mask &m, const Material &mat, int dx, int dy)
{
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (!m.at(x, y))
                continue;
            QRgb c = mat.fill;
            if (m.boundary(x, y))
                c = mat.outline;
            else if (m.boundary(x - 1, y) || m.boundary(x, y - 1))
                c = mat.light;
            else if (m.boundary(x + 1, y) || m.boundary(x, y + 1))
                c = mat.shade;
            const int tx = x + dx, ty = y + dy;
            if (tx >= 0 && ty >= 0 && tx < img.width() && ty < img.height())
                img.setPixel(tx, ty, c);
        }
}

void fill(QImage &img, const Mask &m, QRgb c, int dx, int dy)
{
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            const int tx = x + dx, ty = y + dy;
            if (m.at(x, y) && tx >= 0 && ty >= 0 && tx < img.width() && ty < img.height())
                img.setPixel(tx, ty, c);
        }
}

// Matches colours exactly, with alpha ignored on both sides. A colour missing from pal ends the
// whole program with status 1, so artwork must use palette colours only.
QImage indexed(const QImage &rgb, const std::vector<QRgb> &pal)
{
    QImage out(rgb.size(), QImage::Format_Indexed8);
    QList<QRgb> table(pal.begin(), pal.end());
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y) | 0xFF000000u;
            int k = -1;
            // The search runs to the end, so the last of any duplicate entries wins.
            for (size_t i = 0; i < pal.size(); ++i)
                if ((pal[i] | 0xFF000000u) == c)
                    k = int(i);
            if (k < 0) {
                std::fprintf(stderr, "resgen: colour #%06x at %d,%d is not in the palette\n", unsigned(c & 0xFFFFFFu),
                             x, y);
                std::exit(1);
            }
            out.setPixel(x, y, uint(k));
        }
    return out;
}

// Built once, on the first call. Each item stores a function, so nothing is drawn until a caller
// runs it.
const std::vector<Item> &catalogue()
{
    static const std::vector<Item> items = [] {
        std::vector<Item> v;
        const std::vector<QRgb> *pal = &kLcdPalette;
        // pal is captured by reference: each add records the palette current at that moment, so
        // moving an entry across an assignment to pal changes its palette.
        auto add = [&v, &pal](int id, const char *caption, std::function<QImage()> f) {
            v.push_back({QString::number(id) + ".png", QString::fromLatin1(caption), std::move(f), pal});
        };
        pal = &kMarblePalette;
        add(BMP_BACKGROUND, "background", [] { return marble(); });
        pal = &kLcdPalette;
        static const int bigIds[10] = {BMP_BIG_0, BMP_BIG_1, BMP_BIG_2, BMP_BIG_3, BMP_BIG_4,
                                       BMP_BIG_5, BMP_BIG_6, BMP_BIG_7, BMP_BIG_8, BMP_BIG_9};
        for (int d = 0; d < 10; ++d)
            add(bigIds[d], "big", [d] { return bigDigit(d); });
        // Index 10, one past the digits, selects the blank.
        add(BMP_BIG_BLANK, "big blank", [] { return bigDigit(10); });
        static const int smallIds[10] = {BMP_SMALL_0, BMP_SMALL_1, BMP_SMALL_2, BMP_SMALL_3, BMP_SMALL_4,
                                         BMP_SMALL_5, BMP_SMALL_6, BMP_SMALL_7, BMP_SMALL_8, BMP_SMALL_9};
        for (int d = 0; d < 10; ++d)
            add(smallIds[d], "small", [d] { return smallDigit(d); });
        add(BMP_SMALL_BLANK, "small blank", [] { return smallDigit(10); });
        add(BMP_SLASH, "slash", [] { return slash(); });
        add(BMP_COLON_LIT, "colon lit", [] { return colon(true); });
        add(BMP_COLON_DARK, "colon dark", [] { return colon(false); });
        add(BMP_LBL_PLAYING, "PLAYING", [] { return label("PLAYING"); });
        add(BMP_LBL_STOPPED, "STOPPED", [] { return label("STOPPED"); });
        add(BMP_LBL_PAUSED, "PAUSED", [] { return label("PAUSED"); });
        add(BMP_LBL_BLANK, "blank label", [] { return label(nullptr); });
        pal = &kFacePalette;
        for (int id : {BMP_OPEN, BMP_CLOSE, BMP_PLAY, BMP_FASTFWD, BMP_STOP, BMP_FASTRWD, BMP_PREV, BMP_NEXT,
                       BMP_SETTINGS, BMP_QUEUEVIEW, BMP_MIXER, BMP_PAUSE})
            add(id, "face", [id] { return face(id); });
        pal = nullptr;  // 24-bit colour
        add(BMP_MODINFO, "info face", [] { return face(BMP_MODINFO); });
        add(BMP_SPEAKER_RIGHT, "speaker right", [] { return speaker(true); });
        add(BMP_SPEAKER_LEFT, "speaker left", [] { return speaker(false); });
        // Pushed directly because add would name the file after a numeric id.
        v.push_back({"ptr816.png", "icon", [] { return icon(32); }, nullptr});
        v.push_back({"ptr816-64.png", "icon 64", [] { return icon(64); }, nullptr});
        // The desktop's sizes of the same icon (installed under share/icons).
        for (int size : kDesktopIconSizes)
            if (size != 32 && size != 64)
                v.push_back({QString("ptr816-%1.png").arg(size), QString("icon %1").arg(size),
                             [size] { return icon(size); }, nullptr});
        return v;
    }();
    return items;
}

}  // namespace art
