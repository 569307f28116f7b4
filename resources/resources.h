// The program's embedded images: bitmaps and the program icon.
#pragma once

// The program icon at 64 x 64, for task lists that show large icons; the
// 32 x 32 icon is pointer 816 (also 1 and 100).
#define PTR_ICON_LARGE 8160

// Registers every embedded bitmap and pointer with the window system, so that
// GpiLoadBitmap and WinLoadPointer find them by number. Call once at start.
void RegisterResources(void);
