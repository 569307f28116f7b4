// Compiles against the program's libraries: the platform's public headers are there.
#include "pm.h"

HWND probeDesktop() { return HWND_DESKTOP; }
