// Bubble help: the tooltip box of the main window's buttons, shown after the
// pointer has rested on one, fitted to its text and kept on the screen.
#include <cstring>

#include "messages.h"
#include "resid.h"
#include "ui.h"

// Shows a help box for the child window the pointer rests on. BubbleTick drives it: a tick that
// finds the pointer moved just records the position, and one that finds it unmoved looks up the
// text. It then sets the text and moves the box, and the WM_MOVE from that move has FitBubble size
// it and push it back onto the screen. LoadBubble must run first, since the ticks use the handles
// it stores.
static HWND hwndBubble = 0;
static HWND hwndBubbleText = 0;
// The control whose help is showing, 0 while the box is hidden.
static HWND hwndBubbleCtrl = 0;
static POINTL ptlLastPos = {0, 0};

PCSZ BubbleText(ULONG id)
{
    switch (id) {
    case ID_CLOSE: return "Exit Program";
    case ID_SETTINGS: return "Settings...";
    case ID_STOP: return "Stop / Clear List";
    case ID_PREV: return "PreviousSong / FastRewind";
    case ID_DELETE: return "Delete Current File";
    case ID_OPEN: return "Load File(s)...";
    case ID_NEXT: return "NextSong / FastForward";
    case ID_PLAY: return "Play / Pause";
    case ID_QUEUEVIEW: return "Play List (Queue)";
    case ID_MIXER: return "Mixer";
    case ID_MODINFO: return "Module Information";
    }
    return nullptr;
}

static void FitBubble(HWND hwnd)
{
    char szText[99];
    WinQueryDlgItemText(hwnd, IDC_BUBBLETEXT, sizeof(szText), szText);
    HWND hwndText = WinWindowFromID(hwnd, IDC_BUBBLETEXT);
    HPS hps = WinGetPS(hwndText);
    POINTL aptl[TXTBOX_COUNT];
    GpiQueryTextBox(hps, static_cast<LONG>(strlen(szText)), szText, TXTBOX_COUNT, aptl);
    WinReleasePS(hps);
    LONG cx = aptl[TXTBOX_TOPRIGHT].x - aptl[TXTBOX_TOPLEFT].x;
    LONG cy = aptl[TXTBOX_TOPLEFT].y - aptl[TXTBOX_BOTTOMLEFT].y;
    // The text window sits at (1, 1), so a text 100 wide gives it 102 and the box 104, leaving a
    // one pixel border.
    WinSetWindowPos(hwndText, HWND_TOP, 0, 0, cx + 2, cy + 2, SWP_SIZE);
    WinSetWindowPos(hwnd, HWND_TOP, 0, 0, cx + 4, cy + 4, SWP_SIZE);

    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    BOOL fMove = FALSE;
    if (swp.x + swp.cx > cxScreen) {
        swp.x = cxScreen - swp.cx;
        fMove = TRUE;
    }
    // Checked after the right edge, so a box wider than the screen keeps its beginning in view.
    if (swp.x < 0) {
        swp.x = 0;
        fMove = TRUE;
    }
    if (swp.y + swp.cy > cyScreen) {
        swp.y = cyScreen - swp.cy;
        fMove = TRUE;
    }
    // Above a pointer near the bottom edge rather than under it.
    if (swp.y < 0) {
        // A pointer at y 10 puts the box at -22; 37 clears every pointer height below 32 that
        // leads here.
        swp.y = 37;
        fMove = TRUE;
    }
    // This move brings WM_MOVE and FitBubble again, so it is made only when the position was
    // corrected.
    if (fMove)
        WinSetWindowPos(hwnd, HWND_TOP, swp.x, swp.y, 0, 0, SWP_MOVE);
}

MRESULT fnBubbleHelp(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: WinSetWindowPos(WinWindowFromID(hwnd, IDC_BUBBLETEXT), HWND_TOP, 1, 1, 0, 0, SWP_MOVE); break;
    case WM_MOVE: FitBubble(hwnd); break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void LoadBubble(HWND hwndOwner)
{
    hwndBubble = WinLoadDlg(HWND_DESKTOP, hwndOwner, fnBubbleHelp, 0, IDD_BUBBLE, nullptr);
    hwndBubbleText = WinWindowFromID(hwndBubble, IDC_BUBBLETEXT);
}

void DestroyBubble(void)
{
    WinDestroyWindow(hwndBubble);
    hwndBubble = hwndBubbleText = hwndBubbleCtrl = 0;
}

static void HideBubble(HWND hwnd)
{
    WinShowWindow(hwndBubble, FALSE);
    WinStartTimer(hab, hwnd, TID_BUBBLE, 1000);
    // Forgetting the control lets the same button show its help again later.
    hwndBubbleCtrl = 0;
}

void BubbleTick(HWND hwnd)
{
    POINTL ptl;
    WinQueryPointerPos(HWND_DESKTOP, &ptl);
    if (ptl.x != ptlLastPos.x || ptl.y != ptlLastPos.y) {
        ptlLastPos = ptl;
        return;
    }
    HWND hwndUnder = WinWindowFromPoint(HWND_DESKTOP, &ptlLastPos, TRUE);
    // Only direct children of hwnd have help; elsewhere the box goes away.
    if (!hwndUnder || hwndUnder == hwnd || WinQueryWindow(hwndUnder, QW_PARENT) != hwnd) {
        HideBubble(hwnd);
        return;
    }
    if (hwndUnder == hwndBubbleCtrl)
        return;
    PCSZ pszText = static_cast<PCSZ>(
        PVOIDFROMMR(WinSendMsg(hwnd, WMU_QUERYBUBBLE, MPFROMSHORT(WinQueryWindowUShort(hwndUnder, QWS_ID)), MPVOID)));
    if (!pszText) {
        HideBubble(hwnd);
        return;
    }
    // The text goes in before the move, because the fitting measures it.
    WinSetWindowText(hwndBubbleText, pszText);
    WinSetWindowPos(hwndBubble, HWND_TOP, ptlLastPos.x - 20, ptlLastPos.y - 32, 0, 0, SWP_MOVE);
    WinSetWindowPos(hwndBubble, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER);
    hwndBubbleCtrl = hwndUnder;
    // While help shows, ticks come every 40 ms instead of 1000, so the next button's help follows
    // quickly.
    WinStartTimer(hab, hwnd, TID_BUBBLE, 40);
}
