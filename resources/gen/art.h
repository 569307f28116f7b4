// Drawing helpers and the image catalogue of the resource generator.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace art {

// A set of pixels of a small image, built from shapes sampled at pixel
// centres so that every edge lands on the pixel grid.
struct Mask {
    int w = 0, h = 0;
    std::vector<unsigned char> on;
    Mask(int width, int height) : w(width), h(height), on(size_t(width) * size_t(height), 0) {}
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * w + x]; }
    void set(int x, int y, bool v = true)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            on[size_t(y) * w + x] = v ? 1 : 0;
    }
    Mask &rect(int x, int y, int cw, int ch);
    Mask &cut(int x, int y, int cw, int ch);
    // Convex or concave polygon in pixel coordinates (corners on pixel edges).
    Mask &poly(std::initializer_list<QPointF> pts);
    Mask &disc(double cx, double cy, double r);
    // A segment of the given width with round ends.
    Mask &stroke(double x0, double y0, double x1, double y1, double width);
    Mask &add(const Mask &o);
    Mask &subtract(const Mask &o);
    bool boundary(int x, int y) const;
};

// How a shape is lit: light from the upper left.
struct Material {
    QRgb outline, fill, light, shade;
};

// Paints a mask: its rim in the outline colour, the inner pixels next to the
// rim on the upper and left sides in the light colour, on the lower and right
// sides in the shade colour, the rest in the fill colour.
void paint(QImage &img, const Mask &m, const Material &mat, int dx = 0, int dy = 0);
void fill(QImage &img, const Mask &m, QRgb c, int dx = 0, int dy = 0);

// Converts an image drawn in the colours of pal to an indexed image with that
// palette (16 colours). Every pixel must be one of them.
QImage indexed(const QImage &rgb, const std::vector<QRgb> &pal);

// One generated file.
struct Item {
    QString file;     // name under resources/images
    QString caption;  // what the contact sheet writes under it
    std::function<QImage()> draw;
    const std::vector<QRgb> *palette;  // stored with these 16 colours, else as drawn
};
const std::vector<Item> &catalogue();

// The images by family; each draws one resource.
QImage marble();           // BMP_BACKGROUND
QImage bigDigit(int d);    // 0-9, 10 the blank digit
QImage smallDigit(int d);  // 0-9, 10 the blank digit
QImage colon(bool lit);
QImage slash();
QImage label(const char *text);    // nullptr: the blank label
QImage face(int id);               // the button faces BMP_OPEN ... BMP_PAUSE, BMP_MODINFO
QImage speaker(bool facingRight);  // BMP_SPEAKER_RIGHT, BMP_SPEAKER_LEFT
QImage icon(int size);             // the program icon, ARGB
QString iconSvg();                 // the same icon as SVG
// The sizes the desktop's icon theme takes: 32 is ptr816.png, the others ptr816-N.png.
constexpr int kDesktopIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Colours shared between families.
extern const std::vector<QRgb> kFacePalette;
extern const std::vector<QRgb> kLcdPalette;
extern const std::vector<QRgb> kMarblePalette;
constexpr QRgb kFace = 0xFFCCCCCCu;  // the button and dialog colour, 204 grey

}  // namespace art
