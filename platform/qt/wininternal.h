// What the drawing side of the Qt back end needs from the window table.
// Implemented by the window system (window table, messages); used by the
// presentation-space and bitmap code and by test support.
#pragma once

#include "pm.h"

class QImage;
class QWidget;
class QFont;

namespace qxp {

// The backing image of a window of our own classes (or a standard control
// that draws through a presentation space), sized to the window in device
// pixels; nullptr when the handle is stale or the window has none.
QImage *windowImage(HWND hwnd);

// The image of hwnd changed inside rc (PM coordinates, window-relative):
// the widget copies that part to the screen at its next paint.
void imageChanged(HWND hwnd, const RECTL &rc);

// Takes the window's collected update region as one bounding rectangle
// (PM coordinates) and clears it; FALSE when nothing was invalid.
BOOL takeUpdateRect(HWND hwnd, RECTL *prc);

// The window's size in pixels; FALSE for a stale handle.
BOOL windowSize(HWND hwnd, LONG *pcx, LONG *pcy);

// The Qt widget that shows hwnd, for rendering and fonts; nullptr when stale.
QWidget *windowWidget(HWND hwnd);

// The font a window's presentation space starts with (its presentation
// parameter, else its parent's, else the system default). gpifont.h has
// the parser for "8.Helv" texts (fontFromPresParam) and that default
// (defaultFont), which memory presentation spaces also start with.
QFont windowFont(HWND hwnd);

}  // namespace qxp
