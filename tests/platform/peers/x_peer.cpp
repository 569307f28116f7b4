// Another program's window for the window-list tests: a plain X client that
// makes one top-level window and keeps it until it is killed.
//
//   qx_x_peer net TITLE       mapped, _NET_WM_NAME TITLE (UTF-8) and WM_NAME
//   qx_x_peer latin1 TITLE    mapped, only WM_NAME, TITLE's bytes as ISO 8859-1
//   qx_x_peer unmapped TITLE  never mapped, _NET_WM_NAME TITLE
//   qx_x_peer skip TITLE      mapped, _NET_WM_NAME TITLE, kept out of task bars
//   qx_x_peer panel TITLE     a dock along the screen's lower edge that keeps
//                             its 40 pixels from other windows (a strut)
//
// Prints "window ID" once the server has it all, then waits.
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    const char *title = argv[2];
    const auto length = static_cast<uint32_t>(std::strlen(title));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 3;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel};
    const bool panel = mode == "panel";
    const uint16_t cxScreen = screen->width_in_pixels, cyScreen = screen->height_in_pixels;
    if (panel)
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, static_cast<int16_t>(cyScreen - 40), cxScreen,
                          40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    else
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, title);
    if (mode != "latin1")
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8, length,
                            title);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Not focused when mapped: the tests decide who has the focus.
    const uint32_t never = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &never);
    if (mode == "skip") {
        const xcb_atom_t state = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
    }
    if (panel) {
        const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        // left, right, top, bottom, then the start and end of each edge's part.
        const uint32_t strut[12] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(cxScreen - 1)};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                            strut);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    }
    if (mode != "unmapped")
        xcb_map_window(c, w);
    // A round trip: everything above has reached the server.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("window %u\n", w);
    std::fflush(stdout);
    while (xcb_generic_event_t *ev = xcb_wait_for_event(c))
        std::free(ev);
    return 0;
}
