// The window table: classes, creating and destroying windows, the family
// links, window words, position and size, text, focus and capture.
#include "lasterror.h"
#include "remotewin.h"
#include "wincore.h"
#include "wininternal.h"
#include "xpane.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qxp::win {
void imageForWindow(Window &w);
}

using namespace qxp;
using namespace qxp::win;

namespace {

// The slot number fills the low 16 bits of a handle, so there can be no more than this.
constexpr std::uint32_t kMaxSlots = 0x10000;

thread_local const void *tCreationData = nullptr;  // of the window whose widget is being made

// The caller holds State::m. Each Class has its own allocation, so a pointer to it stays good when
// st.classes grows.
Class *findClass(State &st, const char *name)
{
    for (auto &c : st.classes)
        if (c->name == name)
            return c.get();
    return nullptr;
}

BOOL registerClass(PCSZ name, PFNWP pfn, ULONG flStyle, ULONG cb, std::shared_ptr<WindowClassHooks> hooks, bool image)
{
    if (!name || !*name || !pfn || cb > 0x10000) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Class *c = findClass(st, name);
    if (!c) {
        st.classes.push_back(std::make_unique<Class>());
        c = st.classes.back().get();
        c->name = name;
    }
    // Registering again updates the class for windows made from now on.
    c->pfn = pfn;
    // Windows copy the procedure and the size of their words when they are made, but they reach
    // the hooks through w->cls. New hooks therefore apply to existing windows too.
    c->style = flStyle;
    c->cbWords = cb;
    c->hooks = std::move(hooks);
    c->image = image;
    return TRUE;
}

// The list that orders w among its siblings, topmost first. Null if the parent is neither the
// desktop nor a live window, as under HWND_OBJECT; callers have to test for that.
std::vector<HWND> *siblingsOf(State &st, const Window &w)
{
    if (w.parent == HWND_DESKTOP)
        return &st.topLevels;
    if (Window *p = find(st, w.parent))
        return &p->children;
    return nullptr;
}

// Puts w behind the sibling given, or on top if behind is HWND_TOP or not in the list. With A, B,
// C in the list, putting C behind A gives A, C, B.
void placeInZOrder(State &st, Window &w, HWND behind)
{
    std::vector<HWND> *sib = siblingsOf(st, w);
    if (!sib)
        return;
    // Taken out first, so that a window is in the list once and the same function serves both new
    // and moved ones.
    sib->erase(std::remove(sib->begin(), sib->end(), w.handle), sib->end());
    if (behind == HWND_BOTTOM) {
        sib->push_back(w.handle);
        return;
    }
    auto it = std::find(sib->begin(), sib->end(), behind);
    if (behind != HWND_TOP && it != sib->end())
        sib->insert(it + 1, w.handle);
    else
        sib->insert(sib->begin(), w.handle);
}

// Presentation parameters as WinCreateWindow gets them: entries of an id, a
// byte count and the bytes, inside a block of PRESPARAMS.cb bytes.
void takePresParams(Window &w, const void *p)
{
    if (!p)
        return;
    const auto *bytes = static_cast<const unsigned char *>(p);
    ULONG total = 0;
    // Copied rather than read through a ULONG pointer, because the block and the entries in it
    // need not be aligned.
    std::memcpy(&total, bytes, sizeof total);
    if (total > 0x10000)
        return;
    std::size_t off = sizeof(ULONG);
    // cb counts the bytes after itself. With a 4-byte ULONG, one entry holding 4 bytes of data
    // makes total 12: off goes from 4 past the entry's head to 12, then past the data to 16, which
    // is end.
    const std::size_t end = off + total;
    while (off + 2 * sizeof(ULONG) <= end) {
        ULONG id = 0, cb = 0;
        std::memcpy(&id, bytes + off, sizeof id);
        std::memcpy(&cb, bytes + off + sizeof id, sizeof cb);
        off += 2 * sizeof(ULONG);
        // Compared against what is left rather than by adding to off, so a huge count cannot wrap
        // around. An entry that does not fit ends the reading, and those before it are kept.
        if (cb > end - off)
            break;
        w.pres[id].assign(bytes + off, bytes + off + cb);
        off += cb;
    }
}

// With 8 bytes of words, a 4-byte value fits at index 4 (4 + 4 = 8) but not at 5. A negative index
// is turned away before the cast, which would make it a huge number.
bool wordSpan(const Window &w, LONG index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) + size <= w.words.size();
}

// Tells the procedure about a change already made, size before position. It must run on the
// window's own thread without State::m. Sizes travel as 16-bit halves, old in the first parameter
// and new in the second.
void notifyPositionChange(HWND hwnd, LONG oldCx, LONG oldCy, LONG newCx, LONG newCy, bool moved)
{
    if (oldCx != newCx || oldCy != newCy)
        callProc(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
                 MPFROM2SHORT(static_cast<USHORT>(newCx), static_cast<USHORT>(newCy)), MessageSource::Sent,
                 std::this_thread::get_id());
    if (moved)
        callProc(hwnd, WM_MOVE, nullptr, nullptr, MessageSource::Sent, std::this_thread::get_id());
}

// Applies a new style: WS_VISIBLE shows or hides, WS_DISABLED disables.
BOOL setStyle(HWND hwnd, ULONG style)
{
    // The widget calls and the procedure must run on the window's own thread, so a call from
    // another one is carried over whole and its answer comes back as an MRESULT.
    if (auto q = otherOwner(hwnd))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(setStyle(hwnd, style)); }));
    ULONG old = 0;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        old = w->style;
        w->style = style;
        // Done in the same locked step as the style, so the owner does not find a hidden window
        // that still waits to be painted.
        if (!(style & WS_VISIBLE) && (old & WS_VISIBLE))
            validateLocked(st, *w);
    }
    // The exclusive or leaves the bits that differ. Going from visible to visible and disabled
    // sends WM_ENABLE alone, and setting the same style again sends nothing.
    if ((old ^ style) & WS_VISIBLE) {
        widgetVisible(hwnd, (style & WS_VISIBLE) != 0);
        callProc(hwnd, WM_SHOW, MPFROMLONG((style & WS_VISIBLE) ? TRUE : FALSE), nullptr, MessageSource::Sent,
                 std::this_thread::get_id());
    }
    if ((old ^ style) & WS_DISABLED) {
        widgetEnabled(hwnd, !(style & WS_DISABLED));
        callProc(hwnd, WM_ENABLE, MPFROMLONG((style & WS_DISABLED) ? FALSE : TRUE), nullptr, MessageSource::Sent,
                 std::this_thread::get_id());
    }
    // What appears must be drawn; windows that paint at once do so here.
    if ((style & WS_VISIBLE) && !(old & WS_VISIBLE))
        WinInvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// Adds up the positions along the parents: a child at 10, 20 in a window at 100, 50 gives 110, 70.
// HWND_DESKTOP is not in the table, so it gives 0, 0, which WinMapWindowPoints relies on.
POINTL originOnDesktop(State &st, HWND hwnd)
{
    POINTL o{0, 0};
    for (Window *w = find(st, hwnd); w; w = find(st, w->parent)) {
        o.x += w->x;
        o.y += w->y;
    }
    return o;
}

// Finds the window under pt, which is relative to the parent of the candidates. They are ordered
// topmost first, so the first hit wins; self is the answer if none is hit. The caller holds
// State::m.
HWND fromPoint(State &st, const std::vector<HWND> &candidates, POINTL pt, bool children, HWND self)
{
    for (HWND h : candidates) {
        Window *c = find(st, h);
        if (!c || !(c->style & WS_VISIBLE) || c->minimized)
            continue;
        // Point 30, 40 over a child at 10, 10 becomes 20, 30 inside it. The right and top edges,
        // at cx and cy, are already outside.
        const POINTL local{pt.x - c->x, pt.y - c->y};
        if (local.x < 0 || local.y < 0 || local.x >= c->cx || local.y >= c->cy)
            continue;
        if (!children)
            return h;
        // Once inside a child the search stays there and answers that child at least, so siblings
        // lying below it are not looked at.
        return fromPoint(st, c->children, local, true, h);
    }
    return self;
}

}  // namespace

namespace qxp::win {

void layoutWindow(HWND hwnd)
{
    std::shared_ptr<WindowClassHooks> hooks;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w || w->destroying || !w->cls->hooks || !w->cls->hooks->layout)
            return;
        // The shared pointer keeps these hooks in being if the class is registered again while
        // they run. They are called without the lock, so a layout can use the Win functions.
        hooks = w->cls->hooks;
    }
    hooks->layout(hwnd);
}

// For a thread that has ended: no procedure is called and no widget touched, the windows just
// leave the table. The caller holds State::m.
void dropWindowsOf(State &st, const Queue &q)
{
    for (auto &slot : st.table) {
        Window *w = slot.get();
        if (!w || !w->alive || w->queue.get() != &q)
            continue;
        // Both this and the sibling list need the window's fields, so they come before the slot is
        // cleared.
        forgetWindow(st, *w);
        if (std::vector<HWND> *sib = siblingsOf(st, *w))
            sib->erase(std::remove(sib->begin(), sib->end(), w->handle), sib->end());
        const HWND hwnd = w->handle;
        const std::uint16_t gen = w->gen;
        *w = Window{};
        // The count outlives the window, so the next one in this slot gets another handle.
        w->gen = gen;
        st.freeSlots.push_back(slotOf(hwnd));
    }
}

}  // namespace qxp::win

namespace qxp {

// Null except during widgetCreate, and then the data given to WinCreateWindow on this same thread.
const void *creationControlData() { return tCreationData; }

std::vector<HWND> topLevelWindows()
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    std::vector<const Window *> tops;
    for (HWND h : st.topLevels)
        if (const Window *w = find(st, h))
            tops.push_back(w);
    // st.topLevels follows the stacking order, which changes as windows are raised. The serial
    // number gives the order of creation instead.
    std::sort(tops.begin(), tops.end(), [](const Window *a, const Window *b) { return a->serial < b->serial; });
    std::vector<HWND> out;
    for (const Window *w : tops)
        out.push_back(w->handle);
    return out;
}

BOOL registerWidgetClass(PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData,
                         const WindowClassHooks &hooks)
{
    // The hooks are copied, so the caller's own structure may go away after the call.
    return registerClass(pszClassName, pfnWndProc, flStyle, cbWindowData, std::make_shared<WindowClassHooks>(hooks),
                         hooks.image);
}

}  // namespace qxp

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData)
{
    return registerClass(pszClassName, pfnWndProc, flStyle, cbWindowData, nullptr, true);
}

// The checks and the new slot are handled under one lock. The widget, WM_CREATE, WM_SIZE, the
// parent's layout and showing follow without it, because they can run window procedures. Any of
// those may destroy the window, so the code asks whether it still exists between the steps.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams)
{
    std::shared_ptr<Queue> q = currentQueue();
    if (!q) {
        setLastError(PMERR_NO_MSG_QUEUE);
        return NULLHANDLE;
    }
    if (!pszClass) {
        setLastError(PMERR_INVALID_INTEGER_ATOM);
        return NULLHANDLE;
    }
    State &st = state();
    HWND hwnd = 0;
    {
        std::lock_guard<std::mutex> guard(st.m);
        const Class *cls = findClass(st, pszClass);
        if (!cls) {
            setLastError(PMERR_INVALID_INTEGER_ATOM);
            return NULLHANDLE;
        }
        if (hwndParent != HWND_DESKTOP && hwndParent != HWND_OBJECT) {
            Window *p = find(st, hwndParent);
            if (!p || p->destroying) {
                setLastError(PMERR_INVALID_HWND);
                return NULLHANDLE;
            }
            // A parent and its child share a thread, so that layout and destruction can go through
            // a family without crossing threads.
            if (p->queue != q) {
                setLastError(PMERR_WINDOW_NOT_OWNED);
                return NULLHANDLE;
            }
        }
        std::uint32_t slot;
        // Freed slots are left to rest, and the longest freed goes first. They are used once more
        // than 256 wait or the table is full, so an old handle stays unknown for a good while
        // before its slot is filled again.
        if (!st.freeSlots.empty() && (st.freeSlots.size() > 256 || st.table.size() >= kMaxSlots)) {
            slot = st.freeSlots.front();
            st.freeSlots.pop_front();
        } else if (st.table.size() < kMaxSlots) {
            slot = static_cast<std::uint32_t>(st.table.size());
            st.table.push_back(std::make_unique<Window>());
        } else {
            setLastError(PMERR_WINDOW_LOCK_OVERFLOW);
            return NULLHANDLE;
        }
        Window &w = *st.table[slot];
        // Runs from 1 to 0x7FFF and starts over: 0 becomes 1, 5 becomes 6, 0x7FFF becomes 1. As it
        // is not 0, a handle is at least 0x10000 and cannot be taken for one of the small special
        // values.
        const std::uint16_t gen = static_cast<std::uint16_t>(w.gen % 0x7FFF + 1);
        w = Window{};
        w.gen = gen;
        // The sixth window in slot 5 gets 0x00060005; slotOf leads back to 5, and find compares
        // the rest.
        w.handle = (static_cast<HWND>(gen) << 16) | slot;
        w.serial = ++st.nextSerial;
        w.alive = true;
        w.queue = q;
        w.cls = cls;
        w.pfn = cls->pfn;
        w.parent = hwndParent;
        // An owner that does not exist is dropped without an error, unlike a bad parent.
        w.owner = (hwndOwner == HWND_DESKTOP || hwndOwner == HWND_OBJECT || find(st, hwndOwner)) ? hwndOwner : 0;
        w.id = id;
        w.style = flStyle & ~WS_VISIBLE;  // shown once created
        w.x = x;
        w.y = y;
        w.cx = std::max<LONG>(cx, 0);
        w.cy = std::max<LONG>(cy, 0);
        w.cxRestore = static_cast<USHORT>(w.cx);
        w.cyRestore = static_cast<USHORT>(w.cy);
        w.words.assign(cls->cbWords, 0);
        w.text = pszName ? pszName : "";
        takePresParams(w, pPresParams);
        if (cls->image)
            imageForWindow(w);
        placeInZOrder(st, w, hwndInsertBehind ? hwndInsertBehind : HWND_TOP);
        hwnd = w.handle;
    }
    if (q->gui) {
        // widgetCreate gets just the handle, so the control data reaches the code it runs through
        // creationControlData.
        tCreationData = pCtlData;
        widgetCreate(hwnd);
        tCreationData = nullptr;
    }

    // The procedure sees what the caller asked for: flStyle may hold WS_VISIBLE and cx may be
    // negative, though the window itself is still hidden and its size is at least 0.
    CREATESTRUCT cs{};
    cs.pPresParams = pPresParams;
    cs.pCtlData = pCtlData;
    cs.id = id;
    cs.hwndInsertBehind = hwndInsertBehind;
    cs.hwndOwner = hwndOwner;
    cs.cy = cy;
    cs.cx = cx;
    cs.y = y;
    cs.x = x;
    cs.flStyle = flStyle;
    cs.pszText = pszName;
    cs.pszClass = pszClass;
    cs.hwndParent = hwndParent;
    const MRESULT refused = callProc(hwnd, WM_CREATE, pCtlData, &cs, MessageSource::Sent, std::this_thread::get_id());
    if (refused) {
        // A refused window still goes through the whole destruction, WM_DESTROY included. The
        // error is set afterwards so that nothing on the way replaces it.
        WinDestroyWindow(hwnd);
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return NULLHANDLE;
    }
    if (!WinIsWindow(0, hwnd))
        return NULLHANDLE;
    // Reported as growing from 0, 0, so that a procedure that lays itself out on WM_SIZE does so
    // for its first size too.
    if (cx > 0 || cy > 0)
        notifyPositionChange(hwnd, 0, 0, std::max<LONG>(cx, 0), std::max<LONG>(cy, 0), false);
    // A parent that places its children (a frame its client) takes this one in.
    if (hwndParent != HWND_DESKTOP && hwndParent != HWND_OBJECT)
        layoutWindow(hwndParent);
    if (!WinIsWindow(0, hwnd))
        return NULLHANDLE;
    // WS_VISIBLE was held back above, so the bit really changes here and WM_SHOW is sent.
    if (flStyle & WS_VISIBLE)
        WinShowWindow(hwnd, TRUE);
    return WinIsWindow(0, hwnd) ? hwnd : NULLHANDLE;
}

// Works in two locked steps with the procedures between them: first the window is marked, then,
// after WM_DESTROY and the children, its slot is emptied. Only the owner's thread may do this; the
// call is refused elsewhere, not carried over.
BOOL WinDestroyWindow(HWND hwnd)
{
    State &st = state();
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w || w->destroying) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        if (!onThread(*w->queue)) {
            setLastError(PMERR_WINDOW_NOT_OWNED);
            return FALSE;
        }
        // From here a second WinDestroyWindow fails and posts are refused, but the window can
        // still be looked up, so its procedure can use it during WM_DESTROY.
        w->destroying = true;
    }
    // As PM does: the window leaves the screen, then hears WM_DESTROY while
    // its children are still there, and they go after it.
    WinShowWindow(hwnd, FALSE);
    callProc(hwnd, WM_DESTROY, nullptr, nullptr, MessageSource::Sent, std::this_thread::get_id());
    {
        std::lock_guard<std::mutex> guard(st.m);
        // Read after WM_DESTROY, whose handler may have removed children or added some. It is a
        // copy, because each child takes itself out of the original list as it goes.
        if (Window *w = find(st, hwnd))
            children = w->children;
    }
    for (HWND c : children)
        if (WinIsWindow(0, c))
            WinDestroyWindow(c);

    QWidget *widget = nullptr;
    QImage *image = nullptr;
    HWND oldCapture = 0;
    {
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        // A procedure that ran in between may have ended the thread's queue or otherwise emptied
        // the slot; the window is gone, as was asked.
        if (!w)
            return TRUE;
        // Noted before forgetWindow, which clears st.capture without telling anyone.
        if (st.capture == hwnd)
            oldCapture = hwnd;
        forgetWindow(st, *w);
        if (std::vector<HWND> *sib = siblingsOf(st, *w))
            sib->erase(std::remove(sib->begin(), sib->end(), hwnd), sib->end());
        if (st.active == hwnd)
            st.active = 0;
        widget = w->widget;
        // Taken out of the window, or clearing the slot would delete the image. Widget and image
        // go to widgetDestroy together once the lock is free.
        image = w->image.release();
        const std::uint16_t gen = w->gen;
        *w = Window{};
        w->gen = gen;  // the next window in this slot gets a new handle
        st.freeSlots.push_back(slotOf(hwnd));
    }
    if (oldCapture)
        captureChanged(oldCapture, 0);
    xpane::forget(hwnd);
    widgetDestroy(widget, image);
    return TRUE;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w || !pfnwp) {
        setLastError(w ? PMERR_INVALID_PARAMETERS_WIN : PMERR_INVALID_HWND);
        return nullptr;
    }
    // The old procedure goes back to the caller, so that the new one can pass messages on to it.
    // The exchange happens under the lock, where callProc reads it.
    PFNWP old = w->pfn;
    w->pfn = pfnwp;
    return old;
}

BOOL WinIsWindow(HAB, HWND hwnd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    return find(st, hwnd) ? TRUE : FALSE;
}

HAB WinQueryAnchorBlock(HWND hwnd) { return WinIsWindow(0, hwnd) ? WinInitialize(0) : NULLHANDLE; }

HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    const std::vector<HWND> *list = nullptr;
    if (hwndParent == HWND_DESKTOP) {
        list = &st.topLevels;
    } else if (Window *p = find(st, hwndParent)) {
        list = &p->children;
    } else {
        setLastError(PMERR_INVALID_HWND);
        return NULLHANDLE;
    }
    // Looks at direct children only, topmost first, so if two share an id the upper one is found.
    for (HWND h : *list)
        if (Window *c = find(st, h); c && c->id == id)
            return h;
    return NULLHANDLE;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return NULLHANDLE;
    }
    switch (cmd) {
    case QW_PARENT: return w->parent;
    // w->owner is not cleared when the owner goes away, so it is looked up before it is handed
    // out. Values below 0x10000 are special handles and pass as they are.
    case QW_OWNER: return w->owner && (w->owner < 0x10000u || find(st, w->owner)) ? w->owner : NULLHANDLE;
    case QW_TOP: return w->children.empty() ? NULLHANDLE : w->children.front();
    case QW_BOTTOM: return w->children.empty() ? NULLHANDLE : w->children.back();
    case QW_NEXT:
    case QW_PREV: {
        std::vector<HWND> *sib = siblingsOf(st, *w);
        if (!sib)
            return NULLHANDLE;
        auto it = std::find(sib->begin(), sib->end(), hwnd);
        if (it == sib->end())
            return NULLHANDLE;
        // The list starts with the topmost window, so next means the one below and previous the
        // one above.
        if (cmd == QW_NEXT)
            return it + 1 == sib->end() ? NULLHANDLE : *(it + 1);
        return it == sib->begin() ? NULLHANDLE : *(it - 1);
    }
    default: setLastError(PMERR_INVALID_PARAMETERS_WIN); return NULLHANDLE;
    }
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL)
{
    // The third parameter plays no part here, so TRUE is as good as what the caller gave.
    if (auto q = otherOwner(hwnd))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinSetParent(hwnd, hwndNewParent, TRUE)); }));
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        if (hwndNewParent != HWND_DESKTOP && hwndNewParent != HWND_OBJECT) {
            Window *p = find(st, hwndNewParent);
            if (!p || p->queue != w->queue) {
                setLastError(p ? PMERR_WINDOW_NOT_OWNED : PMERR_INVALID_HWND);
                return FALSE;
            }
            // A window cannot become its own descendant.
            for (Window *a = p; a; a = find(st, a->parent)) {
                // The walk starts at the new parent itself, so a window cannot become its own
                // parent either. Without this test find-the-parent loops such as originOnDesktop
                // would not end.
                if (a == w) {
                    setLastError(PMERR_INVALID_PARAMETERS_WIN);
                    return FALSE;
                }
            }
        }
        // siblingsOf goes by w->parent, so the old list has to be left before the parent changes;
        // placeInZOrder clears the window from the new one only.
        if (std::vector<HWND> *sib = siblingsOf(st, *w))
            sib->erase(std::remove(sib->begin(), sib->end(), hwnd), sib->end());
        w->parent = hwndNewParent;
        placeInZOrder(st, *w, HWND_TOP);
    }
    widgetReparent(hwnd);
    return TRUE;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    // Small values are taken unchecked, 0 for no owner among them. Owners may form a ring, which
    // WinDispatchMsg allows for when it passes keys up.
    if (!w || (hwndNewOwner >= 0x10000u && !find(st, hwndNewOwner))) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    w->owner = hwndNewOwner;
    return TRUE;
}

BOOL WinQueryWindowProcess(HWND hwnd, ULONG *ppid, ULONG *ptid)
{
    // A remote window has no entry in the table; without a hook for it the answer is FALSE.
    if (isRemoteWindow(hwnd)) {
        const RemoteWindows remote = remoteWindows();
        return remote.process ? remote.process(hwnd, ppid, ptid) : FALSE;
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    if (ppid)
        *ppid = static_cast<ULONG>(getpid());
    if (ptid)
        *ptid = w->queue->handle - 0xFF;  // queues are numbered from 1 in creation order
    return TRUE;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return 0;
    }
    // The named indexes are fields of Window. Any other index is a byte offset into the words the
    // class asked for.
    switch (index) {
    case QWL_STYLE: return w->style;
    case QWS_ID: return w->id;
    case QWL_HMQ: return w->queue->handle;
    case QWS_XRESTORE: return static_cast<ULONG>(w->xRestore);
    case QWS_YRESTORE: return static_cast<ULONG>(w->yRestore);
    case QWS_CXRESTORE: return w->cxRestore;
    case QWS_CYRESTORE: return w->cyRestore;
    default: break;
    }
    if (!wordSpan(*w, index, sizeof(ULONG))) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return 0;
    }
    ULONG v = 0;
    // Copied bytewise because an offset need not be a multiple of the value's size.
    std::memcpy(&v, w->words.data() + index, sizeof v);
    return v;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul)
{
    // Goes first and without the lock: setStyle locks by itself and calls the window procedure.
    if (index == QWL_STYLE)
        return setStyle(hwnd, ul);
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    switch (index) {
    case QWS_ID: w->id = ul; return TRUE;
    case QWS_XRESTORE: w->xRestore = static_cast<LONG>(ul); return TRUE;
    case QWS_YRESTORE: w->yRestore = static_cast<LONG>(ul); return TRUE;
    case QWS_CXRESTORE: w->cxRestore = static_cast<USHORT>(ul); return TRUE;
    case QWS_CYRESTORE: w->cyRestore = static_cast<USHORT>(ul); return TRUE;
    default: break;
    }
    if (!wordSpan(*w, index, sizeof(ULONG))) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    std::memcpy(w->words.data() + index, &ul, sizeof ul);
    return TRUE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index)
{
    if (index < 0)
        return static_cast<USHORT>(WinQueryWindowULong(hwnd, index));
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w || !wordSpan(*w, index, sizeof(USHORT))) {
        setLastError(w ? PMERR_INVALID_PARAMETERS_WIN : PMERR_INVALID_HWND);
        return 0;
    }
    USHORT v = 0;
    std::memcpy(&v, w->words.data() + index, sizeof v);
    return v;
}

BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us)
{
    // Refused, because 16 bits written over the style would wipe its upper part.
    if (index == QWL_STYLE) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    if (index < 0)
        return WinSetWindowULong(hwnd, index, us);
    State &st = state();
    // The offsets are handled here rather than through WinSetWindowULong, which would overwrite
    // the bytes after the value too.
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w || !wordSpan(*w, index, sizeof(USHORT))) {
        setLastError(w ? PMERR_INVALID_PARAMETERS_WIN : PMERR_INVALID_HWND);
        return FALSE;
    }
    std::memcpy(w->words.data() + index, &us, sizeof us);
    return TRUE;
}

BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask)
{
    // Asked beforehand, because a 0 from the query below could be either a value or a failure.
    if (!WinIsWindow(0, hwnd)) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    const ULONG old = WinQueryWindowULong(hwnd, index);
    // Bits outside the mask keep their value. With old 1100, mask 0110 and data 0010 in binary,
    // 1000 stays and 0010 is added, which gives 1010.
    return WinSetWindowULong(hwnd, index, (old & ~flMask) | (flData & flMask));
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    // A pointer takes sizeof(PVOID) bytes. Where that is 8, a class with 8 bytes of words has room
    // for one at index 0 and none at index 4.
    if (!w || !wordSpan(*w, index, sizeof(PVOID))) {
        setLastError(w ? PMERR_INVALID_PARAMETERS_WIN : PMERR_INVALID_HWND);
        return nullptr;
    }
    PVOID p = nullptr;
    std::memcpy(&p, w->words.data() + index, sizeof p);
    return p;
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w || !wordSpan(*w, index, sizeof(PVOID))) {
        setLastError(w ? PMERR_INVALID_PARAMETERS_WIN : PMERR_INVALID_HWND);
        return FALSE;
    }
    std::memcpy(w->words.data() + index, &p, sizeof p);
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow)
{
    // Ends in setStyle, so WM_SHOW and the repaint come only if the state really changes.
    return WinSetWindowBits(hwnd, QWL_STYLE, fShow ? WS_VISIBLE : 0, WS_VISIBLE);
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    return w && visibleLocked(st, *w) ? TRUE : FALSE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    // The style bit says disabled, so the meaning of fEnable is turned round here.
    return WinSetWindowBits(hwnd, QWL_STYLE, fEnable ? 0 : WS_DISABLED, WS_DISABLED);
}

BOOL WinIsWindowEnabled(HWND hwnd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    // Looks at the window's own bit; a disabled parent makes no difference here.
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Works out the new position, size and state in the table under one lock, noting what changed.
// After that it brings the widget into line and tells the procedure, so both meet a window whose
// fields are already final.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    if (auto q = otherOwner(hwnd))
        return LONGFROMMR(
            runOnOwner(q, [&] { return MRFROMLONG(WinSetWindowPos(hwnd, hwndInsertBehind, x, y, cx, cy, fl)); }));
    // A top-level window maximises to the screen less what the desktop keeps.
    const RECTL screenMax = (fl & (SWP_MAXIMIZE | SWP_RESTORE)) ? maximizedRect() : RECTL{0, 0, 0, 0};
    LONG oldCx = 0, oldCy = 0, newCx = 0, newCy = 0;
    bool moved = false, geometry = false, minimize = false, unminimize = false, stateChanged = false;
    bool iconic = false;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        oldCx = w->cx;
        oldCy = w->cy;
        const LONG oldX = w->x, oldY = w->y;
        // Before the change of state below, so a call that both sizes and maximises keeps the new
        // size as the one to restore.
        if (fl & SWP_SIZE) {
            w->cx = std::max<LONG>(cx, 0);
            w->cy = std::max<LONG>(cy, 0);
        }
        if (fl & SWP_MOVE) {
            w->x = x;
            w->y = y;
        }
        const auto keepRestore = [](Window &win) {
            win.xRestore = win.x;
            win.yRestore = win.y;
            win.cxRestore = static_cast<USHORT>(win.cx);
            win.cyRestore = static_cast<USHORT>(win.cy);
        };
        // Fills the parent if there is one, otherwise the screen area. y counts up, so the bottom
        // edge is the position: an area from 0, 40 to 1920, 1080 gives y 40 and cy 1040.
        const auto maximizeTo = [&](Window &win) {
            RECTL r = screenMax;
            if (Window *p = find(st, win.parent))
                r = RECTL{0, 0, p->cx, p->cy};
            win.x = r.xLeft;
            win.y = r.yBottom;
            win.cx = r.xRight - r.xLeft;
            win.cy = r.yTop - r.yBottom;
            win.maximized = true;
        };
        // One change of state per call: minimising goes before maximising, and that before
        // restoring. Asking for a state the window already has does not count as a change.
        if ((fl & SWP_MINIMIZE) && !w->minimized) {
            // A maximised window keeps the size it had before as its restore size.
            if (!w->maximized)
                keepRestore(*w);
            // Maximised, then minimised: this remembers it, and a later restore maximises again.
            // The restore size is still the one from before maximising.
            w->maximizeOnRestore = w->maximized;
            w->maximized = false;
            w->minimized = true;
            minimize = stateChanged = true;
        } else if ((fl & SWP_MAXIMIZE) && !w->maximized) {
            // A minimised window stored its restore size when it was minimised, or earlier when
            // maximised; it must not be overwritten here.
            if (!w->minimized)
                keepRestore(*w);
            unminimize = w->minimized;
            w->minimized = false;
            w->maximizeOnRestore = false;
            maximizeTo(*w);
            stateChanged = true;
        } else if ((fl & SWP_RESTORE) && (w->minimized || w->maximized)) {
            // Read before the flag is cleared below; widgetOwnedFollow depends on it.
            unminimize = w->minimized;
            // A window minimised from the maximised state goes back to it.
            if (w->minimized && w->maximizeOnRestore) {
                maximizeTo(*w);
            } else {
                w->x = w->xRestore;
                w->y = w->yRestore;
                w->cx = w->cxRestore;
                w->cy = w->cyRestore;
                w->maximized = false;
            }
            w->minimized = false;
            w->maximizeOnRestore = false;
            stateChanged = true;
        }
        if (stateChanged) {
            // The style repeats the two flags, so that a query of QWL_STYLE agrees with them.
            w->style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
            w->style |= (w->minimized ? WS_MINIMIZED : 0u) | (w->maximized ? WS_MAXIMIZED : 0u);
        }
        if (fl & SWP_ZORDER)
            placeInZOrder(st, *w, hwndInsertBehind);
        newCx = w->cx;
        newCy = w->cy;
        // Compared with the old values rather than taken from fl, because maximising and restoring
        // move the window too and a move to the same place is none.
        moved = w->x != oldX || w->y != oldY;
        geometry = moved || newCx != oldCx || newCy != oldCy;
        // A new size goes to the image first and then invalidates the window. A mere move does
        // neither.
        if (newCx != oldCx || newCy != oldCy) {
            imageForWindow(*w);
            invalidateLocked(st, *w, nullptr, false);
        }
        iconic = w->minimized;
        // Only top-level windows become active, and activating one also brings it to the front.
        if ((fl & SWP_ACTIVATE) && w->parent == HWND_DESKTOP) {
            st.active = hwnd;
            placeInZOrder(st, *w, HWND_TOP);
        }
    }
    // Out of a minimised or maximised state first, so that the widget takes
    // the new geometry; into the minimised state after it.
    if (stateChanged && !minimize)
        widgetState(hwnd);
    if (geometry)
        widgetGeometry(hwnd);
    if (fl & SWP_ZORDER)
        widgetZOrder(hwnd);
    if (minimize)
        widgetState(hwnd);
    if (minimize || unminimize)
        widgetOwnedFollow(hwnd, minimize);
    if (fl & (SWP_SHOW | SWP_HIDE))
        WinShowWindow(hwnd, (fl & SWP_SHOW) ? TRUE : FALSE);
    // Under a window manager, activating an iconified window restores it.
    if ((fl & SWP_ACTIVATE) && !iconic)
        widgetActivate(hwnd);
    // Comes after the widget calls, so the procedure finds the widget in step when it asks.
    notifyPositionChange(hwnd, oldCx, oldCy, newCx, newCy, moved);
    if (newCx != oldCx || newCy != oldCy)
        layoutWindow(hwnd);
    // The procedures above may have destroyed the window, so the answer is looked up again.
    return WinIsWindow(0, hwnd);
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w || !pswp) {
        setLastError(w ? PMERR_INVALID_PARAMETERS_WIN : PMERR_INVALID_HWND);
        return FALSE;
    }
    *pswp = SWP{};
    pswp->fl = (w->minimized ? SWP_MINIMIZE : 0u) | (w->maximized ? SWP_MAXIMIZE : 0u) |
               ((w->style & WS_VISIBLE) ? 0u : SWP_HIDE);
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    pswp->hwnd = hwnd;
    pswp->hwndInsertBehind = HWND_TOP;
    if (std::vector<HWND> *sib = siblingsOf(st, *w)) {
        auto it = std::find(sib->begin(), sib->end(), hwnd);
        // Reports the sibling right above, or HWND_TOP for the first. Given back to
        // WinSetWindowPos, it puts the window in the same place.
        if (it != sib->end() && it != sib->begin())
            pswp->hwndInsertBehind = *(it - 1);
    }
    return TRUE;
}

BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwndFrame);
    if (!w || !prcl) {
        setLastError(w ? PMERR_INVALID_PARAMETERS_WIN : PMERR_INVALID_HWND);
        return FALSE;
    }
    // deco: left, top, right, bottom; y counts up.
    const LONG sign = fClient ? 1 : -1;
    // With deco 4, 24, 4, 4, a frame from 0, 0 to 200, 100 has a client from 4, 4 to 196, 76. With
    // fClient FALSE the signs turn and the same numbers lead from client to frame.
    prcl->xLeft += sign * w->deco[0];
    prcl->yBottom += sign * w->deco[3];
    prcl->xRight -= sign * w->deco[2];
    prcl->yTop -= sign * w->deco[1];
    // A frame smaller than its decoration gives an empty client, not one turned inside out.
    if (fClient) {
        prcl->xRight = std::max(prcl->xRight, prcl->xLeft);
        prcl->yTop = std::max(prcl->yTop, prcl->yBottom);
    }
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl)
{
    if (!prcl) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    if (hwnd == HWND_DESKTOP) {
        LONG cx = 0, cy = 0;
        screenSize(&cx, &cy);
        *prcl = RECTL{0, 0, cx, cy};
        return TRUE;
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    *prcl = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL pptl, LONG cwpt)
{
    if (!pptl || cwpt < 0) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    // Both handles are checked before a point is touched, so a failed call leaves the array as it
    // was.
    for (HWND h : {hwndFrom, hwndTo}) {
        if (h != HWND_DESKTOP && !find(st, h)) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
    }
    const POINTL from = originOnDesktop(st, hwndFrom);
    const POINTL to = originOnDesktop(st, hwndTo);
    for (LONG i = 0; i < cwpt; ++i) {
        // Point 5, 5 in a window whose origin is 110, 70 becomes 15, 25 in one whose origin is
        // 100, 50.
        pptl[i].x += from.x - to.x;
        pptl[i].y += from.y - to.y;
    }
    return TRUE;
}

HWND WinWindowFromPoint(HWND hwnd, const POINTL *pptl, BOOL fChildren)
{
    if (!pptl) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return NULLHANDLE;
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    // The desktop itself is the answer where no window lies. For any other hwnd a point outside
    // gives NULLHANDLE.
    if (hwnd == HWND_DESKTOP)
        return fromPoint(st, st.topLevels, *pptl, fChildren != FALSE, HWND_DESKTOP);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return NULLHANDLE;
    }
    if (pptl->x < 0 || pptl->y < 0 || pptl->x >= w->cx || pptl->y >= w->cy)
        return NULLHANDLE;
    if (!fChildren)
        return fromPoint(st, w->children, *pptl, false, hwnd);
    return fromPoint(st, w->children, *pptl, true, hwnd);
}

BOOL WinQueryWorkArea(PRECTL prcl)
{
    if (!prcl)
        return FALSE;
    const RECTL r = maximizedRect();
    // An empty area counts as unknown, and *prcl keeps what the caller had in it.
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom)
        return FALSE;
    *prcl = r;
    return TRUE;
}

BOOL WinIsRectOnScreen(const RECTL *prcl, LONG cxMin, LONG cyMin)
{
    if (!prcl)
        return FALSE;
    // A rectangle smaller than the minimum needs to show whole, and at least one unit is asked
    // for. With cxMin 50, one 300 wide needs 50 on screen and one 20 wide needs 20.
    const LONG cxNeed = std::max<LONG>(1, std::min(cxMin, prcl->xRight - prcl->xLeft));
    const LONG cyNeed = std::max<LONG>(1, std::min(cyMin, prcl->yTop - prcl->yBottom));
    for (const RECTL &s : screenRects()) {
        const LONG cx = std::min(prcl->xRight, s.xRight) - std::max(prcl->xLeft, s.xLeft);
        const LONG cy = std::min(prcl->yTop, s.yTop) - std::max(prcl->yBottom, s.yBottom);
        // Both measures must be met on one screen; parts on several screens are not added up.
        if (cx >= cxNeed && cy >= cyNeed)
            return TRUE;
    }
    return FALSE;
}

LONG WinQuerySysValue(HWND, LONG iSysValue)
{
    LONG cx = 0, cy = 0;
    switch (iSysValue) {
    case SV_CXSCREEN: screenSize(&cx, &cy); return cx;
    case SV_CYSCREEN: screenSize(&cx, &cy); return cy;
    case SV_DBLCLKTIME: return 400;
    case SV_CXMOTIONSTART:
    case SV_CYMOTIONSTART: return 3;
    default: setLastError(PMERR_INVALID_PARAMETERS_WIN); return 0;
    }
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    if (auto q = otherOwner(hwnd))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinSetWindowText(hwnd, pszText)); }));
    std::shared_ptr<WindowClassHooks> hooks;
    const std::string text = pszText ? pszText : "";
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        w->text = text;
        // The hook runs without the lock, and this copy keeps it in being even if the class is
        // registered again.
        hooks = w->cls->hooks;
    }
    if (hooks && hooks->setText)
        hooks->setText(hwnd, text);
    widgetText(hwnd);
    return TRUE;
}

namespace {

bool textOf(HWND hwnd, std::string *out)
{
    std::shared_ptr<WindowClassHooks> hooks;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return false;
        }
        // The hook may ask the widget, so it is left to the owner's thread. Other threads get the
        // text as last stored in the table instead of waiting for the owner.
        if (!w->cls->hooks || !w->cls->hooks->queryText || !onThread(*w->queue)) {
            *out = w->text;
            return true;
        }
        hooks = w->cls->hooks;
    }
    *out = hooks->queryText(hwnd);
    return true;
}

}  // namespace

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer)
{
    std::string text;
    if (!textOf(hwnd, &text) || cchBufferMax <= 0 || !pchBuffer) {
        // A failed call still leaves an empty string, so the buffer can be read in any case.
        if (pchBuffer && cchBufferMax > 0)
            pchBuffer[0] = 0;
        return 0;
    }
    // One byte is kept for the closing 0. A buffer of 5 gets "wind" from "window", and the answer
    // is 4.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(cchBufferMax - 1));
    std::memcpy(pchBuffer, text.data(), n);
    pchBuffer[n] = 0;
    return static_cast<LONG>(n);
}

LONG WinQueryWindowTextLength(HWND hwnd)
{
    std::string text;
    // Counts bytes without the closing 0, so a buffer for the text needs one more.
    return textOf(hwnd, &text) ? static_cast<LONG>(text.size()) : 0;
}

BOOL WinSetAccessibleName(HWND hwnd, PCSZ pszName)
{
    if (auto q = otherOwner(hwnd))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinSetAccessibleName(hwnd, pszName)); }));
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        // A null name goes back to following the window text.
        w->accNameSet = pszName != nullptr;
        w->accName = pszName ? pszName : "";
    }
    widgetText(hwnd);
    return TRUE;
}

BOOL WinSetAccessibleText(HWND hwnd, PCSZ pszText)
{
    if (auto q = otherOwner(hwnd))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinSetAccessibleText(hwnd, pszText)); }));
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        w->accText = pszText ? pszText : "";
    }
    widgetText(hwnd);
    return TRUE;
}

BOOL WinUpdateAccessibleText(HWND hwnd, PCSZ pszText)
{
    if (auto q = otherOwner(hwnd))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinUpdateAccessibleText(hwnd, pszText)); }));
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        w->accText = pszText ? pszText : "";
    }
    // The one difference from WinSetAccessibleText: the text is stored in the same way, but
    // widgetText is called with false.
    widgetText(hwnd, false);
    return TRUE;
}

BOOL WinSetAccessibleSlider(HWND hwnd, LONG lMin, LONG lMax, ULONG msgSet)
{
    if (auto q = otherOwner(hwnd))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinSetAccessibleSlider(hwnd, lMin, lMax, msgSet)); }));
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        // Tested before anything is stored, so a reversed range leaves the old slider values in
        // place. Equal ends are accepted.
        if (lMin > lMax) {
            setLastError(PMERR_INVALID_PARAMETERS_WIN);
            return FALSE;
        }
        w->accSlider = true;
        w->accRange[0] = lMin;
        w->accRange[1] = lMax;
        w->accSetMsg = msgSet;
    }
    widgetText(hwnd, false);
    return TRUE;
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam)
{
    if (!pbParam && cbParam) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    const auto *b = static_cast<const BYTE *>(pbParam);
    // Replaces what the id held before. A size of 0 stores an empty entry, which WinQueryPresParam
    // still finds and which hides the parents' value.
    w->pres[id].assign(b, b + cbParam);
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return 0;
    }
    // Goes from the window up through its parents, or stops after the window itself with
    // QPF_NOINHERIT. Each window is asked for both ids before the next, so an id2 set close by
    // wins over an id1 further up.
    for (; w; w = (fs & QPF_NOINHERIT) ? nullptr : find(st, w->parent)) {
        for (ULONG id : {id1, id2}) {
            if (!id)
                continue;
            auto it = w->pres.find(id);
            if (it == w->pres.end())
                continue;
            const ULONG n = std::min<ULONG>(cbBuf, static_cast<ULONG>(it->second.size()));
            if (n && pbBuf)
                std::memcpy(pbBuf, it->second.data(), n);
            if (pulId)
                *pulId = id;
            // Data longer than the buffer is cut, and the answer is what was copied. Without a
            // buffer that is 0, but pulId still tells which id was found.
            return pbBuf ? n : 0;
        }
    }
    return 0;
}

BOOL WinSetCapture(HWND, HWND hwnd)
{
    // Letting go of the capture needs no window, so 0 and HWND_DESKTOP are handled on the calling
    // thread.
    if (hwnd && hwnd != HWND_DESKTOP) {
        if (auto q = otherOwner(hwnd))
            return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinSetCapture(HWND_DESKTOP, hwnd)); }));
    }
    HWND old = 0;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        if (hwnd == HWND_DESKTOP)
            hwnd = 0;
        if (hwnd && !find(st, hwnd)) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        old = st.capture;
        st.capture = hwnd;
    }
    // Called after the lock is released, and not at all if the same window keeps the capture.
    if (old != hwnd)
        captureChanged(old, hwnd);
    return TRUE;
}

HWND WinQueryCapture(HWND)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    return find(st, st.capture) ? st.capture : NULLHANDLE;
}

HWND WinQueryActiveWindow(HWND)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    // dropWindowsOf leaves st.active as it is, so the handle may belong to a window that is gone;
    // find sorts that out.
    return find(st, st.active) ? st.active : NULLHANDLE;
}
