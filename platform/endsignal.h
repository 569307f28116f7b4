// What the process does when it is asked to end (SIGTERM, SIGINT, SIGHUP: a
// kill, Ctrl-C, the end of a session): a message to a window of the program,
// so that the program ends as its own close does.
#pragma once

#include "pm.h"

namespace qxp {

// From now on the first of those signals posts msg to hwnd (from a thread of
// the platform's, never from the signal handler); later ones are ignored
// while that close runs, so a session that sends several at its end does not
// cut the close short. FALSE when the signals could not be taken over.
BOOL postOnEndSignal(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}  // namespace qxp
