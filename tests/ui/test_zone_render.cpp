// The info zone and the volume control drawn with the real images, checked
// cell by cell against the glyph bitmaps, and saved as screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "canvas.h"
#include "engine.h"
#include "genoptions.h"
#include "messages.h"
#include "pm.h"
#include "render.h"
#include "resid.h"
#include "resources.h"
#include "ui.h"
#include "winloop.h"
#include "addresscap.h"
#include "testdir.h"

HAB hab = 0;

namespace {

std::string OutDir() { return qxtest::TempDir(); }

MRESULT ParentProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

class Zone : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        RegisterResources();
        SetDefaultOptions();
        WinRegisterClass(hab, "QXInfoZone", fnInfoZone, CS_SYNCPAINT, 0);
        WinRegisterClass(hab, "QXVolumeCtrl", fnVolumeCtrl, CS_SYNCPAINT, 0);
        WinRegisterClass(hab, "QXTestParent", ParentProc, 0, 0);
    }
    static void TearDownTestSuite()
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    void SetUp() override
    {
        parent = WinCreateWindow(HWND_DESKTOP, "QXTestParent", "", WS_VISIBLE, 100, 100, 326, 110, 0, HWND_TOP, 1,
                                 nullptr, nullptr);
        // The main window's font, which its dialog template gives it and the
        // zone inherits.
        WinSetPresParam(parent, PP_FONTNAMESIZE, sizeof "8.Helv", const_cast<char *>("8.Helv"));
        zone = WinCreateWindow(parent, "QXInfoZone", "", WS_VISIBLE | WS_CLIPSIBLINGS, 6, 42, 313, 62, parent, HWND_TOP,
                               ID_INFOZONE, nullptr, nullptr);
        qxt::pumpIdle();
    }
    void TearDown() override { WinDestroyWindow(parent); }

    HBITMAP Bitmap(ULONG id)
    {
        HPS hps = WinGetPS(zone);
        HBITMAP hbm = GpiLoadBitmap(hps, 0, id, 0, 0);
        WinReleasePS(hps);
        return hbm;
    }
    // The zone's cell at (x, y) shows bitmap id.
    void ExpectCell(LONG x, LONG y, ULONG id, LONG cx, LONG cy)
    {
        HBITMAP hbm = Bitmap(id);
        qxt::Mismatch m = qxt::compareWindowWithBitmap(zone, RECTL{x, y, x + cx, y + cy}, hbm, POINTL{0, 0});
        EXPECT_EQ(m.count, 0) << "cell at " << x << "," << y << " is not bitmap " << id << ": " << m.describe();
        GpiDeleteBitmap(hbm);
    }

    static HMQ hmq;
    HWND parent = 0;
    HWND zone = 0;
};
HMQ Zone::hmq = 0;

const ULONG kSmall[11] = {BMP_SMALL_0, BMP_SMALL_1, BMP_SMALL_2, BMP_SMALL_3, BMP_SMALL_4,    BMP_SMALL_5,
                          BMP_SMALL_6, BMP_SMALL_7, BMP_SMALL_8, BMP_SMALL_9, BMP_SMALL_BLANK};
const ULONG kBig[11] = {BMP_BIG_0, BMP_BIG_1, BMP_BIG_2, BMP_BIG_3, BMP_BIG_4,    BMP_BIG_5,
                        BMP_BIG_6, BMP_BIG_7, BMP_BIG_8, BMP_BIG_9, BMP_BIG_BLANK};
constexpr int kBlank = 10;

TEST_F(Zone, NumbersSitOnBothSidesOfTheSlash)
{
    struct Case {
        USHORT num, count;
        int tens, units, first, second;
    } cases[] = {
        {0, 0, kBlank, kBlank, kBlank, kBlank},
        {7, 7, kBlank, 7, 7, kBlank},
        {10, 12, 1, 0, 1, 2},
        {99, 12, 9, 9, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.count));
        WinSendMsg(zone, IZM_SETSONGNUM, MPFROMLONG(c.num), MPVOID);
        WinSendMsg(zone, IZM_SETSONGCOUNT, MPFROMLONG(c.count), MPVOID);
        ExpectCell(162, 3, kSmall[c.tens], 10, 13);
        ExpectCell(172, 3, kSmall[c.units], 10, 13);
        ExpectCell(182, 3, BMP_SLASH, 10, 13);
        ExpectCell(192, 3, kSmall[c.first], 10, 13);
        ExpectCell(202, 3, kSmall[c.second], 10, 13);
    }
}

// The count cells show every count, also through a run of counts past 99
// (a long list queued entry by entry), after a repaint and in a zone made anew.
TEST_F(Zone, CountCellsFollowEveryCount)
{
    struct Case {
        USHORT count;
        int first, second;
    } cases[] = {{150, 9, 9}, {151, 9, 9}, {65535, 9, 9}, {3, 3, kBlank}, {0, kBlank, kBlank}, {99, 9, 9}, {12, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        WinSendMsg(zone, IZM_SETSONGCOUNT, MPFROMLONG(c.count), MPVOID);
        ExpectCell(192, 3, kSmall[c.first], 10, 13);
        ExpectCell(202, 3, kSmall[c.second], 10, 13);
        WinInvalidateRect(zone, nullptr, FALSE);
        qxt::pumpIdle();
        ExpectCell(192, 3, kSmall[c.first], 10, 13);
        ExpectCell(202, 3, kSmall[c.second], 10, 13);
    }
    WinSendMsg(zone, IZM_SETSONGCOUNT, MPFROMLONG(150), MPVOID);
    WinDestroyWindow(zone);
    zone = WinCreateWindow(parent, "QXInfoZone", "", WS_VISIBLE | WS_CLIPSIBLINGS, 6, 42, 313, 62, parent, HWND_TOP,
                           ID_INFOZONE, nullptr, nullptr);
    WinSendMsg(zone, IZM_SETSONGCOUNT, MPFROMLONG(150), MPVOID);
    qxt::pumpIdle();
    ExpectCell(192, 3, kSmall[9], 10, 13);
    ExpectCell(202, 3, kSmall[9], 10, 13);
}

TEST_F(Zone, IdleStoppedAndPausedLabels)
{
    // Idle at creation: blank label, blank digits and a dark colon.
    ExpectCell(162, 18, BMP_LBL_BLANK, 50, 10);
    ExpectCell(258, 3, BMP_COLON_DARK, 10, 25);
    for (LONG x : {216, 237, 268, 289})
        ExpectCell(x, 3, kBig[kBlank], 21, 25);

    WinSendMsg(zone, IZM_SETTITLE, MPFROMP("Song"), MPFROMP("MikMod.dll"));
    ExpectCell(162, 18, BMP_LBL_PLAYING, 50, 10);
    WinSendMsg(zone, IZM_TOGGLEPAUSE, MPVOID, MPVOID);
    qxt::pumpIdle();
    ExpectCell(162, 18, BMP_LBL_PAUSED, 50, 10);
    ExpectCell(258, 3, BMP_COLON_LIT, 10, 25);  // -2 shows a lit colon in a full repaint
    WinSendMsg(zone, IZM_TOGGLEPAUSE, MPVOID, MPVOID);
    qxt::pumpIdle();
    ExpectCell(162, 18, BMP_LBL_PLAYING, 50, 10);
    WinSendMsg(zone, IZM_SETSTOPPED, MPVOID, MPVOID);
    qxt::pumpIdle();
    ExpectCell(162, 18, BMP_LBL_STOPPED, 50, 10);
    ExpectCell(258, 3, BMP_COLON_DARK, 10, 25);
}

// The title strip of the zone's image.
QImage TitleStrip(HWND zone) { return qxt::windowPixels(zone).copy(3, 62 - 58, 307, 23); }

TEST_F(Zone, OnlyWideTitlesScrollAndOnlyWhenAllowed)
{
    struct Case {
        const char *title;
        LONG scrolling;
        bool moves;
    } cases[] = {
        {"Short title", 1, false},
        {"A title far too wide for the window of the display, so it runs back and forth", 1, true},
        {"A title far too wide for the window of the display, so it runs back and forth", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " scrolling " + std::to_string(c.scrolling));
        GenOptions.ScrollingText = c.scrolling;
        WinSendMsg(zone, IZM_SETTITLE, MPFROMP(c.title), MPFROMP("MikMod.dll"));
        QImage before = TitleStrip(zone);
        qxt::pumpFor(400);
        QImage after = TitleStrip(zone);
        EXPECT_EQ(before != after, c.moves);
    }
    GenOptions.ScrollingText = 1;
}

// A title as a memory presentation space draws it, red on black, with its
// origin kLead columns in, and the columns that hold ink.
struct DrawnTitle {
    static constexpr LONG kLead = 20;
    QImage image;
    LONG width = 0;                   // the text box's
    LONG firstInk = 0, lastInk = -1;  // title columns, from the origin

    explicit DrawnTitle(const std::string &title)
    {
        const LONG cch = static_cast<LONG>(title.size());
        qxt::Canvas cv(2400, 24);
        GpiSetColor(cv.hps, CLR_RED);
        GpiSetBackColor(cv.hps, CLR_BLACK);
        POINTL aptl[TXTBOX_COUNT];
        EXPECT_TRUE(GpiQueryTextBox(cv.hps, cch, title.c_str(), TXTBOX_COUNT, aptl));
        width = aptl[TXTBOX_BOTTOMRIGHT].x - aptl[TXTBOX_BOTTOMLEFT].x;
        const POINTL at = {kLead, 7};
        const RECTL all = {0, 0, 2400, 24};
        EXPECT_EQ(GpiCharStringPosAt(cv.hps, &at, &all, CHS_OPAQUE, cch, title.c_str(), nullptr), GPI_OK);
        image = cv.image();
        firstInk = image.width();
        for (LONG x = 0; x < image.width(); x++)
            for (LONG y = 0; y < 24; y++)
                if (qxt::pixelAt(image, x, y) != 0) {
                    firstInk = std::min(firstInk, x - kLead);
                    lastInk = std::max(lastInk, x - kLead);
                }
        EXPECT_LT(lastInk + kLead, image.width() - 8) << "the reference canvas is too narrow";
    }
    // The title window shows the title from column x on (and nothing else).
    bool Shows(HWND zone, LONG x) const
    {
        return qxt::compareRect(qxt::windowPixels(zone), RECTL{3, 35, 310, 58}, image, POINTL{kLead + x, 0}).count == 0;
    }
    // The column the title window starts with, if it shows the title from
    // near its origin.
    std::optional<LONG> Start(HWND zone) const
    {
        for (LONG x = -kLead; x <= kLead; x++)
            if (Shows(zone, x))
                return x;
        return std::nullopt;
    }
};

void Tick(HWND zone) { WinSendMsg(zone, WM_TIMER, MPFROMSHORT(TID_INFOZONE), MPVOID); }

// Ticks the zone through one cycle of scrolling: forward to the far turn,
// back to the near one, forward to the start.
void ExpectOneCycle(HWND zone, const DrawnTitle &want, LONG start)
{
    LONG offset = start, step = 1, lowest = start, highest = start;
    int turns = 0, ticks = 0;
    const int limit = 4 * (want.width + 20);
    while (ticks < limit && (turns < 2 || offset != start)) {
        Tick(zone);
        ticks++;
        if (!want.Shows(zone, offset + step)) {
            step = -step;
            turns++;
            ASSERT_TRUE(want.Shows(zone, offset + step))
                << "after offset " << offset << " the window shows neither the next nor the previous column";
        }
        offset += step;
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
    }
    ASSERT_LT(ticks, limit) << "the scrolling does not come back";
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(lowest - start, -8);
    EXPECT_EQ(highest - start, want.width - 300);
    // The window shows title columns lowest to highest + 306.
    EXPECT_LE(lowest, want.firstInk);
    EXPECT_GE(highest + 306, want.lastInk) << "the last " << want.lastInk - highest - 306 << " columns never show";
}

// A title of "Title " and letters, cx pixels wide; empty when there is none.
std::string TextOfWidth(LONG cx)
{
    qxt::Canvas cv(10, 10);
    for (int wide = 0; wide < 40; wide++) {
        for (int narrow = 0; narrow < 20; narrow++) {
            const std::string s = "Title " + std::string(wide, 'm') + std::string(narrow, 'i');
            POINTL aptl[TXTBOX_COUNT];
            GpiQueryTextBox(cv.hps, static_cast<LONG>(s.size()), s.c_str(), TXTBOX_COUNT, aptl);
            if (aptl[TXTBOX_BOTTOMRIGHT].x - aptl[TXTBOX_BOTTOMLEFT].x == cx)
                return s;
        }
    }
    return "";
}

// Every column of a wide title's ink passes through the title window in one
// cycle of scrolling, one pixel per tick, and the window shows the title and
// nothing else at every step (no pixels left from the step before, at the
// turns either). A title that fits stands still and shows whole.
TEST_F(Zone, TheWholeTitleIsSeenAndOnlyTheTitle)
{
    struct Case {
        std::string title;
        bool scrolls;
    } cases[] = {
        {"Enigma of the ocean depths", false},
        // The widest that stands still in the window's 307 columns, with a
        // column either side for ink outside the text box, and one wider.
        {TextOfWidth(305), false},
        {TextOfWidth(306), true},
        {"Crystal caverns of the north (long remix), part two", true},
        {"A title far too wide for the window of the display, so it runs back and forth across it", true},
        {"A title wider than the whole canvas the zone starts with: it gets a canvas that holds all of it, and all of "
         "it passes through the window",
         true},
    };
    const char *const kOther = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const DrawnTitle want(c.title);
        if (c.title.empty()) {
            ADD_FAILURE() << "no text of the width wanted";
            continue;
        }
        // After a wide title scrolled, so stale columns would show.
        WinSendMsg(zone, IZM_SETTITLE, MPFROMP(kOther), MPFROMP("MikMod.dll"));
        for (int i = 0; i < 40; i++)
            Tick(zone);
        WinSendMsg(zone, IZM_SETTITLE, MPFROMP(c.title.c_str()), MPFROMP("MikMod.dll"));
        const std::optional<LONG> start = want.Start(zone);
        if (!start) {
            ADD_FAILURE() << "the title does not show from its beginning";
            continue;
        }

        if (!c.scrolls) {
            for (int i = 0; i < 20; i++)
                Tick(zone);
            EXPECT_TRUE(want.Shows(zone, *start)) << "a title that fits moved";
            EXPECT_GE(want.firstInk, *start) << "a title that fits is cut off at the start";
            EXPECT_LT(want.lastInk, *start + 307) << "a title that fits is cut off at the end";
            continue;
        }

        ExpectOneCycle(zone, want, *start);
    }
}

// The zone repainted in full, so the strip shows what its canvas holds.
QImage RepaintedTitleStrip(HWND zone)
{
    WinInvalidateRect(zone, nullptr, FALSE);
    qxt::pumpIdle();
    return TitleStrip(zone);
}

// A title the zone cannot take leaves the previous title and state showing,
// and the next title shows as it would have.
class ZoneRefusal : public Zone {
protected:
    void SetUp() override
    {
        Zone::SetUp();
        WinSendMsg(zone, IZM_SETTITLE, MPFROMP("Next title"), MPVOID);
        next = RepaintedTitleStrip(zone);
        WinSendMsg(zone, IZM_SETTITLE, MPFROMP("Old title"), MPVOID);
        old = RepaintedTitleStrip(zone);
        ASSERT_TRUE(next != old);
    }
    void ExpectOldThenNext()
    {
        EXPECT_TRUE(RepaintedTitleStrip(zone) == old) << "the previous title no longer shows";
        ExpectCell(162, 18, BMP_LBL_BLANK, 50, 10);
        WinSendMsg(zone, IZM_SETTITLE, MPFROMP("Next title"), MPVOID);
        EXPECT_TRUE(RepaintedTitleStrip(zone) == next) << "the next title does not show as it should";
    }
    QImage old, next;
};

TEST_F(ZoneRefusal, ATitleWhoseCopyFindsNoMemory)
{
    if (!qxtest::kAllocationsCanFail)
        GTEST_SKIP() << "the sanitizers' allocators end the process instead of returning null";
    const std::string huge(48 << 20, 'x');
    {
        qxtest::AddressSpaceCap cap(8 << 20);
        ASSERT_TRUE(cap.ok());
        WinSendMsg(zone, IZM_SETTITLE, MPFROMP(huge.c_str()), MPFROMP("MikMod.dll"));
    }
    ExpectOldThenNext();
}

TEST_F(ZoneRefusal, ATitleTooWideForAnyCanvas)
{
    // Far wider than the largest bitmap there is.
    const std::string wide(40000, 'W');
    WinSendMsg(zone, IZM_SETTITLE, MPFROMP(wide.c_str()), MPFROMP("MikMod.dll"));
    ExpectOldThenNext();
}

TEST_F(Zone, VolumeBarsAndScreenshots)
{
    HWND vol = WinCreateWindow(parent, "QXVolumeCtrl", "", WS_VISIBLE, 8, 44, 154, 26, parent, HWND_TOP, ID_VOLUME,
                               nullptr, nullptr);
    md_volume = 128;
    WinInvalidateRect(vol, nullptr, FALSE);
    qxt::pumpIdle();
    // 128 lights 50 bars: 17 green, 17 yellow, 16 red.
    QImage img = qxt::windowPixels(vol);
    int green = 0, yellow = 0, red = 0;
    for (int i = 0; i < 50; i++) {
        QRgb c = qxt::pixelAt(img, 5 + 3 * i, 15);
        green += c == 0x00FF00u;
        yellow += c == 0xFFFF00u;
        red += c == 0xFF0000u;
    }
    EXPECT_EQ(green, 17);
    EXPECT_EQ(yellow, 17);
    EXPECT_EQ(red, 16);

    WinSendMsg(zone, IZM_SETSONGNUM, MPFROMLONG(2), MPVOID);
    WinSendMsg(zone, IZM_SETSONGCOUNT, MPFROMLONG(3), MPVOID);
    WinSendMsg(zone, IZM_SETSTOPPED, MPVOID, MPVOID);
    qxt::pumpIdle();
    EXPECT_TRUE(qxt::renderWindowToPng(parent, OutDir() + "/zone-stopped.png"));
    WinSendMsg(zone, IZM_SETTITLE, MPFROMP("A title far too wide for the window of the display, scrolling"),
               MPFROMP("MikMod.dll"));
    qxt::pumpFor(300);
    EXPECT_TRUE(qxt::renderWindowToPng(parent, OutDir() + "/zone-playing.png"));
    WinDestroyWindow(vol);
}

}  // namespace
