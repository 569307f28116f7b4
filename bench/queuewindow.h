// A bare main window for the queue benchmarks: queue commands and song ends go
// to HandleCmd, the info zone swallows what it is told, and the window is
// published where the program's code finds it.
#pragma once

#include "handlecmd.h"
#include "messages.h"
#include "player.h"
#include "pm.h"
#include "resid.h"

namespace benchqueue {

inline MRESULT MainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WMU_QUEUECMD)
        return HandleCmd(hwnd, mp1, LONGFROMMP(mp2));
    if (msg == WMU_SONGENDED)
        return HandleCmd(hwnd, mp1, QC_SONGENDED);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

inline MRESULT ZoneProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= IZM_SETTITLE && msg <= IZM_TOGGLEPAUSE)
        return 0;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The main window at (x, y), cx by cy, with its info zone.
inline HWND MakeMainWindow(HAB hab, LONG x, LONG y, LONG cx, LONG cy)
{
    WinRegisterClass(hab, "QXBenchMain", MainProc, 0, 0);
    WinRegisterClass(hab, "QXBenchZone", ZoneProc, 0, 0);
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, "QXBenchMain", "", 0, x, y, cx, cy, 0, HWND_TOP, 1, nullptr, nullptr);
    WinCreateWindow(hwnd, "QXBenchZone", "", 0, 0, 0, 10, 10, hwnd, HWND_TOP, ID_INFOZONE, nullptr, nullptr);
    static ULONG aulShared[256];
    aulShared[0] = hwnd;
    SharedHwnd = aulShared;
    return hwnd;
}

}  // namespace benchqueue
