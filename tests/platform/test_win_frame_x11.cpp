// Frame windows on a real X server of the test's own (Xvfb): what a window
// manager reads from them to decorate them, size them, place them and list
// them in its task bar.
#include "pm.h"

#include "proc.h"
#include "qt/wininternal.h"
#include "winloop.h"
#include "winsetup.h"
#include "xprops.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// The toolkit and fontconfig keep some of what they load for the life of the
// process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libQt6XcbQpa.so\nleak:libxcb\nleak:libX11\n";
}

namespace {

constexpr ULONG kQueueViewFlags =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr uint32_t kFuncResize = 0x02, kFuncMinimize = 0x08, kFuncMaximize = 0x10, kFuncClose = 0x20;
constexpr uint32_t kDecorTitle = 0x08, kDecorMenu = 0x10, kDecorMinimize = 0x20, kDecorMaximize = 0x40;
// WM_NORMAL_HINTS: flags, x, y, width, height, min width and height, max width
// and height, ...
constexpr uint32_t kPMinSize = 0x10, kPMaxSize = 0x20;

proctest::Child *gXvfb = nullptr;
std::string gDisplay;

// The server goes when the process does; by then the toolkit no longer
// looks at its connection.
void endServer()
{
    if (gXvfb)
        gXvfb->end(10);
}

class X11Frames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const proctest::Place place = proctest::Place::make(qxtest::TempDir() + "/x11frames");
        gXvfb = new proctest::Child();
        std::string error;
        gDisplay = proctest::StartXvfb(gXvfb, place, "xvfb", &error);
        ASSERT_FALSE(gDisplay.empty()) << error;
        std::atexit(endServer);
        // Before the toolkit starts: its X11 platform on this display.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", gDisplay.c_str(), 1);
        qxt::testHab();
        qxt::testQueue();
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
        WinRegisterGraphicButton();  // the standard classes
        conn = xcb_connect(gDisplay.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(conn));
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (WinIsWindow(0, *it))
                WinDestroyWindow(*it);
        qxt::pumpIdle();
    }
    HWND frame(ULONG fcf, HWND owner = 0)
    {
        FRAMECDATA fc{sizeof(FRAMECDATA), fcf, 0, 0};
        const HWND h =
            WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Queue View", 0, 0, 0, 0, 0, owner, HWND_TOP, 0, &fc, nullptr);
        if (h) {
            made.push_back(h);
            WinSetWindowPos(h, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW);
        }
        return h;
    }
    static xcb_window_t xwindow(HWND hwnd)
    {
        QWidget *w = qxp::windowWidget(hwnd);
        return w ? static_cast<xcb_window_t>(w->winId()) : 0;
    }
    static xcb_atom_t atom(const char *name) { return qxtest::XAtom(conn, name); }
    static std::vector<uint32_t> words(xcb_window_t w, const char *name) { return qxtest::XWords(conn, w, name); }
    static std::string text(xcb_window_t w, const char *name)
    {
        std::string out;
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        if (r && r->format == 8)
            out.assign(static_cast<const char *>(xcb_get_property_value(r)),
                       static_cast<std::size_t>(xcb_get_property_value_length(r)));
        free(r);
        return out;
    }
    // Waits until the toolkit's requests for the window have reached the
    // server: it maps the window after giving it its properties.
    static bool published(xcb_window_t w)
    {
        return qxt::pumpUntil(
            [&] {
                xcb_get_window_attributes_reply_t *r =
                    xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr);
                const bool mapped = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
                free(r);
                return mapped;
            },
            5000);
    }
    static xcb_connection_t *conn;
    std::vector<HWND> made;
};

xcb_connection_t *X11Frames::conn = nullptr;

TEST_F(X11Frames, AListedFrameIsANormalWindowWithTheNamedParts)
{
    const HWND f = frame(kQueueViewFlags);
    const xcb_window_t w = xwindow(f);
    ASSERT_TRUE(published(w));
    EXPECT_EQ(text(w, "_NET_WM_NAME"), "Queue View");
    EXPECT_EQ(words(w, "_NET_WM_WINDOW_TYPE"), std::vector<uint32_t>{atom("_NET_WM_WINDOW_TYPE_NORMAL")});
    EXPECT_TRUE(words(w, "WM_TRANSIENT_FOR").empty()) << "a window of its own in the task bar";
    const std::vector<uint32_t> mwm = words(w, "_MOTIF_WM_HINTS");
    ASSERT_EQ(mwm.size(), 5u);
    EXPECT_EQ(mwm[1] & (kFuncResize | kFuncMinimize | kFuncMaximize | kFuncClose),
              kFuncResize | kFuncMinimize | kFuncMaximize | kFuncClose);
    EXPECT_EQ(mwm[2] & (kDecorTitle | kDecorMenu | kDecorMinimize | kDecorMaximize),
              kDecorTitle | kDecorMenu | kDecorMinimize | kDecorMaximize);
    const std::vector<uint32_t> size = words(w, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 18u);
    EXPECT_FALSE((size[0] & kPMinSize) && (size[0] & kPMaxSize) && size[5] == size[7] && size[6] == size[8])
        << "a sizing border";
    // Without a window manager there are no decorations: the window is
    // where the program put its outer corner, as large as it asked.
    xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
        conn, xcb_translate_coordinates(conn, w, xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root, 0, 0),
        nullptr);
    xcb_get_geometry_reply_t *geo = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr);
    ASSERT_TRUE(at && geo);
    const int screenHeight = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->height_in_pixels;
    EXPECT_EQ(at->dst_x, 100);
    EXPECT_EQ(at->dst_y, screenHeight - 200 - 270);
    EXPECT_EQ(geo->width, 326);
    EXPECT_EQ(geo->height, 270);
    free(at);
    free(geo);
}

TEST_F(X11Frames, WithoutASizingBorderTheSizeIsFixedAndWithoutButtonsTheyAreNotAsked)
{
    const HWND f = frame(FCF_TITLEBAR | FCF_SYSMENU | FCF_TASKLIST);
    const xcb_window_t w = xwindow(f);
    ASSERT_TRUE(published(w));
    const std::vector<uint32_t> size = words(w, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    ASSERT_TRUE((size[0] & kPMinSize) && (size[0] & kPMaxSize));
    EXPECT_EQ(size[5], size[7]);
    EXPECT_EQ(size[6], size[8]);
    const std::vector<uint32_t> mwm = words(w, "_MOTIF_WM_HINTS");
    ASSERT_EQ(mwm.size(), 5u);
    EXPECT_EQ(mwm[2] & (kDecorMinimize | kDecorMaximize), 0u);
    EXPECT_EQ(mwm[1] & (kFuncMinimize | kFuncMaximize), 0u);
    EXPECT_TRUE(mwm[1] & kFuncClose);
}

TEST_F(X11Frames, AToolFrameIsAUtilityWindowOfItsOwner)
{
    const HWND owner = frame(kQueueViewFlags);
    const HWND tool = frame(FCF_TITLEBAR | FCF_SYSMENU, owner);
    const xcb_window_t w = xwindow(tool);
    ASSERT_TRUE(published(w));
    const std::vector<uint32_t> type = words(w, "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(type.empty());
    EXPECT_EQ(type[0], atom("_NET_WM_WINDOW_TYPE_UTILITY"));
    EXPECT_EQ(words(w, "WM_TRANSIENT_FOR"), std::vector<uint32_t>{xwindow(owner)});
}

TEST_F(X11Frames, ADialogFromATemplateStaysUndecorated)
{
    static const DLGTEMPLATE t{61000, 10, 10, 80, 40, WS_VISIBLE, FCF_TASKLIST, "Dialog", nullptr, 850, 0, nullptr};
    ASSERT_TRUE(WinRegisterDlgTemplate(61000, &t));
    const HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, 61000, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    made.push_back(dlg);
    const xcb_window_t w = xwindow(dlg);
    ASSERT_TRUE(published(w));
    const std::vector<uint32_t> mwm = words(w, "_MOTIF_WM_HINTS");
    ASSERT_EQ(mwm.size(), 5u);
    EXPECT_EQ(mwm[2], 0u) << "no decorations";
}

}  // namespace
