// The program's menus as data: the main window's popup menu IDM_MAINPOPUP and
// the queue view's IDM_QUEUEPOPUP.
#pragma once

#include "pm.h"
#include "resid.h"

// Registers every menu with the window system, so that WinLoadMenu finds it.
void RegisterMenus(void);

// The items of menu idMenu and their count; null (and 0) for a number that
// has none.
PCMENUITEMTEMPLATE QueryMenu(ULONG idMenu, ULONG *pcItems);
