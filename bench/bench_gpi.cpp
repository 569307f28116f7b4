// Costs of the drawing calls the info zone makes on every 40 ms tick:
// blitting the title strip and drawing digit bitmaps into its window, and
// drawing a title into the off-screen canvas.
#include "canvas.h"
#include "pm.h"

#include <chrono>
#include <cstdio>

namespace {

template <typename F>
double microsPerCall(int n, F &&f)
{
    // A tenth of the calls run untimed first, 200 for an n of 2000, so that costs of first use
    // stay out. The result is a mean, so a single slow call shows in it.
    for (int i = 0; i < n / 10; ++i)
        f(i);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        f(i);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}

MRESULT zoneProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

}  // namespace

int main()
{
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BenchZone", zoneProc, 0, 0);
    const HWND zone = WinCreateWindow(HWND_DESKTOP, "BenchZone", "", WS_VISIBLE, 0, 0, 313, 62, NULLHANDLE, HWND_TOP, 1,
                                      nullptr, nullptr);
    // The title canvas must be wide enough for the scrolled source below: the last offset, 299,
    // plus the 307 pixels copied reaches 606 of 850.
    qxt::Canvas title(850, 24), digit(21, 25);

    GpiSetColor(title.hps, CLR_RED);
    GpiSetBackColor(title.hps, CLR_BLACK);
    GpiSetBackMix(title.hps, BM_OVERPAINT);
    const RECTL clear{0, 0, 550, 24};
    const POINTL at{0, 7};
    static const char kTitle[] = "Quavix 1.0 - a title of a usual length.xm";
    // Each call clears the opaque rectangle and draws the text anew. The length leaves out the
    // terminating null.
    const double charstring = microsPerCall(
        2000, [&](int) { GpiCharStringPosAt(title.hps, &at, &clear, CHS_OPAQUE, sizeof kTitle - 1, kTitle, nullptr); });

    const HPS hps = WinGetPS(zone);
    const double bitblt = microsPerCall(20000, [&](int i) {
        // Two corners of the target, then the lower left of the source. With three points nothing
        // is scaled: 307 by 23 pixels are copied, from an offset that moves one pixel per call as
        // a scrolling title does.
        const POINTL pts[3] = {{3, 35}, {310, 58}, {i % 300, 0}};
        GpiBitBlt(hps, title.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
    });
    const double drawbitmap = microsPerCall(20000, [&](int i) {
        // Cycles through four digit places 21 pixels apart: 216, 237, 258 and 279.
        const POINTL pt{216 + (i % 4) * 21, 3};
        WinDrawBitmap(hps, digit.hbm, nullptr, &pt, 0, 0, DBM_NORMAL);
    });
    // Released before the tick is measured, which gets and releases a presentation space of its
    // own each time.
    WinReleasePS(hps);

    // One tick as the zone draws it: a PS, the colon, four digits, the title.
    const double tick = microsPerCall(5000, [&](int i) {
        const HPS tickPs = WinGetPS(zone);
        // The first place is the colon's, the other four are the digits'. The same bitmap serves
        // for all five, since only the cost counts.
        for (LONG x : {258, 216, 237, 268, 289}) {
            const POINTL pt{x, 3};
            WinDrawBitmap(tickPs, digit.hbm, nullptr, &pt, 0, 0, DBM_NORMAL);
        }
        const POINTL pts[3] = {{3, 35}, {310, 58}, {i % 300, 0}};
        GpiBitBlt(tickPs, title.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
        WinReleasePS(tickPs);
    });

    std::printf("gpi.charstring: %.2f us\n", charstring);
    std::printf("gpi.bitblt_small: %.2f us\n", bitblt);
    std::printf("gpi.drawbitmap_small: %.2f us\n", drawbitmap);
    std::printf("gpi.zone_tick: %.2f us\n", tick);
    WinDestroyWindow(zone);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
