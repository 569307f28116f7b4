// Other programs' windows on the desktop, as the window list hands them out
// (switchlist.cpp): handles of remotewin.h's desktop range.
#pragma once

#include "pm.h"

namespace qxp {

// WinSetFocus for a desktop handle: asks the window manager to activate the
// window (_NET_ACTIVE_WINDOW), else raises it and gives it the input focus.
// FALSE for a handle no longer listed, a window that is gone, or one that
// cannot take the focus.
BOOL focusDesktopWindow(HWND hwnd);

}  // namespace qxp
