// The info zone's way of scrolling, for tests of WinScrollWindow: a strip of
// a window shows a canvas of bars from an offset; a step scrolls the strip's
// bits and copies only the columns that came in.
#pragma once

#include "canvas.h"
#include "pm.h"

namespace qxt {

struct ScrollStrip {
    static constexpr LONG kCanvasWidth = 240;
    RECTL strip;
    Canvas canvas;
    LONG offset = 0;

    explicit ScrollStrip(const RECTL &rc) : strip(rc), canvas(kCanvasWidth, rc.yTop - rc.yBottom)
    {
        canvas.bars(kCanvasWidth, rc.yTop - rc.yBottom);
    }
    // The canvas at the offset, copied into part of the strip (all of it
    // without part), as a full repaint does.
    void copy(HWND hwnd, const RECTL *part = nullptr) const
    {
        const RECTL to = part ? *part : strip;
        const HPS hps = WinGetPS(hwnd);
        const POINTL pts[3] = {{to.xLeft, to.yBottom},
                               {to.xRight, to.yTop},
                               {offset + to.xLeft - strip.xLeft, to.yBottom - strip.yBottom}};
        GpiBitBlt(hps, canvas.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
        WinReleasePS(hps);
    }
    // The offset grows by by: the strip's bits move the other way and what
    // came in is copied. Gives WinScrollWindow's result, and in update the
    // rectangle it reported.
    LONG step(HWND hwnd, LONG by, RECTL *update = nullptr)
    {
        offset += by;
        RECTL r{0, 0, 0, 0};
        const LONG result = WinScrollWindow(hwnd, -by, 0, &strip, &strip, NULLHANDLE, &r, 0);
        copy(hwnd, &r);
        if (update)
            *update = r;
        return result;
    }
};

}  // namespace qxt
