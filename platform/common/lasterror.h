// The per-thread last error that WinGetLastError reports, set by any platform call that fails.
#pragma once

#include "pm.h"

namespace qxp {
void setLastError(ULONG code);
}
