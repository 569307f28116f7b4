// The program's embedded images: bitmaps and the program icon.
#pragma once

#include "resid.h"

// Registers every embedded bitmap and pointer with the window system, so that
// GpiLoadBitmap and WinLoadPointer find them by number. Call once at start.
void RegisterResources(void);
