// The description of one notebook page, as the notebooks' page tables hold it.
#pragma once

#include "pm.h"

struct BOOKDATA {
    PFNWP pfnDlgProc;  // the page's dialog procedure
    HWND hwndPage;     // the page dialog, once the notebook has loaded it
    ULONG ulPageId;    // given by the notebook when the page is inserted
    USHORT idDlg;      // the page's dialog template
    USHORT usPageStyle;
    PCSZ pszTabText;
    PCSZ pszStatusText;
};
typedef BOOKDATA *PBOOKDATA;
