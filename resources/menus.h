// The program's menus as data: popup menu 9000 of the main window.
#pragma once

#define IDM_MAINPOPUP 9000

// Registers every menu with the window system, so that WinLoadMenu finds it.
void RegisterMenus(void);
