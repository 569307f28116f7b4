// Pixel copies between presentation spaces and from bitmaps.
#include "gpi.h"

#include "lasterror.h"

#include <QPainter>

using namespace qxp;
using namespace qxp::gpi;

namespace {

// Copies the part of src under srcPm to the target rectangle dstPm (both PM
// rectangles of the same size), leaving alone what falls outside either
// image or the target's clip.
QRect blit(Surface &dst, const QImage &src, const RECTL &dstPm, const RECTL &srcPm)
{
    // PM y grows upwards and image rows grow downwards, so each rectangle is flipped with the
    // height of its own image.
    const QRect t = toQt(dstPm, dst.height);
    const QRect s = toQt(srcPm, src.height());
    if (t.isEmpty() || s.isEmpty())
        return QRect();
    // d leads from a target pixel to its source pixel. With t at (10,20) and s at (0,5) it is
    // (-10,-15), so target pixel (12,22) reads source pixel (2,7).
    const QPoint d = s.topLeft() - t.topLeft();
    // The clipped target is moved into source coordinates and cut to the source image there, then
    // moved back by -d. Both sides lose the same margins, so the copy keeps its alignment and its
    // two rectangles stay equal in size.
    const QRect srcPart = t.intersected(dst.clip).translated(d) & src.rect();
    if (srcPart.isEmpty())
        return QRect();
    const QRect dstPart = srcPart.translated(-d);
    copy(*dst.image, dstPart.topLeft(), src, srcPart);
    return dstPart;
}

// Scales the source rectangle onto the target rectangle and returns the part of the target inside
// the clip. The full t is drawn through a painter clip, since drawing only the visible part would
// change the scale.
QRect stretch(Surface &dst, const QImage &src, const RECTL &dstPm, const RECTL &srcPm)
{
    const QRect t = toQt(dstPm, dst.height);
    const QRect s = toQt(srcPm, src.height());
    const QRect visible = t & dst.clip;
    if (visible.isEmpty() || s.isEmpty())
        return QRect();
    // The painter must not read the image it writes.
    const QImage from = &src == dst.image ? src.copy() : src;
    QPainter p(dst.image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRect(visible);
    p.drawImage(QRectF(t), from, QRectF(s));
    return visible;
}

}  // namespace

// Three points give the target's lower left, its exclusive upper right and the source's lower
// left, for a copy at the same size. A fourth point, the source's upper right, selects scaling.
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL *aptlPoints, LONG lRop, ULONG)
{
    if ((lCount != 3 && lCount != 4) || !aptlPoints) {
        setLastError(PMERR_INV_LENGTH_OR_COUNT);
        return GPI_ERROR;
    }
    if (lRop != ROP_SRCCOPY) {
        setLastError(PMERR_INV_OR_INCOMPAT_OPTIONS);
        return GPI_ERROR;
    }
    // Both PSs are looked up under one guard. Nesting withSurface instead would lock the same
    // non-recursive mutex twice.
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *target = findPs(st, hpsTarget);
    if (!target)
        return GPI_ERROR;
    Ps *source = findPs(st, hpsSource);
    if (!source)
        return GPI_ERROR;
    Surface dst, src;
    if (!surface(st, *target, &dst) || !surface(st, *source, &src))
        return GPI_ERROR;
    if (!dst.image || !src.image)
        return GPI_OK;

    const POINTL *p = aptlPoints;
    const RECTL dstPm{p[0].x, p[0].y, p[1].x, p[1].y};
    QRect done;
    if (lCount == 3) {
        // The source takes its size from the target: points (10,10), (30,25), (5,0) give a source
        // of (5,0) to (25,15). Widening to long long comes before the sum, so the addition cannot
        // overflow.
        const RECTL srcPm{p[2].x, p[2].y, clampCoord(static_cast<long long>(p[2].x) + p[1].x - p[0].x),
                          clampCoord(static_cast<long long>(p[2].y) + p[1].y - p[0].y)};
        done = blit(dst, *src.image, dstPm, srcPm);
    } else {
        done = stretch(dst, *src.image, dstPm, RECTL{p[2].x, p[2].y, p[3].x, p[3].y});
    }
    // The lock is still held here, so nothing reached from this call may take it again.
    changed(dst, done);
    return GPI_OK;
}

BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, const RECTL *prclSrc, const POINTL *pptlDst, LONG, LONG, ULONG fl)
{
    if (!pptlDst) {
        setLastError(PMERR_INV_PARAMETER);
        return FALSE;
    }
    if (fl & ~(DBM_NORMAL | DBM_STRETCH | DBM_IMAGEATTRS)) {
        setLastError(PMERR_INV_OR_INCOMPAT_OPTIONS);
        return FALSE;
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hpsDst);
    if (!ps)
        return FALSE;
    Bitmap *bm = findBitmap(st, hbm);
    if (!bm)
        return FALSE;
    Surface dst;
    if (!surface(st, *ps, &dst))
        return FALSE;
    if (!dst.image)
        return TRUE;

    // A reference into the bitmap table, valid while the guard lives. It may be the very image
    // being drawn on, which both copy and stretch allow for.
    const QImage &src = bm->image;
    const RECTL srcPm = prclSrc ? *prclSrc : RECTL{0, 0, src.width(), src.height()};
    QRect done;
    if (fl & DBM_STRETCH) {
        // With DBM_STRETCH the target is a rectangle passed in place of the point.
        done = stretch(dst, src, *reinterpret_cast<const RECTL *>(pptlDst), srcPm);
    } else {
        // The target gets the source's size: point (10,10) with source (5,0) to (25,16) gives
        // (10,10) to (30,26).
        const RECTL dstPm{
            pptlDst->x, pptlDst->y,
            clampCoord(static_cast<long long>(pptlDst->x) + srcPm.xRight - static_cast<long long>(srcPm.xLeft)),
            clampCoord(static_cast<long long>(pptlDst->y) + srcPm.yTop - static_cast<long long>(srcPm.yBottom))};
        done = blit(dst, src, dstPm, srcPm);
    }
    changed(dst, done);
    return TRUE;
}
