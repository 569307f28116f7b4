// The module information window: a notebook whose pages list the samples,
// the instruments and the message of the module that plays. The player
// thread refreshes it with MIM_UPDATE and MIM_CLEAR while it is open.
#include "queueview.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bookdata.h"
#include "engine.h"
#include "messages.h"
#include "player.h"
#include "resid.h"
#include "titles.h"

static BOOKDATA ModInfoPages[] = {
    {fnSamples, 0, 0, IDD_MODINFO_PAGE, BKA_MAJOR, "Samples", "Hz  Vol     Len "},
    {fnInstruments, 0, 0, IDD_MODINFO_PAGE, BKA_MAJOR, "Instruments", ""},
    {fnMessage, 0, 0, IDD_MODINFO_PAGE, BKA_MAJOR, "Message", "The Authors Message"},
};
static const ULONG cModInfoPages = sizeof ModInfoPages / sizeof ModInfoPages[0];

static void AddLine(HWND hwnd, PCSZ pszLine)
{
    WinSendDlgItemMsg(hwnd, IDC_MODINFO_LIST, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                      MPFROMP(pszLine));
}

// A module's text in the module's own code page, for the lists.
static std::string ModuleText(MODULE *mod, PCSZ pszText)
{
    std::string sText;
    return ModuleText(QX_TextCodepage(mod), pszText, &sText) ? sText : std::string(pszText);
}

// Pads to cch characters (not bytes), so the columns after a name with
// accented or line-drawing characters stay in line.
static std::string PadRight(std::string sText, size_t cch)
{
    size_t cchHave = 0;
    for (unsigned char c : sText)
        cchHave += (c & 0xC0) != 0x80;
    if (cchHave < cch)
        sText.append(cch - cchHave, ' ');
    return sText;
}

static void Clear(HWND hwnd) { WinSendDlgItemMsg(hwnd, IDC_MODINFO_LIST, LM_DELETEALL, MPVOID, MPVOID); }

static void FillSamples(HWND hwnd)
{
    MODULE *mod = Player_GetModule();
    if (!mod || !mod->samples)
        return;
    for (int i = 0; i < mod->numsmp; ++i) {
        const SAMPLE &smp = mod->samples[i];
        if (!smp.samplename)
            continue;
        // speed is no rate in every format: the column shows the real one.
        const long lRate = static_cast<long>(QX_SampleRateHz(mod, i));
        const long lLength = static_cast<long>(smp.length);
        char szNumbers[64];
        std::snprintf(szNumbers, sizeof szNumbers, "%5ld %2d %6ld", lRate, smp.volume, lLength);
        AddLine(hwnd, (PadRight(ModuleText(mod, smp.samplename), 25) + szNumbers).c_str());
    }
}

static void FillInstruments(HWND hwnd)
{
    MODULE *mod = Player_GetModule();
    if (!mod || !mod->instruments)
        return;
    for (int i = 0; i < mod->numins; ++i)
        if (mod->instruments[i].insname)
            AddLine(hwnd, ModuleText(mod, mod->instruments[i].insname).c_str());
}

static void FillMessage(HWND hwnd)
{
    MODULE *mod = Player_GetModule();
    if (!mod || !mod->comment)
        return;
    // Runs of line breaks count as one: empty lines are left out.
    const std::string sComment(mod->comment);
    size_t pos = 0;
    while ((pos = sComment.find_first_not_of("\n\r", pos)) != std::string::npos) {
        const size_t end = sComment.find_first_of("\n\r", pos);
        AddLine(hwnd, sComment.substr(pos, end == std::string::npos ? std::string::npos : end - pos).c_str());
        pos = end;
    }
}

static MRESULT Page(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, void (*pfnFill)(HWND))
{
    switch (msg) {
    case WM_INITDLG: WinSendMsg(hwnd, MIM_UPDATE, MPVOID, MPVOID); break;
    case MIM_UPDATE: pfnFill(hwnd); break;
    case MIM_CLEAR: Clear(hwnd); break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT fnSamples(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return Page(hwnd, msg, mp1, mp2, FillSamples); }

MRESULT fnInstruments(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return Page(hwnd, msg, mp1, mp2, FillInstruments);
}

MRESULT fnMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        static char szFont[] = "8.Helv";
        WinSetPresParam(WinWindowFromID(hwnd, IDC_MODINFO_LIST), PP_FONTNAMESIZE, sizeof szFont, szFont);
    }
    return Page(hwnd, msg, mp1, mp2, FillMessage);
}

MRESULT fnModInfo(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: InsertBookPages(hwnd, IDC_MODINFO_BOOK, ModInfoPages, cModInfoPages); return 0;
    case MIM_UPDATE:
    case MIM_CLEAR:
        for (ULONG i = 0; i < cModInfoPages; ++i)
            WinSendMsg(ModInfoPages[i].hwndPage, msg, mp1, mp2);
        break;
    case WM_CLOSE: {
        hwndSamples = 0;
        // A modeless dialog that ends is gone: the next request loads a new one.
        const MRESULT mr = WinDefDlgProc(hwnd, msg, mp1, mp2);
        WinDestroyWindow(hwnd);
        for (BOOKDATA &page : ModInfoPages)
            page.hwndPage = 0;
        return mr;
    }
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void OpenModInfo(HWND hwndMain)
{
    if (hwndSamples) {
        WinSetFocus(HWND_DESKTOP, hwndSamples);
        return;
    }
    HWND hwndDlg;
    {
        // A song that starts meanwhile is either there when the pages fill
        // themselves or sends its MIM_UPDATE to the open window, never both.
        std::lock_guard<std::mutex> lk(mtxSongStart);
        hwndDlg = WinLoadDlg(HWND_DESKTOP, hwndMain, fnModInfo, 0, IDD_MODINFO, nullptr);
        hwndSamples = hwndDlg;
    }
    if (!hwndDlg)
        return;
    // Left of the main window when it fits there, else right of it; tops
    // aligned unless the bottom would leave the screen, then bottoms.
    SWP swpMain = {}, swpInfo = {};
    WinQueryWindowPos(hwndMain, &swpMain);
    WinQueryWindowPos(hwndDlg, &swpInfo);
    const LONG x = swpInfo.cx < swpMain.x ? swpMain.x - swpInfo.cx : swpMain.x + swpMain.cx;
    const LONG y = swpMain.y > swpInfo.cy - swpMain.cy ? swpMain.y - (swpInfo.cy - swpMain.cy) : swpMain.y;
    WinSetWindowPos(hwndDlg, HWND_TOP, x, y, 0, 0, SWP_MOVE);
    WinShowWindow(hwndDlg, TRUE);
}
