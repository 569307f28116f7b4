// Running the calling thread's message loop in tests.
#pragma once

#include "pm.h"

#include <functional>

namespace qxt {

// Dispatches the thread's messages and the toolkit's events until pred()
// holds (true) or timeoutMs pass (false), looking at pred at least every
// few milliseconds.
bool pumpUntil(const std::function<bool()> &pred, int timeoutMs = 5000);
// Dispatches for ms milliseconds.
void pumpFor(int ms);
// Dispatches until the queue holds nothing that is due now (timers that are
// not yet due are left alone); returns how many messages were dispatched.
int pumpIdle();

}  // namespace qxt
