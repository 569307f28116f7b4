// Per-process set-up of the window system for tests.
#pragma once

#include "pm.h"

namespace qxt {

// The anchor block and queue of the calling thread, made on first use (the
// first call on the main thread also starts the toolkit).
HAB testHab();
HMQ testQueue();
// Sends waiting on the calling thread's queue, not yet handled.
int pendingSends();

}  // namespace qxt
