// The main window: relays queue commands and end reports to HandleCmd, and
// saves its position and the volume when it closes.
#include "ui.h"

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "player.h"
#include "profile.h"
#include "resid.h"

static USHORT sShutdown = 0;

static void Close(HWND hwnd)
{
    WinQueryWindowPos(hwnd, &swpWinPos);
    PrfWriteProfileData(hINIFile, "Quavix", "WinPos", &swpWinPos, sizeof(SWP));
    UBYTE ubVolume = md_volume;
    PrfWriteProfileData(hINIFile, "Quavix", "Volume", &ubVolume, 1);
    PrfCloseProfile(hINIFile);
    hINIFile = 0;
    sShutdown = 1;
    if (tid.load() == 0)
        WinPostMsg(hwnd, WMU_QUEUECMD, MPVOID, MPVOID);
}

static void Relay(HWND hwnd, MPARAM mp1, ULONG ulCmd)
{
    if (sShutdown) {
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        if (SharedHwnd) {
            DosFreeMem(SharedHwnd);
            SharedHwnd = nullptr;
        }
        return;
    }
    HandleCmd(hwnd, mp1, ulCmd);
}

static MRESULT Command(HWND hwnd, USHORT usCmd)
{
    switch (usCmd) {
    case ID_CLOSE:
        StopSong();
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        return 0;
    case ID_STOP:
        WinSendMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_STOP));
        return 0;
    case ID_PREV:
        WinSendMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_PREV));
        return 0;
    case ID_NEXT:
        WinSendMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_NEXT));
        return 0;
    case ID_PLAY:
        WinSendMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_PLAYPAUSE));
        return 0;
    }
    return 0;
}

MRESULT fnMainWnd(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
        return Command(hwnd, SHORT1FROMMP(mp1));
    case WM_CLOSE:
        Close(hwnd);
        return 0;
    case WM_MSGBOXDISMISS:
        WinDestroyWindow(HWNDFROMMP(mp1));
        break;
    case WMU_QUEUECMD:
        Relay(hwnd, mp1, LONGFROMMP(mp2));
        break;
    case WMU_SONGENDED:
        Relay(hwnd, mp1, QC_SONGENDED);
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND CreateMainWindow(ULONG idDlg)
{
    WinRegisterClass(hab, "QXMainWindow", fnMainWnd, 0, 0);
    LONG cy = GenOptions.MiniView ? 74 : 110;
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, "QXMainWindow", "Quavix 1.0", WS_VISIBLE, swpWinPos.x, swpWinPos.y,
                                326, cy, 0, HWND_TOP, idDlg, nullptr, nullptr);
    WinCreateWindow(hwnd, "QXInfoZone", "", WS_VISIBLE | WS_CLIPSIBLINGS, 6, GenOptions.MiniView ? 6 : 42, 313, 62,
                    hwnd, HWND_TOP, ID_INFOZONE, nullptr, nullptr);
    WinCreateWindow(hwnd, "QXVolumeCtrl", "", WS_VISIBLE, GenOptions.MiniView ? 9 : 8, GenOptions.MiniView ? 9 : 44,
                    154, 26, hwnd, HWND_TOP, 7999, nullptr, nullptr);
    // The view switch at the end of the window's set-up saves the settings once at every start.
    SaveINI();
    return hwnd;
}
