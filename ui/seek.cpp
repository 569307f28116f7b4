// The seek buttons: a click on ID_NEXT or ID_PREV changes the song through
// the main window's command; a hold steps the song position every 200 ms
// instead.
#include "engine.h"
#include "resid.h"
#include "ui.h"

USHORT sCtrlButtonClk = 0;

// Set once a held button has stepped: the release is then no click, whatever
// the toolkit reports, so a hold never changes the song as well.
static BOOL fSeeked = FALSE;

static MRESULT SeekButton(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ULONG idTimer, void (*pfnStep)(void))
{
    switch (msg) {
    case WM_BUTTON1DOWN:
        sCtrlButtonClk = 0;
        fSeeked = FALSE;
        WinStartTimer(hab, hwnd, idTimer, 200);
        break;
    case WM_TIMER:
        fSeeked = TRUE;
        pfnStep();
        break;
    case WM_BUTTON1CLICK:
        sCtrlButtonClk = fSeeked ? 0 : 1;
        WinStopTimer(hab, hwnd, idTimer);
        break;
    case WM_BUTTON1UP: WinStopTimer(hab, hwnd, idTimer); break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

static void StepForward(void) { Player_NextPosition(); }
static void StepBack(void) { Player_PrevPosition(); }

MRESULT fnFWButton(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return SeekButton(hwnd, msg, mp1, mp2, TID_FORWARD, StepForward);
}

MRESULT fnRWButton(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return SeekButton(hwnd, msg, mp1, mp2, TID_REWIND, StepBack);
}
