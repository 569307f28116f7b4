// Presentation spaces and device contexts: window, paint and memory PSs,
// their attributes, rectangles and lines.
#include "gpi.h"

#include "gpifont.h"
#include "lasterror.h"
#include "wininternal.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qxp::gpi {

// Keeps presentation spaces, device contexts and bitmaps as handle-keyed tables in one shared
// state, and draws into the image behind a PS. A drawing call resolves its PS to an image, a
// height and a clip, turns PM's bottom-up coordinates into Qt's top-down ones, writes the pixels
// and reports the changed rectangle if a window is behind them. The tables are used under the
// state's lock, and failures leave a PMERR code as the last error. A memory PS needs an open
// device context first and must be destroyed before that context can be closed.
State &state()
{
    static State st;
    return st;
}

// The kind sits in the top four bits and a serial shared by all kinds in the lower 28, so the
// handles of two kinds differ even at equal serials. After 0x0FFFFFFF the serial goes on at 1,
// which keeps the lower part from being zero. Call with the state's lock held.
ULONG newHandle(State &st, Kind kind)
{
    st.serial = (st.serial + 1) & 0x0FFFFFFFu;
    if (st.serial == 0)
        st.serial = 1;
    return (static_cast<ULONG>(kind) << 28) | st.serial;
}

// The pointer leads into the table itself: use it only under the lock, and not after the entry is
// erased.
Ps *findPs(State &st, HPS hps)
{
    auto it = st.ps.find(hps);
    if (it == st.ps.end()) {
        setLastError(PMERR_INV_HPS);
        return nullptr;
    }
    return &it->second;
}

Bitmap *findBitmap(State &st, HBITMAP hbm)
{
    auto it = st.bitmaps.find(hbm);
    if (it == st.bitmaps.end()) {
        setLastError(PMERR_INV_HBITMAP);
        return nullptr;
    }
    return &it->second;
}

// PM rectangles count from the bottom and leave out their right and top edges. With height 100,
// {10, 20, 30, 50} becomes x 10, y 50, 20 wide and 30 high. An empty or inverted rectangle gives a
// null QRect, which the drawing code skips.
QRect toQt(const RECTL &in, int height)
{
    // Clamped before the subtractions, which extreme coordinates could otherwise overflow.
    const RECTL rc{clampCoord(in.xLeft), clampCoord(in.yBottom), clampCoord(in.xRight), clampCoord(in.yTop)};
    if (rc.xRight <= rc.xLeft || rc.yTop <= rc.yBottom)
        return QRect();
    return QRect(rc.xLeft, height - rc.yTop, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom);
}

// The inverse of toQt. QRect's right() and bottom() are the last pixels inside, hence the ones
// added and taken off: x 10, y 50, 20 by 30 at height 100 ends at right 29 and bottom 79, and
// gives back {10, 20, 30, 50}.
RECTL toPm(const QRect &r, int height)
{
    if (r.isEmpty())
        return RECTL{0, 0, 0, 0};
    return RECTL{r.left(), height - 1 - r.bottom(), r.right() + 1, height - r.top()};
}

// True with a null image means there is nothing to draw on, as for a memory PS without a bitmap;
// callers then succeed without drawing. False comes only from a window that has no size to give,
// with the error already set.
bool surface(State &st, Ps &ps, Surface *out)
{
    *out = Surface{};
    if (ps.kind == PsKind::Memory) {
        if (!ps.bitmap)
            return true;
        auto it = st.bitmaps.find(ps.bitmap);
        if (it == st.bitmaps.end())
            return true;
        out->image = &it->second.image;
    } else {
        LONG cx = 0, cy = 0;
        if (!windowSize(ps.hwnd, &cx, &cy)) {
            setLastError(PMERR_INVALID_HWND);
            return false;
        }
        out->image = windowImage(ps.hwnd);
        out->hwnd = ps.hwnd;
        if (!out->image || out->image->isNull()) {
            out->image = nullptr;
            return true;
        }
    }
    out->height = out->image->height();
    out->clip = out->image->rect();
    // The clip is kept in PM coordinates and turned here, against the image's present height; the
    // intersection also keeps it inside the image.
    if (ps.clipped)
        out->clip &= toQt(ps.clip, out->height);
    if (out->clip.isEmpty())
        out->clip = QRect();
    return true;
}

// Only window surfaces carry a hwnd, so drawing in a memory PS reports nothing.
void changed(const Surface &s, const QRect &qtRect)
{
    if (s.hwnd && !qtRect.isEmpty())
        imageChanged(s.hwnd, toPm(qtRect, s.height));
}

// The role matters for CLR_DEFAULT alone: white as a background, black as a foreground. A value
// not listed returns false and leaves *out untouched.
bool colorRgb(LONG lColor, bool asBack, QRgb *out)
{
    if (lColor == CLR_DEFAULT)
        lColor = asBack ? CLR_BACKGROUND : CLR_NEUTRAL;
    switch (lColor) {
    case CLR_BLACK: *out = qRgb(0, 0, 0); return true;
    case CLR_WHITE: *out = qRgb(255, 255, 255); return true;
    case CLR_BLUE: *out = qRgb(0, 0, 255); return true;
    case CLR_RED: *out = qRgb(255, 0, 0); return true;
    case CLR_PINK: *out = qRgb(255, 0, 255); return true;
    case CLR_GREEN: *out = qRgb(0, 255, 0); return true;
    case CLR_CYAN: *out = qRgb(0, 255, 255); return true;
    case CLR_YELLOW: *out = qRgb(255, 255, 0); return true;
    case CLR_DARKGRAY: *out = qRgb(128, 128, 128); return true;
    case CLR_DARKBLUE: *out = qRgb(0, 0, 128); return true;
    case CLR_DARKRED: *out = qRgb(128, 0, 0); return true;
    case CLR_DARKPINK: *out = qRgb(128, 0, 128); return true;
    case CLR_DARKGREEN: *out = qRgb(0, 128, 0); return true;
    case CLR_DARKCYAN: *out = qRgb(0, 128, 128); return true;
    case CLR_BROWN: *out = qRgb(128, 128, 0); return true;
    case CLR_PALEGRAY: *out = qRgb(204, 204, 204); return true;
    case CLR_BACKGROUND: *out = qRgb(255, 255, 255); return true;
    case CLR_NEUTRAL: *out = qRgb(0, 0, 0); return true;
    default: return false;
    }
}

namespace {

bool isArgb32(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

// The rectangle must lie inside the image: the 32-bit path writes rows directly, with no bounds
// check. Callers here intersect with the surface's clip first.
void fill(QImage &img, const QRect &r, QRgb rgb)
{
    if (r.isEmpty())
        return;
    if (isArgb32(img.format())) {
        // Alpha is forced to full, 0x00FF0000 becoming 0xFFFF0000. An opaque pixel has the same
        // bits in all three formats, premultiplied or not.
        const quint32 px = rgb | 0xFF000000u;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(img.scanLine(y)) + r.left();
            std::fill(line, line + r.width(), px);
        }
        return;
    }
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(r, QColor(rgb));
}

// Both rectangles must lie inside their images, since the 32-bit path does not check. Source and
// destination may be the same image and may overlap.
void copy(QImage &dst, QPoint dstTopLeft, const QImage &src, const QRect &srcRect)
{
    if (srcRect.isEmpty())
        return;
    if (isArgb32(dst.format()) && isArgb32(src.format())) {
        const bool same = &dst == &src;
        // The top byte of an RGB32 pixel is no alpha to rely on, so a copy between different
        // formats sets it to full.
        const bool forceOpaque = dst.format() != src.format();
        const int rows = srcRect.height();
        const size_t bytes = static_cast<size_t>(srcRect.width()) * 4;
        // Overlapping rows inside one image must be walked away from the
        // direction of the move.
        const bool upward = same && dstTopLeft.y() > srcRect.top();
        for (int i = 0; i < rows; ++i) {
            // For three rows moved down within one image the order is 2, 1, 0, so each row is read
            // before it is written over.
            const int k = upward ? rows - 1 - i : i;
            auto *to = reinterpret_cast<quint32 *>(dst.scanLine(dstTopLeft.y() + k)) + dstTopLeft.x();
            const auto *from = reinterpret_cast<const quint32 *>(same ? dst.constScanLine(srcRect.top() + k)
                                                                      : src.constScanLine(srcRect.top() + k)) +
                               srcRect.left();
            // memmove, not memcpy: in a sideways move the two spans of one row can overlap.
            std::memmove(to, from, bytes);
            if (forceOpaque)
                for (int x = 0; x < srcRect.width(); ++x)
                    to[x] |= 0xFF000000u;
        }
        return;
    }
    // A copy of its own, so that painting never reads from the image it is writing to.
    const QImage part = src.copy(srcRect);
    QPainter p(&dst);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(dstTopLeft, part);
}

// Font and metrics are made at first need and kept in the PS; later calls return at once.
bool psFont(Ps &ps)
{
    if (ps.metrics)
        return true;
    // Qt's fonts need a QGuiApplication. With no application, or a plain QCoreApplication, the
    // call fails with an error before any font is touched.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        setLastError(PMERR_FONT_NOT_LOADED);
        return false;
    }
    ps.font = ps.kind == PsKind::Memory ? defaultFont() : windowFont(ps.hwnd);
    ps.metrics.emplace(*ps.font);
    return true;
}

}  // namespace qxp::gpi

using namespace qxp;
using namespace qxp::gpi;

namespace {

HPS newWindowPs(State &st, HWND hwnd, PsKind kind)
{
    LONG cx = 0, cy = 0;
    // Asked only to learn whether the window exists; the size is not used. Nothing has been added
    // to the table when this fails.
    if (!windowSize(hwnd, &cx, &cy)) {
        setLastError(PMERR_INVALID_HWND);
        return NULLHANDLE;
    }
    const HPS hps = newHandle(st, Kind::Ps);
    Ps &ps = st.ps[hps];
    ps.kind = kind;
    ps.hwnd = hwnd;
    return hps;
}

}  // namespace

HPS WinGetPS(HWND hwnd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    return newWindowPs(st, hwnd, PsKind::Window);
}

BOOL WinReleasePS(HPS hps)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    if (!ps)
        return FALSE;
    // Only a PS from WinGetPS ends here; a paint PS ends in WinEndPaint and a memory PS in
    // GpiDestroyPS.
    if (ps->kind != PsKind::Window) {
        setLastError(PMERR_INV_PS_KIND);
        return FALSE;
    }
    st.ps.erase(hps);
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    RECTL rc{0, 0, 0, 0};
    Ps *ps = nullptr;
    if (hps) {
        ps = findPs(st, hps);
        if (!ps)
            return NULLHANDLE;
        // A lent PS must belong to the window being painted, and a memory PS belongs to none.
        if (ps->kind == PsKind::Memory || ps->hwnd != hwnd) {
            setLastError(PMERR_INV_PS_KIND);
            return NULLHANDLE;
        }
    } else {
        // A window procedure may leave the end of painting to the default
        // procedure; a window paints once at a time, so an earlier paint PS
        // of this window is finished.
        std::erase_if(st.ps, [&](const auto &e) { return e.second.kind == PsKind::Paint && e.second.hwnd == hwnd; });
        hps = newWindowPs(st, hwnd, PsKind::Paint);
        if (!hps)
            return NULLHANDLE;
        ps = &st.ps[hps];
    }
    // With no update rectangle the clip is empty but still applies, so drawing calls succeed and
    // change no pixel.
    if (!takeUpdateRect(hwnd, &rc))
        rc = RECTL{0, 0, 0, 0};
    ps->clipped = true;
    ps->clip = rc;
    if (prclPaint)
        *prclPaint = rc;
    return hps;
}

BOOL WinEndPaint(HPS hps)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    if (!ps)
        return FALSE;
    // A paint PS was made by WinBeginPaint and goes away here. A lent one only loses its clip and
    // lives on until WinReleasePS.
    switch (ps->kind) {
    case PsKind::Paint: st.ps.erase(hps); return TRUE;
    case PsKind::Window: ps->clipped = false; return TRUE;  // a PS of WinGetPS lent to WinBeginPaint
    case PsKind::Memory: break;
    }
    setLastError(PMERR_INV_PS_KIND);
    return FALSE;
}

BOOL WinFillRect(HPS hps, const RECTL *prcl, LONG lColor)
{
    QRgb rgb;
    if (!prcl) {
        setLastError(PMERR_INV_PARAMETER);
        return FALSE;
    }
    // Looked up as a background, so CLR_DEFAULT fills with white.
    if (!colorRgb(lColor, true, &rgb)) {
        setLastError(PMERR_INV_COLOR_ATTR);
        return FALSE;
    }
    return withSurface(hps, [&](Ps &, Surface &s) -> BOOL {
        if (!s.image)
            return TRUE;
        const QRect r = toQt(*prcl, s.height) & s.clip;
        fill(*s.image, r, rgb);
        changed(s, r);
        return TRUE;
    });
}

// Fills with CLR_BACKGROUND, not with the PS's own back colour, and stays within the clip: in a
// paint PS only the update rectangle is erased.
BOOL GpiErase(HPS hps)
{
    return withSurface(hps, [&](Ps &, Surface &s) -> BOOL {
        if (!s.image)
            return TRUE;
        QRgb rgb;
        colorRgb(CLR_BACKGROUND, true, &rgb);
        fill(*s.image, s.clip, rgb);
        changed(s, s.clip);
        return TRUE;
    });
}

namespace {

// Lines longer than this are cut to the visible part before they are walked
// pixel by pixel; shorter ones are walked whole, so that their pixels do not
// depend on the clip.
constexpr long kLongLine = 4096;

// Cuts the segment to the pixel rectangle (Liang-Barsky); false when none of
// it is inside.
bool clipLine(POINTL *a, POINTL *b, const RECTL &r)
{
    // Points on the segment are a + t * (b - a) for t from 0 to 1. Each edge of r, in the order
    // left, right, bottom, top, narrows that span: p < 0 means the line enters there and raises
    // t0, p > 0 that it leaves and lowers t1. From (0, 0) to (10000, 10000) in {0, 0, 100, 50},
    // the top edge gives t1 = 49 / 10000, so b becomes (49, 49).
    const double x0 = a->x, y0 = a->y, dx = double(b->x) - a->x, dy = double(b->y) - a->y;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - r.xLeft, r.xRight - 1 - x0, y0 - r.yBottom, r.yTop - 1 - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the line is either wholly outside it or not limited by it, and
        // there is no t to divide out.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    *b = POINTL{static_cast<LONG>(std::lround(x0 + t1 * dx)), static_cast<LONG>(std::lround(y0 + t1 * dy))};
    *a = POINTL{static_cast<LONG>(std::lround(x0 + t0 * dx)), static_cast<LONG>(std::lround(y0 + t0 * dy))};
    return true;
}

// The PS keeps the colour index, not its RGB, which is looked up again when drawing; the lookup
// here only checks the value. The query calls thus return the index as it was set, CLR_DEFAULT
// included.
BOOL setColor(HPS hps, LONG lColor, bool back)
{
    QRgb rgb;
    if (!colorRgb(lColor, back, &rgb)) {
        // Validate the handle first so that a stale PS reports itself.
        withPs(hps, [](Ps &) { return TRUE; });
        setLastError(PMERR_INV_COLOR_ATTR);
        return FALSE;
    }
    return withPs(hps, [&](Ps &ps) -> BOOL {
        (back ? ps.backColor : ps.color) = lColor;
        return TRUE;
    });
}

}  // namespace

BOOL GpiSetColor(HPS hps, LONG lColor) { return setColor(hps, lColor, false); }
BOOL GpiSetBackColor(HPS hps, LONG lColor) { return setColor(hps, lColor, true); }

LONG GpiQueryColor(HPS hps)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    return ps ? ps->color : CLR_ERROR;
}

LONG GpiQueryBackColor(HPS hps)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    return ps ? ps->backColor : CLR_ERROR;
}

BOOL GpiSetBackMix(HPS hps, LONG lMixMode)
{
    if (lMixMode != BM_DEFAULT && lMixMode != BM_OVERPAINT && lMixMode != BM_LEAVEALONE) {
        setLastError(PMERR_INV_BACKGROUND_MIX_ATTR);
        return FALSE;
    }
    return withPs(hps, [&](Ps &ps) -> BOOL {
        ps.backMix = lMixMode;
        return TRUE;
    });
}

LONG GpiQueryBackMix(HPS hps)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    return ps ? ps->backMix : BM_ERROR;
}

BOOL GpiMove(HPS hps, const POINTL *pptl)
{
    if (!pptl) {
        setLastError(PMERR_INV_PARAMETER);
        return FALSE;
    }
    return withPs(hps, [&](Ps &ps) -> BOOL {
        // Kept unclamped; GpiLine clamps its own copy when it draws.
        ps.pos = *pptl;
        return TRUE;
    });
}

LONG GpiLine(HPS hps, const POINTL *pptl)
{
    if (!pptl) {
        setLastError(PMERR_INV_PARAMETER);
        return GPI_ERROR;
    }
    return withSurface(hps, [&](Ps &ps, Surface &s) -> LONG {
        POINTL from = clampPoint(ps.pos);
        POINTL to = clampPoint(*pptl);
        // Moved before anything can return early, so the next line starts here even if this one
        // had no image or lay outside the clip.
        ps.pos = *pptl;
        if (!s.image)
            return GPI_OK;
        QRgb rgb;
        colorRgb(ps.color, false, &rgb);
        // A level or upright line is one rectangle fill. Adding 1 makes the last pixel count, as
        // the right and top edges are left out: (2, 5) to (6, 5) gives {2, 5, 7, 6}, five pixels.
        // Equal end points give a single pixel.
        if (from.x == to.x || from.y == to.y) {
            const RECTL rc{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                           std::max(from.y, to.y) + 1};
            const QRect r = toQt(rc, s.height) & s.clip;
            fill(*s.image, r, rgb);
            changed(s, r);
            return GPI_OK;
        }
        if (s.clip.isEmpty())
            return GPI_OK;
        const RECTL bounds = toPm(s.clip, s.height);
        if (std::max(std::labs(static_cast<long>(to.x) - from.x), std::labs(static_cast<long>(to.y) - from.y)) >
                kLongLine &&
            !clipLine(&from, &to, bounds))
            return GPI_OK;
        // Bresenham, both end points included.
        const long dx = std::labs(static_cast<long>(to.x) - from.x);
        // Negative on purpose: err starts as dx + dy, and twice its value is compared with both.
        // From (0, 0) to (3, 1), dx is 3, dy is -1 and err is 2; the pixels are (0, 0), (1, 0),
        // (2, 1) and (3, 1).
        const long dy = -std::labs(static_cast<long>(to.y) - from.y);
        const int sx = from.x < to.x ? 1 : -1;
        const int sy = from.y < to.y ? 1 : -1;
        long err = dx + dy;
        long x = from.x, y = from.y;
        QRect dirty;
        for (;;) {
            // PM's row 0 is the image's last row.
            const QPoint q(static_cast<int>(x), s.height - 1 - static_cast<int>(y));
            if (s.clip.contains(q)) {
                fill(*s.image, QRect(q, q), rgb);
                dirty |= QRect(q, q);
            }
            // Tested after plotting and before stepping, so the end point is drawn and the walk
            // does not run past it.
            if (x == to.x && y == to.y)
                break;
            const long e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
        // One report for the whole line; if no pixel was inside the clip, the rectangle is empty
        // and nothing is reported.
        changed(s, dirty);
        return GPI_OK;
    });
}

HDC DevOpenDC(HAB, LONG lType, PCSZ, LONG, PDEVOPENDATA, HDC)
{
    // Memory contexts are the only kind offered; the other arguments are ignored.
    if (lType != OD_MEMORY) {
        setLastError(PMERR_INV_OR_INCOMPAT_OPTIONS);
        return DEV_ERROR;
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    const HDC hdc = newHandle(st, Kind::Dc);
    st.dc[hdc] = Dc{};
    return hdc;
}

LONG DevCloseDC(HDC hdc)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    auto it = st.dc.find(hdc);
    if (it == st.dc.end()) {
        setLastError(PMERR_INV_HDC);
        return DEV_ERROR;
    }
    // A context still tied to a PS stays open; GpiDestroyPS has to come first.
    if (it->second.ps) {
        setLastError(PMERR_DC_IS_ASSOCIATED);
        return DEV_ERROR;
    }
    st.dc.erase(it);
    return DEV_OK;
}

HPS GpiCreatePS(HAB, HDC hdc, PSIZEL, ULONG flOptions)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    auto it = st.dc.find(hdc);
    if (it == st.dc.end()) {
        setLastError(PMERR_INV_HDC);
        return NULLHANDLE;
    }
    const ULONG known = PU_PELS | GPIT_MICRO | GPIA_ASSOC;
    // PU_PELS and GPIA_ASSOC are required, GPIT_MICRO is allowed, and any other bit is refused.
    if ((flOptions & ~known) || !(flOptions & PU_PELS) || !(flOptions & GPIA_ASSOC)) {
        setLastError(PMERR_INV_OR_INCOMPAT_OPTIONS);
        return NULLHANDLE;
    }
    if (it->second.ps) {
        setLastError(PMERR_DC_IS_ASSOCIATED);
        return NULLHANDLE;
    }
    const HPS hps = newHandle(st, Kind::Ps);
    Ps &ps = st.ps[hps];
    ps.kind = PsKind::Memory;
    ps.hdc = hdc;
    // The link is kept on both sides: the context's side blocks a second PS and an early close,
    // the PS's side lets GpiDestroyPS find the context.
    it->second.ps = hps;
    return hps;
}

BOOL GpiDestroyPS(HPS hps)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    if (!ps)
        return FALSE;
    if (ps->kind != PsKind::Memory) {
        setLastError(PMERR_INV_PS_KIND);
        return FALSE;
    }
    // The bitmap outlives the PS and is only marked as selected nowhere.
    if (auto bm = st.bitmaps.find(ps->bitmap); bm != st.bitmaps.end())
        bm->second.selectedIn = NULLHANDLE;
    if (auto it = st.dc.find(ps->hdc); it != st.dc.end())
        it->second.ps = NULLHANDLE;
    // Erased last, since ps points into this entry and both lookups above read from it.
    st.ps.erase(hps);
    return TRUE;
}
