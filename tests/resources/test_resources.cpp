// The embedded images: each number the windows load is there at its size and
// colour depth, the digits are the right digits in green on black, and the
// faces and the icon look as their roles need.
#include "pm.h"
#include "qt/bitmap.h"
#include "qt/resource.h"
#include "resources.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Pixel (x, y) counted from the lower left, as the window system places it.
QRgb pixelAt(const QImage &img, LONG x, LONG y)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return 0xFFFFFFFFu;
    return img.pixel(int(x), img.height() - 1 - int(y)) & 0xFFFFFFu;
}

struct Ps {
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
    Ps()
    {
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size{16, 16};
        hps = GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC);
    }
    ~Ps()
    {
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
};

class Resources : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterResources(); }

    // The bitmap's pixels as GpiLoadBitmap gives them; fails the test when
    // the number is missing.
    QImage pixels(ULONG id, BITMAPINFOHEADER2 *info = nullptr)
    {
        HBITMAP hbm = GpiLoadBitmap(ps.hps, 0, id, 0, 0);
        EXPECT_NE(hbm, NULLHANDLE) << "bitmap " << id;
        if (!hbm)
            return QImage();
        if (info) {
            *info = BITMAPINFOHEADER2{};
            info->cbFix = sizeof *info;
            EXPECT_TRUE(GpiQueryBitmapInfoHeader(hbm, info));
        }
        QImage img = qxp::bitmapImage(hbm).copy();
        GpiDeleteBitmap(hbm);
        return img;
    }

    Ps ps;
};

bool lit(QRgb c) { return qGreen(c) >= 150 && qRed(c) <= qGreen(c) * 3 / 4 && qBlue(c) <= qGreen(c) * 3 / 4; }
bool black(QRgb c) { return (c & 0xFFFFFF) == 0; }
// An unlit segment: green-tinted, far darker than a lit one, not black.
bool dim(QRgb c) { return !black(c) && qGreen(c) < 64 && qGreen(c) > qRed(c); }
bool red(QRgb c) { return qRed(c) >= 150 && qGreen(c) < 80 && qBlue(c) < 80; }
bool green(QRgb c) { return qGreen(c) >= 150 && qRed(c) < 100 && qBlue(c) < 100; }
// Any shade of green: rim, body or highlight.
bool greenish(QRgb c) { return qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40; }

struct Size {
    ULONG id, cx, cy, bits;
};

// The 20 x 20 button faces.
const ULONG kFaceIds[] = {BMP_OPEN, BMP_CLOSE, BMP_PLAY,     BMP_FASTFWD,   BMP_STOP,  BMP_FASTRWD,
                          BMP_PREV, BMP_NEXT,  BMP_SETTINGS, BMP_QUEUEVIEW, BMP_MIXER, BMP_PAUSE};
// By glyph index: the digits 0 to 9, then the blank digit.
const ULONG kBigIds[11] = {BMP_BIG_0, BMP_BIG_1, BMP_BIG_2, BMP_BIG_3, BMP_BIG_4,    BMP_BIG_5,
                           BMP_BIG_6, BMP_BIG_7, BMP_BIG_8, BMP_BIG_9, BMP_BIG_BLANK};
const ULONG kSmallIds[11] = {BMP_SMALL_0, BMP_SMALL_1, BMP_SMALL_2, BMP_SMALL_3, BMP_SMALL_4,    BMP_SMALL_5,
                             BMP_SMALL_6, BMP_SMALL_7, BMP_SMALL_8, BMP_SMALL_9, BMP_SMALL_BLANK};

// Every bitmap number the windows load, with the size and depth they expect.
const std::vector<Size> kSizes = [] {
    std::vector<Size> v;
    for (ULONG id : kFaceIds)
        v.push_back({id, 20, 20, 4});
    v.push_back({BMP_MODINFO, 21, 21, 24});
    v.push_back({BMP_BACKGROUND, 331, 108, 4});
    for (ULONG id : kBigIds)
        v.push_back({id, 21, 25, 4});
    for (ULONG id : kSmallIds)
        v.push_back({id, 10, 13, 4});
    v.push_back({BMP_SLASH, 10, 13, 4});
    v.push_back({BMP_COLON_LIT, 10, 25, 4});
    v.push_back({BMP_COLON_DARK, 10, 25, 4});
    for (ULONG id : {BMP_LBL_PLAYING, BMP_LBL_STOPPED, BMP_LBL_PAUSED, BMP_LBL_BLANK})
        v.push_back({id, 50, 10, 4});
    v.push_back({BMP_SPEAKER_RIGHT, 40, 40, 24});
    v.push_back({BMP_SPEAKER_LEFT, 40, 40, 24});
    return v;
}();

TEST_F(Resources, EveryBitmapIsRegisteredAtItsSizeAndDepth)
{
    for (const Size &s : kSizes) {
        BITMAPINFOHEADER2 info{};
        const QImage img = pixels(s.id, &info);
        EXPECT_EQ(info.cx, s.cx) << "bitmap " << s.id;
        EXPECT_EQ(info.cy, s.cy) << "bitmap " << s.id;
        EXPECT_EQ(info.cBitCount, s.bits) << "bitmap " << s.id;
        EXPECT_EQ(img.width(), int(s.cx)) << "bitmap " << s.id;
    }
}

// Segment centres in lower-left coordinates, a to g (top, upper right, lower
// right, bottom, lower left, upper left, middle).
struct Seg {
    LONG x, y;
};
const Seg kBigSeg[7] = {{10, 22}, {17, 17}, {17, 7}, {10, 2}, {3, 7}, {3, 17}, {10, 12}};
const Seg kSmallSeg[7] = {{4, 12}, {7, 9}, {7, 4}, {4, 2}, {1, 4}, {1, 9}, {4, 7}};
const unsigned char kDigitSegs[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void expectDigit(const QImage &img, const Seg *segs, int d, ULONG id)
{
    const unsigned bits = d < 10 ? kDigitSegs[d] : 0;
    for (int s = 0; s < 7; ++s) {
        const QRgb c = pixelAt(img, segs[s].x, segs[s].y);
        if (bits & (1u << s))
            EXPECT_TRUE(lit(c)) << "bitmap " << id << " segment " << char('a' + s) << " should be lit, is #" << std::hex
                                << (c & 0xFFFFFF);
        else
            EXPECT_TRUE(dim(c)) << "bitmap " << id << " segment " << char('a' + s) << " should be dark, is #"
                                << std::hex << (c & 0xFFFFFF);
    }
    // Corners and the gaps between segments are black.
    EXPECT_TRUE(black(pixelAt(img, 0, 0))) << id;
    EXPECT_TRUE(black(pixelAt(img, img.width() - 1, img.height() - 1))) << id;
}

TEST_F(Resources, BigDigitsShowTheirDigitInGreenOnBlack)
{
    for (int d = 0; d <= 10; ++d)
        expectDigit(pixels(kBigIds[d]), kBigSeg, d, kBigIds[d]);
}

TEST_F(Resources, SmallDigitsShowTheirDigitInGreenOnBlack)
{
    for (int d = 0; d <= 10; ++d)
        expectDigit(pixels(kSmallIds[d]), kSmallSeg, d, kSmallIds[d]);
}

long count(const QImage &img, bool (*pred)(QRgb))
{
    long n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += pred(img.pixel(x, y));
    return n;
}

TEST_F(Resources, ColonSlashAndLabelsAreGreenOnBlack)
{
    const QImage litColon = pixels(BMP_COLON_LIT), darkColon = pixels(BMP_COLON_DARK);
    EXPECT_GT(count(litColon, lit), 10);
    EXPECT_EQ(count(darkColon, lit), 0);
    EXPECT_GT(count(darkColon, dim), 10);
    // Both dots of the colon sit where the dark one shows them.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(black(litColon.pixel(x, y)), black(darkColon.pixel(x, y))) << x << "," << y;
    EXPECT_GT(count(pixels(BMP_SLASH), lit), 15);

    const QImage playing = pixels(BMP_LBL_PLAYING), stopped = pixels(BMP_LBL_STOPPED);
    const QImage paused = pixels(BMP_LBL_PAUSED), blank = pixels(BMP_LBL_BLANK);
    for (const QImage *img : {&playing, &stopped, &paused}) {
        EXPECT_GT(count(*img, lit), 40);
        EXPECT_EQ(count(*img, lit) + count(*img, black), 500) << "only ink and black";
    }
    EXPECT_EQ(count(blank, black), 500);
    EXPECT_NE(playing, stopped);
    EXPECT_NE(playing, paused);
    EXPECT_NE(stopped, paused);
    // PAUSED has one letter fewer than the other two.
    auto rightmostInk = [](const QImage &img) {
        int r = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (lit(img.pixel(x, y)) && x > r)
                    r = x;
        return r;
    };
    EXPECT_LT(rightmostInk(paused), rightmostInk(playing));
    EXPECT_EQ(rightmostInk(playing), rightmostInk(stopped));
}

// Runs of pixels matching pred along row y (lower-left coordinates).
int runs(const QImage &img, LONG y, bool (*pred)(QRgb))
{
    int n = 0;
    bool in = false;
    for (LONG x = 0; x < img.width(); ++x) {
        const bool p = pred(pixelAt(img, x, y));
        n += p && !in;
        in = p;
    }
    return n;
}

TEST_F(Resources, PlayAndPauseFacesAreAGreenTriangleAndTwoRedBars)
{
    const QImage pause = pixels(BMP_PAUSE), play = pixels(BMP_PLAY);
    for (LONG y = 6; y <= 13; ++y)
        EXPECT_EQ(runs(pause, y, red), 2) << "row " << y;
    EXPECT_EQ(count(pause, greenish), 0);
    EXPECT_GT(count(play, greenish), 60);
    EXPECT_EQ(count(play, red), 0);
    // The triangle points right: wider at its left side than at its right.
    int left = 0, right = 0;
    for (LONG y = 0; y < 20; ++y) {
        left += green(pixelAt(play, 8, y));
        right += green(pixelAt(play, 13, y));
    }
    EXPECT_GT(left, right);
    // Both faces on the same face colour, so switching them does not flicker.
    EXPECT_EQ(pixelAt(play, 0, 0), pixelAt(pause, 0, 0));
    EXPECT_EQ(pixelAt(play, 19, 19), pixelAt(pause, 19, 19));
}

TEST_F(Resources, FacesAreDistinctOnOneFaceColour)
{
    std::vector<QImage> faces;
    for (ULONG id : kFaceIds)
        faces.push_back(pixels(id));
    const QRgb faceColour = pixelAt(faces[0], 0, 0);
    for (size_t i = 0; i < faces.size(); ++i) {
        for (LONG k = 0; k < 20; ++k) {
            // The outermost ring is plain face colour: the button's own
            // bevel draws around it.
            EXPECT_EQ(pixelAt(faces[i], k, 0), faceColour) << kFaceIds[i];
            EXPECT_EQ(pixelAt(faces[i], k, 19), faceColour) << kFaceIds[i];
            EXPECT_EQ(pixelAt(faces[i], 0, k), faceColour) << kFaceIds[i];
            EXPECT_EQ(pixelAt(faces[i], 19, k), faceColour) << kFaceIds[i];
        }
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(faces[i], faces[j]) << kFaceIds[i] << " and " << kFaceIds[j];
    }
    EXPECT_GT(count(pixels(BMP_CLOSE), red), 30) << "the close face is a red cross";
    // Previous and next are mirror images.
    EXPECT_EQ(pixels(BMP_PREV).mirrored(true, false), pixels(BMP_NEXT));
}

TEST_F(Resources, BackgroundIsRestrainedGrey)
{
    const QImage bg = pixels(BMP_BACKGROUND);
    int lo = 255, hi = 0;
    for (int y = 0; y < bg.height(); ++y)
        for (int x = 0; x < bg.width(); ++x) {
            const QRgb c = bg.pixel(x, y);
            ASSERT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << x << "," << y;
            lo = std::min(lo, qRed(c));
            hi = std::max(hi, qRed(c));
        }
    EXPECT_GE(lo, 100);
    EXPECT_LE(hi, 230);
    // Inside the window's border (what the window paints), the marble is
    // mid-grey on average and not flat.
    long sum = 0, n = 0;
    for (LONG y = 3; y < 107; ++y)
        for (LONG x = 3; x < 323; ++x, ++n)
            sum += qRed(pixelAt(bg, x, y));
    EXPECT_GT(sum / n, 160);
    EXPECT_LT(sum / n, 200);
    EXPECT_GT(hi - lo, 20);
}

TEST_F(Resources, IconIsTheSameTransparentImageUnderAllThreeNumbers)
{
    const QImage icon = qxp::resourceImage(RT_POINTER, PTR_ICON);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(31, 31)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255);
    EXPECT_EQ(qxp::resourceImage(RT_POINTER, PTR_PROGRAM), icon);
    EXPECT_EQ(qxp::resourceImage(RT_POINTER, PTR_MAINWND), icon);
    const QImage large = qxp::resourceImage(RT_POINTER, PTR_ICON_LARGE);
    EXPECT_EQ(large.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(large.pixel(0, 0)), 0);
    // Pointers are not bitmaps: the bitmap numbers stay free of them.
    EXPECT_EQ(GpiLoadBitmap(ps.hps, 0, PTR_ICON, 0, 0), NULLHANDLE);
}

}  // namespace
