// The info zone's glyphs: seven-segment digits, colon, slash and state labels.
#include "art.h"

#include <cstring>

namespace art {

namespace {

const QRgb kBlack = 0xFF000000u;
const QRgb kDimEdge = 0xFF001A0Cu;  // unlit segments: just visible on black
const QRgb kDimCore = 0xFF002212u;
const QRgb kLitEdge = 0xFF10C850u;  // lit segments: a tube with a bright core
const QRgb kLitCore = 0xFF9CFFA8u;
const QRgb kText = 0xFF50F078u;  // labels, small digits and slash

// Segments a to g: top, upper right, lower right, bottom, lower left, upper
// left, middle.
const unsigned char kSegments[11] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F, 0x00,
};

}  // namespace

const std::vector<QRgb> kLcdPalette = {kBlack, kDimEdge, kDimCore, kLitEdge, kLitCore, kText};

QImage bigDigit(int d)
{
    QImage img(21, 25, QImage::Format_RGB32);
    img.fill(kBlack);
    const unsigned bits = kSegments[d];
    // Three-pixel segments with bevelled ends: the core line reaches one pixel
    // further than the edges, so neighbouring segments meet at a diagonal gap.
    auto hseg = [&](int row, bool lit) {
        for (int x = 5; x <= 15; ++x) {
            img.setPixel(x, row, lit ? kLitEdge : kDimEdge);
            img.setPixel(x, row + 2, lit ? kLitEdge : kDimEdge);
        }
        for (int x = 4; x <= 16; ++x)
            img.setPixel(x, row + 1, lit ? kLitCore : kDimCore);
    };
    auto vseg = [&](int col, int top, bool lit) {
        for (int y = top + 1; y <= top + 5; ++y) {
            img.setPixel(col, y, lit ? kLitEdge : kDimEdge);
            img.setPixel(col + 2, y, lit ? kLitEdge : kDimEdge);
        }
        for (int y = top; y <= top + 6; ++y)
            img.setPixel(col + 1, y, lit ? kLitCore : kDimCore);
    };
    hseg(1, bits & 0x01);
    vseg(16, 4, bits & 0x02);
    vseg(16, 14, bits & 0x04);
    hseg(21, bits & 0x08);
    vseg(2, 14, bits & 0x10);
    vseg(2, 4, bits & 0x20);
    hseg(11, bits & 0x40);
    return img;
}

QImage smallDigit(int d)
{
    QImage img(10, 13, QImage::Format_RGB32);
    img.fill(kBlack);
    const unsigned bits = kSegments[d];
    auto put = [&](int x, int y, int cw, int ch, bool lit) {
        for (int j = y; j < y + ch; ++j)
            for (int i = x; i < x + cw; ++i)
                img.setPixel(i, j, lit ? kText : kDimEdge);
    };
    // Two-pixel segments; the corners stay dark so the segments read apart.
    put(3, 0, 4, 2, bits & 0x01);
    put(7, 2, 2, 3, bits & 0x02);
    put(7, 7, 2, 3, bits & 0x04);
    put(3, 10, 4, 2, bits & 0x08);
    put(1, 7, 2, 3, bits & 0x10);
    put(1, 2, 2, 3, bits & 0x20);
    put(3, 5, 4, 2, bits & 0x40);
    return img;
}

QImage colon(bool lit)
{
    QImage img(10, 25, QImage::Format_RGB32);
    img.fill(kBlack);
    for (int top : {6, 15})
        for (int y = top; y < top + 4; ++y)
            for (int x = 3; x < 7; ++x) {
                const bool corner = (y == top || y == top + 3) && (x == 3 || x == 6);
                if (corner)
                    continue;
                const bool core = y > top && y < top + 3 && x > 3 && x < 6;
                img.setPixel(x, y, lit ? (core ? kLitCore : kLitEdge) : (core ? kDimCore : kDimEdge));
            }
    return img;
}

QImage slash()
{
    QImage img(10, 13, QImage::Format_RGB32);
    img.fill(kBlack);
    for (int y = 0; y < 12; ++y) {
        const int x = 1 + (11 - y) * 7 / 11;
        img.setPixel(x, y, kText);
        img.setPixel(x + 1, y, kText);
    }
    return img;
}

namespace {

// A 5 x 7 capital font, rows from the top, most significant of five bits on
// the left; only the letters the labels use.
struct Letter {
    char c;
    unsigned char rows[7];
};
const Letter kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
};

}  // namespace

QImage label(const char *text)
{
    QImage img(50, 10, QImage::Format_RGB32);
    img.fill(kBlack);
    if (!text)
        return img;
    // Left-aligned with the small digits below it (their segments start at
    // the second column).
    int x0 = 1;
    for (const char *p = text; *p; ++p, x0 += 6)
        for (const Letter &l : kFont)
            if (l.c == *p)
                for (int r = 0; r < 7; ++r)
                    for (int b = 0; b < 5; ++b)
                        if (l.rows[r] & (0x10 >> b))
                            img.setPixel(x0 + b, 2 + r, kText);
    return img;
}

}  // namespace art
