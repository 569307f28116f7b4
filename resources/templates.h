// The program's dialog templates as data: the main window (100 and 108) and
// the bubble help window (951).
#pragma once

#define IDD_MAINWND 100
#define IDD_MAINWND_SMALL 108  // larger buttons, for 640- and 800-pixel wide screens
#define IDD_BUBBLE 951
#define IDC_BUBBLETEXT 952

// Registers every dialog template with the window system, so that WinLoadDlg
// and WinDlgBox find them by number.
void RegisterTemplates(void);
