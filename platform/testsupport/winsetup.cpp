// Anchor block and queue for test threads.
#include "winsetup.h"

#include "qt/wincore.h"

namespace qxt {

HAB testHab() { return WinInitialize(0); }

HMQ testQueue()
{
    thread_local HMQ hmq = 0;
    if (!hmq || !qxp::win::currentQueue())
        hmq = WinCreateMsgQueue(testHab(), 0);
    return hmq;
}

int pendingSends()
{
    std::shared_ptr<qxp::win::Queue> q = qxp::win::currentQueue();
    if (!q)
        return 0;
    qxp::win::State &st = qxp::win::state();
    std::lock_guard<std::mutex> guard(st.m);
    return static_cast<int>(q->sends.size());
}

}  // namespace qxt
