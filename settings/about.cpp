// The About page of the settings notebook: the program's version and that of
// the module engine that plays.
#include <cstdio>

#include "engine.h"
#include "resid.h"
#include "settings.h"
#include "version.h"

MRESULT fnAbout(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        // Major in the bits from 16 up, minor and revision in four bits each.
        const LONG lVersion = static_cast<LONG>(MikMod_GetVersion());
        CHAR szEngine[32];
        // A major number of six characters would be cut to the buffer.
        if (snprintf(szEngine, sizeof(szEngine), "MikMod2.dll Version %d.%d.%d", static_cast<int>(lVersion >> 16),
                     static_cast<int>((lVersion >> 8) & 0xF), static_cast<int>(lVersion & 0xF)) < 0)
            szEngine[0] = 0;
        WinSetDlgItemText(hwnd, IDC_ABOUT_ENGINE, szEngine);
        CHAR szVersion[32];
        snprintf(szVersion, sizeof(szVersion), "Version %s", QX_VERSION);
        WinSetDlgItemText(hwnd, IDC_ABOUT_VERSION, szVersion);
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
