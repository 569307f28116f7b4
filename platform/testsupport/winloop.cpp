// The test message loop: the queue's own wait with a deadline.
#include "winloop.h"

#include "qt/wininternal.h"

#include <algorithm>
#include <chrono>

namespace qxt {

using Clock = std::chrono::steady_clock;

namespace {

// Dispatches what arrives until deadline or until pred holds.
bool run(const std::function<bool()> &pred, Clock::time_point deadline)
{
    const bool queue = qxp::currentQueueHandle() != 0;
    const HAB hab = WinInitialize(0);
    QMSG m{};
    for (;;) {
        if (pred && pred())
            return true;
        if (!queue || Clock::now() >= deadline)
            return pred ? pred() : true;
        // The condition may change on another thread without a word to this
        // one: look at it again every few milliseconds.
        const Clock::time_point slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(2));
        if (qxp::takeMessage(&m, &slice))
            WinDispatchMsg(hab, &m);
    }
}

}  // namespace

bool pumpUntil(const std::function<bool()> &pred, int timeoutMs)
{
    return run(pred, Clock::now() + std::chrono::milliseconds(timeoutMs));
}

void pumpFor(int ms) { run(nullptr, Clock::now() + std::chrono::milliseconds(ms)); }

int pumpIdle()
{
    if (!qxp::currentQueueHandle())
        return 0;
    const HAB hab = WinInitialize(0);
    qxp::pumpToolkit();
    int n = 0;
    QMSG m{};
    // A window that never validates would repaint for ever: give up then.
    while (n < 100000 && qxp::takeMessage(&m, nullptr)) {
        WinDispatchMsg(hab, &m);
        ++n;
    }
    return n;
}

}  // namespace qxt
