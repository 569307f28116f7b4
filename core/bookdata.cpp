// Filling a notebook from its table of pages.
#include "bookdata.h"

// Loads a dialog for each table entry and appends it to the notebook as a page, in table order.
// The window handle and page id are written back into the caller's table, which must therefore be
// writable.
void InsertBookPages(HWND hwndDlg, ULONG idBook, PBOOKDATA pPages, ULONG cPages)
{
    const HWND hwndBook = WinWindowFromID(hwndDlg, idBook);
    WinSendMsg(hwndBook, BKM_SETNOTEBOOKCOLORS, MPFROMLONG(0xCCCCCC), MPFROMLONG(BKA_BACKGROUNDPAGECOLOR));
    for (ULONG i = 0; i < cPages; ++i) {
        BOOKDATA &page = pPages[i];
        page.hwndPage = WinLoadDlg(hwndDlg, HWND_DESKTOP, page.pfnDlgProc, 0, page.idDlg, nullptr);
        // The insertion must come first: the id it returns addresses the page in the four messages
        // that follow.
        page.ulPageId =
            LONGFROMMR(WinSendMsg(hwndBook, BKM_INSERTPAGE, MPVOID,
                                  MPFROM2SHORT(page.usPageStyle | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON, BKA_LAST)));
        WinSendMsg(hwndBook, BKM_SETTABTEXT, MPFROMLONG(page.ulPageId), MPFROMP(page.pszTabText));
        WinSendMsg(hwndBook, BKM_SETSTATUSLINETEXT, MPFROMLONG(page.ulPageId), MPFROMP(page.pszStatusText));
        // Stores the table index, so a page can be traced back to its entry.
        WinSendMsg(hwndBook, BKM_SETPAGEDATA, MPFROMLONG(page.ulPageId), MPFROMLONG(i));
        WinSendMsg(hwndBook, BKM_SETPAGEWINDOWHWND, MPFROMLONG(page.ulPageId), MPFROMHWND(page.hwndPage));
    }
    WinSendMsg(hwndBook, BKM_SETDIMENSIONS, MPFROM2SHORT(110, 30), MPFROMLONG(BKA_MAJORTAB));
    WinSendMsg(hwndBook, BKM_SETDIMENSIONS, MPFROM2SHORT(20, 20), MPFROMLONG(BKA_PAGEBUTTON));
}
