// The window list under a window manager (openbox): its client list, what it
// keeps out of task bars, and bringing a listed window forward by asking it.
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

using xdesk::AwaitListed;
using xdesk::Find;
using xdesk::Frame;
using xdesk::StartPeer;
using xdesk::SwitchList;

class ManagedSwitchList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xdesk::StartManagedDesktop("wmswitchlist"); }
    void SetUp() override { main = Frame("Quavix"); }
    void TearDown() override
    {
        WinDestroyWindow(main);
        qxt::pumpIdle();
    }
    HWND main = 0;
};

TEST_F(ManagedSwitchList, TheManagersClientsWithWhatItKeepsOutOfTaskBarsInvisible)
{
    const auto mixer = StartPeer("net", "Managed Mixer", "mixer");
    const auto skip = StartPeer("skip", "Not In Task Bars", "skip");
    ASSERT_TRUE(mixer->window && skip->window);
    ASSERT_TRUE(AwaitListed("Managed Mixer"));
    ASSERT_TRUE(AwaitListed("Not In Task Bars"));
    const std::vector<SWCNTRL> list = SwitchList();
    EXPECT_EQ(list[0].hwnd, main);
    EXPECT_EQ(Find(list, "Managed Mixer")->uchVisibility, SWL_VISIBLE);
    EXPECT_EQ(Find(list, "Not In Task Bars")->uchVisibility, SWL_INVISIBLE);
    // Only the manager's clients: its own windows (the check window) are not among them.
    const std::vector<uint32_t> clients = xdesk::Words(xdesk::Root(), "_NET_CLIENT_LIST");
    EXPECT_LE(list.size(), clients.size() + 1);
}

TEST_F(ManagedSwitchList, FocusAsksTheManagerToActivateTheWindow)
{
    const auto mixer = StartPeer("net", "Activate Me", "activate");
    ASSERT_TRUE(mixer->window);
    ASSERT_TRUE(AwaitListed("Activate Me"));
    auto active = [] {
        const std::vector<uint32_t> a = xdesk::Words(xdesk::Root(), "_NET_ACTIVE_WINDOW");
        return a.empty() ? 0u : a[0];
    };
    // The manager gave the focus to our window when it was mapped, never to
    // the mixer (it asks not to be focused then). Asking for our window here
    // would race the request under test.
    const xcb_window_t mainWindow = static_cast<xcb_window_t>(qxp::windowWidget(main)->winId());
    ASSERT_TRUE(qxt::pumpUntil([&] { return active() == mainWindow; }, 20000));
    const HWND h = Find(SwitchList(), "Activate Me")->hwnd;
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, h));
    EXPECT_TRUE(qxt::pumpUntil([&] { return active() == mixer->window; }, 20000))
        << "active window " << active() << ", mixer " << mixer->window << " focus " << xdesk::InputFocus() << " main "
        << mainWindow << xdesk::gManager->err();
}

}  // namespace
