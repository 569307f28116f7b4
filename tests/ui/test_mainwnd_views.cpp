// The main window's views: the layout it opens with, the switch between full
// and mini view, minimising, the background, and screenshots of each.
#include "mainwnd_fixture.h"

#include <array>
#include <set>

#include "glyphs.h"

#include "render.h"
#include "winloop.h"

namespace {

using mw::MainWindow;

const ULONG kButtons[] = {ID_CLOSE, ID_OPEN, ID_SETTINGS, ID_QUEUEVIEW, ID_MODINFO,
                          ID_MIXER, ID_NEXT, ID_STOP,     ID_PLAY,      ID_PREV};

ULONG CheckMark()
{
    return LONGFROMMR(
        WinSendMsg(hwndPopup, MM_QUERYITEMATTR, MPFROM2SHORT(ID_MINIVIEW, FALSE), MPFROMSHORT(MIA_CHECKED)));
}

struct StartCase {
    LONG miniView;
    const char *mixer;
    LONG cy;
    POINTL zone, volume;
    bool buttons, mixerButton;
};

TEST_F(MainWindow, OpensAtTheSavedPlaceInTheSavedView)
{
    const StartCase cases[] = {
        {0, "", 110, {6, 42}, {8, 44}, true, false},
        {0, "/usr/bin/pavucontrol", 110, {6, 42}, {8, 44}, true, true},
        {1, "", 74, {6, 6}, {9, 9}, false, false},
        {1, "/usr/bin/pavucontrol", 74, {6, 6}, {9, 9}, false, false},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(std::string("MiniView ") + std::to_string(c.miniView) + ", mixer '" + c.mixer + "'");
        GenOptions.MiniView = c.miniView;
        GenOptions.ExtMixer = static_cast<PSZ>(realloc(GenOptions.ExtMixer, strlen(c.mixer) + 1));
        strcpy(GenOptions.ExtMixer, c.mixer);
        swpWinPos.x = 120;
        swpWinPos.y = 200;
        Open();
        const SWP swp = Pos(hwnd);
        EXPECT_EQ(swp.x, 120);
        EXPECT_EQ(swp.y, 200);
        EXPECT_EQ(swp.cx, 326);
        EXPECT_EQ(swp.cy, c.cy);
        EXPECT_EQ(GenOptions.MiniView, c.miniView);
        const SWP zone = Pos(Item(ID_INFOZONE)), vol = Pos(Item(ID_VOLUME));
        EXPECT_EQ(zone.x, c.zone.x);
        EXPECT_EQ(zone.y, c.zone.y);
        EXPECT_EQ(vol.x, c.volume.x);
        EXPECT_EQ(vol.y, c.volume.y);
        for (ULONG id : kButtons)
            EXPECT_EQ(Visible(id), id == ID_MIXER ? c.mixerButton : c.buttons) << id;
        EXPECT_EQ(CheckMark(), c.miniView ? MIA_CHECKED : 0u);
        // The start saves the settings once: the view is on disk.
        LONG saved = -1;
        ULONG cb = sizeof(saved);
        HINI hini = PrfOpenProfile(hab, "Quavix.ini");
        PrfQueryProfileData(hini, "Quavix", "MiniView", &saved, &cb);
        PrfCloseProfile(hini);
        EXPECT_EQ(saved, c.miniView);
        Close();
    }
}

TEST_F(MainWindow, TheViewSwitchKeepsTheTopEdgeAndComesBack)
{
    Open();
    const SWP full = Pos(hwnd);
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_MINIVIEW), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    const SWP mini = Pos(hwnd);
    EXPECT_EQ(mini.cy, 74);
    EXPECT_EQ(mini.x, full.x);
    EXPECT_EQ(mini.y + mini.cy, full.y + full.cy);
    EXPECT_EQ(GenOptions.MiniView, 1);
    EXPECT_EQ(CheckMark(), MIA_CHECKED);
    EXPECT_FALSE(Visible(ID_PLAY));
    EXPECT_EQ(Pos(Item(ID_INFOZONE)).y, 6);
    Screenshot("mainwnd-mini");

    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_MINIVIEW), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    const SWP back = Pos(hwnd);
    EXPECT_EQ(back.x, full.x);
    EXPECT_EQ(back.y, full.y);
    EXPECT_EQ(back.cy, 110);
    EXPECT_EQ(GenOptions.MiniView, 0);
    EXPECT_EQ(CheckMark(), 0u);
    EXPECT_TRUE(Visible(ID_PLAY));
    EXPECT_EQ(Pos(Item(ID_INFOZONE)).y, 42);
}

TEST_F(MainWindow, MinimisedInTheMiniViewItRestoresToTheMiniView)
{
    GenOptions.MiniView = 1;
    Open();
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_MINIMIZE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_TRUE(Pos(hwnd).fl & SWP_MINIMIZE);
    EXPECT_EQ(WinQueryWindowUShort(hwnd, QWS_CXRESTORE), 326);
    EXPECT_EQ(WinQueryWindowUShort(hwnd, QWS_CYRESTORE), 74);
    WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE);
    qxt::pumpIdle();
    const SWP swp = Pos(hwnd);
    EXPECT_FALSE(swp.fl & SWP_MINIMIZE);
    EXPECT_EQ(swp.cx, 326);
    EXPECT_EQ(swp.cy, 74);
}

TEST_F(MainWindow, TheBackgroundIsTheMarbleBitmapInsideTheBorder)
{
    Open();
    qxt::pumpIdle();
    const HPS hps = WinGetPS(hwnd);
    const HBITMAP marble = GpiLoadBitmap(hps, 0, BMP_BACKGROUND, 0, 0);
    WinReleasePS(hps);
    // A strip right of the buttons, clear of every child: bitmap pixel
    // (x, y) lies at window pixel (x, y).
    const RECTL strip = {250, 3, 323, 40};
    const qxt::Mismatch m = qxt::compareWindowWithBitmap(hwnd, strip, marble, POINTL{250, 3});
    EXPECT_EQ(m.count, 0) << m.describe();
    // The border stays the dialog's own.
    const QImage img = qxt::windowPixels(hwnd);
    EXPECT_NE(qxt::pixelAt(img, 0, 50), qxt::pixelAt(img, 5, 50));
    GpiDeleteBitmap(marble);
    Screenshot("mainwnd-full-stopped");
}

TEST_F(MainWindow, PlayingALongTitleScrollsInTheFullView)
{
    Open();
    Play(mw::MakeModule("long.xm", "A title far too long for the display window of the player", 120));
    ASSERT_TRUE(qxt::pumpUntil([] {
        MODULE *m = Player_GetModule();
        return m && m->sngtime > 2048;
    }));
    qxt::pumpFor(600);
    Screenshot("mainwnd-full-playing");
}

}  // namespace

namespace {

// The info zone's time cells: the colon, then the four digits.
const RECTL kTimeCells[5] = {
    {258, 3, 268, 28}, {216, 3, 237, 28}, {237, 3, 258, 28}, {268, 3, 289, 28}, {289, 3, 310, 28}};

LONG PlaySecond()
{
    MODULE *m = Player_GetModule();
    return m ? static_cast<LONG>(m->sngtime >> 10) : -1;
}

// The cells (indices into kTimeCells) a tick of the zone paints, found by
// covering the zone with a colour no glyph has; -1 for a pixel outside them.
std::set<int> PaintedByTick(HWND zone)
{
    HPS hps = WinGetPS(zone);
    const RECTL all{0, 0, 313, 62};
    WinFillRect(hps, &all, CLR_PINK);
    WinReleasePS(hps);
    const QRgb mark = qxt::pixelAt(qxt::windowPixels(zone), 1, 1);
    WinSendMsg(zone, WM_TIMER, MPFROMSHORT(0), MPVOID);
    qxt::pumpIdle();
    const QImage img = qxt::windowPixels(zone);
    std::set<int> cells;
    for (LONG y = 0; y < 62; y++)
        for (LONG x = 0; x < 313; x++) {
            if (qxt::pixelAt(img, x, y) == mark)
                continue;
            int cell = -1;
            for (int i = 0; i < 5; i++)
                if (x >= kTimeCells[i].xLeft && x < kTimeCells[i].xRight && y >= kTimeCells[i].yBottom &&
                    y < kTimeCells[i].yTop)
                    cell = i;
            cells.insert(cell);
        }
    return cells;
}

// The cells that show something else at second t1 than at t0.
std::set<int> Changed(LONG t0, LONG t1)
{
    std::set<int> cells;
    if (t0 % 2 != t1 % 2)
        cells.insert(0);
    const std::array<int, 4> g0 = TimeGlyphs(t0), g1 = TimeGlyphs(t1);
    for (int i = 0; i < 4; i++)
        if (g0[i] != g1[i])
            cells.insert(i + 1);
    return cells;
}

TEST_F(MainWindow, ATickRedrawsOnlyTheTimeCellsThatChanged)
{
    Open();
    Play(mw::MakeModule("ticking.xm", "Ticking", 600));
    const HWND zone = Item(ID_INFOZONE);
    // Only the test's own ticks, each against a play time held by a pause.
    WinStopTimer(hab, zone, 0);
    auto pauseAndRead = [&] {
        Cmd(QC_PLAYPAUSE);
        EXPECT_TRUE(qxt::pumpUntil([] { return Player_Paused() != FALSE; }));
        return PlaySecond();
    };
    // Away from a carry into the tens, so the next second changes one digit.
    ASSERT_TRUE(qxt::pumpUntil([] { return PlaySecond() >= 1 && PlaySecond() % 10 < 8; }));
    const LONG t0 = pauseAndRead();
    PaintedByTick(zone);
    EXPECT_EQ(PaintedByTick(zone), std::set<int>{}) << "a tick with the time unchanged painted";

    Cmd(QC_PLAYPAUSE);
    ASSERT_TRUE(qxt::pumpUntil([&] { return PlaySecond() != t0; }));
    const LONG t1 = pauseAndRead();
    SCOPED_TRACE("from second " + std::to_string(t0) + " to " + std::to_string(t1));
    EXPECT_EQ(PaintedByTick(zone), Changed(t0, t1));
    if (t1 == t0 + 1) {
        EXPECT_EQ(Changed(t0, t1), (std::set<int>{0, 4}));  // the colon and the units
    }
}

}  // namespace
