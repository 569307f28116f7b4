// File selection, the queue view and the module information window, as the
// rest of the program sees them.
#pragma once

#include "pm.h"
#include "queue.h"

// Lets the user pick modules and song lists and queues them with cmd
// (QC_ADDFILE, QC_APPENDFILE or QC_INSERTFILE); always TRUE.
BOOL OpenFile(HWND hwnd, ULONG cmd);

// The queue view: opens it beside the main window, or brings it forward.
void OpenQueueView(HWND hwndMain);
MRESULT fnQueViewFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnQueView(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void RefreshSong(PSONGNODE pEntry);
void RefreshList(PSONGNODE pEntry);

// The module information window: opens it beside the main window, or gives
// it the focus; hwndSamples holds it while it is open.
void OpenModInfo(HWND hwndMain);
MRESULT fnModInfo(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnSamples(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnInstruments(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
