// Anchor block and queue for test threads.
#include "winsetup.h"

#include "qt/wininternal.h"

namespace qxt {

HAB testHab() { return WinInitialize(0); }

HMQ testQueue()
{
    thread_local HMQ hmq = 0;
    if (!hmq || !qxp::currentQueueHandle())
        hmq = WinCreateMsgQueue(testHab(), 0);
    return hmq;
}

int pendingSends() { return qxp::pendingSends(); }

}  // namespace qxt
