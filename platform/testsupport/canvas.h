// A memory presentation space with a 24-bit bitmap selected into it, for
// drawing tests that need no window.
#pragma once

#include "pm.h"
#include "render.h"

#include <QImage>

namespace qxt {

struct Canvas {
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
    HBITMAP hbm = NULLHANDLE;

    Canvas(LONG w, LONG h)
    {
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size{w, h};
        hps = GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC);
        BITMAPINFOHEADER2 bmih{};
        bmih.cbFix = sizeof bmih;
        bmih.cx = static_cast<ULONG>(w);
        bmih.cy = static_cast<ULONG>(h);
        bmih.cPlanes = 1;
        bmih.cBitCount = 24;
        hbm = GpiCreateBitmap(hps, &bmih, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    ~Canvas()
    {
        GpiSetBitmap(hps, NULLHANDLE);
        GpiDeleteBitmap(hbm);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
    QImage image() const { return bitmapPixels(hbm); }
    QRgb at(LONG x, LONG y) const { return pixelAt(image(), x, y); }
    void fill(LONG clr)
    {
        const RECTL all{0, 0, 10000, 10000};
        WinFillRect(hps, &all, clr);
    }
    // Bars on black, each column of its own height and colour, so that
    // pixels moved by a wrong distance show.
    void bars(LONG w, LONG h)
    {
        static const LONG colours[] = {CLR_RED, CLR_GREEN, CLR_BLUE, CLR_YELLOW, CLR_CYAN, CLR_PINK, CLR_WHITE};
        fill(CLR_BLACK);
        for (LONG x = 0; x < w; ++x) {
            const RECTL bar{x, (x * 5) % 3, x + 1, 1 + (x * 7) % h};
            WinFillRect(hps, &bar, colours[(x / 2) % 7]);
        }
    }
};

}  // namespace qxt
