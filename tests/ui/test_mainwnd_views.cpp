// The main window's views: the layout it opens with, the switch between full
// and mini view, minimising, the background, and screenshots of each.
#include "mainwnd_fixture.h"

#include "render.h"
#include "winloop.h"

namespace {

using mw::MainWindow;

const ULONG kButtons[] = {ID_CLOSE, ID_OPEN, ID_SETTINGS, ID_QUEUEVIEW, ID_MODINFO,
                          ID_MIXER, ID_NEXT, ID_STOP, ID_PLAY, ID_PREV};

ULONG CheckMark()
{
    return LONGFROMMR(WinSendMsg(hwndPopup, MM_QUERYITEMATTR, MPFROM2SHORT(ID_MINIVIEW, FALSE),
                                 MPFROMSHORT(MIA_CHECKED)));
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
