// The settings notebook, its pages and the external mixer, as the main
// window reaches them.
#pragma once

#include "pm.h"

// The notebook (IDD_SETTINGS) and its pages: General (IDD_GENSETUP), Player
// (IDD_PLAYERSETUP) and About (IDD_ABOUT).
MRESULT fnNoteBook(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnGenSetup(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnSetup(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnAbout(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The open notebook dialog; 0 while it is closed.
extern HWND hwndNoteBook;

// Runs the notebook modally, owned by hwndOwner (the main window's Settings
// command); returns when it is closed, its settings committed and saved.
void OpenSettings(HWND hwndOwner);
// Closes a notebook that is open (the program is closing): the pages commit
// and the profile is written, as when the user closes it. Nothing when none is.
void CloseSettings(void);

// The external mixer: brings a running one forward or starts it (the main
// window's mixer button), and the window-list picker (IDD_TASKLIST) of the
// General page.
void HandleMixer(void);
MRESULT fnTaskList(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
