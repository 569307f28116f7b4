// The description of one notebook page, as the notebooks' page tables hold
// it, and the one way both notebooks fill themselves from such a table.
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

// Gives notebook idBook of dialog hwndDlg its light grey page background and
// one page for each of the cPages records, in order: the page dialog is
// loaded with hwndDlg as parent and the desktop as owner, every page has a
// status line and is sized to the notebook, its data is the record's index.
// Then sizes the major tabs and the page buttons.
void InsertBookPages(HWND hwndDlg, ULONG idBook, PBOOKDATA pPages, ULONG cPages);
