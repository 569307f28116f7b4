// Drawing into memory presentation spaces: rectangles, lines, colours, pixel
// copies, bitmaps and the failures of each call.
#include "pm.h"
#include "qt/bitmap.h"
#include "canvas.h"
#include "render.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <climits>
#include <cstring>
#include <vector>

using qxt::pixelAt;

namespace {

using qxt::Canvas;

// The colour constants carry no alpha byte, because pixelAt results are compared as plain
// 0xRRGGBB. Values built with qRgb have alpha 0xFF and must be masked with 0xFFFFFF before such a
// comparison.
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;

// A memory PS with a blank bitmap of w x h selected.
// Every pixel of img: inside the set -> in, else out.
template <typename Pred>
long countWrong(const QImage &img, Pred inside, QRgb in, QRgb out)
{
    // Counting mismatches instead of asserting on each pixel gives one failure per image. Passing
    // the same colour as in and out turns this into a check that the whole image has that colour.
    long wrong = 0;
    for (LONG y = 0; y < img.height(); ++y)
        for (LONG x = 0; x < img.width(); ++x)
            if (pixelAt(img, x, y) != (inside(x, y) ? in : out))
                ++wrong;
    return wrong;
}

// A source image whose every pixel is distinct, addressed from the lower left.
QRgb tagColour(LONG x, LONG y) { return qRgb(10 + 20 * x, 10 + 20 * y, 77); }
// QImage row 0 is the top, while the tests count y from the bottom, so each row is flipped on
// writing: with h = 6, y = 0 lands in row 5 and y = 5 in row 0. The colour channels stay within a
// byte up to coordinate 12 (10 + 20 * 12 = 250), so larger images would need another formula.
QImage taggedImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, h - 1 - y, tagColour(x, y));
    return img;
}

constexpr ULONG kTaggedId = 7001;  // 8 x 6 tagged bitmap
// Width and height differ so that swapped axes show up. The expected values in the blit tests are
// computed from these two constants.
constexpr LONG kTagW = 8, kTagH = 6;

// The registration happens once, before the first test of the suite, and the tests that load
// kTaggedId rely on it. New tests using that id must therefore belong to this fixture.
class Gpi : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(qxt::registerBitmap(kTaggedId, taggedImage(kTagW, kTagH))); }
};

// A memory PS holding the tagged bitmap, as a blit source.
struct TaggedSource : Canvas {
    // Owned by this struct and selected into hps for its whole life. Tests may read it through
    // bitmapPixels or draw it, but must not delete it.
    HBITMAP tagged;
    TaggedSource() : Canvas(1, 1)
    {
        // A size of 0 x 0 asks for the bitmap's own size, here 8 x 6.
        tagged = GpiLoadBitmap(hps, NULLHANDLE, kTaggedId, 0, 0);
        GpiSetBitmap(hps, tagged);
    }
    ~TaggedSource()
    {
        // The order matters: a bitmap that is still selected cannot be deleted, so the canvas's
        // own bitmap goes back in first. The base destructor then runs with hbm selected again
        // instead of a deleted handle.
        GpiSetBitmap(hps, hbm);
        GpiDeleteBitmap(tagged);
    }
};

}  // namespace

TEST_F(Gpi, FillRectCoversLowerLeftInclusiveUpperRightExclusive)
{
    struct Case {
        const char *name;
        RECTL rc;
        // Half-open bounds after clipping, so {-3, -3, 2, 2} leaves x 0 to 1 and y 0 to 1. Four
        // zeros mean that no pixel may change, which is also the rule for an upside-down
        // rectangle: its corners are not swapped.
        LONG xl, yb, xr, yt;  // the pixels expected white
    } cases[] = {
        {"inside", {2, 1, 5, 4}, 2, 1, 5, 4},
        {"one pixel", {0, 0, 1, 1}, 0, 0, 1, 1},
        {"clipped at the lower left", {-3, -3, 2, 2}, 0, 0, 2, 2},
        {"clipped at the upper right", {7, 5, 40, 40}, 7, 5, 10, 8},
        {"empty width", {3, 3, 3, 6}, 0, 0, 0, 0},
        {"upside down", {3, 6, 5, 2}, 0, 0, 0, 0},
        {"wholly outside", {20, 20, 30, 30}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new canvas for each case, starting black, so white pixels can only come from this
        // fill.
        Canvas cv(10, 8);
        // Empty and wholly clipped rectangles count as success too; only the pixels tell them
        // apart.
        EXPECT_TRUE(WinFillRect(cv.hps, &c.rc, CLR_WHITE));
        EXPECT_EQ(0, countWrong(
                         cv.image(), [&](LONG x, LONG y) { return x >= c.xl && x < c.xr && y >= c.yb && y < c.yt; },
                         kWhite, kBlack));
    }
}

TEST_F(Gpi, LinesIncludeBothEndsAndYZeroIsTheBottomRow)
{
    struct Case {
        const char *name;
        POINTL from, to;
        // Every pixel that must be white; all others must stay black. In the steep case x grows by
        // 1 over 5 rows, so at y = 5 it is 5.4 and still rounds to 5, and rows 6 to 8 fall outside
        // the canvas of height 6.
        std::vector<POINTL> lit;
    } cases[] = {
        {"bottom row", {0, 0}, {4, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"top row", {1, 5}, {2, 5}, {{1, 5}, {2, 5}}},
        {"vertical, drawn downwards", {3, 4}, {3, 1}, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
        {"single point", {2, 2}, {2, 2}, {{2, 2}}},
        {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"steep, clipped at the top", {5, 3}, {6, 8}, {{5, 3}, {5, 4}, {5, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas cv(7, 6);
        EXPECT_TRUE(GpiSetColor(cv.hps, CLR_WHITE));
        // GpiLine takes only an end point and draws from the current position, so the move has to
        // come first.
        EXPECT_TRUE(GpiMove(cv.hps, &c.from));
        EXPECT_EQ(GPI_OK, GpiLine(cv.hps, &c.to));
        EXPECT_EQ(0, countWrong(
                         cv.image(),
                         [&](LONG x, LONG y) {
                             for (const POINTL &p : c.lit)
                                 if (p.x == x && p.y == y)
                                     return true;
                             return false;
                         },
                         kWhite, kBlack));
    }
}

TEST_F(Gpi, LineStartsAtTheEndOfThePreviousOne)
{
    Canvas cv(6, 6);
    GpiSetColor(cv.hps, CLR_WHITE);
    const POINTL a{1, 1}, b{4, 1}, c{4, 4};
    GpiMove(cv.hps, &a);
    GpiLine(cv.hps, &b);
    GpiLine(cv.hps, &c);
    // (4, 2) lies only on the segment from b to c. Had the second line started at a, it would have
    // run diagonally through (2, 2) and (3, 3) and left this pixel black.
    EXPECT_EQ(kWhite, cv.at(4, 2));
    EXPECT_EQ(kWhite, cv.at(4, 4));
    EXPECT_EQ(kBlack, cv.at(1, 2));
}

TEST_F(Gpi, PaletteColours)
{
    // The colours the display controls are drawn with.
    struct Case {
        LONG clr;
        QRgb rgb;
    } cases[] = {
        {CLR_BLACK, 0x000000},      {CLR_WHITE, 0xFFFFFF},    {CLR_BLUE, 0x0000FF},    {CLR_RED, 0xFF0000},
        {CLR_PINK, 0xFF00FF},       {CLR_GREEN, 0x00FF00},    {CLR_CYAN, 0x00FFFF},    {CLR_YELLOW, 0xFFFF00},
        {CLR_DARKGRAY, 0x808080},   {CLR_DARKBLUE, 0x000080}, {CLR_DARKRED, 0x800000}, {CLR_DARKPINK, 0x800080},
        {CLR_DARKGREEN, 0x008000},  {CLR_DARKCYAN, 0x008080}, {CLR_BROWN, 0x808000},   {CLR_PALEGRAY, 0xCCCCCC},
        {CLR_BACKGROUND, 0xFFFFFF}, {CLR_NEUTRAL, 0x000000},
    };
    // Pixel 0 takes the fill and pixel 1 the line, so one canvas checks both ways of using a
    // colour. Every case overwrites both pixels.
    Canvas cv(2, 1);
    const POINTL p0{0, 0}, p1{1, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clr);
        const RECTL rc{0, 0, 1, 1};
        ASSERT_TRUE(WinFillRect(cv.hps, &rc, c.clr));
        EXPECT_EQ(c.rgb, cv.at(0, 0));
        ASSERT_TRUE(GpiSetColor(cv.hps, c.clr));
        EXPECT_EQ(c.clr, GpiQueryColor(cv.hps));
        // Moving to a point and drawing to the same point lights exactly that pixel, since lines
        // include both ends.
        GpiMove(cv.hps, &p1);
        GpiLine(cv.hps, &p1);
        EXPECT_EQ(c.rgb, cv.at(1, 0));
    }
    // CLR_DEFAULT is ink as a foreground and background as a fill.
    const RECTL rc{0, 0, 1, 1};
    // The last table entry left pixel 0 black, so white here must come from this fill.
    WinFillRect(cv.hps, &rc, CLR_DEFAULT);
    EXPECT_EQ(kWhite, cv.at(0, 0));
    GpiSetColor(cv.hps, CLR_DEFAULT);
    // The canvas is made white after the ink is chosen, otherwise a black pixel from the line
    // could not be seen.
    cv.fill(CLR_WHITE);
    GpiMove(cv.hps, &p0);
    GpiLine(cv.hps, &p0);
    EXPECT_EQ(kBlack, cv.at(0, 0));
}

TEST_F(Gpi, BadAttributesAreRefusedAndLeaveTheOldOnes)
{
    Canvas cv(2, 2);
    ASSERT_TRUE(GpiSetColor(cv.hps, CLR_RED));
    ASSERT_TRUE(GpiSetBackColor(cv.hps, CLR_BLUE));
    ASSERT_TRUE(GpiSetBackMix(cv.hps, BM_OVERPAINT));
    // Reading the last error also clears it, so the checks below see only errors raised by the
    // calls under test.
    WinGetLastError(0);

    EXPECT_FALSE(GpiSetColor(cv.hps, 999));
    EXPECT_EQ(PMERR_INV_COLOR_ATTR, WinGetLastError(0));
    EXPECT_FALSE(GpiSetBackColor(cv.hps, -77));
    EXPECT_FALSE(GpiSetBackMix(cv.hps, 42));
    EXPECT_EQ(PMERR_INV_BACKGROUND_MIX_ATTR, WinGetLastError(0));
    const RECTL rc{0, 0, 2, 2};
    EXPECT_FALSE(WinFillRect(cv.hps, &rc, 1234));
    EXPECT_FALSE(WinFillRect(cv.hps, nullptr, CLR_RED));

    // The refused calls must have changed neither the three attributes set above nor, for the two
    // fills, any pixel.
    EXPECT_EQ(CLR_RED, GpiQueryColor(cv.hps));
    EXPECT_EQ(CLR_BLUE, GpiQueryBackColor(cv.hps));
    EXPECT_EQ(BM_OVERPAINT, GpiQueryBackMix(cv.hps));
    EXPECT_EQ(kBlack, cv.at(1, 1));
}

TEST_F(Gpi, EraseFillsWithTheBackground)
{
    Canvas cv(3, 2);
    // The canvas starts black, so an erase that did nothing would be counted as six wrong pixels.
    EXPECT_TRUE(GpiErase(cv.hps));
    EXPECT_EQ(0, countWrong(
                     cv.image(), [](LONG, LONG) { return true; }, kWhite, kBlack));
}

TEST_F(Gpi, BitBltCopiesTheSubRectangleTheRightWayUp)
{
    struct Case {
        const char *name;
        POINTL pts[3];  // target lower left, target upper right (exclusive), source lower left
    } cases[] = {
        {"inside both", {{2, 1}, {5, 3}, {1, 2}}},
        {"whole source", {{0, 0}, {kTagW, kTagH}, {0, 0}}},
        {"source left of the bitmap", {{0, 0}, {5, 4}, {-3, 1}}},
        {"source above the bitmap", {{1, 1}, {4, 6}, {2, 3}}},
        {"target past the right edge", {{8, 2}, {14, 5}, {0, 0}}},
        {"target below the bottom edge", {{1, -2}, {4, 2}, {0, 0}}},
    };
    TaggedSource src;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas dst(10, 7);
        // White occurs nowhere in the tagged image, so an untouched target pixel cannot be
        // mistaken for a copied one.
        dst.fill(CLR_WHITE);
        EXPECT_EQ(GPI_OK, GpiBitBlt(dst.hps, src.hps, 3, c.pts, ROP_SRCCOPY, BBO_IGNORE));
        const QImage img = dst.image();
        long wrong = 0;
        for (LONG y = 0; y < img.height(); ++y) {
            for (LONG x = 0; x < img.width(); ++x) {
                // Maps a target pixel back to its source pixel. For the first case, target (2, 1)
                // gives 2 - 2 + 1 = 1 and 1 - 1 + 2 = 2, so source (1, 2).
                const LONG sx = x - c.pts[0].x + c.pts[2].x, sy = y - c.pts[0].y + c.pts[2].y;
                const bool inTarget = x >= c.pts[0].x && x < c.pts[1].x && y >= c.pts[0].y && y < c.pts[1].y;
                const bool inSource = sx >= 0 && sx < kTagW && sy >= 0 && sy < kTagH;
                // Target pixels whose source lies outside the bitmap keep their old colour. With
                // the source starting at x = -3, columns 0 to 2 stay white and column 3 receives
                // source column 0.
                const QRgb want = inTarget && inSource ? tagColour(sx, sy) & 0xFFFFFF : kWhite;
                if (pixelAt(img, x, y) != want)
                    ++wrong;
            }
        }
        EXPECT_EQ(0, wrong);
    }
}

TEST_F(Gpi, BitBltWithinOnePsMovesOverlappingPixels)
{
    // Scrolling a strip by blitting a PS onto itself, in each direction.
    struct Case {
        const char *name;
        LONG dx, dy;
    } cases[] = {{"right", 1, 0}, {"left", -1, 0}, {"up", 0, 1}, {"down", 0, -1}, {"down and left", -2, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The blit changes the tagged bitmap itself, so each case needs a freshly loaded one.
        TaggedSource s;
        // Moves the 5 x 3 block with lower left (1, 1) by (dx, dy). The last case has its target
        // start at x = -1, so it is clipped at the left edge as well as overlapping.
        const POINTL pts[3] = {{1 + c.dx, 1 + c.dy}, {6 + c.dx, 4 + c.dy}, {1, 1}};
        ASSERT_EQ(GPI_OK, GpiBitBlt(s.hps, s.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
        const QImage img = qxt::bitmapPixels(s.tagged);
        long wrong = 0;
        for (LONG y = 0; y < kTagH; ++y) {
            for (LONG x = 0; x < kTagW; ++x) {
                const bool moved = x >= pts[0].x && x < pts[1].x && y >= pts[0].y && y < pts[1].y;
                // The expected colour is taken from the original pixel, not from what the bitmap
                // holds now. Moving right by 1, (3, 1) must hold the tag of (2, 1); a copy that
                // read pixels it had already overwritten would smear the tag of (1, 1) along the
                // row.
                const QRgb want = (moved ? tagColour(x - c.dx, y - c.dy) : tagColour(x, y)) & 0xFFFFFF;
                if (pixelAt(img, x, y) != want)
                    ++wrong;
            }
        }
        EXPECT_EQ(0, wrong);
    }
}

TEST_F(Gpi, BitBltWithFourPointsStretches)
{
    TaggedSource src;
    Canvas dst(8, 8);
    const POINTL pts[4] = {{0, 0}, {4, 4}, {2, 1}, {4, 3}};  // 2 x 2 source pixels to 4 x 4
    ASSERT_EQ(GPI_OK, GpiBitBlt(dst.hps, src.hps, 4, pts, ROP_SRCCOPY, BBO_IGNORE));
    // Each source pixel covers a 2 x 2 block: x = 0 and 1 show source column 2, x = 2 and 3 show
    // column 3.
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x)
            EXPECT_EQ(tagColour(2 + x / 2, 1 + y / 2) & 0xFFFFFF, dst.at(x, y)) << x << "," << y;
    // The upper right target corner is exclusive when stretching too, so column 4 and row 4 stay
    // untouched.
    EXPECT_EQ(kBlack, dst.at(4, 0));
    EXPECT_EQ(kBlack, dst.at(0, 4));
}

TEST_F(Gpi, BitBltRefusesBadArguments)
{
    TaggedSource src;
    Canvas dst(4, 4);
    Canvas gone(2, 2);
    // Keeps the value of a handle that was valid once. The canvas's own copy is cleared below so
    // that it no longer refers to the destroyed PS.
    const HPS stale = gone.hps;
    GpiSetBitmap(gone.hps, NULLHANDLE);
    GpiDestroyPS(gone.hps);
    gone.hps = NULLHANDLE;
    const POINTL pts[3] = {{0, 0}, {4, 4}, {0, 0}};
    WinGetLastError(0);
    // The count must match one of the two forms used here: 3 points for a plain copy, 4 for a
    // stretch.
    EXPECT_EQ(GPI_ERROR, GpiBitBlt(dst.hps, src.hps, 2, pts, ROP_SRCCOPY, BBO_IGNORE));
    EXPECT_EQ(PMERR_INV_LENGTH_OR_COUNT, WinGetLastError(0));
    EXPECT_EQ(GPI_ERROR, GpiBitBlt(dst.hps, src.hps, 3, nullptr, ROP_SRCCOPY, BBO_IGNORE));
    EXPECT_EQ(GPI_ERROR, GpiBitBlt(dst.hps, src.hps, 3, pts, 0x55, BBO_IGNORE));
    EXPECT_EQ(GPI_ERROR, GpiBitBlt(stale, src.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
    EXPECT_EQ(PMERR_INV_HPS, WinGetLastError(0));
    EXPECT_EQ(GPI_ERROR, GpiBitBlt(dst.hps, stale, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
    // None of the refused calls may have drawn anything.
    EXPECT_EQ(0, countWrong(
                     dst.image(), [](LONG, LONG) { return true; }, kBlack, kBlack));
}

TEST_F(Gpi, DrawBitmapPlacesTheSourcePartAtThePoint)
{
    struct Case {
        const char *name;
        // When set, a null source rectangle is passed. src must still hold the full bounds,
        // because the expected pixels are worked out from it.
        bool whole;
        RECTL src;
        POINTL at;
    } cases[] = {
        {"whole bitmap", true, {0, 0, kTagW, kTagH}, {1, 1}},
        {"part", false, {1, 1, 4, 3}, {5, 2}},
        {"part at the same place", false, {3, 2, 7, 5}, {3, 2}},
        {"part beyond the target's corner", false, {0, 0, 5, 5}, {8, 5}},
        {"part reaching outside the bitmap", false, {5, 4, 12, 9}, {0, 0}},
    };
    TaggedSource src;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas dst(11, 8);
        dst.fill(CLR_WHITE);
        // The bitmap stays selected in the source PS while it is drawn into another one; being
        // selected blocks deletion, not reading.
        EXPECT_TRUE(WinDrawBitmap(dst.hps, src.tagged, c.whole ? nullptr : &c.src, &c.at, 0, 0, DBM_NORMAL));
        const QImage img = dst.image();
        long wrong = 0;
        for (LONG y = 0; y < img.height(); ++y) {
            for (LONG x = 0; x < img.width(); ++x) {
                // The lower left of the part lands on the point: for the part {1, 1, 4, 3} at (5,
                // 2), target (5, 2) shows source (1, 1) and (7, 3) shows (3, 2).
                const LONG sx = x - c.at.x + c.src.xLeft, sy = y - c.at.y + c.src.yBottom;
                // The part is cut to the bitmap as well. Of {5, 4, 12, 9} only columns 5 to 7 and
                // rows 4 to 5 exist, so six pixels are drawn.
                const bool inPart = sx >= c.src.xLeft && sx < c.src.xRight && sy >= c.src.yBottom && sy < c.src.yTop &&
                                    sx < kTagW && sy < kTagH;
                if (pixelAt(img, x, y) != (inPart ? tagColour(sx, sy) & 0xFFFFFF : kWhite))
                    ++wrong;
            }
        }
        EXPECT_EQ(0, wrong);
    }
}

TEST_F(Gpi, DrawBitmapStretchesIntoARectangle)
{
    TaggedSource src;
    Canvas dst(6, 6);
    const RECTL part{0, 0, 2, 1};
    const RECTL to{1, 1, 5, 3};
    // With DBM_STRETCH the point argument is read as a whole target rectangle, hence the cast. The
    // 2 x 1 part fills 4 x 2 pixels, so columns 1 and 2 show source column 0 and columns 3 and 4
    // show column 1.
    EXPECT_TRUE(WinDrawBitmap(dst.hps, src.tagged, &part, reinterpret_cast<const POINTL *>(&to), 0, 0, DBM_STRETCH));
    EXPECT_EQ(tagColour(0, 0) & 0xFFFFFF, dst.at(1, 1));
    EXPECT_EQ(tagColour(0, 0) & 0xFFFFFF, dst.at(2, 2));
    EXPECT_EQ(tagColour(1, 0) & 0xFFFFFF, dst.at(4, 2));
    EXPECT_EQ(kBlack, dst.at(5, 1));
    EXPECT_EQ(kBlack, dst.at(1, 3));
}

TEST_F(Gpi, MemoryPsLifecycle)
{
    const HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    ASSERT_NE(NULLHANDLE, hdc);
    SIZEL size{850, 24};
    const HPS hps = GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC);
    ASSERT_NE(NULLHANDLE, hps);
    // One PS per device context; the DC stays open while it has one.
    EXPECT_EQ(NULLHANDLE, GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC));
    EXPECT_EQ(PMERR_DC_IS_ASSOCIATED, WinGetLastError(0));
    // The refused close must leave the DC usable, since the PS on it is used below and the DC is
    // closed for real later.
    EXPECT_EQ(DEV_ERROR, DevCloseDC(hdc));

    BITMAPINFOHEADER2 bmih{};
    bmih.cbFix = 64;
    bmih.cx = 850;
    bmih.cy = 24;
    bmih.cPlanes = 1;
    bmih.cBitCount = 24;
    const HBITMAP a = GpiCreateBitmap(hps, &bmih, 0, nullptr, nullptr);
    const HBITMAP b = GpiCreateBitmap(hps, &bmih, 0, nullptr, nullptr);
    ASSERT_NE(NULLHANDLE, a);
    ASSERT_NE(NULLHANDLE, b);
    EXPECT_NE(a, b);

    // GpiSetBitmap returns the bitmap selected before: none at first, then a, then b when b is
    // selected again. A failure is HBM_ERROR, which is distinct from the NULLHANDLE that means
    // there was none.
    EXPECT_EQ(NULLHANDLE, GpiSetBitmap(hps, a));
    EXPECT_EQ(a, GpiSetBitmap(hps, b));
    EXPECT_EQ(b, GpiSetBitmap(hps, b));
    // b is in use: it can be neither deleted nor selected elsewhere.
    EXPECT_FALSE(GpiDeleteBitmap(b));
    EXPECT_EQ(PMERR_BITMAP_IS_SELECTED, WinGetLastError(0));
    const HDC hdc2 = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const HPS hps2 = GpiCreatePS(0, hdc2, &size, PU_PELS | GPIA_ASSOC);
    EXPECT_EQ(HBM_ERROR, GpiSetBitmap(hps2, b));
    // a became free when b replaced it in the first PS, so another PS may take it.
    EXPECT_EQ(NULLHANDLE, GpiSetBitmap(hps2, a));

    // Destroying the PS releases its bitmap, not deletes it.
    EXPECT_TRUE(GpiDestroyPS(hps));
    EXPECT_TRUE(GpiDeleteBitmap(b));
    EXPECT_EQ(DEV_OK, DevCloseDC(hdc));
    EXPECT_TRUE(GpiDestroyPS(hps2));
    EXPECT_TRUE(GpiDeleteBitmap(a));
    EXPECT_EQ(DEV_OK, DevCloseDC(hdc2));

    // Everything is stale now.
    EXPECT_FALSE(GpiDestroyPS(hps));
    EXPECT_FALSE(GpiDeleteBitmap(a));
    EXPECT_EQ(DEV_ERROR, DevCloseDC(hdc));
    EXPECT_EQ(HBM_ERROR, GpiSetBitmap(hps, NULLHANDLE));
}

TEST_F(Gpi, DeviceContextAndPsOptionsAreChecked)
{
    EXPECT_EQ(DEV_ERROR, DevOpenDC(0, 5, "*", 0, nullptr, NULLHANDLE));
    EXPECT_EQ(PMERR_INV_OR_INCOMPAT_OPTIONS, WinGetLastError(0));
    SIZEL size{10, 10};
    EXPECT_EQ(NULLHANDLE, GpiCreatePS(0, 0x12345678u, &size, PU_PELS | GPIA_ASSOC));
    EXPECT_EQ(PMERR_INV_HDC, WinGetLastError(0));
    const HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    // None of these three refusals may tie up the DC. If one did, the valid call after them would
    // fail, because a DC takes only one PS.
    EXPECT_EQ(NULLHANDLE, GpiCreatePS(0, hdc, &size, GPIA_ASSOC));  // no units
    EXPECT_EQ(NULLHANDLE, GpiCreatePS(0, hdc, &size, PU_PELS));     // not associated
    EXPECT_EQ(NULLHANDLE, GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC | 0x80000000u));
    const HPS hps = GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC);
    EXPECT_NE(NULLHANDLE, hps);
    // A PS without a bitmap draws nowhere, and says so by succeeding.
    const RECTL rc{0, 0, 5, 5};
    EXPECT_TRUE(WinFillRect(hps, &rc, CLR_RED));
    // A memory PS is not a window PS.
    EXPECT_FALSE(WinReleasePS(hps));
    EXPECT_FALSE(WinEndPaint(hps));
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}

TEST_F(Gpi, CreateBitmapRefusesBadHeaders)
{
    // Supplies a valid PS, so each refusal below is due to the header or the options.
    Canvas cv(1, 1);
    struct Case {
        const char *name;
        // Each case spoils one thing in an otherwise valid header. The huge one would need 30000 *
        // 30000 * 3 = 2,700,000,000 bytes, more than a signed 32-bit size can hold.
        ULONG cbFix, cx, cy;
        USHORT planes, bits;
        ULONG options;
    } cases[] = {
        {"zero width", 64, 0, 10, 1, 24, 0},        {"zero height", 64, 10, 0, 1, 24, 0},
        {"two planes", 64, 10, 10, 2, 24, 0},       {"odd bit count", 64, 10, 10, 1, 7, 0},
        {"header too short", 12, 10, 10, 1, 24, 0}, {"header too long", 65, 10, 10, 1, 24, 0},
        {"huge", 64, 30000, 30000, 1, 24, 0},       {"initial bits asked for", 64, 10, 10, 1, 24, CBM_INIT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BITMAPINFOHEADER2 h{};
        h.cbFix = c.cbFix;
        h.cx = c.cx;
        h.cy = c.cy;
        h.cPlanes = c.planes;
        h.cBitCount = c.bits;
        EXPECT_EQ(NULLHANDLE, GpiCreateBitmap(cv.hps, &h, c.options, nullptr, nullptr));
        // Only the presence of an error is checked, not which one. The read also clears it for the
        // next case.
        EXPECT_NE(0u, WinGetLastError(0));
    }
    EXPECT_EQ(NULLHANDLE, GpiCreateBitmap(cv.hps, nullptr, 0, nullptr, nullptr));
    BITMAPINFOHEADER2 ok{};
    ok.cbFix = 16;  // the short form is enough
    ok.cx = 3;
    ok.cy = 2;
    ok.cPlanes = 1;
    ok.cBitCount = 4;
    const HBITMAP hbm = GpiCreateBitmap(cv.hps, &ok, 0, nullptr, nullptr);
    EXPECT_NE(NULLHANDLE, hbm);
    // The same header was accepted just above, so only the PS handle can be the reason for this
    // refusal.
    EXPECT_EQ(NULLHANDLE, GpiCreateBitmap(0x777u, &ok, 0, nullptr, nullptr));
    GpiDeleteBitmap(hbm);
}

TEST_F(Gpi, QueryBitmapInfoHeaderFillsOnlyCbFixBytes)
{
    Canvas cv(850, 24);
    BITMAPINFOHEADER2 h;
    // The pattern makes every byte the call writes visible, and every byte it leaves alone.
    std::memset(&h, 0xAB, sizeof h);
    // 16 bytes hold cbFix, cx, cy, cPlanes and cBitCount (4 + 4 + 4 + 2 + 2), so ulCompression is
    // the first field past the end.
    h.cbFix = 16;
    ASSERT_TRUE(GpiQueryBitmapInfoHeader(cv.hbm, &h));
    EXPECT_EQ(16u, h.cbFix);
    EXPECT_EQ(850u, h.cx);
    EXPECT_EQ(24u, h.cy);
    EXPECT_EQ(1, h.cPlanes);
    EXPECT_EQ(24, h.cBitCount);
    EXPECT_EQ(0xABABABABu, h.ulCompression);  // beyond cbFix: untouched

    h.cbFix = 64;
    ASSERT_TRUE(GpiQueryBitmapInfoHeader(cv.hbm, &h));
    EXPECT_EQ(0u, h.ulCompression);
    // Three bytes cannot even hold cbFix itself. The value stays in place for the next call, whose
    // expected error is about the handle, so a bad handle is reported ahead of a bad length.
    h.cbFix = 3;
    EXPECT_FALSE(GpiQueryBitmapInfoHeader(cv.hbm, &h));
    EXPECT_FALSE(GpiQueryBitmapInfoHeader(0x3000FFFFu, &h));
    EXPECT_EQ(PMERR_INV_HBITMAP, WinGetLastError(0));
}

TEST_F(Gpi, LoadBitmapFromResources)
{
    Canvas cv(1, 1);
    const HBITMAP hbm = GpiLoadBitmap(cv.hps, NULLHANDLE, kTaggedId, 0, 0);
    ASSERT_NE(NULLHANDLE, hbm);
    const QImage img = qxt::bitmapPixels(hbm);
    EXPECT_EQ(kTagW, img.width());
    EXPECT_EQ(kTagH, img.height());
    EXPECT_EQ(0, qxt::compareRect(img, RECTL{0, 0, kTagW, kTagH}, taggedImage(kTagW, kTagH), POINTL{0, 0}).count);

    // Stretched on request.
    const HBITMAP big = GpiLoadBitmap(cv.hps, NULLHANDLE, kTaggedId, 16, 12);
    ASSERT_NE(NULLHANDLE, big);
    // 16 x 12 is exactly double the size, so the far corner (15, 11) comes from source pixel (7,
    // 5).
    EXPECT_EQ(tagColour(7, 5) & 0xFFFFFF, pixelAt(qxt::bitmapPixels(big), 15, 11));

    // Two loads are two bitmaps: drawing into one leaves the other alone.
    Canvas holder(1, 1);
    GpiSetBitmap(holder.hps, big);
    holder.fill(CLR_WHITE);
    // Takes big out of the holder again; while selected it could not be deleted at the end of the
    // test.
    GpiSetBitmap(holder.hps, holder.hbm);
    const HBITMAP again = GpiLoadBitmap(cv.hps, NULLHANDLE, kTaggedId, 16, 12);
    EXPECT_EQ(tagColour(7, 5) & 0xFFFFFF, pixelAt(qxt::bitmapPixels(again), 15, 11));
    EXPECT_EQ(kWhite, pixelAt(qxt::bitmapPixels(big), 15, 11));
    EXPECT_EQ(tagColour(7, 5) & 0xFFFFFF, pixelAt(qxt::bitmapPixels(hbm), 7, 5));

    BITMAPINFOHEADER2 h{};
    h.cbFix = sizeof h;
    ASSERT_TRUE(GpiQueryBitmapInfoHeader(hbm, &h));
    EXPECT_EQ(static_cast<ULONG>(kTagW), h.cx);
    EXPECT_EQ(static_cast<ULONG>(kTagH), h.cy);
    for (HBITMAP b : {hbm, big, again})
        EXPECT_TRUE(GpiDeleteBitmap(b));
}

TEST_F(Gpi, TransparentPartsOfABitmapComeOutBlack)
{
    QImage img(3, 1, QImage::Format_ARGB32);
    // The same colour at alpha 0, 255 and 128. It is blended onto black, so the last one gives red
    // 200 * 128 / 255, about 100; the check allows 1 either way for rounding.
    img.setPixel(0, 0, qRgba(200, 100, 50, 0));
    img.setPixel(1, 0, qRgba(200, 100, 50, 255));
    img.setPixel(2, 0, qRgba(200, 100, 50, 128));
    ASSERT_TRUE(qxt::registerBitmap(7020, img));
    Canvas cv(1, 1);
    const HBITMAP hbm = GpiLoadBitmap(cv.hps, NULLHANDLE, 7020, 0, 0);
    const QImage got = qxt::bitmapPixels(hbm);
    EXPECT_EQ(kBlack, pixelAt(got, 0, 0));
    EXPECT_EQ(0xC86432u, pixelAt(got, 1, 0));
    EXPECT_NEAR(100, qRed(pixelAt(got, 2, 0)), 1);
    // The loaded bitmap is opaque even where the source was fully transparent.
    EXPECT_EQ(0xFF000000u, got.pixel(0, 0) & 0xFF000000u);
    GpiDeleteBitmap(hbm);
}

TEST_F(Gpi, LoadBitmapFailsSoftly)
{
    static const BYTE notAnImage[] = "definitely not a PNG";
    // Registering accepts bytes that are no image. Decoding fails only at load time, which the
    // table below expects as PMERR_INV_RESOURCE_DATA.
    ASSERT_TRUE(WinRegisterResource(RT_BITMAP, 7002, notAnImage, sizeof notAnImage));
    // Id 7003 must stay unregistered after these three refusals; a case below relies on it not
    // being found.
    EXPECT_FALSE(WinRegisterResource(RT_BITMAP, 7003, nullptr, 10));
    EXPECT_FALSE(WinRegisterResource(RT_BITMAP, 7003, notAnImage, 0));
    EXPECT_FALSE(WinRegisterResource(99, 7003, notAnImage, sizeof notAnImage));

    Canvas cv(1, 1);
    struct Case {
        const char *name;
        HPS hps;
        HMODULE hmod;
        ULONG id;
        LONG cx, cy;
        ULONG error;
    } cases[] = {
        {"unknown id", cv.hps, NULLHANDLE, 6999, 0, 0, PMERR_RESOURCE_NOT_FOUND},
        {"refused registration", cv.hps, NULLHANDLE, 7003, 0, 0, PMERR_RESOURCE_NOT_FOUND},
        {"undecodable data", cv.hps, NULLHANDLE, 7002, 0, 0, PMERR_INV_RESOURCE_DATA},
        {"another module", cv.hps, 5, kTaggedId, 0, 0, PMERR_RESOURCE_NOT_FOUND},
        {"negative size", cv.hps, NULLHANDLE, kTaggedId, -1, 4, PMERR_INV_BITMAP_DIMENSION},
        {"stale PS", 0x1FFFFFFFu, NULLHANDLE, kTaggedId, 0, 0, PMERR_INV_HPS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears leftovers, so the code read after the load belongs to this case.
        WinGetLastError(0);
        EXPECT_EQ(NULLHANDLE, GpiLoadBitmap(c.hps, c.hmod, c.id, c.cx, c.cy));
        EXPECT_EQ(c.error, WinGetLastError(0));
    }
    const POINTL at{0, 0};
    EXPECT_FALSE(WinDrawBitmap(cv.hps, NULLHANDLE, nullptr, &at, 0, 0, DBM_NORMAL));
    EXPECT_EQ(PMERR_INV_HBITMAP, WinGetLastError(0));
}

TEST_F(Gpi, RegisteringAnIdAgainReplacesIt)
{
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QImage blue(3, 1, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    Canvas cv(1, 1);
    ASSERT_TRUE(qxt::registerBitmap(7010, red));
    // Loaded before the id is registered again. It must keep its red pixels afterwards, because a
    // loaded bitmap does not follow the registration.
    const HBITMAP first = GpiLoadBitmap(cv.hps, NULLHANDLE, 7010, 0, 0);
    ASSERT_TRUE(qxt::registerBitmap(7010, blue));
    const HBITMAP second = GpiLoadBitmap(cv.hps, NULLHANDLE, 7010, 0, 0);
    EXPECT_EQ(0xFF0000u, pixelAt(qxt::bitmapPixels(first), 1, 1));
    // The two images differ in size as well as colour, so a width of 3 already shows that the new
    // one was loaded.
    EXPECT_EQ(3, qxt::bitmapPixels(second).width());
    EXPECT_EQ(0x0000FFu, pixelAt(qxt::bitmapPixels(second), 2, 0));
    GpiDeleteBitmap(first);
    GpiDeleteBitmap(second);
}

TEST_F(Gpi, ExtremeCoordinatesNeitherOverflowNorHang)
{
    Canvas cv(12, 9);
    // The width is INT_MAX - INT_MIN = 4294967295, which does not fit in a signed 32-bit value.
    // Clipping has to come before any such subtraction, or use a wider type.
    const RECTL huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_TRUE(WinFillRect(cv.hps, &huge, CLR_WHITE));
    EXPECT_EQ(0, countWrong(
                     cv.image(), [](LONG, LONG) { return true; }, kWhite, kBlack));

    // A diagonal from far away crosses the canvas on its diagonal.
    cv.fill(CLR_BLACK);
    GpiSetColor(cv.hps, CLR_WHITE);
    const POINTL farLow{INT_MIN, INT_MIN}, farHigh{INT_MAX, INT_MAX};
    // The line is about four billion pixels long, so it must be cut to the canvas before it is
    // stepped. Both axes span the same distance, which keeps it on x == y; the 12 x 9 canvas shows
    // nine pixels of it.
    GpiMove(cv.hps, &farLow);
    EXPECT_EQ(GPI_OK, GpiLine(cv.hps, &farHigh));
    EXPECT_EQ(0, countWrong(
                     cv.image(), [](LONG x, LONG y) { return x == y; }, kWhite, kBlack));
    // Long lines that miss the canvas draw nothing.
    const POINTL missA{-5000000, 100}, missB{5000000, 100000};
    GpiMove(cv.hps, &missA);
    EXPECT_EQ(GPI_OK, GpiLine(cv.hps, &missB));
    EXPECT_EQ(0, countWrong(
                     cv.image(), [](LONG x, LONG y) { return x == y; }, kWhite, kBlack));

    TaggedSource src;
    // Mapping target x = 0 to the source gives 0 - INT_MIN + INT_MAX = 4294967295. From here on
    // only the return values are checked, not the pixels.
    const POINTL pts[3] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}};
    EXPECT_EQ(GPI_OK, GpiBitBlt(cv.hps, src.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
    const POINTL stretchPts[4] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
    EXPECT_EQ(GPI_OK, GpiBitBlt(cv.hps, src.hps, 4, stretchPts, ROP_SRCCOPY, BBO_IGNORE));
    const RECTL part{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_TRUE(WinDrawBitmap(cv.hps, src.tagged, &part, &farHigh, 0, 0, DBM_NORMAL));
    EXPECT_TRUE(WinDrawBitmap(cv.hps, src.tagged, &part, &farLow, 0, 0, DBM_NORMAL));
}

TEST_F(Gpi, StaleHandlesFailEveryCall)
{
    Canvas cv(2, 2);
    const HPS hps = cv.hps;
    const HBITMAP hbm = cv.hbm;
    // Teardown by hand, in the order the handles require: the bitmap is deselected before it is
    // deleted, and the PS is destroyed before its DC is closed.
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(hps);
    DevCloseDC(cv.hdc);
    // The canvas must not hold on to handles that are already gone when its destructor runs.
    cv.hps = cv.hbm = cv.hdc = NULLHANDLE;

    const RECTL rc{0, 0, 1, 1};
    const POINTL pt{0, 0};
    POINTL box[TXTBOX_COUNT];
    BITMAPINFOHEADER2 h{};
    h.cbFix = sizeof h;
    // Three kinds of bad handle: one that was valid until just now, the null handle and an
    // arbitrary number.
    for (HPS bad : {hps, NULLHANDLE, 0xDEADBEEFu}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(WinFillRect(bad, &rc, CLR_RED));
        EXPECT_FALSE(GpiSetColor(bad, CLR_RED));
        EXPECT_EQ(CLR_ERROR, GpiQueryColor(bad));
        EXPECT_EQ(CLR_ERROR, GpiQueryBackColor(bad));
        EXPECT_EQ(BM_ERROR, GpiQueryBackMix(bad));
        EXPECT_FALSE(GpiMove(bad, &pt));
        EXPECT_EQ(GPI_ERROR, GpiLine(bad, &pt));
        EXPECT_EQ(GPI_ERROR, GpiCharStringAt(bad, &pt, 1, "x"));
        EXPECT_FALSE(GpiQueryTextBox(bad, 1, "x", TXTBOX_COUNT, box));
        EXPECT_FALSE(WinDrawBitmap(bad, hbm, nullptr, &pt, 0, 0, DBM_NORMAL));
        EXPECT_FALSE(GpiErase(bad));
        EXPECT_FALSE(GpiDestroyPS(bad));
        EXPECT_FALSE(WinReleasePS(bad));
        EXPECT_EQ(HBM_ERROR, GpiSetBitmap(bad, NULLHANDLE));
        // Here the bad value stands in the place of a device context.
        EXPECT_EQ(NULLHANDLE, GpiCreatePS(0, bad, nullptr, PU_PELS | GPIA_ASSOC));
    }
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
    EXPECT_FALSE(GpiQueryBitmapInfoHeader(hbm, &h));
    // A deleted bitmap yields a null image, so callers can tell it from a blank one.
    EXPECT_TRUE(qxt::bitmapPixels(hbm).isNull());
}
