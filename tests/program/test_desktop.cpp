// The program's window on a desktop with a window manager (openbox) and a
// panel along the screen's lower edge: where a first start puts it, a saved
// position no screen shows, and the menu's Minimize.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "proc.h"
#include "xprops.h"
#include "resid.h"
#include "testdir.h"

using namespace proctest;

namespace {

constexpr long kScreenCx = 1024, kScreenCy = 768, kPanel = 40;
constexpr unsigned kWmCommand = 0x0110;  // WM_COMMAND
constexpr uint32_t kIconicState = 3;

std::string Base(const std::string &name) { return qxtest::TempDir() + "/" + name; }

// Waits for pred, polling every 10 ms, for at most seconds.
template <class F>
bool Until(F pred, double seconds = 20)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The saved window position, as the profile holds it: flags, height, width,
// bottom, left (desktop coordinates).
struct WinPos {
    bool valid = false;
    long cy = 0, cx = 0, y = 0, x = 0;
};

WinPos ReadWinPos(const std::string &profile)
{
    WinPos p;
    const std::string v = ProfileKeys(profile)["WinPos"];
    if (v.rfind("hex:", 0) != 0 || v.size() != 4 + 72)
        return p;
    auto field = [&](int i) {
        uint32_t u = 0;
        for (int b = 3; b >= 0; --b)
            u = (u << 8) | static_cast<uint32_t>(std::stoul(v.substr(4 + (i * 4 + b) * 2, 2), nullptr, 16));
        return static_cast<long>(static_cast<int32_t>(u));
    };
    p.valid = true;
    p.cy = field(1);
    p.cx = field(2);
    p.y = field(3);
    p.x = field(4);
    return p;
}

std::string HexWinPos(long x, long y)
{
    const uint32_t fields[9] = {0, 110, 326, static_cast<uint32_t>(y), static_cast<uint32_t>(x), 0, 0, 0, 0};
    std::string out = "hex:";
    char sz[3];
    for (uint32_t f : fields)
        for (int b = 0; b < 4; ++b) {
            std::snprintf(sz, sizeof sz, "%02x", (f >> (8 * b)) & 0xff);
            out += sz;
        }
    return out;
}

class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Place p = Place::make(Base("desktop"));
        xvfb = new Child();
        std::string error;
        display = StartXvfb(xvfb, p, "xvfb", &error);
        ASSERT_FALSE(display.empty()) << error;
        conn = xcb_connect(display.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(conn));
        // Mapped before the manager starts, which takes it on with the
        // windows it finds.
        panel = new Child(Child::spawn(QX_X_PEER, {"panel", "Panel"}, p, "panel", {"DISPLAY=" + display}));
        ASSERT_TRUE(Until([&] { return panel->out().rfind("window ", 0) == 0; })) << panel->err();
        manager = new Child(StartOpenbox(p, display));
        // The manager has taken the panel's strut into its work area.
        ASSERT_TRUE(Until([] {
            const std::vector<uint32_t> area = Words(Root(), "_NET_WORKAREA");
            return area.size() >= 4 && area[3] == kScreenCy - kPanel;
        })) << manager->err();
    }
    static void TearDownTestSuite()
    {
        for (Child *c : {manager, panel, xvfb}) {
            if (c)
                c->end(10);
            delete c;
        }
        manager = panel = xvfb = nullptr;
        xcb_disconnect(conn);
    }

    static xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root; }
    static xcb_atom_t Atom(const char *name) { return qxtest::XAtom(conn, name); }
    static std::vector<uint32_t> Words(xcb_window_t w, const char *name) { return qxtest::XWords(conn, w, name); }
    // The managed window of process pid, or 0.
    static xcb_window_t WindowOf(pid_t pid)
    {
        for (uint32_t w : Words(Root(), "_NET_CLIENT_LIST")) {
            const std::vector<uint32_t> p = Words(w, "_NET_WM_PID");
            if (!p.empty() && p[0] == static_cast<uint32_t>(pid))
                return w;
        }
        return 0;
    }
    static uint32_t WmState(xcb_window_t w)
    {
        const std::vector<uint32_t> s = Words(w, "WM_STATE");
        return s.empty() ? 0 : s[0];
    }
    // Everything sent to the manager before this call has been handled: it
    // answers a frame-extents request of a window of the test's own in turn.
    static bool ManagerCaughtUp()
    {
        const xcb_window_t probe = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, probe, Root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = probe;
        ev.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(conn, 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&ev));
        xcb_flush(conn);
        const bool answered = Until([&] { return !Words(probe, "_NET_FRAME_EXTENTS").empty(); });
        xcb_destroy_window(conn, probe);
        xcb_flush(conn);
        return answered;
    }

    Child Start(const Place &place, const std::string &tag, const std::vector<std::string> &more = {})
    {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), more.begin(), more.end());
        return Child::spawn(QX_PROGRAM, {}, place, tag, env);
    }
    // Runs a copy in place until its window is managed, then closes it; the
    // position it saved.
    WinPos RunAndClose(const Place &place, const std::string &tag)
    {
        Child c = Start(place, tag);
        EXPECT_TRUE(WaitReady(QX_SEND, c, place)) << c.err();
        EXPECT_TRUE(Until([&] { return WindowOf(c.pid()) != 0; })) << "the manager never took the window";
        EXPECT_TRUE(c.signal(SIGTERM));
        EXPECT_EQ(c.wait(20), 0) << c.err();
        return ReadWinPos(place.profile());
    }

    static std::string display;
    static Child *xvfb, *manager, *panel;
    static xcb_connection_t *conn;
};
std::string Desktop::display;
Child *Desktop::xvfb = nullptr;
Child *Desktop::manager = nullptr;
Child *Desktop::panel = nullptr;
xcb_connection_t *Desktop::conn = nullptr;

TEST_F(Desktop, AFirstStartPutsTheWindowInTheWorkAreaAndAPositionOffEveryScreenComesBack)
{
    struct Case {
        const char *what;
        const char *winPos;  // nullptr: a first start
    };
    const std::string right = HexWinPos(5000, 300), below = HexWinPos(200, -2000),
                      sliver = HexWinPos(kScreenCx - 5, 300);
    const Case cases[] = {
        {"a first start", nullptr},
        {"beyond the right edge", right.c_str()},
        {"below the screen", below.c_str()},
        {"5 pixels showing at the right edge", sliver.c_str()},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Place place = Place::make(Base("place" + std::to_string(n)));
        if (k.winPos)
            qxtest::WriteFile(place.profile(), std::string("[Quavix]\nWinPos=") + k.winPos + "\n");
        const WinPos p = RunAndClose(place, "copy" + std::to_string(n++));
        ASSERT_TRUE(p.valid) << ReadFile(place.profile());
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x + p.cx, kScreenCx);
        EXPECT_GE(p.y, kPanel) << "under the panel";
        EXPECT_LE(p.y + p.cy, kScreenCy);
    }

    // A position the user chose, on the screen, is kept.
    Place kept = Place::make(Base("kept"));
    qxtest::WriteFile(kept.profile(), "[Quavix]\nWinPos=" + HexWinPos(300, 400) + "\n");
    const WinPos p = RunAndClose(kept, "kept");
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 400);
}

TEST_F(Desktop, MinimizeLeavesTheWindowIconifiedUntilTheDesktopRestoresIt)
{
    Place place = Place::make(Base("minimize"));
    Child c = Start(place, "minimize", {kTestCommands});
    ASSERT_TRUE(WaitReady(QX_SEND, c, place)) << c.err();
    xcb_window_t w = 0;
    ASSERT_TRUE(Until([&] { return (w = WindowOf(c.pid())) != 0 && WmState(w) == 1; }));
    HelperResult r = RunHelper(QX_SEND, {std::to_string(kWmCommand), std::to_string(ID_MINIMIZE), "0"}, place, "min");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_TRUE(Until([&] { return WmState(w) == kIconicState; })) << WmState(w);
    // The copy asked for the iconified state and any activation together, so
    // both came before this probe.
    ASSERT_TRUE(ManagerCaughtUp());
    EXPECT_EQ(WmState(w), kIconicState) << "the window came back by itself";
    EXPECT_TRUE(c.running());
    EXPECT_TRUE(c.signal(SIGTERM));
    EXPECT_EQ(c.wait(20), 0) << c.err();
}

}  // namespace
