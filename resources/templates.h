// The program's dialog templates as data: the main window (IDD_MAINWND and
// IDD_MAINWND_SMALL), the bubble help window (IDD_BUBBLE) and the module
// information window with its page (IDD_MODINFO, IDD_MODINFO_PAGE), the
// settings notebook with its pages (IDD_SETTINGS, IDD_GENSETUP,
// IDD_PLAYERSETUP, IDD_ABOUT) and the window-list picker (IDD_TASKLIST).
#pragma once

#include "pm.h"
#include "resid.h"

// Registers every dialog template with the window system, so that WinLoadDlg
// and WinDlgBox find them by number.
void RegisterTemplates(void);

// The template registered under idDlg; null for a number that has none.
const DLGTEMPLATE *QueryTemplate(ULONG idDlg);
