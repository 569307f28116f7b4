// The window list: the desktop's top-level windows with a title, read from
// the X server the toolkit talks to (the window manager's client list, else
// the root's children), or the program's own windows where there is no X
// display; and bringing another program's listed window forward.
#include "desktopwin.h"
#include "lasterror.h"
#include "remotewin.h"
#include "text.h"
#include "wininternal.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Entry {
    HWND hwnd;
    PID pid;
    bool visible;
    std::string title;
};

enum Atom {
    kClientList,
    kNetWmName,
    kUtf8String,
    kActiveWindow,
    kSupported,
    kSupportingCheck,
    kWmStateNet,
    kSkipTaskbar,
    kWmPid,
    kWmStateIcccm,
    kAtomCount
};
const char *const kAtomNames[kAtomCount] = {"_NET_CLIENT_LIST", "_NET_WM_NAME",
                                            "UTF8_STRING",      "_NET_ACTIVE_WINDOW",
                                            "_NET_SUPPORTED",   "_NET_SUPPORTING_WM_CHECK",
                                            "_NET_WM_STATE",    "_NET_WM_STATE_SKIP_TASKBAR",
                                            "_NET_WM_PID",      "WM_STATE"};
constexpr uint32_t kIconicState = 3;  // WM_STATE of a window the manager iconified

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Handles of other programs' windows: one per X window while it is listed.
// The counter only goes up, so a handle that dropped out is never reused.
struct Minted {
    std::mutex m;
    std::map<xcb_window_t, HWND> byWindow;
    std::map<HWND, xcb_window_t> byHandle;
    HWND next = 1;
};
Minted &minted()
{
    static Minted *m = new Minted;  // never destroyed: any thread may list at exit
    return *m;
}

xcb_connection_t *x11Connection()
{
    QGuiApplication *app = qGuiApp;
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

// The atoms of one connection, interned once.
const xcb_atom_t *atoms(xcb_connection_t *c)
{
    static std::mutex m;
    static xcb_connection_t *known = nullptr;
    static xcb_atom_t table[kAtomCount];
    std::lock_guard<std::mutex> guard(m);
    if (known == c)
        return table;
    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    bool complete = true;
    for (int i = 0; i < kAtomCount; ++i) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
        table[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        complete = complete && r;
    }
    known = complete ? c : nullptr;
    return table;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

struct Property {
    bool present = false;
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    std::string bytes;

    std::vector<uint32_t> words() const
    {
        std::vector<uint32_t> out;
        if (present && format == 32) {
            out.resize(bytes.size() / 4);
            if (!out.empty())
                std::memcpy(out.data(), bytes.data(), out.size() * 4);
        }
        return out;
    }
};

xcb_get_property_cookie_t askProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t atom)
{
    // 64 KiB: more than any title or client list a desktop holds.
    return xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384);
}

Property takeProperty(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    Property p;
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, &error));
    std::free(error);
    if (!r || r->type == XCB_ATOM_NONE)
        return p;
    p.present = true;
    p.type = r->type;
    p.format = r->format;
    const int length = xcb_get_property_value_length(r.get());
    if (length > 0)
        p.bytes.assign(static_cast<const char *>(xcb_get_property_value(r.get())), static_cast<size_t>(length));
    return p;
}

Property readProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t atom)
{
    return takeProperty(c, askProperty(c, w, atom));
}

// A window manager that keeps the EWMH lists runs: the check window the root
// names names itself (a stale property of a manager that died does not).
bool managerRuns(xcb_connection_t *c, xcb_window_t root, const xcb_atom_t *a)
{
    const std::vector<uint32_t> check = readProperty(c, root, a[kSupportingCheck]).words();
    if (check.empty() || check[0] == XCB_WINDOW_NONE)
        return false;
    const std::vector<uint32_t> self = readProperty(c, check[0], a[kSupportingCheck]).words();
    return !self.empty() && self[0] == check[0];
}

bool managerSupports(xcb_connection_t *c, xcb_window_t root, const xcb_atom_t *a, xcb_atom_t feature)
{
    const std::vector<uint32_t> supported = readProperty(c, root, a[kSupported]).words();
    return std::find(supported.begin(), supported.end(), feature) != supported.end();
}

std::vector<xcb_window_t> desktopWindows(xcb_connection_t *c, xcb_window_t root, const xcb_atom_t *a)
{
    if (managerRuns(c, root, a)) {
        const Property list = readProperty(c, root, a[kClientList]);
        if (list.present && list.format == 32) {
            const std::vector<uint32_t> w = list.words();
            return std::vector<xcb_window_t>(w.begin(), w.end());
        }
    }
    std::vector<xcb_window_t> out;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        out.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return out;
}

// _NET_WM_NAME is UTF-8; WM_NAME is ISO 8859-1 unless it says UTF8_STRING.
// Both come back as the UTF-8 bytes the window system reads texts in.
std::string titleFrom(const Property &netName, const Property &wmName, xcb_atom_t utf8)
{
    auto text = [](const std::string &bytes) { return bytes.substr(0, bytes.find('\0')); };
    if (netName.present && netName.format == 8) {
        const std::string t = text(netName.bytes);
        if (!t.empty())
            return qxp::bytesFromText(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))).toStdString();
    }
    if (wmName.present && wmName.format == 8) {
        const std::string t = text(wmName.bytes);
        const QString s = wmName.type == utf8 ? QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))
                                              : QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
        return qxp::bytesFromText(s).toStdString();
    }
    return std::string();
}

std::string windowText(HWND hwnd)
{
    const LONG length = WinQueryWindowTextLength(hwnd);
    std::string text(static_cast<size_t>(std::max<LONG>(length, 0)) + 1, '\0');
    const LONG got = WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data());
    text.resize(static_cast<size_t>(std::max<LONG>(got, 0)));
    return text;
}

Entry ownEntry(HWND hwnd)
{
    return {hwnd, static_cast<PID>(getpid()), WinIsWindowVisible(hwnd) != FALSE, windowText(hwnd)};
}

// The X window of each of the program's top-level windows that has one.
std::map<xcb_window_t, HWND> ownXWindows(const std::vector<HWND> &own)
{
    std::map<xcb_window_t, HWND> out;
    for (HWND h : own)
        if (QWidget *w = qxp::windowWidget(h))
            if (const WId id = w->internalWinId())
                out.emplace(static_cast<xcb_window_t>(id), h);
    return out;
}

// Everything the list needs of one window, asked for all windows at once.
struct Asked {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t netName, wmName, netState, pid, wmState;
};

std::vector<Entry> readList()
{
    const std::vector<HWND> own = qxp::topLevelWindows();
    std::vector<Entry> out;
    // The program's own main window first: whoever reads the list from its
    // second entry on loses none of the other programs.
    if (!own.empty())
        out.push_back(ownEntry(own.front()));
    xcb_connection_t *c = x11Connection();
    const xcb_window_t root = c ? rootOf(c) : xcb_window_t(XCB_WINDOW_NONE);
    if (!c || root == XCB_WINDOW_NONE) {
        for (size_t i = 1; i < own.size(); ++i) {
            Entry e = ownEntry(own[i]);
            if (!e.title.empty())
                out.push_back(std::move(e));
        }
        return out;
    }
    const xcb_atom_t *a = atoms(c);
    const std::map<xcb_window_t, HWND> ownX = ownXWindows(own);
    std::vector<Asked> asked;
    for (xcb_window_t w : desktopWindows(c, root, a)) {
        const auto mine = ownX.find(w);
        if (mine != ownX.end() && !own.empty() && mine->second == own.front())
            continue;
        asked.push_back({w, xcb_get_window_attributes(c, w), askProperty(c, w, a[kNetWmName]),
                         askProperty(c, w, XCB_ATOM_WM_NAME), askProperty(c, w, a[kWmStateNet]),
                         askProperty(c, w, a[kWmPid]), askProperty(c, w, a[kWmStateIcccm])});
    }
    std::vector<std::pair<xcb_window_t, Entry>> listed;
    for (const Asked &q : asked) {
        xcb_generic_error_t *error = nullptr;
        Reply<xcb_get_window_attributes_reply_t> attr(xcb_get_window_attributes_reply(c, q.attributes, &error));
        std::free(error);
        const Property netName = takeProperty(c, q.netName);
        const Property wmName = takeProperty(c, q.wmName);
        const std::vector<uint32_t> netState = takeProperty(c, q.netState).words();
        const std::vector<uint32_t> pid = takeProperty(c, q.pid).words();
        const std::vector<uint32_t> wmState = takeProperty(c, q.wmState).words();
        if (!attr)
            continue;  // gone meanwhile
        Entry e{0, pid.empty() ? 0u : pid[0], true, titleFrom(netName, wmName, a[kUtf8String])};
        if (e.title.empty())
            continue;
        // An iconified window is still there for the user; a withdrawn one is not.
        const bool mapped =
            attr->map_state != XCB_MAP_STATE_UNMAPPED || (!wmState.empty() && wmState[0] == kIconicState);
        const bool skip = std::find(netState.begin(), netState.end(), a[kSkipTaskbar]) != netState.end();
        e.visible = mapped && !skip;
        if (const auto mine = ownX.find(q.window); mine != ownX.end()) {
            e.hwnd = mine->second;
            e.pid = static_cast<PID>(getpid());
        }
        listed.emplace_back(q.window, std::move(e));
    }
    Minted &m = minted();
    std::lock_guard<std::mutex> guard(m.m);
    std::map<xcb_window_t, HWND> byWindow;
    std::map<HWND, xcb_window_t> byHandle;
    for (auto &[window, e] : listed) {
        if (!e.hwnd) {
            const auto known = m.byWindow.find(window);
            e.hwnd = known != m.byWindow.end()
                         ? known->second
                         : (qxp::kRemoteWindowBit | qxp::kDesktopWindowBit | (m.next++ & qxp::kRemoteWindowMask));
            byWindow[window] = e.hwnd;
            byHandle[e.hwnd] = window;
        }
        out.push_back(std::move(e));
    }
    m.byWindow.swap(byWindow);
    m.byHandle.swap(byHandle);
    return out;
}

bool validUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8() == s.c_str();
}

// Cuts a title to fit size bytes with its terminator, never inside a character.
void copyTitle(char *to, size_t size, const std::string &title)
{
    size_t n = std::min(title.size(), size - 1);
    if (n < title.size() && validUtf8(title))
        while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(to, title.data(), n);
    to[n] = '\0';
}

// The server's time now, for a request the window manager weighs against
// the user's last action: a property change on a window of a connection of
// our own reports it (the toolkit reads the events of its own connection).
// 0 (CurrentTime) when that cannot be had.
uint32_t serverTime()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    uint32_t time = XCB_CURRENT_TIME;
    const xcb_window_t root = xcb_connection_has_error(c) ? xcb_window_t(XCB_WINDOW_NONE) : rootOf(c);
    if (root != XCB_WINDOW_NONE) {
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, 0, w, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c, XCB_PROP_MODE_APPEND, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c);
        while (xcb_generic_event_t *ev = xcb_wait_for_event(c)) {
            const uint8_t type = ev->response_type & 0x7F;
            if (type == XCB_PROPERTY_NOTIFY)
                time = reinterpret_cast<xcb_property_notify_event_t *>(ev)->time;
            std::free(ev);
            if (type == XCB_PROPERTY_NOTIFY || type == 0)
                break;
        }
        xcb_destroy_window(c, w);
    }
    xcb_disconnect(c);
    return time;
}

}  // namespace

namespace qxp {

BOOL focusDesktopWindow(HWND hwnd)
{
    xcb_window_t window = XCB_WINDOW_NONE;
    {
        Minted &m = minted();
        std::lock_guard<std::mutex> guard(m.m);
        const auto it = m.byHandle.find(hwnd);
        if (it != m.byHandle.end())
            window = it->second;
    }
    xcb_connection_t *c = window != XCB_WINDOW_NONE ? x11Connection() : nullptr;
    const xcb_window_t root = c ? rootOf(c) : xcb_window_t(XCB_WINDOW_NONE);
    if (root == XCB_WINDOW_NONE) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> attr(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
    std::free(error);
    if (!attr) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    const xcb_atom_t *a = atoms(c);
    if (managerRuns(c, root, a) && managerSupports(c, root, a, a[kActiveWindow])) {
        // Source 2: a pager acting for the user, which managers obey
        // without weighing focus stealing.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = a[kActiveWindow];
        ev.data.data32[0] = 2;
        ev.data.data32[1] = serverTime();
        ev.data.data32[2] = XCB_WINDOW_NONE;
        xcb_void_cookie_t sent = xcb_send_event_checked(
            c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&ev));
        error = xcb_request_check(c, sent);
        const bool ok = error == nullptr;
        std::free(error);
        if (!ok)
            setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return ok ? TRUE : FALSE;
    }
    // No manager to ask: the window must be on the screen to take the focus.
    if (attr->map_state != XCB_MAP_STATE_VIEWABLE) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    error =
        xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME));
    const bool ok = error == nullptr;
    std::free(error);
    if (!ok)
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
    return ok ? TRUE : FALSE;
}

}  // namespace qxp

ULONG WinQuerySwitchList(HAB, PSWBLOCK pswblk, ULONG usDataLength)
{
    const std::vector<Entry> list = readList();
    if (!pswblk)
        return static_cast<ULONG>(list.size());
    constexpr size_t kHead = offsetof(SWBLOCK, aswentry);
    if (usDataLength < kHead) {
        qxp::setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return 0;
    }
    const size_t n = std::min(list.size(), (usDataLength - kHead) / sizeof(SWENTRY));
    pswblk->cswentry = static_cast<ULONG>(n);
    SWENTRY *entries = pswblk->aswentry;  // as many as the caller's block holds
    for (size_t i = 0; i < n; ++i) {
        SWENTRY &e = entries[i];
        std::memset(&e, 0, sizeof e);
        e.hswitch = static_cast<HSWITCH>(i + 1);
        e.swctl.hwnd = list[i].hwnd;
        e.swctl.idProcess = list[i].pid;
        e.swctl.uchVisibility = list[i].visible ? SWL_VISIBLE : SWL_INVISIBLE;
        e.swctl.fbJump = SWL_JUMPABLE;
        copyTitle(e.swctl.szSwtitle, sizeof e.swctl.szSwtitle, list[i].title);
    }
    return static_cast<ULONG>(n);
}
