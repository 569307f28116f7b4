// For the window-list tests on an X server of their own: the server, other
// programs' windows (peers/x_peer.cpp), the window list as the program reads
// it, and what the server says, read over a connection of the test's own.
#pragma once

#include "pm.h"

#include "proc.h"
#include "winloop.h"
#include "winsetup.h"
#include "xprops.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

namespace xdesk {

inline proctest::Child *gXvfb = nullptr;
inline proctest::Child *gManager = nullptr;
inline std::string gDisplay;
inline proctest::Place gPlace;
inline xcb_connection_t *gConn = nullptr;

inline void endChild(proctest::Child *c)
{
    if (c)
        c->end(10);
}

// The server (and its manager) go when the process does; by then the toolkit
// no longer looks at its connection.
inline void endServer()
{
    endChild(gManager);
    endChild(gXvfb);
}

// Starts Xvfb and points the toolkit's X11 platform at it; call once, before
// the toolkit starts.
inline void StartDesktop(const std::string &tag)
{
    gPlace = proctest::Place::make(qxtest::TempDir() + "/" + tag);
    gXvfb = new proctest::Child();
    std::string error;
    gDisplay = proctest::StartXvfb(gXvfb, gPlace, "xvfb", &error);
    ASSERT_FALSE(gDisplay.empty()) << error;
    std::atexit(endServer);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", gDisplay.c_str(), 1);
    gConn = xcb_connect(gDisplay.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(gConn));
}

inline void StartToolkit()
{
    qxt::testHab();
    qxt::testQueue();
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    WinRegisterGraphicButton();  // the standard classes
}

// The toolkit on the platform the test program was started with (offscreen).
inline void StartToolkitOffscreen()
{
    qxt::testHab();
    qxt::testQueue();
    WinRegisterGraphicButton();
}

inline xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(gConn)).data->root; }

inline xcb_atom_t Atom(const char *name) { return qxtest::XAtom(gConn, name); }
inline std::vector<uint32_t> Words(xcb_window_t w, const char *name) { return qxtest::XWords(gConn, w, name); }

// The manager runs once the check window it names names itself.
inline bool ManagerRuns()
{
    const std::vector<uint32_t> check = Words(Root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty())
        return false;
    const std::vector<uint32_t> self = Words(check[0], "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0];
}

// openbox on the desktop, waited for until ready() holds (by default: it runs).
inline void StartManager(const std::function<bool()> &ready = ManagerRuns)
{
    gManager = new proctest::Child(proctest::StartOpenbox(gPlace, gDisplay));
    ASSERT_TRUE(gManager->started());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready() && gManager->running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ready()) << "_NET_WORKAREA " << ::testing::PrintToString(Words(Root(), "_NET_WORKAREA")) << "\n"
                         << gManager->err();
}

// StartDesktop with openbox managing it, then the toolkit on it.
inline void StartManagedDesktop(const std::string &tag)
{
    StartDesktop(tag);
    StartManager();
    StartToolkit();
}

inline xcb_window_t InputFocus()
{
    xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(gConn, xcb_get_input_focus(gConn), nullptr);
    const xcb_window_t w = r ? r->focus : 0;
    std::free(r);
    return w;
}

// Another program with one window (peers/x_peer.cpp); killed with the object.
struct Peer {
    proctest::Child child;
    xcb_window_t window = 0;
};

inline std::unique_ptr<Peer> StartPeer(const std::string &mode, const std::string &title, const std::string &tag)
{
    auto p = std::make_unique<Peer>();
    p->child = proctest::Child::spawn(QX_X_PEER, {mode, title}, gPlace, tag, {"DISPLAY=" + gDisplay});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string out;
    while (p->child.running() && (out = p->child.out()).find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (out.rfind("window ", 0) == 0)
        p->window = static_cast<xcb_window_t>(std::strtoul(out.c_str() + 7, nullptr, 10));
    return p;
}

// The window list as the program reads it: the count, then the block.
inline std::vector<SWCNTRL> SwitchList()
{
    const ULONG n = WinQuerySwitchList(0, nullptr, 0);
    const ULONG cb = sizeof(HSWITCH) + (n + 4) * sizeof(SWENTRY);  // room for a few that appear meanwhile
    std::vector<unsigned char> block(cb);
    auto *swb = reinterpret_cast<PSWBLOCK>(block.data());
    const ULONG got = WinQuerySwitchList(0, swb, cb);
    EXPECT_EQ(got, swb->cswentry);
    std::vector<SWCNTRL> out;
    const SWENTRY *e = swb->aswentry;
    for (ULONG i = 0; i < got; ++i)
        out.push_back(e[i].swctl);
    return out;
}

inline const SWCNTRL *Find(const std::vector<SWCNTRL> &list, const std::string &title)
{
    for (const SWCNTRL &e : list)
        if (title == e.szSwtitle)
            return &e;
    return nullptr;
}

// Pumps until the list holds (or, with present false, lacks) title.
inline bool AwaitListed(const std::string &title, bool present = true)
{
    return qxt::pumpUntil([&] { return (Find(SwitchList(), title) != nullptr) == present; }, 20000);
}

inline HWND Frame(const char *title, bool visible = true)
{
    FRAMECDATA fc{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SYSMENU | FCF_TASKLIST, 0, 0};
    const HWND h = WinCreateWindow(HWND_DESKTOP, WC_FRAME, title, 0, 0, 0, 0, 0, 0, HWND_TOP, 0, &fc, nullptr);
    WinSetWindowPos(h, HWND_TOP, 100, 200, 300, 200, SWP_MOVE | SWP_SIZE | (visible ? SWP_SHOW : 0));
    return h;
}

}  // namespace xdesk
