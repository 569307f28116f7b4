// Text in presentation spaces: drawing at a point and measuring the box.
#include "gpi.h"
#include "gpifont.h"

#include "lasterror.h"

#include <QPainter>

using namespace qxp;
using namespace qxp::gpi;

namespace {

// A null pointer is accepted with a count of zero, which is an empty string. The callers check
// this before they take the lock.
bool validText(LONG lCount, PCSZ pch)
{
    if (lCount < 0 || (lCount > 0 && !pch)) {
        setLastError(PMERR_INV_LENGTH_OR_COUNT);
        return false;
    }
    return true;
}

// Shared by both drawing calls and run under the state lock. The background rectangle comes first,
// then the box behind the text, then the glyphs, so that neither fill covers the ink.
LONG drawText(Ps &ps, Surface &s, const POINTL &startIn, const RECTL *prcl, ULONG fl, LONG lCount, PCSZ pch)
{
    const POINTL start = clampPoint(startIn);
    if (!psFont(ps))
        return GPI_ERROR;
    const QString text = textFromBytes(pch, lCount);
    const int width = ps.metrics->horizontalAdvance(text);
    // The position moves before the check for pixels, so it advances by the text's width even on a
    // surface that shows nothing.
    ps.pos = POINTL{start.x + width, start.y};
    if (!s.image)
        return GPI_OK;

    QRgb fore, back;
    colorRgb(ps.color, false, &fore);
    colorRgb(ps.backColor, true, &back);
    QRect dirty;
    // The rectangle is filled within the surface's clip whether or not CHS_CLIP is set, and also
    // when the text is empty.
    if ((fl & CHS_OPAQUE) && prcl) {
        const QRect r = toQt(*prcl, s.height) & s.clip;
        fill(*s.image, r, back);
        dirty |= r;
    }
    QRect clip = s.clip;
    if ((fl & CHS_CLIP) && prcl)
        clip &= toQt(*prcl, s.height);
    if (clip.isEmpty() || text.isEmpty()) {
        changed(s, dirty);
        return GPI_OK;
    }

    // PM coordinates: with start.y 20, descent 3 and ascent 12 the box runs from y 17 up to 32.
    const RECTL box{start.x, start.y - ps.metrics->descent(), start.x + width, start.y + ps.metrics->ascent()};
    const QRect boxQt = toQt(box, s.height);
    if (ps.backMix == BM_OVERPAINT)
        fill(*s.image, boxQt & clip, back);

    // Qt places text by its baseline, counted from the top: height 100 and start.y 20 give row 80.
    const QPoint baseline(start.x, s.height - start.y);
    const QRect reach = (boxQt | ps.metrics->boundingRect(text).translated(baseline)) & clip;
    // reach contains the box already filled for BM_OVERPAINT, so when it is empty that fill
    // touched nothing either, and only the opaque rectangle is left to report.
    if (reach.isEmpty()) {
        changed(s, dirty);
        return GPI_OK;
    }
    {
        // The inner block ends the painter before changed is called, so the image is no longer
        // being painted when the change is reported.
        QPainter p(s.image);
        p.setClipRect(clip);
        p.setFont(*ps.font);
        p.setPen(QColor(fore));
        p.drawText(baseline, text);
    }
    // Ink can overhang the box (italics, bearings).
    dirty |= reach;
    changed(s, dirty);
    return GPI_OK;
}

}  // namespace

// Passes no rectangle and no options, so only the surface's own clip limits the text.
LONG GpiCharStringAt(HPS hps, const POINTL *pptlStart, LONG lCount, PCSZ pchString)
{
    if (!pptlStart) {
        setLastError(PMERR_INV_PARAMETER);
        return GPI_ERROR;
    }
    if (!validText(lCount, pchString))
        return GPI_ERROR;
    return withSurface(
        hps, [&](Ps &ps, Surface &s) -> LONG { return drawText(ps, s, *pptlStart, nullptr, 0, lCount, pchString); });
}

LONG GpiCharStringPosAt(HPS hps, const POINTL *pptlStart, const RECTL *prclRect, ULONG flOptions, LONG lCount,
                        PCSZ pchString, const LONG *)
{
    // The rectangle may be null unless one of the two options that use it is set.
    if (!pptlStart || ((flOptions & (CHS_OPAQUE | CHS_CLIP)) && !prclRect)) {
        setLastError(PMERR_INV_PARAMETER);
        return GPI_ERROR;
    }
    if (!validText(lCount, pchString))
        return GPI_ERROR;
    return withSurface(hps, [&](Ps &ps, Surface &s) -> LONG {
        return drawText(ps, s, *pptlStart, prclRect, flOptions, lCount, pchString);
    });
}

BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCSZ pchString, LONG lCount2, PPOINTL aptlPoints)
{
    if (!validText(lCount1, pchString))
        return FALSE;
    if (lCount2 < 0 || (lCount2 > 0 && !aptlPoints)) {
        setLastError(PMERR_INV_LENGTH_OR_COUNT);
        return FALSE;
    }
    // Measuring needs the font but no surface, so it goes through withPs and leaves the current
    // position alone.
    return withPs(hps, [&](Ps &ps) -> BOOL {
        if (!psFont(ps))
            return FALSE;
        const LONG width = ps.metrics->horizontalAdvance(textFromBytes(pchString, lCount1));
        const LONG top = ps.metrics->ascent();
        // The points are relative to a start at (0,0) on the baseline, so the bottom is negative.
        const LONG bottom = -ps.metrics->descent();
        POINTL box[TXTBOX_COUNT];
        box[TXTBOX_TOPLEFT] = POINTL{0, top};
        box[TXTBOX_BOTTOMLEFT] = POINTL{0, bottom};
        box[TXTBOX_TOPRIGHT] = POINTL{width, top};
        box[TXTBOX_BOTTOMRIGHT] = POINTL{width, bottom};
        box[TXTBOX_CONCAT] = POINTL{width, 0};
        // Writes at most lCount2 points; entries of a longer array beyond TXTBOX_COUNT stay
        // untouched.
        for (LONG i = 0; i < lCount2 && i < TXTBOX_COUNT; ++i)
            aptlPoints[i] = box[i];
        return TRUE;
    });
}
