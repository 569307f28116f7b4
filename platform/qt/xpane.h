// Parts of windows that the X server shows and scrolls itself (xpane.cpp):
// a native child of the top-level X window over a window's scrolled
// rectangle. Bits that move are copied inside the server, what is drawn there
// goes to it straight from the window's image, and the toolkit never repaints
// it. Only on the toolkit's X11 platform; everything here runs on the toolkit
// thread, and everything is a no-op elsewhere.
#pragma once

#include "pm.h"

namespace qxp::xpane {

// The window's bits inside moved (PM coordinates) were moved there by dx, dy
// in its image. area is the whole rectangle the scroll works in; a window
// without a pane for it gets one. true when the screen follows (the part that
// came in is left to whoever paints it); false when the toolkit has to repaint.
bool scroll(HWND hwnd, const RECTL &area, const RECTL &moved, LONG dx, LONG dy);

// The window's image changed in rc: the part over its pane goes to the
// server. true when that was all of rc.
bool show(HWND hwnd, const RECTL &rc);

// Windows moved, were shown, hidden or restacked: panes follow their windows
// and step aside where something of the toolkit's lies over them.
void place();

// Sends what a scroll left waiting; the loops call it before they sleep.
void flush();

// The window goes: so does its pane.
void forget(HWND hwnd);

// The pane's native window (0 without one), for tests.
unsigned long paneWindow(HWND hwnd);

}  // namespace qxp::xpane
