// Bitmaps: loading embedded ones, creating blank ones, selecting them into
// memory presentation spaces.
#include "bitmap.h"

#include "gpi.h"
#include "lasterror.h"
#include "resource.h"

#include <cstddef>
#include <cstring>

using namespace qxp;
using namespace qxp::gpi;

namespace {

// cbFix must cover at least the fields through cBitCount.
constexpr ULONG kMinHeader = offsetof(BITMAPINFOHEADER2, ulCompression);
constexpr ULONG kMaxSide = 32767;
// A cap on width times height: 8192 by 8192 just fits, and at four bytes a pixel that is 256 MiB.
constexpr qint64 kMaxPixels = 64ll * 1024 * 1024;

// The caller must hold st.lock. The depth is kept beside the image because it can differ from the
// depth of the stored pixels.
HBITMAP addBitmap(State &st, QImage image, USHORT bitCount)
{
    const HBITMAP hbm = newHandle(st, Kind::Bitmap);
    Bitmap &bm = st.bitmaps[hbm];
    bm.image = std::move(image);
    bm.bitCount = bitCount;
    return hbm;
}

}  // namespace

// A cx or cy of 0 keeps that side of the resource as it is. Failures return NULLHANDLE.
HBITMAP GpiLoadBitmap(HPS hps, HMODULE hmod, ULONG idBitmap, LONG cx, LONG cy)
{
    if (cx < 0 || cy < 0 || cx > static_cast<LONG>(kMaxSide) || cy > static_cast<LONG>(kMaxSide)) {
        setLastError(PMERR_INV_BITMAP_DIMENSION);
        return NULLHANDLE;
    }
    {
        // The block ends the first hold on the lock, so loading and scaling run without it. The
        // mutex is not recursive: locking it again below while still holding it would hang.
        State &st = state();
        std::lock_guard<std::mutex> guard(st.lock);
        if (!findPs(st, hps))
            return NULLHANDLE;
    }
    if (hmod != NULLHANDLE) {
        setLastError(PMERR_RESOURCE_NOT_FOUND);
        return NULLHANDLE;
    }
    USHORT bitCount = 0;
    QImage image = resourceImage(RT_BITMAP, idBitmap, &bitCount);
    if (image.isNull())
        return NULLHANDLE;
    // A 32 by 32 resource asked for with cx 64 and cy 0 becomes 64 by 32. The recorded bit count
    // stays the resource's.
    if ((cx && cx != image.width()) || (cy && cy != image.height()))
        image = image.scaled(cx ? cx : image.width(), cy ? cy : image.height(), Qt::IgnoreAspectRatio,
                             Qt::FastTransformation);
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    return addBitmap(st, std::move(image), bitCount);
}

HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2 *pbmpNew, ULONG flOptions, const BYTE *, const BITMAPINFO2 *)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    if (!findPs(st, hps))
        return NULLHANDLE;
    // cbFix is checked before any other field is read, since it says how much of the structure the
    // caller has filled.
    if (!pbmpNew || pbmpNew->cbFix < kMinHeader || pbmpNew->cbFix > sizeof(BITMAPINFOHEADER2)) {
        setLastError(PMERR_INV_PARAMETER);
        return NULLHANDLE;
    }
    if (flOptions != 0) {
        setLastError(PMERR_INV_OR_INCOMPAT_OPTIONS);
        return NULLHANDLE;
    }
    const BITMAPINFOHEADER2 &h = *pbmpNew;
    const USHORT bits = h.cBitCount;
    // Both sides can be in range and the product still too large: 32767 by 2048 passes, 32767 by
    // 2049 does not.
    if (h.cx == 0 || h.cy == 0 || h.cx > kMaxSide || h.cy > kMaxSide || static_cast<qint64>(h.cx) * h.cy > kMaxPixels ||
        h.cPlanes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        setLastError(PMERR_INV_BITMAP_DIMENSION);
        return NULLHANDLE;
    }
    // Pixels are held as RGB32 whatever depth was asked for; the depth only goes into the record.
    QImage image(static_cast<int>(h.cx), static_cast<int>(h.cy), QImage::Format_RGB32);
    if (image.isNull()) {
        setLastError(PMERR_INSUFFICIENT_MEMORY);
        return NULLHANDLE;
    }
    // QImage leaves new pixels uninitialized, so without this the bitmap would start with random
    // contents.
    image.fill(qRgb(0, 0, 0));
    return addBitmap(st, std::move(image), bits);
}

BOOL GpiDeleteBitmap(HBITMAP hbm)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Bitmap *bm = findBitmap(st, hbm);
    if (!bm)
        return FALSE;
    // Erasing a selected bitmap would leave its presentation space holding a stale handle; it must
    // be deselected with GpiSetBitmap first.
    if (bm->selectedIn) {
        setLastError(PMERR_BITMAP_IS_SELECTED);
        return FALSE;
    }
    st.bitmaps.erase(hbm);
    return TRUE;
}

BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmp)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Bitmap *bm = findBitmap(st, hbm);
    if (!bm)
        return FALSE;
    if (!pbmp || pbmp->cbFix < kMinHeader || pbmp->cbFix > sizeof(BITMAPINFOHEADER2)) {
        setLastError(PMERR_INV_PARAMETER);
        return FALSE;
    }
    BITMAPINFOHEADER2 h{};
    h.cbFix = pbmp->cbFix;
    h.cx = static_cast<ULONG>(bm->image.width());
    h.cy = static_cast<ULONG>(bm->image.height());
    h.cPlanes = 1;
    h.cBitCount = bm->bitCount;
    // Only the caller's cbFix bytes are written, so a short header is not overrun. In a longer one
    // the fields after cBitCount come back zero.
    std::memcpy(pbmp, &h, pbmp->cbFix);
    return TRUE;
}

// Returns the handle selected before, or HBM_ERROR. A null hbm just deselects. Every check comes
// before the first change, so a failed call leaves the selection alone.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Ps *ps = findPs(st, hps);
    if (!ps)
        return HBM_ERROR;
    if (ps->kind != PsKind::Memory) {
        setLastError(PMERR_INV_PS_KIND);
        return HBM_ERROR;
    }
    Bitmap *next = nullptr;
    if (hbm) {
        next = findBitmap(st, hbm);
        if (!next)
            return HBM_ERROR;
        if (next->selectedIn && next->selectedIn != hps) {
            setLastError(PMERR_BITMAP_IS_SELECTED);
            return HBM_ERROR;
        }
    }
    const HBITMAP previous = ps->bitmap;
    // The old bitmap is released before the new one is marked. When both are the same bitmap, the
    // reverse order would leave it marked free while still selected.
    if (auto it = st.bitmaps.find(previous); it != st.bitmaps.end())
        it->second.selectedIn = NULLHANDLE;
    ps->bitmap = hbm;
    if (next)
        next->selectedIn = hps;
    return previous;
}

namespace qxp {

QImage bitmapImage(HBITMAP hbm)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    auto it = st.bitmaps.find(hbm);
    return it == st.bitmaps.end() ? QImage() : it->second.image;
}

}  // namespace qxp
