// The volume control: a bar meter of the engine's volume, set with either
// mouse button from the pointer's horizontal position.
#include <cstdio>

#include "engine.h"
#include "messages.h"
#include "player.h"
#include "ui.h"

// 1 from a motion start to its motion end, with either button; outside that, mouse moves leave the
// volume alone.
static USHORT sVolTracking = 0;

// Scales 0..128 to 0..50 and rounds down: 64 gives 25, while 1 and 2 give 0.
static LONG LevelOf(UBYTE ubVolume) { return ubVolume * 50 / 128; }

// Bar i is lit while the level is above i, so level 25 lights bars 0 to 24. The rest are redrawn
// dark, so a falling level needs no background fill first.
void DrawVolume(HPS hps, LONG lLevel)
{
    static const LONG alLit[3] = {CLR_GREEN, CLR_YELLOW, CLR_RED};
    static const LONG alDark[3] = {CLR_DARKGREEN, CLR_BROWN, CLR_DARKRED};
    LONG x = 5;
    for (LONG i = 0; i <= 50; i++, x += 3) {
        int band = i < 17 ? 0 : (i < 34 ? 1 : 2);
        GpiSetColor(hps, lLevel > i ? alLit[band] : alDark[band]);
        POINTL ptl = {x, 9};
        GpiMove(hps, &ptl);
        ptl.y = 20;
        GpiLine(hps, &ptl);
        ptl = {x + 1, 9};
        GpiMove(hps, &ptl);
        ptl.y = 20;
        GpiLine(hps, &ptl);
    }
}

static void Announce(HWND hwnd)
{
    char sz[8];
    snprintf(sz, sizeof(sz), "%u", static_cast<unsigned>(md_volume));
    WinSetAccessibleText(hwnd, sz);
}

static void SetVolume(HWND hwnd, LONG lVolume)
{
    // Clamped before the cast, since a UBYTE would wrap 300 to 44.
    SetEngineVolume(static_cast<UBYTE>(lVolume > 128 ? 128 : lVolume < 0 ? 0 : lVolume));
    HPS hps = WinGetPS(hwnd);
    DrawVolume(hps, LevelOf(md_volume));
    WinReleasePS(hps);
    Announce(hwnd);
    MediaUpdate();
}

// Maps x to engine units: 76 gives 64, and 152 or more gives full volume.
static void SetFromPointer(HWND hwnd, MPARAM mp1)
{
    // Read as signed because a captured drag can go left of the control; those negative values are
    // then ignored.
    LONG x = SHORT1FROMMP_SIGNED(mp1);
    if (x <= 2)
        return;
    // A captured drag can go far right of the control: the engine's range ends at 128.
    SetVolume(hwnd, x * 108 / 128);
}

MRESULT fnVolumeCtrl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        WinSetAccessibleName(hwnd, "Volume");
        WinSetAccessibleSlider(hwnd, 0, 128, VCM_SETVOLUME);
        Announce(hwnd);
        break;
    case WM_PAINT: {
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, 0, &rcl);
        WinFillRect(hps, &rcl, CLR_BLACK);
        DrawVolume(hps, LevelOf(md_volume));
        WinEndPaint(hps);
        return 0;
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN: SetFromPointer(hwnd, mp1); break;
    case WM_MOUSEMOVE:
        if (sVolTracking == 1)
            SetFromPointer(hwnd, mp1);
        break;
    case WM_BUTTON1MOTIONSTART:
    case WM_BUTTON2MOTIONSTART:
        sVolTracking = 1;
        // Capture keeps the moves coming once the pointer leaves the control.
        WinSetCapture(HWND_DESKTOP, hwnd);
        break;
    case WM_BUTTON1MOTIONEND:
    case WM_BUTTON2MOTIONEND:
        sVolTracking = 0;
        WinSetCapture(HWND_DESKTOP, 0);
        break;
    // Takes engine units, not pixels, as the media controls' volume command sends them.
    case VCM_SETVOLUME: SetVolume(hwnd, LONGFROMMP(mp1)); return 0;
    case DM_DRAGOVER: return MRFROM2SHORT(DOR_DROP, DO_UNKNOWN);
    // The control accepts the drag, but its parent handles the drop.
    case DM_DROP: WinSendMsg(WinQueryWindow(hwnd, QW_PARENT), msg, mp1, mp2); break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
