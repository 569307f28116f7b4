// Internal state of the drawing side: the handle tables of presentation
// spaces, device contexts and bitmaps, and the pixel primitives they share.
#pragma once

#include "pm.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRect>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace qxp::gpi {

struct Bitmap {
    QImage image;  // Format_RGB32, top row first
    USHORT bitCount = 24;
    HPS selectedIn = NULLHANDLE;
};

struct Dc {
    HPS ps = NULLHANDLE;
};

enum class PsKind { Window, Paint, Memory };

struct Ps {
    PsKind kind = PsKind::Memory;
    HWND hwnd = NULLHANDLE;
    HDC hdc = NULLHANDLE;
    HBITMAP bitmap = NULLHANDLE;
    bool clipped = false;  // a paint PS draws only inside clip
    RECTL clip{};
    LONG color = CLR_DEFAULT;
    LONG backColor = CLR_DEFAULT;
    LONG backMix = BM_DEFAULT;
    POINTL pos{0, 0};
    // Resolved at the first text call, so that PSs that only blit never
    // build a font.
    std::optional<QFont> font;
    std::optional<QFontMetrics> metrics;
};

// One lock for all three tables: a PS refers to a bitmap and a DC, and the
// calls are short.
struct State {
    std::mutex lock;
    std::unordered_map<HPS, Ps> ps;
    std::unordered_map<HDC, Dc> dc;
    std::unordered_map<HBITMAP, Bitmap> bitmaps;
    ULONG serial = 0;
};

State &state();

// Handles carry their kind in the top four bits and a serial that only
// grows, so a stale or foreign handle never finds a newer object.
enum class Kind : ULONG { Ps = 1, Dc = 2, Bitmap = 3 };
ULONG newHandle(State &st, Kind kind);

// Lookups that set the last error when the handle is unknown; the caller
// holds the lock.
Ps *findPs(State &st, HPS hps);
Bitmap *findBitmap(State &st, HBITMAP hbm);

// Where a PS draws now. image is null for a surface without pixels (a
// memory PS without a bitmap, a window without an image): drawing succeeds
// there and changes nothing. clip is in image (Qt) coordinates.
struct Surface {
    QImage *image = nullptr;
    HWND hwnd = NULLHANDLE;
    QRect clip;
    int height = 0;
};
// FALSE (and the last error) when the PS's window is gone.
bool surface(State &st, Ps &ps, Surface *out);
// Tells the window system which part of its image changed.
void changed(const Surface &s, const QRect &qtRect);

// Colour index to RGB; asBack picks what CLR_DEFAULT means.
bool colorRgb(LONG lColor, bool asBack, QRgb *out);

// Coordinates are held to +-2^28 before any arithmetic, so that sums never
// overflow; nothing that far out is ever visible.
constexpr long long kCoordLimit = 1ll << 28;
inline LONG clampCoord(long long v)
{
    return static_cast<LONG>(v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v);
}
inline POINTL clampPoint(const POINTL &p) { return POINTL{clampCoord(p.x), clampCoord(p.y)}; }

// PM rectangle (exclusive upper right) to image coordinates and back.
QRect toQt(const RECTL &rc, int height);
RECTL toPm(const QRect &r, int height);

// Pixel primitives on clipped image rectangles.
void fill(QImage &img, const QRect &r, QRgb rgb);
// Copies src's srcRect to dst at dstTopLeft; both rectangles lie inside their
// images. src may be dst.
void copy(QImage &dst, QPoint dstTopLeft, const QImage &src, const QRect &srcRect);

// The PS's font and metrics, resolved on first use; false without a GUI
// application (sets the last error).
bool psFont(Ps &ps);

// Runs f on a PS under the lock; a bad handle gives the result type's zero
// (FALSE, GPI_ERROR, NULLHANDLE).
template <typename F>
auto withPs(HPS hps, F &&f) -> decltype(f(std::declval<Ps &>()))
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    if (!ps)
        return {};
    return f(*ps);
}

// As withPs, with the surface the PS draws on now.
template <typename F>
auto withSurface(HPS hps, F &&f) -> decltype(f(std::declval<Ps &>(), std::declval<Surface &>()))
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    Surface s;
    if (!ps || !surface(st, *ps, &s))
        return {};
    return f(*ps, s);
}

}  // namespace qxp::gpi
