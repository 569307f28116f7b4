// The per-thread last error behind WinGetLastError.
#include "lasterror.h"

namespace {
thread_local ULONG tLastError = 0;
}

namespace qxp {
void setLastError(ULONG code) { tLastError = code; }
}  // namespace qxp

ULONG WinGetLastError(HAB)
{
    ULONG code = tLastError;
    tLastError = 0;
    return code;
}
