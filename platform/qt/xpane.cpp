// Panes: a window's scrolled rectangle shown by a native X window of its own,
// a child of the top-level's, so that a scroll costs the server one copy of
// the bits that move and a put of the few that come in, with no repaint by
// the toolkit. The pane takes every pixel from the window's image: what the
// toolkit paints beneath it is hidden by the server.
#include "xpane.h"

#include "wininternal.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace qxp::xpane {

namespace {

// A copy inside a pane: the request's sequence number and its move.
struct Copy {
    uint16_t sequence = 0;
    int dx = 0, dy = 0;  // toolkit coordinates (y down)
};

struct Pane {
    HWND hwnd = 0;
    QRect rect;               // in the window's image, y down
    bool unusable = false;    // the server's pixels are not the image's
    xcb_window_t id = 0;      // 0 while there is none (not made yet, or gone with its parent)
    xcb_window_t parent = 0;  // the native window it lies in
    xcb_gcontext_t gc = 0;
    uint8_t depth = 0;
    QRect placed;  // where it lies in its parent
    bool mapped = false;
    uint8_t visibility = XCB_VISIBILITY_PARTIALLY_OBSCURED;  // until the server says
    bool exposures = true;                                   // the GC reports what a copy could not find
    std::deque<Copy> copies;                                 // the latest, for exposures that come after them
};

constexpr size_t kCopiesKept = 64;

std::vector<std::unique_ptr<Pane>> gPanes;
bool gUnsent = false;  // requests wait in the connection's buffer

xcb_connection_t *connection()
{
    auto *app = qGuiApp;
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// A pane can outlive its parent by a moment (the toolkit destroys its native
// windows on its own): the errors of requests to it are dropped here rather
// than reported by the toolkit.
void drop(xcb_connection_t *c, xcb_void_cookie_t cookie) { xcb_discard_reply(c, cookie.sequence); }

Pane *byHwnd(HWND hwnd)
{
    for (auto &p : gPanes)
        if (p->hwnd == hwnd)
            return p.get();
    return nullptr;
}

Pane *byId(xcb_window_t id)
{
    if (!id)
        return nullptr;
    for (auto &p : gPanes)
        if (p->id == id)
            return p.get();
    return nullptr;
}

QRect toQt(const RECTL &rc, LONG cy)
{
    return QRect(rc.xLeft, cy - rc.yTop, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom);
}

// The image's pixels go to the server as they are: 32 bits a pixel, least
// significant byte first, red, green and blue in the three low bytes.
bool pixelsFit(xcb_connection_t *c, xcb_window_t parent, uint8_t *depth)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr);
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), nullptr);
    const uint8_t d = g ? g->depth : 0;
    const xcb_visualid_t visual = a ? a->visual : 0;
    std::free(g);
    std::free(a);
    if (d != 24 && d != 32)
        return false;
    bool format = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == d)
            format = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    bool masks = false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto dp = xcb_screen_allowed_depths_iterator(s.data); dp.rem; xcb_depth_next(&dp))
            for (auto v = xcb_depth_visuals_iterator(dp.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    masks = v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
    *depth = d;
    return format && masks;
}

// Puts r (image coordinates) of the image into the pane, in requests the
// server takes.
void put(xcb_connection_t *c, const Pane &p, const QImage &img, QRect r)
{
    r &= p.rect & img.rect();
    if (r.isEmpty() || img.depth() != 32)
        return;
    const size_t limit = std::min<size_t>(size_t(xcb_get_maximum_request_length(c)) * 4 - 64, 1u << 18);
    const size_t rowBytes = size_t(r.width()) * 4;
    const int band = std::max(1, int(limit / rowBytes));
    std::vector<uint8_t> buf;
    for (int y = r.top(); y <= r.bottom(); y += band) {
        const int rows = std::min(band, r.bottom() + 1 - y);
        buf.resize(rowBytes * size_t(rows));
        for (int i = 0; i < rows; ++i)
            std::memcpy(buf.data() + rowBytes * size_t(i), img.constScanLine(y + i) + size_t(r.left()) * 4, rowBytes);
        drop(c, xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, p.id, p.gc, uint16_t(r.width()), uint16_t(rows),
                                      int16_t(r.left() - p.rect.left()), int16_t(y - p.rect.top()), 0, p.depth,
                                      uint32_t(buf.size()), buf.data()));
    }
}

void useExposures(xcb_connection_t *c, Pane &p)
{
    // Where nothing lies over the pane, every copy finds its bits: the
    // server need not say so after each one.
    const bool want = p.visibility != XCB_VISIBILITY_UNOBSCURED;
    if (want == p.exposures || !p.gc)
        return;
    const uint32_t v = want ? 1 : 0;
    drop(c, xcb_change_gc_checked(c, p.gc, XCB_GC_GRAPHICS_EXPOSURES, &v));
    p.exposures = want;
}

// The server lost what the pane showed in r (pane coordinates) when the
// request with this sequence number was the last it had done. The copies
// after it may have moved the loss along: it is put back wherever it went.
void repaint(xcb_connection_t *c, Pane &p, QRect r, uint16_t sequence)
{
    const QImage *img = windowImage(p.hwnd);
    if (!img)
        return;
    r.translate(p.rect.topLeft());
    QRect lost = r;
    QRect at = r;
    size_t later = 0;
    for (const Copy &k : p.copies) {
        if (uint16_t(k.sequence - sequence) == 0 || uint16_t(k.sequence - sequence) >= 0x8000)
            continue;
        at.translate(k.dx, k.dy);
        lost |= at;
        ++later;
    }
    if (later == kCopiesKept)
        lost = p.rect;  // more happened since than is known
    put(c, p, *img, lost);
    xcb_flush(c);
}

void unmake(xcb_connection_t *c, Pane &p)
{
    if (p.id)
        drop(c, xcb_destroy_window_checked(c, p.id));
    if (p.gc)
        drop(c, xcb_free_gc_checked(c, p.gc));
    p.id = 0;
    p.gc = 0;
    p.mapped = false;
    p.copies.clear();
    p.visibility = XCB_VISIBILITY_PARTIALLY_OBSCURED;
}

bool make(xcb_connection_t *c, Pane &p, xcb_window_t parent, const QRect &at)
{
    uint8_t depth = 0;
    if (!pixelsFit(c, parent, &depth)) {
        p.unusable = true;
        return false;
    }
    p.id = xcb_generate_id(c);
    // No background: the server shows what lay there until the pane's first
    // exposure puts the image; input goes on to the window beneath.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                                         XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    drop(c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, p.id, parent, int16_t(at.x()), int16_t(at.y()),
                                      uint16_t(at.width()), uint16_t(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values));
    p.gc = xcb_generate_id(c);
    const uint32_t exposures = 1;
    drop(c, xcb_create_gc_checked(c, p.gc, p.id, XCB_GC_GRAPHICS_EXPOSURES, &exposures));
    p.exposures = true;
    p.parent = parent;
    p.depth = depth;
    p.placed = at;
    p.mapped = false;
    return true;
}

// Something of the toolkit's that lies over at (in host): a shown child of
// w, or a widget stacked above w or above one of its ancestors below host.
bool covered(QWidget *w, QWidget *host, const QRect &at)
{
    auto over = [&](QObject *o) {
        auto *s = qobject_cast<QWidget *>(o);
        return s && !s->isWindow() && !s->isHidden() && QRect(s->mapTo(host, QPoint(0, 0)), s->size()).intersects(at);
    };
    for (QObject *o : w->children())
        if (over(o))
            return true;
    for (QWidget *c = w; c && c != host; c = c->parentWidget()) {
        QWidget *parent = c->parentWidget();
        if (!parent)
            break;
        const QObjectList &siblings = parent->children();
        auto it = std::find(siblings.begin(), siblings.end(), c);
        for (++it; it < siblings.end(); ++it)
            if (over(*it))
                return true;
    }
    return false;
}

// Where the pane belongs in its native parent now; an empty rectangle when
// it cannot be shown there (the window hidden, covered, scaled).
QRect wanted(const Pane &p, QWidget *w, xcb_window_t *parent)
{
    QWidget *host = w->internalWinId() ? w : w->nativeParentWidget();
    *parent = host ? static_cast<xcb_window_t>(host->internalWinId()) : 0;
    if (!*parent || (host != w && !w->isVisibleTo(host)) || w->isHidden() || host->devicePixelRatioF() != 1.0)
        return QRect();
    const QRect at(w->mapTo(host, p.rect.topLeft()), p.rect.size());
    if (at.isEmpty() || covered(w, host, at))
        return QRect();
    return at;
}

// The toolkit shows the rectangle again: its own copy of it is old.
void handBack(xcb_connection_t *c, Pane &p, QWidget *w)
{
    if (w)
        w->update(p.rect);
    if (p.mapped && p.id)
        drop(c, xcb_unmap_window_checked(c, p.id));
    p.mapped = false;
    p.visibility = XCB_VISIBILITY_PARTIALLY_OBSCURED;
    useExposures(c, p);
}

// true when the pane was mapped just now (its exposure will fill it).
bool placeOne(xcb_connection_t *c, Pane &p)
{
    QWidget *w = windowWidget(p.hwnd);
    xcb_window_t parent = 0;
    const QRect at = w && !p.unusable ? wanted(p, w, &parent) : QRect();
    if (at.isEmpty()) {
        if (p.mapped)
            handBack(c, p, w);
        return false;
    }
    if (p.id && p.parent != parent)
        unmake(c, p);
    if (!p.id && !make(c, p, parent, at))
        return false;
    if (p.placed != at) {
        const uint32_t g[] = {uint32_t(at.x()), uint32_t(at.y()), uint32_t(at.width()), uint32_t(at.height())};
        drop(c, xcb_configure_window_checked(
                    c, p.id,
                    XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, g));
        p.placed = at;
    }
    bool mappedNow = false;
    if (!p.mapped) {
        drop(c, xcb_map_window_checked(c, p.id));
        p.mapped = true;
        mappedNow = true;
    }
    xcb_flush(c);
    return mappedNow;
}

class Events : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (gPanes.empty() || type != QByteArrayLiteral("xcb_generic_event_t"))
            return false;
        xcb_connection_t *c = connection();
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        switch (ev->response_type & 0x7F) {
        case XCB_EXPOSE: {
            // Copies made before this was read may have spread what the
            // server lost anywhere: all of it goes again (exposures are rare).
            auto *e = reinterpret_cast<xcb_expose_event_t *>(ev);
            Pane *p = byId(e->window);
            if (p && c)
                repaint(c, *p, QRect(QPoint(0, 0), p->rect.size()), e->sequence);
            return p != nullptr;
        }
        case XCB_GRAPHICS_EXPOSURE: {
            auto *e = reinterpret_cast<xcb_graphics_exposure_event_t *>(ev);
            Pane *p = byId(e->drawable);
            if (p && c)
                repaint(c, *p, QRect(e->x, e->y, e->width, e->height), e->sequence);
            return p != nullptr;
        }
        case XCB_NO_EXPOSURE: return byId(reinterpret_cast<xcb_no_exposure_event_t *>(ev)->drawable) != nullptr;
        case XCB_VISIBILITY_NOTIFY: {
            auto *e = reinterpret_cast<xcb_visibility_notify_event_t *>(ev);
            Pane *p = byId(e->window);
            if (p && c) {
                // The copies since something came over the pane were made
                // without the server telling what they could not find: the
                // part still seen is put again.
                const bool covered = p->visibility == XCB_VISIBILITY_UNOBSCURED && e->state != p->visibility;
                p->visibility = e->state;
                useExposures(c, *p);
                if (covered && e->state == XCB_VISIBILITY_PARTIALLY_OBSCURED)
                    repaint(c, *p, QRect(QPoint(0, 0), p->rect.size()), e->sequence);
            }
            return p != nullptr;
        }
        case XCB_DESTROY_NOTIFY: {
            // Gone with its parent: a new one is made where the window shows next.
            Pane *p = byId(reinterpret_cast<xcb_destroy_notify_event_t *>(ev)->window);
            if (p && c) {
                p->id = 0;
                unmake(c, *p);
            }
            return p != nullptr;
        }
        case XCB_CONFIGURE_NOTIFY: return byId(reinterpret_cast<xcb_configure_notify_event_t *>(ev)->window) != nullptr;
        case XCB_MAP_NOTIFY: return byId(reinterpret_cast<xcb_map_notify_event_t *>(ev)->window) != nullptr;
        case XCB_UNMAP_NOTIFY: return byId(reinterpret_cast<xcb_unmap_notify_event_t *>(ev)->window) != nullptr;
        default: return false;
        }
    }
};

void listen()
{
    static Events events;
    static QCoreApplication *on = nullptr;
    if (on == QCoreApplication::instance())
        return;
    on = QCoreApplication::instance();
    on->installNativeEventFilter(&events);
}

}  // namespace

bool scroll(HWND hwnd, const RECTL &area, const RECTL &moved, LONG dx, LONG dy)
{
    xcb_connection_t *c = toolkitThread() ? connection() : nullptr;
    LONG cx = 0, cy = 0;
    if (!c || !windowSize(hwnd, &cx, &cy))
        return false;
    const QRect want = toQt(area, cy);
    if (want.isEmpty())
        return true;
    Pane *p = byHwnd(hwnd);
    if (p && p->unusable)
        return false;
    bool fresh = false;
    if (!p) {
        listen();
        gPanes.push_back(std::make_unique<Pane>());
        p = gPanes.back().get();
        p->hwnd = hwnd;
        p->rect = want;
        fresh = placeOne(c, *p);
    } else if (!p->rect.contains(want)) {
        // Another rectangle scrolls now: the pane moves over to it.
        handBack(c, *p, windowWidget(hwnd));
        unmake(c, *p);
        p->rect = want;
        fresh = placeOne(c, *p);
    }
    if (!p->mapped || !p->id)
        return false;
    if (fresh || p->visibility == XCB_VISIBILITY_FULLY_OBSCURED)
        return true;  // its exposure shows the image as it is then
    const QRect to = toQt(moved, cy) & p->rect;
    const QRect from = to.translated(-dx, dy);
    if (to.isEmpty())
        return true;
    const xcb_void_cookie_t k = xcb_copy_area_checked(
        c, p->id, p->id, p->gc, int16_t(from.x() - p->rect.x()), int16_t(from.y() - p->rect.y()),
        int16_t(to.x() - p->rect.x()), int16_t(to.y() - p->rect.y()), uint16_t(to.width()), uint16_t(to.height()));
    drop(c, k);
    p->copies.push_back(Copy{uint16_t(k.sequence), int(dx), int(-dy)});
    if (p->copies.size() > kCopiesKept)
        p->copies.pop_front();
    // The columns that came in usually follow at once: both go in one write.
    gUnsent = true;
    return true;
}

bool show(HWND hwnd, const RECTL &rc)
{
    if (gPanes.empty() || !toolkitThread())
        return false;
    Pane *p = byHwnd(hwnd);
    xcb_connection_t *c = p && p->mapped && p->id ? connection() : nullptr;
    LONG cx = 0, cy = 0;
    if (!c || !windowSize(hwnd, &cx, &cy))
        return false;
    const QRect r = toQt(rc, cy);
    const QRect part = r & p->rect;
    if (part.isEmpty())
        return false;
    if (p->visibility != XCB_VISIBILITY_FULLY_OBSCURED)
        if (const QImage *img = windowImage(hwnd))
            put(c, *p, *img, part);
    xcb_flush(c);
    gUnsent = false;
    return part == r;
}

void flush()
{
    if (!gUnsent)
        return;
    gUnsent = false;
    if (xcb_connection_t *c = connection())
        xcb_flush(c);
}

void place()
{
    if (gPanes.empty() || !toolkitThread())
        return;
    if (xcb_connection_t *c = connection())
        for (auto &p : gPanes)
            placeOne(c, *p);
}

void forget(HWND hwnd)
{
    if (gPanes.empty() || !toolkitThread())
        return;
    auto it = std::find_if(gPanes.begin(), gPanes.end(), [&](const auto &p) { return p->hwnd == hwnd; });
    if (it == gPanes.end())
        return;
    if (xcb_connection_t *c = connection()) {
        unmake(c, **it);
        xcb_flush(c);
    }
    gPanes.erase(it);
}

unsigned long paneWindow(HWND hwnd)
{
    const Pane *p = toolkitThread() ? byHwnd(hwnd) : nullptr;
    return p && p->mapped ? p->id : 0;
}

}  // namespace qxp::xpane
