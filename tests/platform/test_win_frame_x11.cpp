// Frame windows on a real X server of the test's own (Xvfb): what a window
// manager reads from them to decorate them, size them, place them and list
// them in its task bar; and a window's strip that the server scrolls itself.
#include "pm.h"

#include "proc.h"
#include "qt/wininternal.h"
#include "qt/xpane.h"
#include "render.h"
#include "scrollstrip.h"
#include "winloop.h"
#include "winsetup.h"
#include "xprops.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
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
    // Once for the process: the toolkit stays on the first server.
    static void SetUpTestSuite()
    {
        if (gXvfb)
            return;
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

MRESULT quietProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        WinEndPaint(WinBeginPaint(hwnd, NULLHANDLE, nullptr));
        return MRVOID;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The info zone's title strip on a real server: a window 100 x 40 inside a
// top-level window 120 x 60, with the strip (4, 10) to (84, 30).
class X11Scroll : public X11Frames {
protected:
    static constexpr RECTL kStrip{4, 10, 84, 30};
    void SetUp() override
    {
        static const bool registered = WinRegisterClass(qxt::testHab(), "X11Quiet", quietProc, 0, 0);
        ASSERT_TRUE(registered);
        top = WinCreateWindow(HWND_DESKTOP, "X11Quiet", "", WS_VISIBLE, 50, 300, 120, 60, 0, HWND_TOP, 1, nullptr,
                              nullptr);
        made.push_back(top);
        zone = WinCreateWindow(top, "X11Quiet", "", WS_VISIBLE, 10, 10, 100, 40, top, HWND_TOP, 2, nullptr, nullptr);
        for (HWND h : {top, zone}) {
            const HPS hps = WinGetPS(h);
            const RECTL all{0, 0, 200, 200};
            WinFillRect(hps, &all, h == top ? CLR_WHITE : CLR_DARKGRAY);
            WinReleasePS(hps);
        }
        ASSERT_TRUE(published(xwindow(top)));
        bars.offset = 50;
        bars.copy(zone);
    }
    // What the server shows of the window now.
    static QImage onScreen(HWND hwnd)
    {
        QWidget *w = qxp::windowWidget(hwnd);
        if (!w)
            return QImage();
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        xcb_get_image_reply_t *r =
            xcb_get_image_reply(conn,
                                xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(at.x()), int16_t(at.y()),
                                              uint16_t(w->width()), uint16_t(w->height()), ~0u),
                                nullptr);
        QImage img;
        if (r && xcb_get_image_data_length(r) == w->width() * w->height() * 4)
            img = QImage(xcb_get_image_data(r), w->width(), w->height(), QImage::Format_RGB32).copy();
        free(r);
        return img;
    }
    static long differing(const QImage &seen, const QImage &want)
    {
        return seen.isNull()
                   ? -1
                   : qxt::compareRect(seen, RECTL{0, 0, want.width(), want.height()}, want, POINTL{0, 0}).count;
    }
    // Waits until the server shows what the window's image holds.
    static bool showsItsImage(HWND hwnd)
    {
        return qxt::pumpUntil([&] { return differing(onScreen(hwnd), qxt::windowPixels(hwnd)) == 0; }, 5000);
    }
    // Waits until the server shows the window with its children as a
    // rendering of their images does.
    static bool showsItsRendering(HWND hwnd)
    {
        return qxt::pumpUntil([&] { return differing(onScreen(hwnd), qxt::renderWindow(hwnd)) == 0; }, 5000);
    }
    // Another client's window over r (screen coordinates, y down).
    static xcb_window_t cover(const QRect &r)
    {
        xcb_screen_t *scr = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        const xcb_window_t w = xcb_generate_id(conn);
        const uint32_t values[] = {scr->white_pixel, 1};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, scr->root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, scr->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(conn, w);
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        return w;
    }
    static void uncover(xcb_window_t w)
    {
        xcb_destroy_window(conn, w);
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    }
    // The strip in screen coordinates.
    QRect stripOnScreen() const
    {
        const QPoint at = qxp::windowWidget(zone)->mapToGlobal(QPoint(kStrip.xLeft, 40 - kStrip.yTop));
        return QRect(at, QSize(kStrip.xRight - kStrip.xLeft, kStrip.yTop - kStrip.yBottom));
    }
    // Steps through a turn of the scrolling, letting the toolkit look at
    // its events between steps as the program's loop does.
    void scrollSome(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            bars.step(zone, i < steps / 2 ? 1 : -1);
            qxt::pumpIdle();
        }
    }
    // Where the pane lies in the native window of in (the top-level without
    // it); an empty rectangle when it is not there.
    QRect paneGeometry(HWND in = 0) const
    {
        const xcb_window_t pane = qxp::xpane::paneWindow(zone);
        xcb_query_tree_reply_t *t = pane ? xcb_query_tree_reply(conn, xcb_query_tree(conn, pane), nullptr) : nullptr;
        xcb_get_geometry_reply_t *g = t ? xcb_get_geometry_reply(conn, xcb_get_geometry(conn, pane), nullptr) : nullptr;
        QRect r;
        if (t && g && t->parent == xwindow(in ? in : top))
            r = QRect(g->x, g->y, g->width, g->height);
        free(t);
        free(g);
        return r;
    }
    // The native windows inside hwnd's.
    static int nativeChildren(HWND hwnd)
    {
        xcb_query_tree_reply_t *t = xcb_query_tree_reply(conn, xcb_query_tree(conn, xwindow(hwnd)), nullptr);
        const int n = t ? xcb_query_tree_children_length(t) : -1;
        free(t);
        return n;
    }
    // A blue sibling of the zone, over part of the strip, at the bottom of
    // its siblings or at the top.
    HWND sibling(HWND behind)
    {
        const HWND h =
            WinCreateWindow(top, "X11Quiet", "", WS_VISIBLE, 40, 20, 20, 30, top, behind, 3, nullptr, nullptr);
        const HPS hps = WinGetPS(h);
        const RECTL all{0, 0, 20, 30};
        WinFillRect(hps, &all, CLR_BLUE);
        WinReleasePS(hps);
        return h;
    }

    HWND top = 0;
    HWND zone = 0;
    qxt::ScrollStrip bars{kStrip};
};

TEST_F(X11Scroll, TheServerMovesTheStripAndTheScreenShowsTheImage)
{
    ASSERT_TRUE(showsItsImage(zone));
    EXPECT_EQ(0u, qxp::xpane::paneWindow(zone)) << "no pane before the first scroll";
    scrollSome(30);
    // A native window of its own over the strip: the top-level's child at
    // the strip's place there.
    EXPECT_EQ(paneGeometry(), QRect(14, 20, 80, 20));
    EXPECT_TRUE(showsItsImage(zone)) << differing(onScreen(zone), qxt::windowPixels(zone)) << " pixels differ";
    // And the image is what a full copy at that offset gives.
    const QImage scrolled = qxt::windowPixels(zone);
    bars.copy(zone);
    EXPECT_EQ(0, differing(qxt::windowPixels(zone), scrolled));
    // The rest of the window is the toolkit's, as before.
    EXPECT_TRUE(showsItsRendering(top));
}

TEST_F(X11Scroll, WhatAnotherWindowCoveredIsShownAgain)
{
    scrollSome(4);
    ASSERT_TRUE(showsItsImage(zone));
    const QRect strip = stripOnScreen();
    struct Case {
        const char *what;
        QRect over;
    };
    const Case cases[] = {
        {"the right half of the strip", QRect(strip.center().x(), strip.y() - 5, 100, 40)},
        {"the left end of the strip", QRect(strip.x() - 10, strip.y() + 3, 15, 10)},
        {"all of the window", QRect(strip.x() - 30, strip.y() - 30, 200, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const xcb_window_t w = cover(c.over);
        scrollSome(16);
        uncover(w);
        EXPECT_TRUE(showsItsImage(zone)) << differing(onScreen(zone), qxt::windowPixels(zone)) << " pixels differ";
        // Covered and uncovered again without a scroll between.
        uncover(cover(c.over));
        EXPECT_TRUE(showsItsImage(zone));
    }
}

TEST_F(X11Scroll, BesideAWindowOverTheStripTheStripStaysRight)
{
    scrollSome(4);
    ASSERT_TRUE(showsItsImage(zone));
    qxt::pumpIdle();
    // Over the strip from its 40th column (the zone's 44th) on.
    const QRect strip = stripOnScreen();
    const xcb_window_t w = cover(QRect(strip.x() + 40, strip.y() - 5, 100, 40));
    const RECTL beside{0, 0, kStrip.xLeft + 40, 40};
    auto besideIsRight = [&] {
        const QImage seen = onScreen(zone);
        return !seen.isNull() && qxt::compareRect(seen, beside, qxt::windowPixels(zone), POINTL{0, 0}).count == 0;
    };
    // Steps that come before the toolkit has heard of the cover, as a tick
    // may: their copies took bits from under it.
    for (int i = 0; i < 6; ++i)
        bars.step(zone, 1);
    EXPECT_TRUE(qxt::pumpUntil(besideIsRight, 5000));
    scrollSome(12);
    EXPECT_TRUE(qxt::pumpUntil(besideIsRight, 5000));
    uncover(w);
    EXPECT_TRUE(showsItsImage(zone));
}

TEST_F(X11Scroll, ThePaneFollowsItsWindowAndStepsAsideForWhatLiesOverIt)
{
    scrollSome(6);
    ASSERT_EQ(paneGeometry(), QRect(14, 20, 80, 20));

    // Moved within its parent, as the mini view moves the info zone.
    WinSetWindowPos(zone, HWND_TOP, 10, 2, 0, 0, SWP_MOVE);
    scrollSome(6);
    EXPECT_EQ(paneGeometry(), QRect(14, 28, 80, 20));
    EXPECT_TRUE(showsItsImage(zone));
    EXPECT_TRUE(showsItsRendering(top));

    // Hidden: the parent shows through; shown: the pane is back.
    WinShowWindow(zone, FALSE);
    EXPECT_EQ(0u, qxp::xpane::paneWindow(zone));
    EXPECT_TRUE(showsItsRendering(top));
    WinShowWindow(zone, TRUE);
    scrollSome(6);
    EXPECT_EQ(paneGeometry(), QRect(14, 28, 80, 20));
    EXPECT_TRUE(showsItsImage(zone));

    // A sibling over part of the strip: the toolkit draws it all again.
    const HWND over = sibling(HWND_TOP);
    scrollSome(6);
    EXPECT_EQ(0u, qxp::xpane::paneWindow(zone));
    EXPECT_TRUE(showsItsRendering(top));
    WinDestroyWindow(over);
    scrollSome(6);
    EXPECT_EQ(paneGeometry(), QRect(14, 28, 80, 20));
    EXPECT_TRUE(showsItsImage(zone));
    EXPECT_TRUE(showsItsRendering(top));
}

TEST_F(X11Scroll, ASiblingHidesThePaneOnlyWhileItLiesOverTheStripAboveTheZone)
{
    const HWND over = sibling(HWND_BOTTOM);
    scrollSome(6);
    ASSERT_EQ(paneGeometry(), QRect(14, 20, 80, 20)) << "below the zone it is covered by the strip";
    EXPECT_TRUE(showsItsRendering(top));
    struct Step {
        const char *what;
        HWND behind;
        POINTL at;
        ULONG swp;
        bool covers;
    };
    const Step steps[] = {
        {"raised over the zone", HWND_TOP, {40, 20}, SWP_ZORDER, true},
        {"lowered behind it", HWND_BOTTOM, {40, 20}, SWP_ZORDER, false},
        {"moved off the strip, over the zone, and raised", HWND_TOP, {100, 0}, SWP_MOVE | SWP_ZORDER, false},
        {"moved back over the strip", HWND_TOP, {40, 20}, SWP_MOVE, true},
        {"hidden", HWND_TOP, {40, 20}, SWP_HIDE, false},
        {"shown again", HWND_TOP, {40, 20}, SWP_SHOW, true},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        WinSetWindowPos(over, st.behind, st.at.x, st.at.y, 0, 0, st.swp);
        // The pane has followed before the next tick.
        if (st.covers)
            EXPECT_EQ(0u, qxp::xpane::paneWindow(zone));
        else
            EXPECT_EQ(paneGeometry(), QRect(14, 20, 80, 20));
        scrollSome(6);
        EXPECT_TRUE(showsItsRendering(top)) << differing(onScreen(top), qxt::renderWindow(top)) << " pixels differ";
    }
}

TEST_F(X11Scroll, GivenAnotherParentThePaneGoesWithTheZone)
{
    const HWND other =
        WinCreateWindow(HWND_DESKTOP, "X11Quiet", "", WS_VISIBLE, 300, 300, 140, 70, 0, HWND_TOP, 4, nullptr, nullptr);
    made.push_back(other);
    const HPS hps = WinGetPS(other);
    const RECTL all{0, 0, 200, 200};
    WinFillRect(hps, &all, CLR_YELLOW);
    WinReleasePS(hps);
    ASSERT_TRUE(published(xwindow(other)));
    scrollSome(6);
    ASSERT_EQ(paneGeometry(), QRect(14, 20, 80, 20));

    // Into the other top-level, 10 pixels taller: the same place counted
    // from the bottom.
    WinSetParent(zone, other, TRUE);
    EXPECT_EQ(paneGeometry(other), QRect(14, 30, 80, 20));
    EXPECT_EQ(0, nativeChildren(top)) << "the old pane went";
    scrollSome(6);
    EXPECT_TRUE(showsItsImage(zone)) << differing(onScreen(zone), qxt::windowPixels(zone)) << " pixels differ";
    EXPECT_TRUE(showsItsRendering(other));
    EXPECT_TRUE(showsItsRendering(top));

    // And back, behind a sibling that covers the strip: no pane until it goes.
    const HWND over = sibling(HWND_TOP);
    WinSetParent(zone, top, TRUE);
    WinSetWindowPos(zone, over, 0, 0, 0, 0, SWP_ZORDER);
    scrollSome(6);
    EXPECT_EQ(0u, qxp::xpane::paneWindow(zone));
    EXPECT_EQ(0, nativeChildren(other));
    EXPECT_TRUE(showsItsRendering(top));
    WinDestroyWindow(over);
    EXPECT_EQ(paneGeometry(), QRect(14, 20, 80, 20));
    scrollSome(6);
    EXPECT_TRUE(showsItsImage(zone));
    EXPECT_TRUE(showsItsRendering(top));
}

}  // namespace
