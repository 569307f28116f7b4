// The settings notebook: its General, Player and About pages, the Player
// page's commit and the profile's save when it closes.
#include "settings.h"

#include "bookdata.h"
#include "profile.h"
#include "resid.h"

HWND hwndNoteBook = 0;

static BOOKDATA BookData1[] = {
    {fnGenSetup, 0, 0, IDD_GENSETUP, BKA_MAJOR, "General", ""},
    {fnSetup, 0, 0, IDD_PLAYERSETUP, BKA_MAJOR, "Player", "(* = Changes take effect in realtime)"},
    {fnAbout, 0, 0, IDD_ABOUT, BKA_MAJOR, "About", ""},
};
static const ULONG cBookData1 = sizeof BookData1 / sizeof BookData1[0];

MRESULT fnNoteBook(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        hwndNoteBook = hwnd;
        InsertBookPages(hwnd, IDC_SETTINGS_BOOK, BookData1, cBookData1);
        WinSendDlgItemMsg(hwnd, IDC_SETTINGS_BOOK, BKM_TURNTOPAGE, MPFROMLONG(BookData1[0].ulPageId), MPVOID);
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDC_SETTINGS_OK: WinDismissDlg(hwnd, 0); return 0;
        case 208:
        case 305: return 0;
        }
        break;
    case WM_DESTROY:
        // The General page has committed when it was left or dismissed; the
        // Player page commits now, while its controls are still there.
        WinSendMsg(BookData1[1].hwndPage, WM_SAVEAPPLICATION, MPVOID, MPVOID);
        SaveINI();
        hwndNoteBook = 0;
        for (BOOKDATA &page : BookData1) {
            page.hwndPage = 0;
            page.ulPageId = 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void OpenSettings(HWND hwndOwner)
{
    if (hwndNoteBook) {
        WinSetFocus(HWND_DESKTOP, hwndNoteBook);
        return;
    }
    WinDlgBox(HWND_DESKTOP, hwndOwner, fnNoteBook, 0, IDD_SETTINGS, nullptr);
}

void CloseSettings(void)
{
    // Dismissed first, as "OK" does, so the page on top is left before the
    // notebook goes; its modal loop then finds it gone.
    if (hwndNoteBook) {
        WinDismissDlg(hwndNoteBook, 0);
        WinDestroyWindow(hwndNoteBook);
    }
}
