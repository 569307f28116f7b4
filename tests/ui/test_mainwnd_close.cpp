// Closing the main window: the position and volume written, and the message
// loop ended once no song plays. Closing is once per process, so each case
// runs as a test of its own (see CMakeLists.txt).
#include "mainwnd_fixture.h"

#include <chrono>

namespace {

using mw::MainWindow;

// Runs the main thread's message loop as the program does, for at most ms;
// whether WM_QUIT ended it.
bool LoopEnds(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QMSG qmsg;
    while (std::chrono::steady_clock::now() < until) {
        if (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
            if (qmsg.msg == WM_QUIT)
                return true;
            WinDispatchMsg(hab, &qmsg);
        } else {
            DosSleep(2);
        }
    }
    return false;
}

void ExpectSaved(HWND hwnd, UBYTE ubVolume)
{
    HINI hini = PrfOpenProfile(hab, "Quavix.ini");
    ULONG cb = 0;
    EXPECT_TRUE(PrfQueryProfileSize(hini, "Quavix", "WinPos", &cb));
    EXPECT_EQ(cb, 36u);
    SWP swp{};
    cb = sizeof(swp);
    PrfQueryProfileData(hini, "Quavix", "WinPos", &swp, &cb);
    SWP now{};
    WinQueryWindowPos(hwnd, &now);
    EXPECT_EQ(swp.x, now.x);
    EXPECT_EQ(swp.y, now.y);
    EXPECT_EQ(swp.cx, 326);
    EXPECT_TRUE(PrfQueryProfileSize(hini, "Quavix", "Volume", &cb));
    EXPECT_EQ(cb, 1u);
    UBYTE ub = 0;
    cb = 1;
    PrfQueryProfileData(hini, "Quavix", "Volume", &ub, &cb);
    EXPECT_EQ(ub, ubVolume);
    PrfCloseProfile(hini);
}

TEST_F(MainWindow, CloseIdleEndsAtOnceWithPositionAndVolumeSaved)
{
    swpWinPos.x = 140;
    swpWinPos.y = 220;
    Open();
    md_volume = 77;
    WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_TRUE(LoopEnds(3000));
    EXPECT_TRUE(WinIsWindow(hab, hwnd));  // ended, not destroyed
    ExpectSaved(hwnd, 77);
    EXPECT_EQ(SharedHwnd, nullptr);  // the hand-off block is given back
}

// From outside (the window manager's close, the desktop's Quit): a song that
// would play for minutes is stopped as "Exit Program" stops it.
TEST_F(MainWindow, ClosePlayingFromOutsideStopsTheSongAndEnds)
{
    Open();
    Play(mw::MakeModule("long.xm", "long", 120));
    md_volume = 100;
    WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_TRUE(LoopEnds(5000)) << "active " << Player_Active() << " tid " << tid.load();
    EXPECT_FALSE(Player_Active());
    EXPECT_EQ(tid.load(), 0u);
    ExpectSaved(hwnd, 100);
    EXPECT_EQ(SharedHwnd, nullptr);
}

TEST_F(MainWindow, CloseExitWhilePlayingStopsTheSongAndEnds)
{
    Open();
    Play(mw::MakeModule("long.xm", "long", 120));
    md_volume = 90;
    WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_CLOSE), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    EXPECT_TRUE(LoopEnds(5000)) << "active " << Player_Active() << " tid " << tid.load();
    EXPECT_FALSE(Player_Active());
    EXPECT_EQ(tid.load(), 0u);
    ExpectSaved(hwnd, 90);
}

}  // namespace
