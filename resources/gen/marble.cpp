// The main window's background: a subtle grey marble in sixteen greys.
#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace art {

namespace {

// 16 greys from 128 to 218: the range the marble and its border use.
std::vector<QRgb> greys()
{
    std::vector<QRgb> v;
    for (int i = 0; i < 16; ++i)
        v.push_back(qRgb(128 + 6 * i, 128 + 6 * i, 128 + 6 * i));
    return v;
}

// Lattice noise from an integer hash, so the image is the same on every run
// and every machine.
double lattice(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFFu) / double(0xFFFFFF) * 2.0 - 1.0;
}

double smooth(double t) { return t * t * (3 - 2 * t); }

double noise(double x, double y, uint32_t seed)
{
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = smooth(x - xi), fy = smooth(y - yi);
    const double a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
    const double c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

double fbm(double x, double y, uint32_t seed)
{
    double sum = 0, amp = 0.5;
    for (int o = 0; o < 5; ++o) {
        sum += amp * noise(x, y, seed + uint32_t(o));
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum;
}

}  // namespace

const std::vector<QRgb> kMarblePalette = greys();

QImage marble()
{
    const int w = 331, h = 108;
    std::vector<double> g(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double cloud = 10 * fbm(x / 60.0, y / 40.0, 11) + 4 * fbm(x / 14.0, y / 14.0, 13);
            // Veins: the dark lines of a sine band, bent by smooth turbulence
            // and fading in and out along their length.
            const double t = x * 0.012 + y * 0.030 + 1.3 * fbm(x / 70.0, y / 45.0, 29);
            const double fade = smooth(std::clamp((fbm(x / 60.0, y / 60.0, 83) + 0.25) / 0.6, 0.0, 1.0));
            const double vein = std::pow(1.0 - std::fabs(std::sin(t * M_PI)), 6.0) * (0.3 + 0.7 * fade);
            const double t2 = x * 0.030 - y * 0.050 + 1.0 * fbm(x / 25.0, y / 25.0, 47);
            const double fade2 = smooth(std::clamp(fbm(x / 40.0, y / 40.0, 97) / 0.4, 0.0, 1.0));
            const double vein2 = std::pow(1.0 - std::fabs(std::sin(t2 * M_PI)), 16.0) * fade2;
            const double grain = 1.5 * lattice(x, y, 71);
            g[size_t(y) * w + x] = 186 + cloud - 24 * vein - 12 * vein2 + grain;
        }
    // Floyd-Steinberg onto the sixteen greys.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double want = g[size_t(y) * w + x];
            int k = int(std::lround((want - 128) / 6.0));
            k = k < 0 ? 0 : (k > 15 ? 15 : k);
            const double got = 128 + 6 * k;
            const double err = want - got;
            img.setPixel(x, y, kMarblePalette[size_t(k)]);
            auto spread = [&](int dx, int dy, double f) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && nx < w && ny < h)
                    g[size_t(ny) * w + nx] += err * f;
            };
            spread(1, 0, 7 / 16.0);
            spread(-1, 1, 3 / 16.0);
            spread(0, 1, 5 / 16.0);
            spread(1, 1, 1 / 16.0);
        }
    // The window's raised three-pixel border, painted over the marble: the
    // top row (window row 107) and the left edge lit, the bottom and right
    // edges shaded. Columns from 326 on lie outside the window.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 326; ++x) {
            const QRgb light = kMarblePalette[x == 0 || y == 0 ? 15 : 13];
            const QRgb dark = kMarblePalette[x == 325 || y == h - 1 ? 0 : 3];
            if (y >= h - 3 && x >= h - 1 - y)
                img.setPixel(x, y, dark);
            else if (x >= 323 && y >= 1)
                img.setPixel(x, y, dark);
            else if (y == 0 || x < 3)
                img.setPixel(x, y, light);
        }
    return img;
}

}  // namespace art
