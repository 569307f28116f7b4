// The main window and its display controls, as the rest of the program sees them.
#pragma once

#include "pm.h"

extern HAB hab;

MRESULT fnMainWnd(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnInfoZone(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnVolumeCtrl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Creates the main window from dialog template idDlg (100 or 108).
HWND CreateMainWindow(ULONG idDlg);
