// Text in presentation spaces: where it lands, how wide it measures, what
// CHS_OPAQUE and the back mix paint, and the presentation-parameter fonts.
#include "pm.h"
#include "qt/gpifont.h"
#include "canvas.h"
#include "render.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

#include <climits>
#include <cstring>
#include <string>

using qxt::pixelAt;

namespace {

using qxt::Canvas;

// Text needs the toolkit. The test owns the application, so that it ends
// before the process does and the font library's caches go with it.
class Toolkit : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static and outlast SetUp.
        static int argc = 1;
        static char name[] = "test_gpi_text";
        static char *argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        qxt::testHab();
    }
    void TearDown() override { delete app_; }

private:
    QApplication *app_ = nullptr;
};
// The constant exists for its initializer: it registers the environment during static
// initialization, before the tests run. GoogleTest takes ownership of the Toolkit and calls SetUp
// before the first test and TearDown after the last.
const auto *kToolkit = ::testing::AddGlobalTestEnvironment(new Toolkit);

// The top byte is zero because pixelAt results are compared in that form. A value from qRgb
// carries alpha 0xFF and would not be equal.
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kGreen = 0x00FF00;

// The bounding box of the pixels that differ from the background, in
// lower-left coordinates; empty (xRight <= xLeft) without ink.
RECTL inkBox(const QImage &img, QRgb background)
{
    // The box starts inside out, so the first ink pixel replaces all four sides. A 60 by 40 image
    // without ink returns {60, 40, -1, -1}, which callers recognize by xRight <= xLeft.
    RECTL box{img.width(), img.height(), -1, -1};
    for (LONG y = 0; y < img.height(); ++y) {
        for (LONG x = 0; x < img.width(); ++x) {
            if (pixelAt(img, x, y) == background)
                continue;
            box.xLeft = std::min(box.xLeft, x);
            box.yBottom = std::min(box.yBottom, y);
            // Right and top are exclusive: a single ink pixel at (5, 9) gives {5, 9, 6, 10}.
            box.xRight = std::max(box.xRight, x + 1);
            box.yTop = std::max(box.yTop, y + 1);
        }
    }
    return box;
}

// Points are relative to the start of the text, with y growing upwards from the baseline. A top of
// 11 and a bottom of -3 read as ascent 11 and descent 3, both positive.
struct TextBox {
    POINTL p[TXTBOX_COUNT];
    LONG width() const { return p[TXTBOX_TOPRIGHT].x - p[TXTBOX_TOPLEFT].x; }
    LONG ascent() const { return p[TXTBOX_TOPLEFT].y; }
    LONG descent() const { return -p[TXTBOX_BOTTOMLEFT].y; }
};

// The length passed is in bytes, not characters, and text must not be null. A failed query marks
// the test as failed but still returns, with the box zeroed beforehand.
TextBox measure(HPS hps, const char *text)
{
    TextBox tb{};
    EXPECT_TRUE(GpiQueryTextBox(hps, static_cast<LONG>(std::strlen(text)), text, TXTBOX_COUNT, tb.p));
    return tb;
}

const char *const kSamples[] = {"Quavix 1.0", "Play / Pause", "WWW", "iii", "H", "Mod_Title.xm"};

}  // namespace

TEST(GpiText, BaselinePassesThroughTheStartPoint)
{
    // Capital letters stand on the baseline row and start at the start point.
    Canvas cv(60, 40);
    GpiSetColor(cv.hps, CLR_WHITE);
    const POINTL at{5, 9};
    ASSERT_EQ(GPI_OK, GpiCharStringAt(cv.hps, &at, 3, "HEH"));
    const RECTL ink = inkBox(cv.image(), kBlack);
    EXPECT_EQ(9, ink.yBottom);
    EXPECT_GE(ink.xLeft, 5);
    EXPECT_LE(ink.xLeft, 7);
    const TextBox tb = measure(cv.hps, "HEH");
    // Both bounds together pin the height of the capitals: with an ascent of 11, yTop must be from
    // 15 to 20.
    EXPECT_LE(ink.yTop, 9 + tb.ascent());
    EXPECT_GT(ink.yTop, 9 + tb.ascent() / 2);
}

TEST(GpiText, DescendersReachBelowTheBaselineInsideTheBox)
{
    Canvas cv(60, 40);
    GpiSetColor(cv.hps, CLR_WHITE);
    const POINTL at{2, 12};
    ASSERT_EQ(GPI_OK, GpiCharStringAt(cv.hps, &at, 2, "gy"));
    const RECTL ink = inkBox(cv.image(), kBlack);
    const TextBox tb = measure(cv.hps, "gy");
    EXPECT_LT(ink.yBottom, 12);
    // With a descent of 3, the lowest ink row has to be 9, 10 or 11: below the baseline row 12,
    // yet still inside the box.
    EXPECT_GE(ink.yBottom, 12 - tb.descent());
}

TEST(GpiText, TextBoxWidthIsTheDrawnWidth)
{
    for (const char *text : kSamples) {
        SCOPED_TRACE(text);
        Canvas cv(300, 30);
        GpiSetColor(cv.hps, CLR_WHITE);
        const TextBox tb = measure(cv.hps, text);
        const LONG n = static_cast<LONG>(std::strlen(text));
        const POINTL at{10, 8};
        ASSERT_EQ(GPI_OK, GpiCharStringAt(cv.hps, &at, n, text));
        const RECTL ink = inkBox(cv.image(), kBlack);
        // The ink lies within the advance, give or take a side bearing.
        EXPECT_GE(ink.xLeft, at.x - 1);
        EXPECT_LE(ink.xRight, at.x + tb.width() + 1);
        // The lower bound catches a box that is too wide. For an advance of 30 from x = 10, the
        // exclusive right edge of the ink must be from 37 to 41.
        EXPECT_GE(ink.xRight, at.x + tb.width() - 3);

        // Text drawn where the first one ended continues it exactly: the
        // box's width is where the drawing ends.
        Canvas twice(600, 30);
        GpiSetColor(twice.hps, CLR_WHITE);
        GpiCharStringAt(twice.hps, &at, n, text);
        const POINTL next{at.x + tb.width(), at.y};
        GpiCharStringAt(twice.hps, &next, n, text);
        const QImage one = cv.image(), two = twice.image();
        // The area right of next.x in the double drawing is matched with the area right of at.x in
        // the single one. A width off by one pixel shifts the second copy and shows up as
        // differing pixels.
        EXPECT_EQ(0, qxt::compareRect(two, RECTL{next.x, 0, next.x + tb.width(), 30}, one, POINTL{at.x, 0}).count);
    }
}

TEST(GpiText, TextBoxPoints)
{
    Canvas cv(10, 10);
    const TextBox tb = measure(cv.hps, "Play / Pause");
    EXPECT_GT(tb.width(), 40);
    EXPECT_GT(tb.ascent(), 0);
    EXPECT_GT(tb.descent(), 0);
    EXPECT_EQ(tb.p[TXTBOX_TOPLEFT].x, tb.p[TXTBOX_BOTTOMLEFT].x);
    EXPECT_EQ(tb.p[TXTBOX_TOPRIGHT].x, tb.p[TXTBOX_BOTTOMRIGHT].x);
    EXPECT_EQ(tb.p[TXTBOX_TOPLEFT].y, tb.p[TXTBOX_TOPRIGHT].y);
    EXPECT_EQ(tb.p[TXTBOX_BOTTOMLEFT].y, tb.p[TXTBOX_BOTTOMRIGHT].y);
    // The concatenation point is where following text would start: one full width along, still on
    // the baseline.
    EXPECT_EQ(tb.width(), tb.p[TXTBOX_CONCAT].x);
    EXPECT_EQ(0, tb.p[TXTBOX_CONCAT].y);
    EXPECT_EQ(0, measure(cv.hps, "").width());

    // Only as many points as asked for are written.
    POINTL two[TXTBOX_COUNT];
    // Filling with a byte pattern makes untouched entries recognizable. With two points requested,
    // TXTBOX_TOPRIGHT is beyond them and must keep it.
    std::memset(two, 0x5A, sizeof two);
    ASSERT_TRUE(GpiQueryTextBox(cv.hps, 4, "Play", 2, two));
    EXPECT_EQ(tb.ascent(), two[TXTBOX_TOPLEFT].y);
    EXPECT_EQ(0x5A5A5A5A, two[TXTBOX_TOPRIGHT].x);

    // The count limits the text.
    EXPECT_EQ(measure(cv.hps, "Play").width(), [&] {
        POINTL p[TXTBOX_COUNT];
        GpiQueryTextBox(cv.hps, 4, "Play / Pause", TXTBOX_COUNT, p);
        return p[TXTBOX_CONCAT].x;
    }());
}

// Each case draws red text with a black back colour on green, so any green left marks a pixel that
// neither ink nor background reached. CHS_OPAQUE clears the rectangle whatever the back mix;
// without it, only overpaint clears, and just the text box.
TEST(GpiText, OpaqueRectangleAndBackMix)
{
    struct Case {
        const char *name;
        ULONG options;
        LONG backMix;
        bool rectCleared;  // all of (0,0)-(50,24) is background or ink
        bool boxCleared;   // the text box is
    } cases[] = {
        {"CHS_OPAQUE, overpaint", CHS_OPAQUE, BM_OVERPAINT, true, true},
        {"CHS_OPAQUE, leave alone", CHS_OPAQUE, BM_LEAVEALONE, true, true},
        {"no option, overpaint", 0, BM_OVERPAINT, false, true},
        {"no option, leave alone", 0, BM_LEAVEALONE, false, false},
    };
    const char *text = "Qx";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas cv(60, 30);
        cv.fill(CLR_GREEN);
        GpiSetColor(cv.hps, CLR_RED);
        GpiSetBackColor(cv.hps, CLR_BLACK);
        GpiSetBackMix(cv.hps, c.backMix);
        const TextBox tb = measure(cv.hps, text);
        const POINTL at{3, 7};
        // The rectangle must be larger than the text box and contain it, or the third case could
        // not tell them apart. From (3, 7) that leaves room for a width of 47 and an ascent of 17.
        const RECTL rect{0, 0, 50, 24};
        ASSERT_EQ(GPI_OK, GpiCharStringPosAt(cv.hps, &at, &rect, c.options, 2, text, nullptr));
        const QImage img = cv.image();
        long greenInRect = 0, greenInBox = 0, nonGreenOutside = 0;
        for (LONG y = 0; y < 30; ++y) {
            for (LONG x = 0; x < 60; ++x) {
                const bool green = pixelAt(img, x, y) == kGreen;
                const bool inRect = x < 50 && y < 24;
                // The box is half open around the baseline: from y = 7, an ascent of 11 and a
                // descent of 3 cover rows 4 to 17.
                const bool inBox =
                    x >= at.x && x < at.x + tb.width() && y >= at.y - tb.descent() && y < at.y + tb.ascent();
                greenInRect += inRect && green;
                greenInBox += inBox && green;
                nonGreenOutside += !inRect && !green;
            }
        }
        EXPECT_EQ(0, nonGreenOutside);
        // Comparing the two booleans checks both directions: where a case expects no clearing, at
        // least one green pixel has to survive.
        EXPECT_EQ(c.rectCleared, greenInRect == 0) << greenInRect;
        EXPECT_EQ(c.boxCleared, greenInBox == 0) << greenInBox;
        // Red ink is there in every case.
        const RECTL ink = inkBox(img, kGreen);
        EXPECT_GT(ink.xRight, ink.xLeft);
        // inkBox counts black background as ink too, so it cannot prove that letters were drawn.
        // This scan above the baseline looks for a pixel of the pure text colour.
        bool red = false;
        for (LONG x = at.x; x < at.x + tb.width(); ++x)
            for (LONG y = at.y; y < at.y + tb.ascent(); ++y)
                red = red || pixelAt(img, x, y) == 0xFF0000u;
        EXPECT_TRUE(red);
    }
}

TEST(GpiText, ClipOptionKeepsTextInsideTheRectangle)
{
    Canvas cv(200, 30);
    GpiSetColor(cv.hps, CLR_WHITE);
    const POINTL at{2, 8};
    const RECTL rect{0, 0, 20, 30};
    ASSERT_EQ(GPI_OK, GpiCharStringPosAt(cv.hps, &at, &rect, CHS_CLIP, 12, "Play / Pause", nullptr));
    const RECTL ink = inkBox(cv.image(), kBlack);
    // Ink beyond 10 shows that text was drawn, and none beyond 20 that it was cut. Unclipped, it
    // would run past 40, as TextBoxPoints requires this string to be wider than that.
    EXPECT_GT(ink.xRight, 10);
    EXPECT_LE(ink.xRight, 20);
}

TEST(GpiText, CurrentPositionMovesToTheEndOfTheText)
{
    Canvas cv(100, 20);
    GpiSetColor(cv.hps, CLR_WHITE);
    const POINTL at{4, 5};
    GpiCharStringAt(cv.hps, &at, 4, "Play");
    const POINTL down{0, 0};
    // GpiLine starts at the current position, so its first pixel reveals where the text left it:
    // for a width of 22, that is (26, 5).
    GpiLine(cv.hps, &down);  // from the end of "Play" to the origin
    const LONG w = measure(cv.hps, "Play").width();
    EXPECT_EQ(0xFFFFFFu, pixelAt(cv.image(), 4 + w, 5));
    EXPECT_EQ(0xFFFFFFu, pixelAt(cv.image(), 0, 0));
}

TEST(GpiText, BytesThatAreNotUtf8ReadAsLatin1)
{
    Canvas cv(10, 10);
    // 0xE9 followed by "t" is not valid UTF-8, so these three bytes must measure like the
    // five-byte UTF-8 spelling below.
    const TextBox latin = measure(cv.hps, "\xE9t\xE9");
    const TextBox utf8 = measure(cv.hps, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(utf8.width(), latin.width());
    // Equal widths alone would also result if the accented letters were dropped in both strings;
    // being wider than a lone "t" rules that out.
    EXPECT_GT(latin.width(), measure(cv.hps, "t").width());
}

TEST(GpiText, BadTextArgumentsAreRefused)
{
    Canvas cv(40, 20);
    const POINTL at{0, 5};
    const RECTL rect{0, 0, 10, 10};
    POINTL box[TXTBOX_COUNT];
    // Reading the error also resets it, so the code checked below comes from the refused call and
    // not from earlier work.
    WinGetLastError(0);
    EXPECT_EQ(GPI_ERROR, GpiCharStringAt(cv.hps, &at, -1, "abc"));
    EXPECT_EQ(PMERR_INV_LENGTH_OR_COUNT, WinGetLastError(0));
    EXPECT_EQ(GPI_ERROR, GpiCharStringAt(cv.hps, &at, 3, nullptr));
    EXPECT_EQ(GPI_ERROR, GpiCharStringAt(cv.hps, nullptr, 3, "abc"));
    EXPECT_EQ(GPI_ERROR, GpiCharStringPosAt(cv.hps, &at, nullptr, CHS_OPAQUE, 3, "abc", nullptr));
    EXPECT_FALSE(GpiQueryTextBox(cv.hps, 3, "abc", 5, nullptr));
    EXPECT_FALSE(GpiQueryTextBox(cv.hps, -2, "abc", 5, box));
    // Nothing was drawn by the refused calls; an empty text draws nothing
    // and succeeds.
    EXPECT_EQ(GPI_OK, GpiCharStringPosAt(cv.hps, &at, &rect, 0, 0, "", nullptr));
    // A null string is accepted when the count is zero, whereas the same null with a count of 3 is
    // refused above.
    EXPECT_EQ(GPI_OK, GpiCharStringAt(cv.hps, &at, 0, nullptr));
    const RECTL ink = inkBox(cv.image(), kBlack);
    EXPECT_LE(ink.xRight, ink.xLeft);
}

TEST(GpiText, FarAwayTextIsHarmless)
{
    Canvas cv(40, 20);
    cv.fill(CLR_GREEN);
    GpiSetBackMix(cv.hps, BM_OVERPAINT);
    const RECTL huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    // At these extremes, adding a text width or ascent to the start point can exceed a 32-bit
    // LONG. Wrapped coordinates could bring text back onto the canvas, and overpaint would make
    // even its background visible.
    for (const POINTL at : {POINTL{INT_MAX, INT_MAX}, POINTL{INT_MIN, 5}, POINTL{3, INT_MIN}}) {
        EXPECT_EQ(GPI_OK, GpiCharStringAt(cv.hps, &at, 5, "Quavx"));
        EXPECT_EQ(GPI_OK, GpiCharStringPosAt(cv.hps, &at, &huge, CHS_CLIP, 5, "Quavx", nullptr));
    }
    EXPECT_EQ(0, qxt::compareRect(
                     cv.image(), RECTL{0, 0, 40, 20},
                     [] {
                         QImage g(40, 20, QImage::Format_RGB32);
                         g.fill(qRgb(0, 255, 0));
                         return g;
                     }(),
                     POINTL{0, 0})
                     .count);
    // An opaque rectangle of any size fills just the canvas, with the
    // default back colour, the background.
    const POINTL far{INT_MAX, 0};
    EXPECT_EQ(GPI_OK, GpiCharStringPosAt(cv.hps, &far, &huge, CHS_OPAQUE, 1, "x", nullptr));
    EXPECT_EQ(0xFFFFFFu, pixelAt(cv.image(), 39, 19));
    EXPECT_EQ(0xFFFFFFu, pixelAt(cv.image(), 0, 0));
}

// The expected pixel sizes are the point sizes times 4/3, rounded to nearest: 8 gives 10.67, so
// 11, and 10 gives 13.33, so 13. An unknown face name still succeeds and falls back to the sans
// face.
TEST(GpiFont, PresentationParameterTexts)
{
    struct Case {
        const char *text;
        const char *family;
        int pixels;
        bool bold;
    } cases[] = {
        {"8.Helv", "DejaVu Sans", 11, false},      {"10.System VIO", "DejaVu Sans Mono", 13, false},
        {"12.Helv", "DejaVu Sans", 16, false},     {"15.Helv", "DejaVu Sans", 20, false},
        {"20.Helv", "DejaVu Sans", 27, false},     {"9.Helv.Bold", "DejaVu Sans", 12, true},
        {"10.Tms Rmn", "DejaVu Serif", 13, false}, {"10.Unheard Of", "DejaVu Sans", 13, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QFont f;
        ASSERT_TRUE(qxp::fontFromPresParam(c.text, &f));
        // QFontInfo names the font actually matched, while QFont::family would only repeat the
        // request. The DejaVu fonts therefore have to be available to the test.
        EXPECT_EQ(c.family, QFontInfo(f).family().toStdString());
        EXPECT_EQ(c.pixels, f.pixelSize());
        EXPECT_EQ(c.bold, f.bold());
    }
    // The monospace face is monospaced.
    QFont vio;
    qxp::fontFromPresParam("10.System VIO", &vio);
    EXPECT_EQ(QFontMetrics(vio).horizontalAdvance("iii"), QFontMetrics(vio).horizontalAdvance("WWW"));
}

TEST(GpiFont, MalformedTextsAreRefused)
{
    // Size and face name are both required, and a blank name counts as missing. "201.Helv" has the
    // right form and fails on its size alone, so sizes have an upper limit.
    const char *bad[] = {"", "Helv", ".Helv", "0.Helv", "8.", "8. ", "201.Helv", "x.Helv", "-3.Helv", "8"};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        // A refused text must leave the caller's font untouched, which the recognizable family
        // name shows.
        QFont f("Sentinel");
        EXPECT_FALSE(qxp::fontFromPresParam(text, &f));
        EXPECT_EQ(QString("Sentinel"), f.family());
    }
    QFont f;
    EXPECT_FALSE(qxp::fontFromPresParam(nullptr, &f));
    EXPECT_FALSE(qxp::fontFromPresParam("8.Helv", nullptr));
}

TEST(GpiFont, MemoryPsStartsWithTheDefaultFont)
{
    Canvas cv(10, 10);
    const TextBox tb = measure(cv.hps, "Quavix 1.0");
    // No font is set on the canvas, so exact agreement shows which font it starts with. It also
    // shows that the box takes its height from the font's metrics and not from the letters drawn.
    const QFontMetrics fm(qxp::defaultFont());
    EXPECT_EQ(fm.horizontalAdvance("Quavix 1.0"), tb.width());
    EXPECT_EQ(fm.ascent(), tb.ascent());
    EXPECT_EQ(fm.descent(), tb.descent());
}
