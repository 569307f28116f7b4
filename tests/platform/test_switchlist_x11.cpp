// The window list on an X server without a window manager: the root's named
// children, other programs' windows with handles of their own that bring
// them forward, and the program's own main window first.
#include "pm.h"

#include "xdesktop.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "qt/wininternal.h"

#include <unistd.h>

#include <string>
#include <vector>

// Each test starts peer programs that open titled windows on a test X server, waits until the
// window list shows them, then checks the entries or passes their handles to WinSetFocus. The
// result is compared with the input focus the server reports. The fixture starts the desktop and
// toolkit once for the suite, while every test gets its own main window, which has to exist on the
// server before the test body runs.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libQt6XcbQpa.so\nleak:libxcb\nleak:libX11\n";
}

namespace {

using xdesk::AwaitListed;
using xdesk::Find;
using xdesk::Frame;
using xdesk::StartPeer;
using xdesk::SwitchList;

class X11SwitchList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xdesk::StartDesktop("x11switchlist");
        xdesk::StartToolkit();
    }
    void SetUp() override
    {
        main = Frame("Quavix");
        ASSERT_TRUE(qxt::pumpUntil([&] { return xwindow(main) != 0; }));
    }
    void TearDown() override
    {
        // Tests that open no second window leave other at 0, and a test may have destroyed a
        // window itself, so each handle is checked first.
        for (HWND h : {other, main})
            if (WinIsWindow(0, h))
                WinDestroyWindow(h);
        qxt::pumpIdle();
    }
    static xcb_window_t xwindow(HWND hwnd)
    {
        QWidget *w = qxp::windowWidget(hwnd);
        // internalWinId gives 0 while the widget has no native window, where winId would create
        // one; SetUp can therefore poll it without changing what it waits for.
        return w ? static_cast<xcb_window_t>(w->internalWinId()) : 0;
    }
    HWND main = 0, other = 0;
};

TEST_F(X11SwitchList, OtherProgramsAreListedByTheirTitles)
{
    other = Frame("Queue View");
    const auto mixer = StartPeer("net", "Mixer \xc3\x9c", "mixer");
    // The title holds the single byte E9, which is not valid UTF-8; the list must return it as the
    // two bytes C3 A9.
    const auto latin = StartPeer("latin1", "Caf\xe9", "latin");
    const auto unmapped = StartPeer("unmapped", "Not Mapped", "unmapped");
    ASSERT_TRUE(mixer->window && latin->window && unmapped->window);
    ASSERT_TRUE(AwaitListed("Queue View"));

    const std::vector<SWCNTRL> list = SwitchList();
    // Two windows of our own plus three peers make five; further named windows on the root are
    // tolerated.
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[0].hwnd, main);  // the program's own, first
    EXPECT_STREQ(list[0].szSwtitle, "Quavix");
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_NE(list[i].hwnd, main) << "listed twice";

    const SWCNTRL *m = Find(list, "Mixer \xc3\x9c");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->uchVisibility, SWL_VISIBLE);
    EXPECT_EQ(m->idProcess, static_cast<PID>(mixer->child.pid()));
    EXPECT_FALSE(WinIsWindow(0, m->hwnd));         // not a window of ours
    const SWCNTRL *l = Find(list, "Caf\xc3\xa9");  // ISO 8859-1 read as such
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->uchVisibility, SWL_VISIBLE);
    const SWCNTRL *u = Find(list, "Not Mapped");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->uchVisibility, SWL_INVISIBLE);
    const SWCNTRL *q = Find(list, "Queue View");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->hwnd, other);  // our own window keeps its own handle
    EXPECT_EQ(q->idProcess, static_cast<PID>(getpid()));
    EXPECT_NE(m->hwnd, l->hwnd);
    EXPECT_NE(m->hwnd, u->hwnd);

    // The same window, the same handle, as long as it is listed.
    const std::vector<SWCNTRL> again = SwitchList();
    const SWCNTRL *m2 = Find(again, "Mixer \xc3\x9c");
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->hwnd, m->hwnd);
}

TEST_F(X11SwitchList, FocusOnAListedHandleGoesToThatWindow)
{
    const auto mixer = StartPeer("net", "Focus Me", "focus");
    const auto unmapped = StartPeer("unmapped", "Cannot Take It", "nofocus");
    ASSERT_TRUE(mixer->window && unmapped->window);
    ASSERT_TRUE(AwaitListed("Focus Me"));
    const std::vector<SWCNTRL> list = SwitchList();
    const SWCNTRL *m = Find(list, "Focus Me");
    const SWCNTRL *u = Find(list, "Cannot Take It");
    ASSERT_TRUE(m && u);
    // Were the peer focused already, the check after WinSetFocus would pass without the call doing
    // anything.
    ASSERT_NE(xdesk::InputFocus(), mixer->window);

    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, m->hwnd));
    EXPECT_EQ(xdesk::InputFocus(), mixer->window);
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, u->hwnd));  // not on the screen
    // The refused request must leave the focus where the successful one put it.
    EXPECT_EQ(xdesk::InputFocus(), mixer->window);
}

TEST_F(X11SwitchList, HandleOfAWindowThatWentIsNeverHandedOutAgain)
{
    auto first = StartPeer("net", "Comes And Goes", "first");
    ASSERT_TRUE(first->window);
    ASSERT_TRUE(AwaitListed("Comes And Goes"));
    // The handle is copied out in the same expression, before the temporary list is destroyed.
    const HWND old = Find(SwitchList(), "Comes And Goes")->hwnd;
    first->child.killHard();
    // The second peer uses the same title, so the first entry must be gone before it starts;
    // otherwise the later wait could be met by the old window.
    ASSERT_TRUE(AwaitListed("Comes And Goes", false));
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, old));

    const auto second = StartPeer("net", "Comes And Goes", "second");
    ASSERT_TRUE(second->window);
    ASSERT_TRUE(AwaitListed("Comes And Goes"));
    const HWND fresh = Find(SwitchList(), "Comes And Goes")->hwnd;
    EXPECT_NE(fresh, old);
    // The old handle stays refused even though a window with the same title is listed again.
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, old));
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, fresh));
    EXPECT_EQ(xdesk::InputFocus(), second->window);
}

}  // namespace
