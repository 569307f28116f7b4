// Bitmap pixels for the parts of the Qt back end that show a bitmap handle
// themselves (bitmap buttons, static bitmaps).
#pragma once

#include "pm.h"

#include <QImage>

namespace qxp {

// The bitmap's pixels (Format_RGB32, top row first, shared with the bitmap
// until either changes); a null image for a stale handle. Takes the drawing
// lock: do not call it while holding a lock that the window-system calls of
// wininternal.h take.
QImage bitmapImage(HBITMAP hbm);

}  // namespace qxp
