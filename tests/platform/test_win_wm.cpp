// Top-level windows under a window manager (openbox) with a panel along the
// lower edge: the work area it leaves, what counts as on a screen, and a
// window minimised with SWP_ACTIVATE that must stay iconified.
#include "pm.h"

#include "xdesktop.h"

#include <QWidget>

#include "qt/wininternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libQt6XcbQpa.so\nleak:libxcb\nleak:libX11\n";
}

namespace {

constexpr LONG kScreenCx = 1024, kScreenCy = 768, kPanel = 40;
constexpr uint32_t kNormalState = 1, kIconicState = 3;

// The manager's work area (of the first desktop, which is the one the toolkit
// reads) is the screen above the panel.
bool PanelLeftOut()
{
    const std::vector<uint32_t> area = xdesk::Words(xdesk::Root(), "_NET_WORKAREA");
    return area.size() >= 4 && area[0] == 0 && area[1] == 0 && area[2] == static_cast<uint32_t>(kScreenCx) &&
           area[3] == static_cast<uint32_t>(kScreenCy - kPanel);
}

uint32_t WmState(xcb_window_t w)
{
    const std::vector<uint32_t> s = xdesk::Words(w, "WM_STATE");
    return s.empty() ? 0 : s[0];
}

// Everything the toolkit sent before this call has been handled by the
// manager: it answers a frame-extents request of a window of the test's own,
// in the order the server got the requests.
bool ManagerCaughtUp()
{
    xcb_connection_t *c = xdesk::gConn;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, xdesk::Root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = probe;
    ev.type = xdesk::Atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, xdesk::Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
    const bool answered = qxt::pumpUntil([&] { return !xdesk::Words(probe, "_NET_FRAME_EXTENTS").empty(); }, 20000);
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return answered;
}

class ManagedWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xdesk::StartDesktop("wmwindows");
        // Mapped before the manager starts, which takes it on with the
        // windows it finds.
        panel = xdesk::StartPeer("panel", "Panel", "panel").release();
        ASSERT_TRUE(panel->window);
        // The toolkit reads the work area once, before it listens for changes
        // to it: it starts when the manager's area is the screen less the panel.
        xdesk::StartManager(PanelLeftOut);
        xdesk::StartToolkit();
    }
    static void TearDownTestSuite()
    {
        delete panel;
        panel = nullptr;
    }
    static xdesk::Peer *panel;
};
xdesk::Peer *ManagedWindows::panel = nullptr;

TEST_F(ManagedWindows, TheWorkAreaLeavesOutThePanelAndTheScreensTellWhatIsOnThem)
{
    RECTL work{};
    // The manager publishes the area once it has the panel's strut.
    EXPECT_TRUE(qxt::pumpUntil([&] { return WinQueryWorkArea(&work) && work.yBottom == kPanel; }, 20000))
        << "_NET_WORKAREA " << ::testing::PrintToString(xdesk::Words(xdesk::Root(), "_NET_WORKAREA")) << " work area "
        << work.xLeft << "," << work.yBottom << " " << work.xRight << "," << work.yTop;
    EXPECT_EQ(work.xLeft, 0);
    EXPECT_EQ(work.yBottom, kPanel);
    EXPECT_EQ(work.xRight, kScreenCx);
    EXPECT_EQ(work.yTop, kScreenCy);

    struct Case {
        const char *what;
        RECTL rcl;
        BOOL on;
    };
    const Case cases[] = {
        {"inside", {100, 100, 426, 210}, TRUE},
        {"under the panel: on the screen all the same", {0, 0, 326, 30}, TRUE},
        {"beyond the right edge", {5000, 100, 5326, 210}, FALSE},
        {"below the screen", {100, -500, 426, -390}, FALSE},
        {"left of it, a sliver of 10 pixels showing", {-316, 100, 10, 210}, FALSE},
        {"left of it, 30 pixels showing", {-296, 100, 30, 210}, TRUE},
        {"above it, 10 pixels showing", {100, kScreenCy - 10, 426, kScreenCy + 100}, FALSE},
        {"smaller than asked, all of it showing", {10, 10, 20, 20}, TRUE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WinIsRectOnScreen(&c.rcl, 24, 24), c.on) << c.what;
    EXPECT_FALSE(WinIsRectOnScreen(nullptr, 24, 24));
    EXPECT_FALSE(WinQueryWorkArea(nullptr));
}

TEST_F(ManagedWindows, AWindowMinimisedWithActivationStaysIconifiedUntilRestored)
{
    const HWND main = xdesk::Frame("Minimise Me");
    const xcb_window_t xw = static_cast<xcb_window_t>(qxp::windowWidget(main)->winId());
    ASSERT_TRUE(qxt::pumpUntil([&] { return WmState(xw) == kNormalState; }, 20000));

    // As the player's menu does it, activation and all.
    EXPECT_TRUE(WinSetWindowPos(main, HWND_TOP, 0, 0, 300, 200, SWP_MINIMIZE | SWP_ACTIVATE | SWP_SHOW | SWP_SIZE));
    ASSERT_TRUE(qxt::pumpUntil([&] { return WmState(xw) == kIconicState; }, 20000)) << WmState(xw);
    ASSERT_TRUE(ManagerCaughtUp());
    qxt::pumpIdle();
    EXPECT_EQ(WmState(xw), kIconicState) << "the window came back by itself";
    SWP swp{};
    WinQueryWindowPos(main, &swp);
    EXPECT_TRUE(swp.fl & SWP_MINIMIZE);

    // Restored, it is shown and active again.
    EXPECT_TRUE(WinSetWindowPos(main, 0, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE));
    EXPECT_TRUE(qxt::pumpUntil([&] { return WmState(xw) == kNormalState; }, 20000)) << WmState(xw);
    EXPECT_TRUE(qxt::pumpUntil(
        [&] {
            const std::vector<uint32_t> a = xdesk::Words(xdesk::Root(), "_NET_ACTIVE_WINDOW");
            return !a.empty() && a[0] == xw;
        },
        20000));
    WinQueryWindowPos(main, &swp);
    EXPECT_FALSE(swp.fl & SWP_MINIMIZE);
    WinDestroyWindow(main);
    qxt::pumpIdle();
}

}  // namespace
