// Update regions and WM_PAINT, the backing images of windows, and what the
// drawing side asks of the window table.
#include "gpi.h"
#include "gpifont.h"
#include "lasterror.h"
#include "wincore.h"
#include "wininternal.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace qxp::win {

namespace {

// Keeps one bounding rectangle of pending damage per window and turns it into WM_PAINT.
// Invalidation clips a rectangle to each window, merges it into the record and counts the window
// on its queue; validating, or taking the rectangle to paint, clears it and lowers that count.
// Scrolling shifts both the image and the pending rectangle, then reports or invalidates what was
// uncovered. Window records are read and changed under the state mutex, which is released before a
// window procedure or a public call that locks it again runs.
RECTL unite(const RECTL &a, const RECTL &b)
{
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

bool collectSync(State &st, Window &w, const RECTL *rc, bool children, std::vector<HWND> *sync);

}  // namespace

// Defined here because wininternal.h only forward declares QImage, and delete needs the complete
// type.
void ImageDeleter::operator()(QImage *image) const { delete image; }

// Sized to the window; what was drawn stays put against the lower left
// corner, as the window system's coordinates do.
void imageForWindow(Window &w)
{
    const QSize size(std::max<LONG>(w.cx, 0), std::max<LONG>(w.cy, 0));
    if (!w.image) {
        w.image.reset(new QImage(size, QImage::Format_RGB32));
        w.image->fill(Qt::white);
        return;
    }
    if (w.image->size() == size)
        return;
    // The new picture is assigned into the existing QImage object, so the pointer windowImage
    // gives stays the same across a resize. A zero width or height makes a null image, on which no
    // painter can work.
    QImage next(size, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!w.image->isNull() && !next.isNull()) {
        QPainter p(&next);
        // Growing from 100 to 120 rows draws the old picture at y = 20, leaving white above it;
        // shrinking to 80 draws it at -20 and cuts the top 20 rows.
        p.drawImage(0, size.height() - w.image->height(), *w.image);
    }
    *w.image = next;
}

// Climbs the parents until the desktop or object root: one hidden ancestor hides the window, and
// so does a parent handle that is no longer found.
bool visibleLocked(State &st, const Window &w)
{
    const Window *c = &w;
    for (;;) {
        if (!(c->style & WS_VISIBLE))
            return false;
        if (c->parent == HWND_DESKTOP || c->parent == HWND_OBJECT)
            return true;
        c = find(st, c->parent);
        if (!c)
            return false;
    }
}

// Passes no sync list, so CS_SYNCPAINT windows wait like the others. The queue is not woken here.
bool invalidateLocked(State &st, Window &w, const RECTL *rc, bool children)
{
    return collectSync(st, w, rc, children, nullptr);
}

bool validateLocked(State &st, Window &w)
{
    if (!w.invalid)
        return false;
    // The queue's count is of invalid windows, not rectangles: it goes down only when the flag
    // really changes, matching the single increment in collectSync.
    w.invalid = false;
    --w.queue->invalid;
    return true;
}

namespace {

// Marks w (and its children) invalid in rc; the windows that paint at once
// (CS_SYNCPAINT) go to sync. Returns whether anything became invalid.
bool collectSync(State &st, Window &w, const RECTL *rc, bool children, std::vector<HWND> *sync)
{
    if (!visibleLocked(st, w))
        return false;
    RECTL r = rc ? *rc : RECTL{0, 0, w.cx, w.cy};
    r.xLeft = std::max<LONG>(r.xLeft, 0);
    r.yBottom = std::max<LONG>(r.yBottom, 0);
    r.xRight = std::min<LONG>(r.xRight, w.cx);
    r.yTop = std::min<LONG>(r.yTop, w.cy);
    bool any = false;
    // Clipping may leave the rectangle empty or reversed. The children are still visited, but the
    // shifted rectangle stays empty for them too, so a child is marked only where it lies inside
    // its parent.
    if (r.xLeft < r.xRight && r.yBottom < r.yTop) {
        if (w.invalid) {
            w.update = unite(w.update, r);
        } else {
            w.invalid = true;
            w.update = r;
            ++w.queue->invalid;
        }
        any = true;
        if (sync && (w.cls->style & CS_SYNCPAINT))
            sync->push_back(w.handle);
    }
    if (children) {
        for (HWND h : w.children) {
            Window *c = find(st, h);
            if (!c)
                continue;
            // Child positions count from the parent's lower left corner: xLeft 30 in the parent is
            // 10 in a child at x = 20.
            const RECTL cr{r.xLeft - c->x, r.yBottom - c->y, r.xRight - c->x, r.yTop - c->y};
            if (collectSync(st, *c, &cr, true, sync))
                any = true;
        }
    }
    return any;
}

BOOL invalidate(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren)
{
    std::vector<HWND> sync;
    std::shared_ptr<Queue> q;
    bool own = false;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        // The shared pointer keeps the queue alive for the wake after the lock is gone.
        q = w->queue;
        own = onThread(*q);
        if (!collectSync(st, *w, prcl, fIncludeChildren != FALSE, &sync))
            return TRUE;
    }
    // WinUpdateWindow refuses callers from other threads, so from there even CS_SYNCPAINT windows
    // are only marked and their queue woken.
    if (!own) {
        wake(q);
        return TRUE;
    }
    wake(q);
    for (HWND h : sync)
        WinUpdateWindow(h);
    return TRUE;
}

}  // namespace

}  // namespace qxp::win

using namespace qxp;
using namespace qxp::win;

BOOL WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren)
{
    return invalidate(hwnd, prcl, fIncludeChildren);
}

// The region is ignored: the whole window becomes invalid.
BOOL WinInvalidateRegion(HWND hwnd, HRGN, BOOL fIncludeChildren) { return invalidate(hwnd, nullptr, fIncludeChildren); }

BOOL WinValidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    // The region is kept as one rectangle: it goes only when rc covers it.
    auto validate = [&](Window &v, const RECTL *rc, auto &self) -> void {
        // With {10,10,50,50} pending, validating {0,0,40,60} changes nothing, since xRight 40
        // falls short of 50. A null rectangle covers everything, and stays null for the children.
        if (v.invalid && (!rc || (rc->xLeft <= v.update.xLeft && rc->yBottom <= v.update.yBottom &&
                                  rc->xRight >= v.update.xRight && rc->yTop >= v.update.yTop)))
            validateLocked(st, v);
        if (!fIncludeChildren)
            return;
        for (HWND h : v.children) {
            Window *c = find(st, h);
            if (!c)
                continue;
            if (rc) {
                const RECTL cr{rc->xLeft - c->x, rc->yBottom - c->y, rc->xRight - c->x, rc->yTop - c->y};
                self(*c, &cr, self);
            } else {
                self(*c, nullptr, self);
            }
        }
    };
    validate(*w, prcl, validate);
    return TRUE;
}

namespace {

RECTL intersect(const RECTL &a, const RECTL &b)
{
    const RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
                  std::min(a.yTop, b.yTop)};
    // Every empty result becomes all zeros, so callers must test isEmpty before uniting it, or the
    // union would stretch to the origin.
    return r.xLeft < r.xRight && r.yBottom < r.yTop ? r : RECTL{0, 0, 0, 0};
}

bool isEmpty(const RECTL &r) { return r.xLeft >= r.xRight || r.yBottom >= r.yTop; }

RECTL offset(const RECTL &r, LONG dx, LONG dy)
{
    using gpi::clampCoord;
    // The sums are made in long long, so a large distance cannot overflow a narrower LONG before
    // clampCoord sees it.
    return RECTL{clampCoord(0ll + r.xLeft + dx), clampCoord(0ll + r.yBottom + dy), clampCoord(0ll + r.xRight + dx),
                 clampCoord(0ll + r.yTop + dy)};
}

// What of a lies outside m (which lies inside a): the bands around m, as
// one rectangle around them; how many there are.
int outside(const RECTL &a, const RECTL &m, RECTL *bound)
{
    if (isEmpty(m)) {
        *bound = a;
        return isEmpty(a) ? 0 : 1;
    }
    // The side bands take the full height and the other two only the width of m, so no corner
    // counts twice. With a = {0,0,100,80} and m = {10,5,100,80}, the left and lower bands remain:
    // the count is 2 and the bound is all of a.
    const RECTL bands[4] = {{a.xLeft, a.yBottom, m.xLeft, a.yTop},
                            {m.xRight, a.yBottom, a.xRight, a.yTop},
                            {m.xLeft, a.yBottom, m.xRight, m.yBottom},
                            {m.xLeft, m.yTop, m.xRight, a.yTop}};
    int n = 0;
    for (const RECTL &b : bands) {
        if (isEmpty(b))
            continue;
        *bound = n == 0 ? b : unite(*bound, b);
        ++n;
    }
    if (n == 0)
        *bound = RECTL{0, 0, 0, 0};
    return n;
}

}  // namespace

LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL *prclScroll, const RECTL *prclClip, HRGN,
                     PRECTL prclUpdate, ULONG fs)
{
    RECTL area{0, 0, 0, 0}, moved{0, 0, 0, 0}, uncovered{0, 0, 0, 0};
    QImage *image = nullptr;
    int bands = 0;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return RGN_ERROR;
        }
        const RECTL all{0, 0, w->cx, w->cy};
        const RECTL scroll = intersect(prclScroll ? *prclScroll : all, all);
        area = intersect(scroll, prclClip ? intersect(*prclClip, all) : all);
        // The whole scroll rectangle is shifted, not just its clipped part, so bits from outside
        // the clip can move into it.
        moved = intersect(offset(scroll, dx, dy), area);
        bands = outside(area, moved, &uncovered);
        // What was waiting to be painted moves with the bits.
        if (w->invalid) {
            // The old rectangle is kept and only widened, as its source part still needs painting.
            const RECTL shifted = intersect(offset(intersect(w->update, scroll), dx, dy), area);
            if (!isEmpty(shifted))
                w->update = unite(w->update, shifted);
        }
        if (w->image && !w->image->isNull())
            image = w->image.get();
    }
    if (prclUpdate)
        *prclUpdate = uncovered;
    if (isEmpty(area))
        return RGN_NULL;
    if (image && !isEmpty(moved)) {
        // Under the drawing side's lock, as every drawing into the image is.
        std::lock_guard<std::mutex> guard(gpi::state().lock);
        const int h = image->height();
        const QRect to = gpi::toQt(moved, h);
        // PM's y runs upward and the image's downward: for dy = 10 the source lies 10 rows further
        // down the image, hence -dx but +dy.
        gpi::copy(*image, to.topLeft(), *image, to.translated(-dx, dy));
    }
    widgetScroll(hwnd, area, moved, dx, dy);
    // Without SW_INVALIDATERGN nothing is marked, and the caller must paint from prclUpdate. This
    // runs after the state lock is released because WinInvalidateRect takes it again.
    if ((fs & SW_INVALIDATERGN) && bands > 0)
        WinInvalidateRect(hwnd, &uncovered, FALSE);
    return bands == 0 ? RGN_NULL : bands == 1 ? RGN_RECT : RGN_COMPLEX;
}

// Only looks: the rectangle stays pending, unlike with takeUpdateRect.
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    if (prcl)
        *prcl = w->invalid ? w->update : RECTL{0, 0, 0, 0};
    return w->invalid ? TRUE : FALSE;
}

BOOL WinUpdateWindow(HWND hwnd)
{
    // Handles are gathered first, each parent before its children, and painted without the lock,
    // since window procedures call functions that take it.
    std::vector<HWND> order;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        if (!onThread(*w->queue)) {
            setLastError(PMERR_WINDOW_NOT_OWNED);
            return FALSE;
        }
        auto walk = [&](Window &v, auto &self) -> void {
            if (v.invalid)
                order.push_back(v.handle);
            for (HWND h : v.children)
                if (Window *c = find(st, h))
                    self(*c, self);
        };
        walk(*w, walk);
    }
    for (HWND h : order) {
        RECTL rc;
        // Asked again for each window, because an earlier WM_PAINT may have validated or destroyed
        // it.
        if (WinQueryUpdateRect(h, &rc))
            callProc(h, WM_PAINT, nullptr, nullptr, MessageSource::Sent, std::this_thread::get_id());
    }
    return TRUE;
}

namespace qxp {

QImage *windowImage(HWND hwnd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    return w ? w->image.get() : nullptr;
}

void imageChanged(HWND hwnd, const RECTL &rc) { widgetRepaint(hwnd, rc); }

// Reading and clearing share one lock, so an invalidation from another thread cannot slip between
// them and be lost.
BOOL takeUpdateRect(HWND hwnd, RECTL *prc)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w || !w->invalid)
        return FALSE;
    if (prc)
        *prc = w->update;
    validateLocked(st, *w);
    return TRUE;
}

BOOL windowSize(HWND hwnd, LONG *pcx, LONG *pcy)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w)
        return FALSE;
    if (pcx)
        *pcx = w->cx;
    if (pcy)
        *pcy = w->cy;
    return TRUE;
}

QFont windowFont(HWND hwnd)
{
    char buf[128] = {};
    QFont font;
    // The last byte of the zeroed buffer is held back, so the text always ends in a zero. A
    // missing or unparsable font text gives the default font.
    if (WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof buf - 1, buf, 0) > 0 &&
        fontFromPresParam(buf, &font))
        return font;
    return defaultFont();
}

}  // namespace qxp
