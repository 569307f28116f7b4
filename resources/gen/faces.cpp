// The main window's button faces: 20 x 20 in sixteen colours, BMP_MODINFO at 21 x 21.
#include "art.h"
#include "resid.h"

#include <cmath>

namespace art {

namespace {

const QRgb kBlack = 0xFF000000u, kDark = 0xFF484848u, kMid = 0xFF808080u;
const QRgb kLight = 0xFFECECECu, kWhite = 0xFFFFFFFFu;
const QRgb kRed = 0xFFD82424u, kDarkRed = 0xFF801010u, kPink = 0xFFFF8C80u;
const QRgb kGreen = 0xFF2CB43Cu, kDarkGreen = 0xFF106020u, kPaleGreen = 0xFF98F098u;
const QRgb kGold = 0xFFE8B838u, kBrown = 0xFF8C6018u, kCream = 0xFFFCE890u;
const QRgb kBlue = 0xFF3860C8u;

const Material kSteel = {kBlack, kDark, kMid, kDark};
const Material kRedM = {kDarkRed, kRed, kPink, kRed};
const Material kGreenM = {kDarkGreen, kGreen, kPaleGreen, kGreen};
const Material kGoldM = {kBrown, kGold, kCream, kGold};
const Material kPaper = {kMid, kWhite, kWhite, kLight};

QImage blank(int size = 20)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(kFace);
    return img;
}

// Pixels within a ring of radii r0..r1 about (cx, cy), inside the angle
// range (degrees, 0 pointing right, y down).
Mask arc(int w, int h, double cx, double cy, double r0, double r1, double a0, double a1)
{
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double a = std::atan2(dy, dx) * 180 / M_PI;
            if (r >= r0 && r <= r1 && a >= a0 && a <= a1)
                m.set(x, y);
        }
    return m;
}

// Two triangles pointing left, the front one painted last so that its rim
// separates them; x0 is the front apex.
void doubleLeft(QImage &img, double x0)
{
    paint(img, Mask(20, 20).poly({{x0 + 5, 10}, {x0 + 11, 4}, {x0 + 11, 16}}), kSteel);
    paint(img, Mask(20, 20).poly({{x0, 10}, {x0 + 6, 4}, {x0 + 6, 16}}), kSteel);
}

QImage mirrored(const QImage &img) { return img.mirrored(true, false); }

QImage folder()
{
    QImage img = blank();
    // Back of the folder with its tab, a sheet inside, the open front flap.
    paint(img, Mask(20, 20).rect(2, 4, 7, 3).rect(2, 5, 14, 12), kGoldM);
    paint(img, Mask(20, 20).rect(5, 7, 10, 7), kPaper);
    paint(img, Mask(20, 20).poly({{5, 10}, {19, 10}, {16, 17}, {2, 17}}), kGoldM);
    return img;
}

QImage cross()
{
    QImage img = blank();
    // Two 45-degree bands, five pixels across in every row, so that both
    // edges are clean staircases; lit like the other faces but without the
    // inner highlight, which would break up along the steps.
    Mask m(20, 20);
    for (int t = 0; t < 12; ++t)
        for (int k = -2; k <= 2; ++k) {
            if ((t == 0 || t == 11) && (k == -2 || k == 2))
                continue;  // blunt the tips
            m.set(4 + t + k, 4 + t);
            m.set(15 - t + k, 4 + t);
        }
    paint(img, m, {kDarkRed, kRed, kRed, kRed});
    return img;
}

QImage play()
{
    QImage img = blank();
    paint(img, Mask(20, 20).poly({{6, 3}, {16, 10}, {6, 17}}), kGreenM);
    return img;
}

QImage stop()
{
    QImage img = blank();
    paint(img, Mask(20, 20).rect(5, 5, 10, 10), kSteel);
    return img;
}

QImage pause()
{
    QImage img = blank();
    paint(img, Mask(20, 20).rect(5, 4, 4, 12), kRedM);
    paint(img, Mask(20, 20).rect(11, 4, 4, 12), kRedM);
    return img;
}

QImage previous()
{
    QImage img = blank();
    paint(img, Mask(20, 20).rect(3, 4, 3, 12), kSteel);
    doubleLeft(img, 6);
    return img;
}

QImage rewind()
{
    QImage img = blank();
    doubleLeft(img, 3.5);
    return img;
}

QImage toolCase()
{
    QImage img = blank();
    // Handle, body with a lid seam, brass latch.
    paint(img, Mask(20, 20).rect(6, 3, 8, 6).cut(8, 5, 4, 4), kSteel);
    paint(img, Mask(20, 20).rect(2, 7, 16, 10), kRedM);
    for (int x = 3; x < 17; ++x)
        img.setPixel(x, 10, kDarkRed);
    paint(img, Mask(20, 20).rect(8, 9, 4, 4), kGoldM);
    return img;
}

QImage notePad()
{
    QImage img = blank();
    paint(img, Mask(20, 20).rect(4, 3, 12, 15), kPaper);
    for (int y : {8, 11, 14})
        for (int x = 6; x < 14; ++x)
            img.setPixel(x, y, kBlue);
    for (int y = 6; y < 17; ++y)
        img.setPixel(7, y, kPink);  // the margin line
    for (int x : {6, 9, 12}) {
        img.setPixel(x, 2, kBlack);
        img.setPixel(x, 3, kMid);
        img.setPixel(x, 4, kBlack);
        img.setPixel(x + 1, 2, kBlack);
        img.setPixel(x + 1, 3, kDark);
        img.setPixel(x + 1, 4, kBlack);
    }
    return img;
}

QImage loudspeaker()
{
    QImage img = blank();
    paint(img, Mask(20, 20).rect(2, 7, 5, 6).poly({{6, 7}, {11, 2}, {11, 18}, {6, 13}}), kSteel);
    fill(img, arc(20, 20, 11, 10, 2.6, 4.0, -50, 50), kBlue);
    fill(img, arc(20, 20, 11, 10, 5.4, 6.8, -55, 55), kBlue);
    return img;
}

QImage information()
{
    QImage img = blank(21);
    const Material blue = {0xFF183488u, 0xFF3860C8u, 0xFF8CB0F0u, 0xFF3060C0u};
    // Kept inside the middle 16 rows, so the smallest buttons show all of it.
    paint(img, Mask(21, 21).disc(10.5, 10.5, 7.9), blue);
    fill(img, Mask(21, 21).rect(9, 5, 3, 2).cut(9, 5, 1, 1).cut(11, 5, 1, 1), kWhite);
    fill(img, Mask(21, 21).rect(8, 8, 3, 1).rect(9, 8, 3, 7).rect(8, 14, 5, 2), kWhite);
    return img;
}

}  // namespace

const std::vector<QRgb> kFacePalette = {kBlack, kDark,  kMid,       kFace,      kLight, kWhite, kRed,   kDarkRed,
                                        kPink,  kGreen, kDarkGreen, kPaleGreen, kGold,  kBrown, kCream, kBlue};

QImage face(int id)
{
    switch (id) {
    case BMP_OPEN: return folder();
    case BMP_CLOSE: return cross();
    case BMP_PLAY: return play();
    case BMP_FASTFWD: return mirrored(rewind());
    case BMP_STOP: return stop();
    case BMP_FASTRWD: return rewind();
    case BMP_PREV: return previous();
    case BMP_NEXT: return mirrored(previous());
    case BMP_SETTINGS: return toolCase();
    case BMP_QUEUEVIEW: return notePad();
    case BMP_MIXER: return loudspeaker();
    case BMP_PAUSE: return pause();
    case BMP_MODINFO: return information();
    }
    return QImage();
}

}  // namespace art
