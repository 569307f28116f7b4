// Gestures that reach the program's windows through the toolkit: files
// dropped from another program, and items chosen in an open popup menu.
#pragma once

#include <string>
#include <vector>

#include "pm.h"

namespace qxt {

// Drags local files (absolute paths) in from outside the program and drops
// them at (x, y) of hwnd; whether the window took the drop.
bool dropFiles(HWND hwnd, LONG x, LONG y, const std::vector<std::string> &paths);

// Whether popup menu hwndMenu is open on the screen.
bool menuShown(HWND hwndMenu);
// Clicks the item with this text (submenus searched) of an open popup menu
// with mouse button 1 or 2; FALSE when there is no such item.
bool chooseMenuItem(HWND hwndMenu, const std::string &text, int button = 1);

}  // namespace qxt
