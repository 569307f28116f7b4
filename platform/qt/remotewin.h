// The window core's seam for windows of another copy of the program. Such
// handles are not in the window table; the calls that accept them hand them
// to whoever fills the seam in (the single-instance code), and fail while
// nobody has.
#pragma once

#include "pm.h"

namespace qxp {

// Handles with the top bit set are no window of the table (it never hands
// out such values). Of those, the ones with the next bit clear stand for a
// window of another copy (numbered within kRemoteWindowMask), the ones with
// it set for another program's window on the desktop (desktopwin.h).
constexpr HWND kRemoteWindowBit = 0x80000000u;
constexpr HWND kDesktopWindowBit = 0x40000000u;
constexpr HWND kRemoteWindowMask = 0x3FFFFFFFu;
inline bool isRemoteWindow(HWND hwnd) { return (hwnd & (kRemoteWindowBit | kDesktopWindowBit)) == kRemoteWindowBit; }
inline bool isDesktopWindow(HWND hwnd)
{
    return (hwnd & (kRemoteWindowBit | kDesktopWindowBit)) == (kRemoteWindowBit | kDesktopWindowBit);
}

struct RemoteWindows {
    // WinSendMsg to a remote handle; 0 on any failure.
    MRESULT (*send)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) = nullptr;
    // WinQueryWindowProcess of a remote handle.
    BOOL (*process)(HWND hwnd, PID *ppid, TID *ptid) = nullptr;
};
// Set before the first remote handle is handed out; any thread.
void setRemoteWindows(const RemoteWindows &remote);

}  // namespace qxp
