// The main window: the skinned dialog with its buttons, the relay of queue
// commands to HandleCmd, the views, drops, delete and the close sequence.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ui.h"

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "player.h"
#include "profile.h"
#include "queue.h"
#include "queueview.h"
#include "resid.h"
#include "settings.h"
#include "storedname.h"
#include "version.h"

static USHORT sShutdown = 0;
static HBITMAP hbmpBackGround = 0;

// The buttons in the order the view switch hides and shows them; the mixer's
// button only takes part while a mixer is set.
static const ULONG aidSwitched[] = {ID_NEXT,    ID_STOP,      ID_PLAY,     ID_PREV, ID_MIXER,
                                    ID_MODINFO, ID_QUEUEVIEW, ID_SETTINGS, ID_OPEN, ID_CLOSE};
static const ULONG aidButtons[] = {ID_CLOSE, ID_OPEN, ID_SETTINGS, ID_QUEUEVIEW, ID_MODINFO,
                                   ID_MIXER, ID_NEXT, ID_STOP,     ID_PLAY,      ID_PREV};

// The buttons from left to right, the order the arrow keys move the focus in.
static const ULONG aidRow[] = {ID_PREV,    ID_PLAY,      ID_STOP,     ID_NEXT, ID_MIXER,
                               ID_MODINFO, ID_QUEUEVIEW, ID_SETTINGS, ID_OPEN, ID_CLOSE};

static BOOL HaveMixer(void) { return GenOptions.ExtMixer != nullptr && GenOptions.ExtMixer[0] != 0; }

static void SetVisible(HWND hwnd, ULONG id, BOOL fShow)
{
    WinSetWindowBits(WinWindowFromID(hwnd, id), QWL_STYLE, fShow ? WS_VISIBLE : 0, WS_VISIBLE);
}

static void SwitchView(HWND hwnd)
{
    WinQueryWindowPos(hwnd, &swpWinPos);
    const ULONG fl = SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE;
    const ULONG flChild = SWP_ACTIVATE | SWP_SHOW | SWP_MOVE;
    const BOOL fToMini = GenOptions.MiniView == 0;
    if (fToMini) {
        swpWinPos.y += 36;
        WinSetWindowPos(hwnd, HWND_TOP, swpWinPos.x, swpWinPos.y, 326, 74, fl);
        WinSetWindowPos(WinWindowFromID(hwnd, ID_INFOZONE), HWND_TOP, 6, 6, 0, 0, flChild);
        WinSetWindowPos(WinWindowFromID(hwnd, ID_VOLUME), HWND_TOP, 9, 9, 0, 0, flChild);
    } else {
        swpWinPos.y -= 36;
        WinSetWindowPos(hwnd, HWND_TOP, swpWinPos.x, swpWinPos.y, 326, 110, fl);
        WinSetWindowPos(WinWindowFromID(hwnd, ID_INFOZONE), HWND_TOP, 6, 42, 0, 0, flChild);
        WinSetWindowPos(WinWindowFromID(hwnd, ID_VOLUME), HWND_TOP, 8, 44, 0, 0, flChild);
    }
    // A hidden button must not keep the focus, where a key would still press it.
    if (fToMini && WinQueryWindow(WinQueryFocus(HWND_DESKTOP), QW_PARENT) == hwnd)
        WinSetFocus(HWND_DESKTOP, hwnd);
    for (ULONG id : aidSwitched)
        if (id != ID_MIXER || HaveMixer())
            SetVisible(hwnd, id, !fToMini);
    if (hwndPopup)
        WinSendMsg(hwndPopup, MM_SETITEMATTR, MPFROM2SHORT(ID_MINIVIEW, FALSE),
                   MPFROM2SHORT(MIA_CHECKED, fToMini ? MIA_CHECKED : 0));
    WinInvalidateRegion(hwnd, 0, TRUE);
    GenOptions.MiniView = GenOptions.MiniView == 0 ? 1 : 0;
    SaveINI();
}

static void Minimize(HWND hwnd)
{
    // Not activated: an iconified window that is activated comes back.
    WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 326, 110, SWP_MINIMIZE | SWP_SHOW | SWP_SIZE);
    WinSetWindowUShort(hwnd, QWS_CXRESTORE, 326);
    WinSetWindowUShort(hwnd, QWS_CYRESTORE, GenOptions.MiniView == 1 ? 74 : 110);
}

// The confirmation text; a name too long for the box's buffer is cut, with
// the question kept.
void FormatDeleteQuestion(char *pszOut, size_t cb, PCSZ pszName)
{
    static const char szHead[] = "Delete the File!\n";
    static const char szTail[] = "\nAre you sure?";
    const size_t cchFixed = sizeof(szHead) - 1 + sizeof(szTail) - 1;
    if (cb <= cchFixed) {
        if (cb)
            pszOut[0] = 0;
        return;
    }
    const size_t cchRoom = cb - 1 - cchFixed;
    const size_t cchName = strlen(pszName);
    if (cchName <= cchRoom)
        snprintf(pszOut, cb, "%s%s%s", szHead, pszName, szTail);
    else
        snprintf(pszOut, cb, "%s%.*s...%s", szHead, static_cast<int>(cchRoom < 3 ? 0 : cchRoom - 3), pszName, szTail);
}

static void DeleteCurrent(HWND hwnd)
{
    PSONGNODE pEntry = static_cast<PSONGNODE>(PVOIDFROMMP(HandleCmd(hwnd, MPVOID, QC_QUERYCURRENT)));
    if (!pEntry) {
        WinMessageBox(HWND_DESKTOP, hwnd, "There is no file to delete!", "Quavix: Error!", 0, MB_OK | MB_MOVEABLE);
        return;
    }
    ULONG ulAnswer = MBID_YES;
    if (GenOptions.ConfirmDel == 1) {
        char szText[100];
        FormatDeleteQuestion(szText, sizeof(szText), FNOnly(pEntry->pszFile));
        ulAnswer = WinMessageBox(HWND_DESKTOP, hwnd, szText, "Quavix: Warning!", 0, MB_YESNO | MB_MOVEABLE);
    }
    if (ulAnswer == MBID_YES) {
        HandleCmd(hwnd, MPVOID, QC_MARKDELETE);
        HandleCmd(hwnd, MPFROMP(pEntry), QC_REMOVE);
    }
}

static void Paint(HWND hwnd)
{
    RECTL rcl;
    HPS hps = WinBeginPaint(hwnd, 0, &rcl);
    if (rcl.xLeft <= 2)
        rcl.xLeft = 3;
    if (rcl.yBottom <= 2)
        rcl.yBottom = 3;
    if (rcl.xRight > 323)
        rcl.xRight = 323;
    if (rcl.yTop > 107)
        rcl.yTop = 107;
    POINTL ptl = {rcl.xLeft, rcl.yBottom};
    WinDrawBitmap(hps, hbmpBackGround, &rcl, &ptl, 0, 0, DBM_NORMAL);
    WinEndPaint(hps);
    WinSendMsg(hwnd, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(hwnd));
}

static void Close(HWND hwnd)
{
    // An open notebook commits and saves while the profile is still open.
    CloseSettings();
    WinQueryWindowPos(hwnd, &swpWinPos);
    // Both keys reach the disk in one replacement.
    PrfBeginUpdate(hINIFile);
    PrfWriteProfileData(hINIFile, "Quavix", "WinPos", &swpWinPos, sizeof(SWP));
    UBYTE ubVolume = md_volume;
    PrfWriteProfileData(hINIFile, "Quavix", "Volume", &ubVolume, 1);
    PrfEndUpdate(hINIFile);
    PrfCloseProfile(hINIFile);
    hINIFile = 0;
    sShutdown = 1;
    if (tid.load() == 0)
        WinPostMsg(hwnd, WMU_QUEUECMD, MPVOID, MPVOID);
    else
        StopSong();  // a looping song never ends: a close from outside is Exit's
}

// TRUE when the command was carried out: a second copy reports a hand-off
// that came too late, while this copy closes, as not taken.
static BOOL Relay(HWND hwnd, MPARAM mp1, ULONG ulCmd)
{
    if (sShutdown) {
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        if (SharedHwnd) {
            DosFreeMem(SharedHwnd);
            SharedHwnd = nullptr;
        }
        return FALSE;
    }
    HandleCmd(hwnd, mp1, ulCmd);
    return TRUE;
}

// A first start (nothing saved) takes the work area's lower left corner,
// clear of the desktop's panels; a saved position that no screen shows
// enough of to grab is brought into the work area.
static void PlaceOnDesktop(void)
{
    RECTL rclWork;
    if (!WinQueryWorkArea(&rclWork))
        return;
    if (swpWinPos.x == 0 && swpWinPos.y == 0 && swpWinPos.cx == 0 && swpWinPos.cy == 0) {
        swpWinPos.x = rclWork.xLeft;
        swpWinPos.y = rclWork.yBottom;
        return;
    }
    const LONG cx = 326;
    const LONG cy = GenOptions.MiniView == 1 ? 74 : 110;
    RECTL rcl = {swpWinPos.x, swpWinPos.y, swpWinPos.x + cx, swpWinPos.y + cy};
    if (WinIsRectOnScreen(&rcl, 24, 24))
        return;
    swpWinPos.x = std::max(rclWork.xLeft, std::min(swpWinPos.x, rclWork.xRight - cx));
    swpWinPos.y = std::max(rclWork.yBottom, std::min(swpWinPos.y, rclWork.yTop - cy));
}

static void Init(HWND hwnd)
{
    WinSetWindowText(hwnd, "Quavix " QX_VERSION);
    WinRegisterGraphicButton();
    WinCreateWindow(hwnd, "QXInfoZone", nullptr, WS_VISIBLE | WS_CLIPSIBLINGS, 6, 42, 313, 62, hwnd, HWND_TOP,
                    ID_INFOZONE, nullptr, nullptr);
    WinCreateWindow(hwnd, "QXVolumeCtrl", nullptr, WS_VISIBLE, 8, 44, 154, 26, hwnd, HWND_TOP, ID_VOLUME, nullptr,
                    nullptr);
    LoadBubble(hwnd);
    for (ULONG id : aidButtons) {
        WinSetAccessibleName(WinWindowFromID(hwnd, id), BubbleText(id));
        WinSetAccessibleText(WinWindowFromID(hwnd, id), BubbleText(id));
    }
    if (!HaveMixer())
        SetVisible(hwnd, ID_MIXER, FALSE);

    PlaceOnDesktop();
    // Placed in the other view, then switched: the switch lays the children
    // out for the saved view and saves the settings once at every start.
    ULONG fl = SWP_ACTIVATE | SWP_MOVE | SWP_SIZE;
    if (GenOptions.Minimized != 0)
        fl |= SWP_MINIMIZE;
    if (GenOptions.MiniView == 1)
        WinSetWindowPos(hwnd, 0, swpWinPos.x, swpWinPos.y - 36, 326, 110, fl);
    else
        WinSetWindowPos(hwnd, 0, swpWinPos.x, swpWinPos.y + 36, 326, 74, fl);
    GenOptions.MiniView = GenOptions.MiniView == 0 ? 1 : 0;
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_MINIVIEW), MPFROM2SHORT(CMDSRC_OTHER, FALSE));

    HPS hps = WinGetPS(hwnd);
    hbmpBackGround = GpiLoadBitmap(hps, 0, BMP_BACKGROUND, 0, 0);
    hbmpPlay = GpiLoadBitmap(hps, 0, BMP_PLAY, 0, 0);
    hbmpPause = GpiLoadBitmap(hps, 0, BMP_PAUSE, 0, 0);
    WinReleasePS(hps);
    WinInvalidateRect(hwnd, nullptr, TRUE);

    WinSendMsg(hwnd, WM_SETICON, MPFROMLONG(WinLoadPointer(HWND_DESKTOP, 0, PTR_ICON)), MPVOID);

    hwndPopup = WinLoadMenu(HWND_OBJECT, 0, IDM_MAINPOPUP);
    if (GenOptions.MiniView == 1)
        WinSendMsg(hwndPopup, MM_SETITEMATTR, MPFROM2SHORT(ID_MINIVIEW, FALSE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
    // A screen reader finds the popup's commands as the window's menu, with
    // no need to know the key that opens it.
    WinSetAccessibleMenu(hwnd, hwndPopup);

    WinStartTimer(hab, hwnd, TID_BUBBLE, 1000);

    WinSubclassWindow(WinWindowFromID(hwnd, ID_NEXT), fnFWButton);
    WinSubclassWindow(WinWindowFromID(hwnd, ID_PREV), fnRWButton);

    // The first key must do no harm: the focus starts on Play, or on the
    // window itself in the mini view, never on the first button (Exit).
    const HWND hwndPlay = WinWindowFromID(hwnd, ID_PLAY);
    WinSetFocus(HWND_DESKTOP, WinIsWindowVisible(hwndPlay) ? hwndPlay : hwnd);
}

// The program never destroys its main window; a window made again (as the
// tests do) must not find the last one's menu, box and bitmaps.
static void Destroy(HWND hwnd)
{
    WinStopTimer(hab, hwnd, TID_BUBBLE);
    DestroyBubble();
    WinDestroyWindow(hwndPopup);
    hwndPopup = 0;
    GpiDeleteBitmap(hbmpBackGround);
    GpiDeleteBitmap(hbmpPlay);
    GpiDeleteBitmap(hbmpPause);
    hbmpBackGround = hbmpPlay = hbmpPause = 0;
}

static BOOL Command(HWND hwnd, USHORT usCmd, USHORT usSource)
{
    switch (usCmd) {
    case ID_CLOSE:
        Player_Stop();
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        return TRUE;
    case ID_STOP: WinSendMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_STOP)); return TRUE;
    case ID_PREV:
        if (sCtrlButtonClk == 1 || usSource == CMDSRC_MENU)
            WinSendMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_PREV));
        return TRUE;
    case ID_NEXT:
        if (sCtrlButtonClk == 1 || usSource == CMDSRC_MENU)
            WinSendMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_NEXT));
        return TRUE;
    case ID_PLAY: WinSendMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_PLAYPAUSE)); return TRUE;
    case ID_DELETE: DeleteCurrent(hwnd); return TRUE;
    case ID_MINIVIEW: SwitchView(hwnd); return TRUE;
    case ID_MINIMIZE: Minimize(hwnd); return TRUE;
    case ID_OPEN: OpenFile(hwnd, QC_ADDFILE); return TRUE;
    case ID_QUEUEVIEW: OpenQueueView(hwnd); return TRUE;
    case ID_MODINFO: OpenModInfo(hwnd); return TRUE;
    case ID_SETTINGS: OpenSettings(hwnd); return TRUE;
    case ID_MIXER: HandleMixer(); return TRUE;
    }
    return FALSE;
}

// The visible button next to hwndFrom in the row (iStep -1 left, +1 right), 0 at its end.
static HWND NeighbourButton(HWND hwnd, HWND hwndFrom, int iStep)
{
    const int c = static_cast<int>(sizeof(aidRow) / sizeof(aidRow[0]));
    int i = 0;
    while (i < c && WinWindowFromID(hwnd, aidRow[i]) != hwndFrom)
        ++i;
    for (i += iStep; i >= 0 && i < c; i += iStep) {
        const HWND h = WinWindowFromID(hwnd, aidRow[i]);
        if (WinIsWindowVisible(h))
            return h;
    }
    return 0;
}

// Sent as the menu sends them: Next and Previous take a command from the
// menu at any time, where one from their buttons waits for a click.
static void Accelerator(HWND hwnd, USHORT usCmd)
{
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(usCmd), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

static void KeyboardMenu(HWND hwnd, HWND hwndFocus)
{
    POINTL ptl = {20, 20};
    if (hwndFocus != hwnd && WinQueryWindow(hwndFocus, QW_PARENT) == hwnd) {
        SWP swp;
        WinQueryWindowPos(hwndFocus, &swp);
        ptl = {swp.x + swp.cx / 2, swp.y + swp.cy};
    }
    WinPopupMenu(hwnd, hwnd, hwndPopup, ptl.x, ptl.y, 0, PU_HCONSTRAIN | PU_VCONSTRAIN | PU_KEYBOARD);
}

// The player's keys, for what the focused control leaves: the same commands
// the buttons and the menu send.
static BOOL Key(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const CHRMSG c = CHARMSGFROMMP(mp1, mp2);
    if (c.fs & KC_KEYUP)
        return FALSE;
    const HWND hwndFocus = WinQueryFocus(HWND_DESKTOP);
    const BOOL fOnButton =
        hwndFocus != hwnd && WinQueryWindow(hwndFocus, QW_PARENT) == hwnd &&
        std::find(std::begin(aidRow), std::end(aidRow), WinQueryWindowUShort(hwndFocus, QWS_ID)) != std::end(aidRow);
    const USHORT fsMods = c.fs & (KC_SHIFT | KC_CTRL | KC_ALT);
    if (c.fs & KC_VIRTUALKEY) {
        switch (c.vkey) {
        case VK_SPACE:
            if (fsMods || fOnButton)
                return FALSE;
            Accelerator(hwnd, ID_PLAY);
            return TRUE;
        case VK_LEFT:
        case VK_RIGHT:
            if (fsMods)
                return FALSE;
            if (fOnButton) {
                if (const HWND h = NeighbourButton(hwnd, hwndFocus, c.vkey == VK_LEFT ? -1 : 1))
                    WinSetFocus(HWND_DESKTOP, h);
            } else {
                Accelerator(hwnd, c.vkey == VK_LEFT ? ID_PREV : ID_NEXT);
            }
            return TRUE;
        case VK_UP:
        case VK_DOWN: {
            if (fsMods)
                return FALSE;
            const LONG lVolume = md_volume + (c.vkey == VK_UP ? 8 : -8);
            WinSendMsg(WinWindowFromID(hwnd, ID_VOLUME), VCM_SETVOLUME, MPFROMLONG(lVolume < 0 ? 0 : lVolume), MPVOID);
            return TRUE;
        }
        case VK_DELETE:
            if (fsMods)
                return FALSE;
            Accelerator(hwnd, ID_DELETE);
            return TRUE;
        case VK_ESC:
            // Back from the buttons to the window, where the player keys act.
            if (!fOnButton)
                return FALSE;
            WinSetFocus(HWND_DESKTOP, hwnd);
            return TRUE;
        case VK_MENU: KeyboardMenu(hwnd, hwndFocus); return TRUE;
        case VK_F10:
            if (fsMods != KC_SHIFT)
                return FALSE;
            KeyboardMenu(hwnd, hwndFocus);
            return TRUE;
        }
    }
    if (!(c.fs & KC_CHAR))
        return FALSE;
    if (fsMods == KC_CTRL && (c.chr == 'o' || c.chr == 'O')) {
        Accelerator(hwnd, ID_OPEN);
        return TRUE;
    }
    if (fsMods == KC_CTRL && (c.chr == 'q' || c.chr == 'Q')) {
        Accelerator(hwnd, ID_CLOSE);
        return TRUE;
    }
    if ((fsMods & ~KC_SHIFT) == 0 && (c.chr == 'm' || c.chr == 'M')) {
        Accelerator(hwnd, ID_MINIVIEW);
        return TRUE;
    }
    return FALSE;
}

MRESULT fnMainWnd(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: Init(hwnd); break;
    case WM_COMMAND:
        if (Command(hwnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2)))
            return 0;
        break;
    case WM_PAINT:
        if (GenOptions.BMP_BackGround == 1) {
            Paint(hwnd);
            return 0;
        }
        break;
    case WM_TIMER: BubbleTick(hwnd); break;
    case WM_CLOSE: Close(hwnd); return 0;
    case WM_CHAR:
        if (Key(hwnd, mp1, mp2))
            return MRFROMLONG(TRUE);
        break;
    case WM_MSGBOXDISMISS: WinDestroyWindow(HWNDFROMMP(mp1)); break;
    case DM_DRAGOVER: return MRFROM2SHORT(DOR_DROP, DO_UNKNOWN);
    case DM_DROP: QueueDroppedFiles(hwnd, static_cast<PDRAGINFO>(PVOIDFROMMP(mp1))); break;
    case WM_BUTTON1MOTIONSTART:
    case WM_BUTTON2MOTIONSTART: WinPostMsg(hwnd, WM_TRACKFRAME, MPFROMSHORT(TF_MOVE), MPVOID); break;
    case WM_CONTEXTMENU:
        WinPopupMenu(hwnd, hwnd, hwndPopup, SHORT1FROMMP_SIGNED(mp1), SHORT2FROMMP_SIGNED(mp1), 0,
                     PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2);
        break;
    case WMU_QUEUECMD: return MRFROMLONG(Relay(hwnd, mp1, LONGFROMMP(mp2)));
    case WMU_SONGENDED: Relay(hwnd, mp1, QC_SONGENDED); break;
    case WMU_QUERYBUBBLE: return MRFROMP(BubbleText(SHORT1FROMMP(mp1)));
    case WM_DESTROY: Destroy(hwnd); break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
