// Presentation spaces of windows: drawing at any time and while painting,
// blits between windows and memory, and windows rendered as the user sees them.
#include "pm.h"
#include "qt/wininternal.h"
#include "render.h"
#include "scrollstrip.h"
#include "winloop.h"
#include "winsetup.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using qxt::pixelAt;

namespace {

// Draws through window and memory presentation spaces and compares the resulting pixels with
// expected colours, counting rows from the bottom. Two window procedures stand behind the tests:
// one fills whatever its paint clip allows and records it in a shared log, the other only
// validates, so its window keeps what a test drew. The fixture creates windows, settles their
// first painting and destroys them afterwards, while a global environment holds the application
// around all the tests. Results are read from the window's own image, from the screen or from a
// rendering. Screen checks wait in a message pump, because drawing gets there only after a
// repaint.
constexpr QRgb kWhite = 0xFFFFFF;
// These colours have a zero top byte. QImage::pixel on an RGB32 image returns 0xFF there, so its
// raw value would not equal them; compare them with what pixelAt returns.
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kGreen = 0x00FF00;
constexpr QRgb kBlue = 0x0000FF;

// Set once in SetUpTestSuite, before the first test of the suite runs, and then used for device
// contexts, presentation spaces and error queries.
HAB hab;

// Returns whether the condition came true within the limit. Callers assert on the result, so a
// repaint that does not arrive fails the test instead of letting it read old pixels.
bool pumpUntil(const std::function<bool()> &pred) { return qxt::pumpUntil(pred, 2000); }

// What the painting window saw and does: it fills everything it may with
// its colour, through WinBeginPaint's clip.
struct PaintLog {
    int paints = 0;
    // The rectangle WinBeginPaint reported for the latest paint, not the much larger one that was
    // filled.
    RECTL last{0, 0, 0, 0};
    LONG colour = CLR_RED;
};
// One record serves every GpiPaint window, and nothing resets it between tests. A test that
// depends on the count or the colour has to set them itself before it causes a paint.
PaintLog paintLog;

MRESULT paintProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL rc;
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rc);
        // Reaches far past every window made here on all four sides, so only the clip of the paint
        // PS limits what changes. A clip that is too wide shows up as stray coloured pixels.
        const RECTL all{-100, -100, 10000, 10000};
        WinFillRect(hps, &all, paintLog.colour);
        WinEndPaint(hps);
        ++paintLog.paints;
        paintLog.last = rc;
        return MRVOID;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A window that paints nothing itself: its image holds what was drawn.
MRESULT quietProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        // The empty begin and end pair is still needed: it validates the update region. Without it
        // the window would stay invalid and WM_PAINT would keep coming.
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinEndPaint(hps);
        return MRVOID;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The test owns the application, so that it ends before the process does
// and the font library's caches go with it.
class Toolkit : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static rather than locals of SetUp. The array ends in a null pointer, as main's does.
        static int argc = 1;
        static char name[] = "test_gpi_window";
        static char *argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        // The queue goes first, while the application still exists.
        WinDestroyMsgQueue(qxt::testQueue());
        delete app_;
    }

private:
    QApplication *app_ = nullptr;
};
// Registration has to happen before the tests run, so it is done by initialising this variable
// before main. The pointer itself is not needed: googletest takes ownership of the environment and
// deletes it.
const auto *kToolkit = ::testing::AddGlobalTestEnvironment(new Toolkit);

class GpiWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = qxt::testHab();
        // Called for its effect; the result is dropped. The queue is there before any class is
        // registered or window created.
        qxt::testQueue();
        ASSERT_TRUE(WinRegisterClass(hab, "GpiPaint", paintProc, 0, 0));
        ASSERT_TRUE(WinRegisterClass(hab, "GpiQuiet", quietProc, 0, 0));
    }
    void TearDown() override
    {
        // Only top-level windows are listed, since children are destroyed with their parent. A
        // test may already have destroyed its window; the result is ignored, so the second attempt
        // does no harm to the outcome.
        for (HWND hwnd : windows_)
            WinDestroyWindow(hwnd);
    }
    // The parent also serves as owner, and the new window goes on top of its siblings. Passing 0
    // as style creates a window that stays hidden.
    HWND make(const char *cls, HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE)
    {
        const HWND hwnd = WinCreateWindow(parent, cls, "", style, x, y, cx, cy, parent, HWND_TOP, 1, nullptr, nullptr);
        if (parent == HWND_DESKTOP)
            windows_.push_back(hwnd);
        return hwnd;
    }
    // Settles the window's pending painting.
    void settle(HWND hwnd)
    {
        // Sends the outstanding WM_PAINT at once, then lets the remaining events run. Without this
        // a late first paint could cover a test's drawing or be counted as one the test caused.
        WinUpdateWindow(hwnd);
        qxt::pumpIdle();
    }

private:
    std::vector<HWND> windows_;
};

}  // namespace

TEST_F(GpiWindow, DrawingOutsidePaintReachesTheScreen)
{
    const HWND hwnd = make("GpiQuiet", HWND_DESKTOP, 100, 100, 40, 30);
    ASSERT_NE(NULLHANDLE, hwnd);
    settle(hwnd);
    const HPS hps = WinGetPS(hwnd);
    ASSERT_NE(NULLHANDLE, hps);
    const RECTL all{0, 0, 40, 30};
    WinFillRect(hps, &all, CLR_WHITE);
    // Right and top edges are exclusive: this covers columns 2 to 4 and rows 3 to 5. Hence (4, 5)
    // is red below, while (5, 3) and (2, 6) stay white.
    const RECTL box{2, 3, 5, 6};
    EXPECT_TRUE(WinFillRect(hps, &box, CLR_RED));
    GpiSetColor(hps, CLR_BLUE);
    // Unlike a rectangle, a line includes its end point, so ending at 39 colours all 40 columns.
    const POINTL a{0, 0}, b{39, 0};
    GpiMove(hps, &a);
    EXPECT_EQ(GPI_OK, GpiLine(hps, &b));
    EXPECT_TRUE(WinReleasePS(hps));

    // What the screen shows once the window system has repainted: the line
    // is the bottom row.
    ASSERT_TRUE(pumpUntil([&] { return pixelAt(qxt::screenPixels(hwnd), 4, 5) == kRed; }));
    const QImage seen = qxt::screenPixels(hwnd);
    // Sizes are asserted before any pixel is read, so the loop over 40 columns stays inside the
    // image.
    ASSERT_EQ(40, seen.width());
    ASSERT_EQ(30, seen.height());
    for (LONG x = 0; x < 40; ++x)
        EXPECT_EQ(kBlue, pixelAt(seen, x, 0)) << x;
    EXPECT_EQ(kWhite, pixelAt(seen, 0, 1));
    EXPECT_EQ(kRed, pixelAt(seen, 2, 3));
    EXPECT_EQ(kWhite, pixelAt(seen, 5, 3));
    EXPECT_EQ(kWhite, pixelAt(seen, 2, 6));
    // The widget's image, the screen and a rendering agree.
    EXPECT_EQ(0, qxt::compareRect(seen, all, qxt::windowPixels(hwnd), POINTL{0, 0}).count);
    EXPECT_EQ(0, qxt::compareRect(seen, all, qxt::renderWindow(hwnd), POINTL{0, 0}).count);

    // Pixels put into the image behind the window system's back stay off the
    // screen: the screen shows only what drawing calls reported.
    qxp::windowImage(hwnd)->setPixel(30, 30 - 1 - 20, qRgb(0, 255, 0));
    // A reported one-pixel fill serves as the signal: once it shows on the screen, an update has
    // run after the direct write. If (30, 20) is still white then, that update did not carry the
    // unreported pixel along.
    const HPS again = WinGetPS(hwnd);
    const RECTL spot{10, 10, 11, 11};
    WinFillRect(again, &spot, CLR_RED);
    WinReleasePS(again);
    ASSERT_TRUE(pumpUntil([&] { return pixelAt(qxt::screenPixels(hwnd), 10, 10) == kRed; }));
    EXPECT_EQ(kWhite, pixelAt(qxt::screenPixels(hwnd), 30, 20));
}

TEST_F(GpiWindow, BeginPaintGivesAndClipsToTheUpdateRectangle)
{
    // The first, full paint must be white, so that the green of the second paint stands out
    // against it.
    paintLog.colour = CLR_WHITE;
    const HWND hwnd = make("GpiPaint", HWND_DESKTOP, 50, 50, 60, 40);
    settle(hwnd);
    // Clears the count and rectangle left by the first paint. This also puts the colour back to
    // red, so green has to be set afterwards.
    paintLog = PaintLog{};
    paintLog.colour = CLR_GREEN;

    const RECTL dirty{10, 5, 20, 12};
    ASSERT_TRUE(WinInvalidateRect(hwnd, &dirty, FALSE));
    ASSERT_TRUE(pumpUntil([] { return paintLog.paints > 0; }));
    EXPECT_EQ(1, paintLog.paints);
    EXPECT_EQ(dirty.xLeft, paintLog.last.xLeft);
    EXPECT_EQ(dirty.yBottom, paintLog.last.yBottom);
    EXPECT_EQ(dirty.xRight, paintLog.last.xRight);
    EXPECT_EQ(dirty.yTop, paintLog.last.yTop);

    ASSERT_TRUE(pumpUntil([&] { return pixelAt(qxt::renderWindow(hwnd), 10, 5) == kGreen; }));
    const QImage seen = qxt::renderWindow(hwnd);
    // Counts over the whole window instead of sampling: the 10 by 7 dirty pixels must be green and
    // the remaining 2330 white. A clip off by one on any side gives a nonzero count.
    long wrong = 0;
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 60; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 12;
            wrong += pixelAt(seen, x, y) != (inside ? kGreen : kWhite);
        }
    EXPECT_EQ(0, wrong);
}

TEST_F(GpiWindow, BeginPaintWithoutAnUpdateDrawsNothing)
{
    const HWND hwnd = make("GpiQuiet", HWND_DESKTOP, 10, 10, 20, 20);
    settle(hwnd);
    // An ordinary PS is not bound to the update region, so it can whiten the settled window
    // although nothing there is invalid.
    const HPS whole = WinGetPS(hwnd);
    const RECTL all{0, 0, 20, 20};
    WinFillRect(whole, &all, CLR_WHITE);
    WinReleasePS(whole);

    // Starts with a width of 2, so the zero width expected below can only come from WinBeginPaint
    // writing an empty rectangle.
    RECTL rc{1, 2, 3, 4};
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rc);
    ASSERT_NE(NULLHANDLE, hps);
    EXPECT_EQ(0, rc.xRight - rc.xLeft);
    WinFillRect(hps, &all, CLR_RED);
    EXPECT_TRUE(WinEndPaint(hps));
    EXPECT_EQ(kWhite, pixelAt(qxt::windowPixels(hwnd), 5, 5));
    EXPECT_FALSE(WinEndPaint(hps));  // ended
}

TEST_F(GpiWindow, APaintPsLeftOpenEndsAtTheNextPaint)
{
    // Procedures may leave the end of painting to the default procedure.
    const HWND hwnd = make("GpiQuiet", HWND_DESKTOP, 10, 10, 20, 20);
    settle(hwnd);
    const HPS first = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    ASSERT_NE(NULLHANDLE, first);
    // The second begin ends the first PS implicitly. The handles must differ, or a procedure still
    // holding the old one would draw into, or end, the new paint; the checks below show that the
    // old handle is refused while the new one ends normally.
    const HPS second = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    ASSERT_NE(NULLHANDLE, second);
    EXPECT_NE(first, second);
    const RECTL rc{0, 0, 1, 1};
    EXPECT_FALSE(WinFillRect(first, &rc, CLR_RED));
    EXPECT_FALSE(WinEndPaint(first));
    EXPECT_TRUE(WinEndPaint(second));
}

TEST_F(GpiWindow, BlitsBetweenWindowsAndMemory)
{
    // The info zone's title: drawn once into a memory canvas, copied into a
    // strip of the window at an offset.
    const HWND hwnd = make("GpiQuiet", HWND_DESKTOP, 10, 10, 50, 20);
    settle(hwnd);
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{80, 10};
    const HPS mem = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    BITMAPINFOHEADER2 bmih{};
    bmih.cbFix = sizeof bmih;
    bmih.cx = 80;
    bmih.cy = 10;
    bmih.cPlanes = 1;
    bmih.cBitCount = 24;
    const HBITMAP hbm = GpiCreateBitmap(mem, &bmih, 0, nullptr, nullptr);
    // The memory PS draws into whichever bitmap is selected, so this has to come before the fills.
    GpiSetBitmap(mem, hbm);
    // Columns 0..29 red, 30..79 blue; the bottom row green.
    const RECTL red{0, 0, 30, 10}, blue{30, 0, 80, 10}, green{0, 0, 80, 1};
    WinFillRect(mem, &red, CLR_RED);
    WinFillRect(mem, &blue, CLR_BLUE);
    // Filled last because it overlaps row 0 of both the red and the blue part.
    WinFillRect(mem, &green, CLR_GREEN);

    const HPS hps = WinGetPS(hwnd);
    const RECTL all{0, 0, 50, 20};
    WinFillRect(hps, &all, CLR_WHITE);
    // Target lower left, target upper right (exclusive), then source lower left. With three points
    // the size is kept, here 40 by 10, so target column x shows source column x + 22. The change
    // from red to blue at source column 30 therefore lands on target column 8.
    const POINTL pts[3] = {{3, 5}, {43, 15}, {25, 0}};
    EXPECT_EQ(GPI_OK, GpiBitBlt(hps, mem, 3, pts, ROP_SRCCOPY, BBO_IGNORE));
    WinReleasePS(hps);

    const QImage img = qxt::windowPixels(hwnd);
    EXPECT_EQ(kRed, pixelAt(img, 3, 6));     // source column 25
    EXPECT_EQ(kRed, pixelAt(img, 7, 6));     // source column 29
    EXPECT_EQ(kBlue, pixelAt(img, 8, 6));    // source column 30
    EXPECT_EQ(kGreen, pixelAt(img, 20, 5));  // source row 0 lands on the strip's bottom
    EXPECT_EQ(kBlue, pixelAt(img, 42, 14));
    EXPECT_EQ(kWhite, pixelAt(img, 43, 14));
    EXPECT_EQ(kWhite, pixelAt(img, 20, 15));
    EXPECT_EQ(kWhite, pixelAt(img, 2, 6));
    EXPECT_EQ(kWhite, pixelAt(img, 20, 4));

    // And back: the window's pixels into the memory bitmap.
    const POINTL back[3] = {{0, 0}, {10, 10}, {3, 5}};
    const HPS from = WinGetPS(hwnd);
    EXPECT_EQ(GPI_OK, GpiBitBlt(mem, from, 3, back, ROP_SRCCOPY, BBO_IGNORE));
    WinReleasePS(from);
    EXPECT_EQ(kGreen, pixelAt(qxt::bitmapPixels(hbm), 5, 0));
    EXPECT_EQ(kRed, pixelAt(qxt::bitmapPixels(hbm), 0, 1));

    // A bitmap cannot be deleted while it is selected, so it is taken out first. The PS then goes
    // before the device context it is associated with.
    GpiSetBitmap(mem, NULLHANDLE);
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(mem);
    DevCloseDC(hdc);
}

TEST_F(GpiWindow, DrawBitmapPartAtItsOwnCoordinates)
{
    // The main window's background: the part of the bitmap under the update
    // rectangle goes to the same coordinates.
    QImage tagged(30, 20, QImage::Format_RGB32);
    // Each pixel encodes its own position, so a copy shifted by even one pixel differs. The
    // factors keep the values within a byte (29 * 8 = 232, 19 * 12 = 228), and 19 - y turns
    // bottom-up rows into QImage's top-down ones.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            tagged.setPixel(x, 19 - y, qRgb(x * 8, y * 12, 50));
    ASSERT_TRUE(qxt::registerBitmap(7100, tagged));
    const HWND hwnd = make("GpiQuiet", HWND_DESKTOP, 10, 10, 30, 20);
    settle(hwnd);
    const HPS hps = WinGetPS(hwnd);
    // With no module handle the bitmap is found by the number it was registered under; zero width
    // and height keep its own size.
    const HBITMAP hbm = GpiLoadBitmap(hps, NULLHANDLE, 7100, 0, 0);
    ASSERT_NE(NULLHANDLE, hbm);
    const RECTL all{0, 0, 30, 20};
    WinFillRect(hps, &all, CLR_WHITE);
    const RECTL part{3, 3, 23, 17};
    // The target corner equals the part's own lower-left corner. Drawing at (0, 0) instead would
    // shift the picture by three pixels both ways.
    const POINTL at{part.xLeft, part.yBottom};
    EXPECT_TRUE(WinDrawBitmap(hps, hbm, &part, &at, 0, 0, DBM_NORMAL));
    WinReleasePS(hps);
    const qxt::Mismatch m = qxt::compareWindowWithBitmap(hwnd, part, hbm, at);
    EXPECT_EQ(0, m.count) << m.describe();
    EXPECT_EQ(kWhite, pixelAt(qxt::windowPixels(hwnd), 2, 3));
    EXPECT_EQ(kWhite, pixelAt(qxt::windowPixels(hwnd), 23, 16));
    // The helper does see a difference when there is one.
    EXPECT_EQ(30 * 20 - 20 * 14, qxt::compareWindowWithBitmap(hwnd, all, hbm, POINTL{0, 0}).count);
    GpiDeleteBitmap(hbm);
}

TEST_F(GpiWindow, TextInTheWindowFont)
{
    // A window PS measures and draws in the window's font presentation
    // parameter, the same way a memory PS does in that font.
    const HWND hwnd = make("GpiQuiet", HWND_DESKTOP, 10, 10, 200, 40);
    static const char font[] = "20.Helv";
    // The length includes the terminating zero. The font is set before WinGetPS, so the PS
    // obtained below is expected to start with it.
    ASSERT_TRUE(WinSetPresParam(hwnd, PP_FONTNAMESIZE, sizeof font, const_cast<char *>(font)));
    settle(hwnd);
    const HPS hps = WinGetPS(hwnd);
    POINTL big[TXTBOX_COUNT], small[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(hps, 5, "Quavx", TXTBOX_COUNT, big));
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    // This PS only measures, so one pixel is enough. It keeps its default font, and the window's
    // text must come out more than one and a half times as wide.
    SIZEL size{1, 1};
    const HPS mem = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    ASSERT_TRUE(GpiQueryTextBox(mem, 5, "Quavx", TXTBOX_COUNT, small));
    EXPECT_GT(big[TXTBOX_CONCAT].x, small[TXTBOX_CONCAT].x * 3 / 2);

    const RECTL all{0, 0, 200, 40};
    WinFillRect(hps, &all, CLR_WHITE);
    const POINTL at{4, 10};
    GpiSetColor(hps, CLR_BLACK);
    GpiSetBackColor(hps, CLR_PALEGRAY);
    // Makes the whole character box take the background colour. With the background left alone,
    // only the glyph strokes would differ from white, and the edges of the box could not be
    // probed.
    GpiSetBackMix(hps, BM_OVERPAINT);
    EXPECT_EQ(GPI_OK, GpiCharStringAt(hps, &at, 5, "Quavx"));
    WinReleasePS(hps);
    // The overpainted box is exactly the measured box.
    const QImage img = qxt::windowPixels(hwnd);
    // The measured corners are offsets from the start point. The box covers columns at.x to at.x +
    // w - 1, and rows from at.y plus the bottom-left offset up to one below at.y plus the top-left
    // offset. Each check for white probes a pixel just outside one of the four sides.
    const LONG w = big[TXTBOX_CONCAT].x;
    EXPECT_NE(kWhite, pixelAt(img, at.x, at.y));
    EXPECT_NE(kWhite, pixelAt(img, at.x + w - 1, at.y + big[TXTBOX_TOPLEFT].y - 1));
    EXPECT_EQ(kWhite, pixelAt(img, at.x + w, at.y));
    EXPECT_EQ(kWhite, pixelAt(img, at.x - 1, at.y));
    EXPECT_EQ(kWhite, pixelAt(img, at.x + 1, at.y + big[TXTBOX_TOPLEFT].y));
    EXPECT_EQ(kWhite, pixelAt(img, at.x + 1, at.y + big[TXTBOX_BOTTOMLEFT].y - 1));
    GpiDestroyPS(mem);
    DevCloseDC(hdc);
}

TEST_F(GpiWindow, PsOfADestroyedWindowFailsSoftly)
{
    const HWND hwnd = make("GpiQuiet", HWND_DESKTOP, 10, 10, 20, 20);
    // Obtained while the window still lives, so that the handle outlasts its window.
    const HPS hps = WinGetPS(hwnd);
    ASSERT_NE(NULLHANDLE, hps);
    ASSERT_TRUE(WinDestroyWindow(hwnd));
    const RECTL rc{0, 0, 5, 5};
    const POINTL pt{1, 1};
    EXPECT_FALSE(WinFillRect(hps, &rc, CLR_RED));
    // Read straight after the failed fill, before another failing call can replace the error code.
    EXPECT_EQ(PMERR_INVALID_HWND, WinGetLastError(hab));
    EXPECT_EQ(GPI_ERROR, GpiLine(hps, &pt));
    EXPECT_EQ(GPI_ERROR, GpiCharStringAt(hps, &pt, 2, "ab"));
    // Releasing still succeeds, so code that holds a PS across the destruction of its window can
    // give it back in the usual way.
    EXPECT_TRUE(WinReleasePS(hps));
    EXPECT_EQ(NULLHANDLE, WinGetPS(hwnd));
    EXPECT_EQ(NULLHANDLE, WinBeginPaint(hwnd, NULLHANDLE, nullptr));
}

// What WinScrollWindow should leave in an image: inside area, the pixels
// whose source (d back) lies in the scroll rectangle took its old value; the
// rest is as it was.
QImage scrolledByHand(const QImage &old, const RECTL &scroll, const RECTL &area, LONG dx, LONG dy)
{
    // Pixels are read from the old image and written to a copy. Moving them within one image could
    // read pixels already overwritten, depending on the direction.
    QImage out = old.copy();
    const int h = old.height();
    for (LONG y = area.yBottom; y < area.yTop; ++y)
        for (LONG x = area.xLeft; x < area.xRight; ++x) {
            // With dx = -1 and a scroll rectangle ending at 45, column 43 takes old column 44.
            // Column 44 would need column 45, which lies outside, so it keeps its old value.
            const LONG sx = x - dx, sy = y - dy;
            if (sx >= scroll.xLeft && sx < scroll.xRight && sy >= scroll.yBottom && sy < scroll.yTop)
                out.setPixel(x, h - 1 - y, old.pixel(sx, h - 1 - sy));
        }
    return out;
}

bool sameRect(const RECTL &a, const RECTL &b)
{
    return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

std::string describe(const RECTL &r)
{
    // Same order as a RECTL initialiser, so a failure message can be held directly against the
    // table of cases.
    return "{" + std::to_string(r.xLeft) + ", " + std::to_string(r.yBottom) + ", " + std::to_string(r.xRight) + ", " +
           std::to_string(r.yTop) + "}";
}

TEST_F(GpiWindow, ScrollMovesTheBitsAndReportsOnlyWhatCameIn)
{
    const RECTL strip{5, 4, 45, 24};
    const RECTL none{0, 0, 0, 0};
    struct Case {
        const char *what;
        LONG dx, dy;
        const RECTL *clip;
        RECTL area;  // where bits may change
        LONG result;
        RECTL update;
    };
    const RECTL rightPart{20, 4, 45, 24};
    const RECTL tall{20, 0, 60, 30};
    // The expected update is the bounding box of what no bits were moved into. Moving right by one
    // into a clip starting at column 20 fills it from columns 19 to 43, all inside the strip, so
    // nothing comes in. Moving left and down uncovers column 44 and row 23; that region is not one
    // rectangle, and its bounding box is the whole strip.
    const Case cases[] = {
        {"left by one", -1, 0, nullptr, strip, RGN_RECT, {44, 4, 45, 24}},
        {"right by two", 2, 0, nullptr, strip, RGN_RECT, {5, 4, 7, 24}},
        {"up by three", 0, 3, nullptr, strip, RGN_RECT, {5, 4, 45, 7}},
        {"left and down: an L around the rest", -1, -1, nullptr, strip, RGN_COMPLEX, {5, 4, 45, 24}},
        {"further than the strip is wide", -100, 0, nullptr, strip, RGN_RECT, {5, 4, 45, 24}},
        {"not at all", 0, 0, nullptr, strip, RGN_NULL, none},
        {"into a clip from the strip's part outside it", 1, 0, &rightPart, rightPart, RGN_NULL, none},
        {"left by one inside a clip that reaches past the strip", -1, 0, &tall, rightPart, RGN_RECT, {44, 4, 45, 24}},
    };
    const HWND hwnd = make("GpiPaint", HWND_DESKTOP, 100, 100, 60, 30);
    settle(hwnd);
    qxt::ScrollStrip bars(strip);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bars.copy(hwnd);
        // Clears anything still waiting to be painted, so an update rectangle found after the
        // scroll can only come from the scroll itself.
        WinValidateRect(hwnd, nullptr, FALSE);
        const QImage before = qxt::windowPixels(hwnd);
        // Filled with -1 so that a call which leaves it alone is noticed, even in the cases that
        // expect an empty rectangle of zeros.
        RECTL update{-1, -1, -1, -1};
        EXPECT_EQ(c.result, WinScrollWindow(hwnd, c.dx, c.dy, &strip, c.clip, NULLHANDLE, &update, 0));
        EXPECT_TRUE(sameRect(update, c.update)) << describe(update);
        const QImage want = scrolledByHand(before, strip, c.area, c.dx, c.dy);
        EXPECT_EQ(0, qxt::compareRect(qxt::windowPixels(hwnd), RECTL{0, 0, 60, 30}, want, POINTL{0, 0}).count)
            << qxt::compareRect(qxt::windowPixels(hwnd), RECTL{0, 0, 60, 30}, want, POINTL{0, 0}).describe();
        RECTL invalid;
        EXPECT_FALSE(WinQueryUpdateRect(hwnd, &invalid)) << "invalid without SW_INVALIDATERGN: " << describe(invalid);

        // Asked to, it makes what came in invalid, and nothing else.
        bars.copy(hwnd);
        WinValidateRect(hwnd, nullptr, FALSE);
        // No rectangle is requested this time: the window's own update region must now carry the
        // same answer.
        EXPECT_EQ(c.result, WinScrollWindow(hwnd, c.dx, c.dy, &strip, c.clip, NULLHANDLE, nullptr, SW_INVALIDATERGN));
        if (c.result == RGN_NULL) {
            EXPECT_FALSE(WinQueryUpdateRect(hwnd, &invalid));
        } else {
            ASSERT_TRUE(WinQueryUpdateRect(hwnd, &invalid));
            EXPECT_TRUE(sameRect(invalid, c.update)) << describe(invalid);
        }
        // Leaves nothing pending for the next case, or for the part after the loop.
        WinValidateRect(hwnd, nullptr, FALSE);
    }

    // What waited to be painted moves along with the bits.
    const RECTL pending{10, 10, 12, 12};
    WinInvalidateRect(hwnd, &pending, FALSE);
    // Null rectangles scroll the whole window. The pending columns 10 to 11 move to 15 and 16, so
    // the update must reach 12 + 5 = 17 on the right, yet still cover the old place from column
    // 10.
    EXPECT_EQ(RGN_RECT, WinScrollWindow(hwnd, 5, 0, nullptr, nullptr, NULLHANDLE, nullptr, 0));
    RECTL invalid;
    ASSERT_TRUE(WinQueryUpdateRect(hwnd, &invalid));
    EXPECT_TRUE(invalid.xLeft <= 10 && invalid.xRight >= 17 && invalid.yBottom <= 10 && invalid.yTop >= 12)
        << describe(invalid);

    EXPECT_EQ(RGN_ERROR, WinScrollWindow(0x7777u, 1, 0, nullptr, nullptr, NULLHANDLE, nullptr, 0));
    EXPECT_EQ(PMERR_INVALID_HWND, WinGetLastError(hab));
}

TEST_F(GpiWindow, AScrolledStripShowsWhatAFullCopyWouldAtEveryStep)
{
    // Two windows: one scrolled a step at a time, one given the whole strip
    // anew each time, as the info zone did before it scrolled.
    const RECTL strip{5, 4, 45, 24};
    const HWND scrolled = make("GpiQuiet", HWND_DESKTOP, 100, 100, 60, 30);
    const HWND copied = make("GpiQuiet", HWND_DESKTOP, 200, 100, 60, 30);
    // Both windows start white all over, so the full-window comparison below also catches a scroll
    // that touches pixels outside the strip.
    for (HWND h : {scrolled, copied}) {
        settle(h);
        const HPS hps = WinGetPS(h);
        const RECTL all{0, 0, 60, 30};
        WinFillRect(hps, &all, CLR_WHITE);
        WinReleasePS(hps);
    }
    qxt::ScrollStrip a(strip), b(strip);
    // The starting offset keeps every position in the walk positive; the lowest one reached is 54.
    a.offset = b.offset = 60;
    a.copy(scrolled);
    // Forward, back at the turn, jumps, and one further than the strip.
    for (LONG by : {1, 1, 1, 1, 3, -1, -1, -1, -7, 2, 40, -45, 1}) {
        SCOPED_TRACE("step " + std::to_string(by) + " to offset " + std::to_string(a.offset + by));
        RECTL update;
        EXPECT_EQ(RGN_RECT, a.step(scrolled, by, &update));
        // The part that comes in cannot be wider than the 40-column strip. A step of 3 exposes
        // columns 42 to 44 at the right, one of -7 columns 5 to 11 at the left, and one of -45 the
        // whole strip.
        const LONG n = std::min<LONG>(std::abs(by), 40);
        const RECTL band = by > 0 ? RECTL{45 - n, 4, 45, 24} : RECTL{5, 4, 5 + n, 24};
        EXPECT_TRUE(sameRect(update, band)) << describe(update);
        // Takes the offset that the step left behind, so the full copy shows the same position as
        // the scrolled window.
        b.offset = a.offset;
        b.copy(copied);
        const qxt::Mismatch m =
            qxt::compareRect(qxt::windowPixels(scrolled), RECTL{0, 0, 60, 30}, qxt::windowPixels(copied), POINTL{0, 0});
        EXPECT_EQ(0, m.count) << m.describe();
    }
    // The screen shows the image; so it does after the window was away.
    ASSERT_TRUE(pumpUntil([&] {
        return qxt::compareRect(qxt::screenPixels(scrolled), RECTL{0, 0, 60, 30}, qxt::windowPixels(copied),
                                POINTL{0, 0})
                   .count == 0;
    }));
    WinShowWindow(scrolled, FALSE);
    // Lets the hiding take effect before the window is shown again; otherwise the two calls might
    // cancel out without a repaint.
    qxt::pumpIdle();
    WinShowWindow(scrolled, TRUE);
    EXPECT_TRUE(pumpUntil([&] {
        return qxt::compareRect(qxt::screenPixels(scrolled), RECTL{0, 0, 60, 30}, qxt::windowPixels(copied),
                                POINTL{0, 0})
                   .count == 0;
    }));
}

TEST_F(GpiWindow, RenderShowsVisibleChildrenAtTheirPlaces)
{
    paintLog.colour = CLR_WHITE;
    const HWND parent = make("GpiPaint", HWND_DESKTOP, 10, 10, 60, 40);
    const HWND child = make("GpiQuiet", parent, 5, 4, 10, 8);
    const HWND hidden = make("GpiQuiet", parent, 30, 20, 10, 8, 0);
    settle(parent);
    for (HWND h : {child, hidden}) {
        const HPS hps = WinGetPS(h);
        const RECTL all{0, 0, 10, 8};
        // The hidden window is filled as well, in red, so that it would stand out against the
        // white parent if the rendering included it.
        WinFillRect(hps, &all, h == child ? CLR_BLUE : CLR_RED);
        WinReleasePS(hps);
    }
    ASSERT_TRUE(pumpUntil([&] { return pixelAt(qxt::renderWindow(parent), 5, 4) == kBlue; }));
    const QImage seen = qxt::renderWindow(parent);
    // The child covers columns 5 to 14 and rows 4 to 11. This is its last pixel; the next three
    // checks lie just past its right, left and top edges.
    EXPECT_EQ(kBlue, pixelAt(seen, 14, 11));
    EXPECT_EQ(kWhite, pixelAt(seen, 15, 11));
    EXPECT_EQ(kWhite, pixelAt(seen, 4, 4));
    EXPECT_EQ(kWhite, pixelAt(seen, 5, 12));
    EXPECT_EQ(kWhite, pixelAt(seen, 32, 22));  // the hidden child is not seen

    const std::string path = qxtest::TempDir() + "/render.png";
    ASSERT_TRUE(qxt::renderWindowToPng(parent, path));
    QImage loaded(QString::fromStdString(path));
    ASSERT_FALSE(loaded.isNull());
    // The PNG reader chooses its own pixel format, so the loaded image is converted to RGB32
    // before it is compared with the rendering.
    EXPECT_EQ(
        0,
        qxt::compareRect(loaded.convertToFormat(QImage::Format_RGB32), RECTL{0, 0, 60, 40}, seen, POINTL{0, 0}).count);
    EXPECT_TRUE(qxt::renderWindow(0x7777u).isNull());
    EXPECT_FALSE(qxt::renderWindowToPng(0x7777u, path));
}
