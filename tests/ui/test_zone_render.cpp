// The info zone and the volume control drawn with the real images, checked
// cell by cell against the glyph bitmaps, and saved as screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine.h"
#include "genoptions.h"
#include "messages.h"
#include "pm.h"
#include "render.h"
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
