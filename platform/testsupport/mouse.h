// Synthetic pointer input for tests, in window coordinates (origin lower left).
#pragma once

#include "pm.h"

namespace qxt {

// Drives the pointer through the toolkit's window-system input path, as a
// real mouse does: presses, releases and moves reach whatever widget is
// under the pointer (or has grabbed it). Events are handled before each call
// returns; the messages they make are queued for the window's thread.
// Buttons: 1 left, 2 right. Consecutive clicks are far apart in time, so
// they never make a double click unless doubleClick is asked for.
class Mouse {
public:
    bool press(HWND hwnd, LONG x, LONG y, int button = 1);
    bool release(HWND hwnd, LONG x, LONG y, int button = 1);
    // x, y may lie outside the window (a drag that leaves it).
    bool move(HWND hwnd, LONG x, LONG y);
    bool click(HWND hwnd, LONG x, LONG y, int button = 1);
    bool doubleClick(HWND hwnd, LONG x, LONG y, int button = 1);
    // The same at desktop coordinates (x, y), through hwnd's top-level window:
    // for a pointer that follows a window as it moves.
    bool moveOnDesktop(HWND hwnd, LONG x, LONG y);
    bool releaseOnDesktop(HWND hwnd, LONG x, LONG y, int button = 1);

private:
    bool send(HWND hwnd, LONG x, LONG y, int button, int kind, int gapMs, bool desktop = false);
    unsigned buttons_ = 0;
};

}  // namespace qxt
