// Anchor blocks, message queues, posting and sending across threads, the
// message loop and timers. Nothing here touches the toolkit directly: the
// toolkit thread's waiting and waking go through winqt.cpp.
#include "lasterror.h"
#include "remotewin.h"
#include "wincore.h"
#include "wininternal.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace qxp::win {

namespace {

// Declared ahead because the destructor of ThreadData calls it.
void failSend(SendRec *r);

// One per thread, reached through self(). Its own thread alone works on the fields, except that
// whoever answers a send from a thread without a queue notifies queuelessWait through
// SendRec::wake.
struct ThreadData {
    ~ThreadData();
    HAB hab = 0;
    std::shared_ptr<Queue> queue;
    MessageOrigin context;  // what the thread is handling
    int sendDepth = 0;      // nested handling of sends from other threads
    // callProc clears this while a window procedure runs and puts the old value back afterwards.
    bool ownPump = false;
    std::condition_variable queuelessWait;  // a sender without a queue waits here
};

// A thread that ends without destroying its queue stops reading it: its
// waiting senders are let go and nothing more is queued.
ThreadData::~ThreadData()
{
    if (!queue)
        return;
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    // Other threads may still hold this queue through a shared_ptr, so its memory can outlive the
    // thread. They look at this flag under the lock before queueing anything.
    queue->dead = true;
    for (SendRec *r : queue->sends)
        failSend(r);
    // The records belong to the senders, which can return as soon as the lock is free, so no
    // pointer to them may stay behind.
    queue->sends.clear();
    // The toolkit thread's widgets are left to the toolkit, which is ending too.
    if (!queue->gui)
        dropWindowsOf(st, *queue);
    st.queues.erase(queue->handle);
}

// The thread_local object is made on a thread's first call and destroyed when the thread ends,
// which is what runs the clean-up in ~ThreadData.
ThreadData &self()
{
    thread_local ThreadData data;
    return data;
}

// Gives the stamp for QMSG.time. The count is cut down to ULONG and wraps when it outgrows that
// type; timers compare Clock time points and are not affected.
ULONG msecNow()
{
    using namespace std::chrono;
    return static_cast<ULONG>(duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

// A filter of 0 takes messages for every window, and the range 0, 0 takes every message. A window
// filter means exactly that window, not its children, and it also passes over queue messages,
// whose hwnd is 0.
bool matches(const QMSG &m, HWND filter, ULONG first, ULONG last)
{
    if (filter && m.hwnd != filter)
        return false;
    if (first == 0 && last == 0)
        return true;
    if (first <= last)
        return m.msg >= first && m.msg <= last;
    // With first above last the range is turned inside out: first 0x200 and last 0x100 let
    // everything through except 0x101 to 0x1FF.
    return m.msg >= first || m.msg <= last;
}

// Completes a send with 0 and lets its sender go.
void failSend(SendRec *r)
{
    r->result = nullptr;
    r->done = true;
    // Notify while the caller still holds State::m. Once the lock is free the sender may see done,
    // return and take the record with it.
    r->wake->notify_all();
}

// Takes the oldest send off q, runs it and stores the answer. It must run on the thread that owns
// q, with lk locked and q.sends not empty, and it returns with lk locked again.
void serveOne(std::unique_lock<std::mutex> &lk, Queue &q)
{
    SendRec *r = q.sends.front();
    // Off the list before it runs, so that a message loop inside the procedure does not serve it a
    // second time and forgetWindow does not fail it halfway.
    q.sends.pop_front();
    const HWND hwnd = r->hwnd;
    const ULONG msg = r->msg;
    const MPARAM mp1 = r->mp1, mp2 = r->mp2;
    const std::thread::id from = r->from;
    const std::function<MRESULT()> *call = r->call;
    // Procedures call Win functions that lock State::m themselves, and a std::mutex cannot be
    // locked twice by one thread. The record stays valid meanwhile, because its sender waits until
    // done is set.
    lk.unlock();
    ThreadData &td = self();
    ++td.sendDepth;
    // A record with call comes from runOnOwner and runs a function instead of a window procedure.
    // For the others callProc looks the window up again, so a window that has gone by now answers
    // 0.
    const MRESULT result = call ? (*call)() : callProc(hwnd, msg, mp1, mp2, MessageSource::SentOtherThread, from);
    --td.sendDepth;
    lk.lock();
    r->result = result;
    r->done = true;
    r->wake->notify_all();
}

// The window that should get WM_PAINT next, or 0.
HWND paintCandidate(State &st, Queue &q, HWND filter, ULONG first, ULONG last)
{
    // The count of invalid windows spares a walk over the whole table when nothing needs painting.
    if (q.invalid <= 0)
        return 0;
    QMSG probe{};
    probe.msg = WM_PAINT;
    for (auto &slot : st.table) {
        Window *w = slot.get();
        if (!w || !w->alive || !w->invalid || w->queue.get() != &q)
            continue;
        probe.hwnd = w->handle;
        // An invalid window that cannot be seen keeps its mark and is passed over here. Among the
        // rest the lowest slot goes first.
        if (matches(probe, filter, first, last) && visibleLocked(st, *w))
            return w->handle;
    }
    return 0;
}

// Picks the timer that has been due longest. At time 100, with timers due at 90, 80 and 120, it is
// the one from 80. The pointer goes into q.timers and holds only until that list changes or the
// lock is let go.
Timer *dueTimer(Queue &q, Clock::time_point now, HWND filter, ULONG first, ULONG last)
{
    Timer *best = nullptr;
    QMSG probe{};
    probe.msg = WM_TIMER;
    for (Timer &t : q.timers) {
        probe.hwnd = t.hwnd;
        if (t.due <= now && matches(probe, filter, first, last) && (!best || t.due < best->due))
            best = &t;
    }
    return best;
}

bool earliestTimer(const Queue &q, Clock::time_point *due)
{
    bool any = false;
    for (const Timer &t : q.timers) {
        // The test of any comes first so that the caller's initial *due is not compared. When
        // there are no timers *due stays untouched.
        if (!any || t.due < *due)
            *due = t.due;
        any = true;
    }
    return any;
}

// Queues rec on target and waits for its answer. While waiting the thread
// serves what others send to it, so two threads sending to each other never
// lock up.
MRESULT sendAndWait(std::unique_lock<std::mutex> &lk, Queue &target, SendRec &rec)
{
    ThreadData &td = self();
    std::shared_ptr<Queue> mine = td.queue;
    rec.from = std::this_thread::get_id();
    // A thread with a queue waits on the queue's own condition variable, so that one wait ends
    // both for the answer and for a send coming in from another thread.
    rec.wake = mine ? &mine->cv : &td.queuelessWait;
    // rec lives on the caller's stack. That works because this function does not return before
    // done is set.
    target.sends.push_back(&rec);
    target.cv.notify_all();
    // The toolkit thread may be asleep in the toolkit's event loop, where the condition variable
    // cannot reach it. It may also be waiting below in a send of its own, so both signals are
    // given.
    if (target.gui) {
        lk.unlock();
        toolkitWake();
        lk.lock();
    }
    // If A and B send to each other, each finds the other's record in its own queue, serves it and
    // then gets its own answer. done changes under the lock and is tested before each wait, so no
    // wake-up is lost and a false one does no harm.
    while (!rec.done) {
        if (mine && !mine->sends.empty()) {
            serveOne(lk, *mine);
            continue;
        }
        rec.wake->wait(lk);
    }
    return rec.result;
}

}  // namespace

// Runs fn on the thread of q and blocks until it has answered; a missing or dead queue answers 0
// without running it. fn is passed by address, which the blocking makes possible. The caller must
// not hold State::m.
MRESULT runOnOwner(const std::shared_ptr<Queue> &q, const std::function<MRESULT()> &fn)
{
    State &st = state();
    std::unique_lock<std::mutex> lk(st.m);
    if (!q || q->dead)
        return nullptr;
    SendRec rec;
    rec.call = &fn;
    return sendAndWait(lk, *q, rec);
}

State &state()
{
    static State st;
    return st;
}

// The caller holds State::m, and the pointer is good only while it does. A window being destroyed
// is still found until its slot is emptied.
Window *find(State &st, HWND hwnd)
{
    if (hwnd < 0x10000u || isRemoteWindow(hwnd))
        return nullptr;
    const std::uint32_t slot = slotOf(hwnd);
    if (slot >= st.table.size())
        return nullptr;
    Window *w = st.table[slot].get();
    // The whole handle is compared, not just the slot. If slot 5 first held 0x00030005 and now
    // holds 0x00040005, the old handle finds nothing.
    if (!w || !w->alive || w->handle != hwnd)
        return nullptr;
    return w;
}

namespace {
// Guards gRemote alone and is separate from State::m.
std::mutex gRemoteLock;
RemoteWindows gRemote;
}  // namespace

RemoteWindows remoteWindows()
{
    // Hands out a copy, so callers run the hooks without holding this lock while setRemoteWindows
    // may replace them.
    std::lock_guard<std::mutex> guard(gRemoteLock);
    return gRemote;
}

// Null on a thread that has not created a message queue.
std::shared_ptr<Queue> currentQueue() { return self().queue; }

bool onThread(const Queue &q) { return q.thread == std::this_thread::get_id(); }

// Returns the thread's flag itself, so that the caller can set it as well as read it.
bool &inOwnPump() { return self().ownPump; }

// Null has two meanings: the calling thread owns the window, or there is no such window. In both
// cases callers go on by themselves and report a bad handle in their own lookup.
std::shared_ptr<Queue> otherOwner(HWND hwnd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w || onThread(*w->queue))
        return nullptr;
    return w->queue;
}

MRESULT callProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MessageSource kind, std::thread::id from)
{
    PFNWP pfn = nullptr;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w)
            return nullptr;
        // Copied under the lock and called without it. A WinSubclassWindow made during the call
        // takes effect from the next message.
        pfn = w->pfn;
    }
    if (!pfn)
        return nullptr;
    ThreadData &td = self();
    // Saved because calls nest. A procedure handling a posted message that sends itself another
    // sees Sent inside the inner call and Posted again after it.
    const MessageOrigin saved = td.context;
    const bool savedPump = td.ownPump;
    td.context = MessageOrigin{kind, from};
    td.ownPump = false;  // a loop the procedure runs is not ours
    MRESULT result = nullptr;
    // A procedure's exception goes no further: through the toolkit's event
    // delivery it would end the program, and a waiting sender would wait for
    // ever. It answers 0.
    try {
        result = pfn(hwnd, msg, mp1, mp2);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "window %08lx, message 0x%04lx: the window procedure threw: %s\n",
                     static_cast<unsigned long>(hwnd), static_cast<unsigned long>(msg), e.what());
    } catch (...) {
        std::fprintf(stderr, "window %08lx, message 0x%04lx: the window procedure threw\n",
                     static_cast<unsigned long>(hwnd), static_cast<unsigned long>(msg));
    }
    // Reached after a caught exception too, since both handlers fall through to here.
    td.context = saved;
    td.ownPump = savedPump;
    return result;
}

// The caller holds State::m and, once it has let go, passes the returned queue to wake. Null means
// that nothing was queued. An hwnd of 0 stands for the calling thread's own queue.
std::shared_ptr<Queue> postLocked(State &st, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool coalesce)
{
    std::shared_ptr<Queue> q;
    if (hwnd == 0) {
        q = self().queue;
    } else {
        Window *w = find(st, hwnd);
        // forgetWindow would throw the message away at the end of the destruction, so it is
        // refused here.
        if (!w || w->destroying)
            return nullptr;
        q = w->queue;
    }
    if (!q || q->dead)
        return nullptr;
    if (coalesce && !q->posted.empty()) {
        QMSG &last = q->posted.back();
        // Only the last entry may be overwritten, which keeps the order against other messages.
        // With a key followed by a move, a new move replaces the old one; with a move followed by
        // a key it is added as a third entry. A replaced entry keeps its first time.
        if (last.hwnd == hwnd && last.msg == msg) {
            last.mp1 = mp1;
            last.mp2 = mp2;
            return q;
        }
    }
    QMSG m{};
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.time = msecNow();
    q->posted.push_back(m);
    return q;
}

// Called after State::m is released. The queue was changed under the lock, so a thread about to
// sleep either saw the change already or gets this signal.
void wake(const std::shared_ptr<Queue> &q)
{
    if (!q)
        return;
    q->cv.notify_all();
    if (q->gui)
        toolkitWake();
}

void serveSends(std::unique_lock<std::mutex> &lk, Queue &q)
{
    // A served procedure may destroy the queue, hence the test of dead on each round.
    while (!q.sends.empty() && !q.dead)
        serveOne(lk, q);
}

// Strips the queue of all that refers to w before its slot is emptied. The caller holds State::m.
void forgetWindow(State &st, Window &w)
{
    Queue &q = *w.queue;
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const QMSG &m) { return m.hwnd == w.handle; }),
                   q.posted.end());
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer &t) { return t.hwnd == w.handle; }),
                   q.timers.end());
    for (auto it = q.sends.begin(); it != q.sends.end();) {
        if ((*it)->hwnd == w.handle) {
            // Answered with 0, or the sender would wait for a window that no longer exists.
            failSend(*it);
            it = q.sends.erase(it);
        } else {
            ++it;
        }
    }
    // q.invalid counts the windows of this queue marked invalid. Flag and count change together so
    // that a second call does not subtract again.
    if (w.invalid) {
        w.invalid = false;
        --q.invalid;
    }
    if (st.capture == w.handle)
        st.capture = 0;
}

// Looks in a fixed order: sends from other threads, posted messages, painting, due timers, and
// sleeps only when none has anything. It locks State::m itself, so the caller must not hold it.
// False means a dead queue, or that the time allowed by wait and deadline is used up.
bool nextMessage(Queue &q, QMSG *out, HWND filter, ULONG first, ULONG last, bool remove, Wait wait,
                 const Clock::time_point *deadline)
{
    bool waited = false;
    State &st = state();
    std::unique_lock<std::mutex> lk(st.m);
    // The toolkit's own events (input, exposure) are looked at on the way
    // even while messages keep coming, but not for every message.
    static thread_local Clock::time_point lastPump{};
    for (;;) {
        if (q.dead)
            return false;
        // If the last pump ended at 100 ms, a message at 103 is handed out directly and one at 106
        // only after another pump. The lock is dropped for it, so the loop then starts over and
        // looks at the queue afresh.
        if (q.gui && Clock::now() - lastPump > std::chrono::milliseconds(5)) {
            lk.unlock();
            toolkitPump(false, false, {});
            lastPump = Clock::now();
            lk.lock();
            continue;
        }
        // Sends are served whatever the filter says, because their senders are blocked. The loop
        // starts again since the procedure may have changed the queue or ended it.
        if (!q.sends.empty()) {
            serveOne(lk, q);
            continue;
        }
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (!matches(*it, filter, first, last))
                continue;
            *out = *it;
            // Without remove the message stays and the next call finds it again.
            if (remove)
                q.posted.erase(it);
            return true;
        }
        // WM_PAINT is made up here from the windows' invalid marks and is not stored, so remove
        // has no effect on it. It comes again until the window is no longer invalid.
        if (const HWND hwnd = paintCandidate(st, q, filter, first, last)) {
            *out = QMSG{};
            out->hwnd = hwnd;
            out->msg = WM_PAINT;
            out->time = msecNow();
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (Timer *t = dueTimer(q, now, filter, first, last)) {
            *out = QMSG{};
            out->hwnd = t->hwnd;
            out->msg = WM_TIMER;
            out->mp1 = MPFROMLONG(t->id);
            out->time = msecNow();
            // A mere peek leaves due alone, so the tick is still there for the next call.
            if (remove) {
                // Keep the beat, but a thread that fell behind gets one tick,
                // not a burst of the ones it missed.
                t->due += t->period;
                // With a period of 100 and a tick due at 1000: taken at 1030 the next is due at
                // 1100; taken at 1350 that would be past already, so it becomes 1450.
                if (t->due <= now)
                    t->due = now + t->period;
            }
            return true;
        }
        // Wait::Once comes here a second time after its sleep, so every source has been looked at
        // once more before it gives up.
        if (wait == Wait::No || (wait == Wait::Once && waited))
            return false;
        if (deadline && now >= *deadline)
            return false;
        Clock::time_point due{};
        bool hasDue = earliestTimer(q, &due);
        // Sleeps until whichever comes first. With a timer due in 50 ms and a deadline in 20 ms it
        // is 20.
        if (deadline && (!hasDue || *deadline < due)) {
            due = *deadline;
            hasDue = true;
        }
        waited = true;
        // The toolkit thread sleeps inside the toolkit, so that input is handled while it waits.
        // Other threads sleep on the condition variable, which lets go of the lock in the same
        // step.
        if (q.gui) {
            lk.unlock();
            toolkitArmTimer(hasDue, due);
            toolkitPump(true, hasDue, due);
            lastPump = Clock::now();
            lk.lock();
        } else if (hasDue) {
            q.cv.wait_until(lk, due);
        } else {
            q.cv.wait(lk);
        }
    }
}

}  // namespace qxp::win

using namespace qxp;
using namespace qxp::win;

HAB WinInitialize(ULONG)
{
    ensureToolkit();
    auto &td = self();
    // A second call on the same thread returns the handle it already has.
    if (!td.hab) {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        td.hab = st.nextHab++;
    }
    return td.hab;
}

BOOL WinTerminate(HAB hab)
{
    auto &td = self();
    if (!hab || hab != td.hab) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    // Just the handle is given up. The thread's queue and windows stay, and a later WinInitialize
    // draws a new number.
    td.hab = 0;
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB, LONG)
{
    auto &td = self();
    // A thread has one queue at most; currentQueue and the ownership tests build on that.
    if (td.queue) {
        setLastError(PMERR_MSG_QUEUE_ALREADY_EXISTS);
        return NULLHANDLE;
    }
    auto q = std::make_shared<Queue>();
    q->thread = std::this_thread::get_id();
    q->gui = toolkitThread();
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    q->handle = st.nextQueue++;
    st.queues[q->handle] = q;
    td.queue = q;
    return q->handle;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    auto &td = self();
    if (!td.queue || td.queue->handle != hmq) {
        setLastError(PMERR_INVALID_HMQ);
        return FALSE;
    }
    // The thread's windows go with its queue.
    for (;;) {
        // One window per round, with the lock released in between: WinDestroyWindow runs
        // procedures, which may create or destroy others, so the table is searched anew each time.
        HWND victim = 0;
        {
            State &st = state();
            std::lock_guard<std::mutex> guard(st.m);
            for (auto &slot : st.table) {
                Window *w = slot.get();
                // Takes windows without a live parent; children go with theirs. Those already
                // being destroyed are skipped, otherwise the loop would pick them again and again.
                if (w && w->alive && !w->destroying && w->queue == td.queue && !find(st, w->parent)) {
                    victim = w->handle;
                    break;
                }
            }
        }
        if (!victim)
            break;
        WinDestroyWindow(victim);
    }
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Queue &q = *td.queue;
    q.dead = true;
    for (SendRec *r : q.sends)
        failSend(r);
    q.sends.clear();
    q.posted.clear();
    q.timers.clear();
    st.queues.erase(hmq);
    // Last, because q refers to the object this pointer holds.
    td.queue.reset();
    return TRUE;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    State &st = state();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> guard(st.m);
        q = postLocked(st, hwnd, msg, mp1, mp2, false);
    }
    if (!q) {
        // An hwnd of 0 can fail only for want of a queue on this thread.
        setLastError(hwnd ? PMERR_INVALID_HWND : PMERR_NO_MSG_QUEUE);
        return FALSE;
    }
    wake(q);
    return TRUE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    State &st = state();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> guard(st.m);
        auto it = st.queues.find(hmq);
        if (it != st.queues.end() && !it->second->dead) {
            q = it->second;
            // hwnd stays 0, so WinDispatchMsg does nothing with such a message; the loop that
            // takes it has to look at it.
            QMSG m{};
            m.msg = msg;
            m.mp1 = mp1;
            m.mp2 = mp2;
            m.time = msecNow();
            q->posted.push_back(m);
        }
    }
    if (!q) {
        setLastError(PMERR_INVALID_HMQ);
        return FALSE;
    }
    wake(q);
    return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Checked first, because find does not know remote windows and would report a bad handle.
    if (isRemoteWindow(hwnd)) {
        const RemoteWindows remote = remoteWindows();
        return remote.send ? remote.send(hwnd, msg, mp1, mp2) : nullptr;
    }
    State &st = state();
    std::unique_lock<std::mutex> lk(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        lk.unlock();
        setLastError(PMERR_INVALID_HWND);
        return nullptr;
    }
    // Holds the queue for the whole wait, even if its thread ends meanwhile.
    std::shared_ptr<Queue> target = w->queue;
    // On the owner's thread the procedure is called directly, ahead of anything queued.
    if (onThread(*target)) {
        lk.unlock();
        return callProc(hwnd, msg, mp1, mp2, MessageSource::Sent, std::this_thread::get_id());
    }
    if (target->dead)
        return nullptr;
    SendRec rec;
    rec.hwnd = hwnd;
    rec.msg = msg;
    rec.mp1 = mp1;
    rec.mp2 = mp2;
    return sendAndWait(lk, *target, rec);
}

// False again inside a send the procedure makes to a window of its own thread, since callProc then
// sets the source to Sent.
BOOL WinInSendMsg(HAB) { return self().context.source == MessageSource::SentOtherThread ? TRUE : FALSE; }

BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    std::shared_ptr<Queue> q = self().queue;
    if (!q || !pqmsg) {
        setLastError(q ? PMERR_INVALID_PARAMETERS_WIN : PMERR_NO_MSG_QUEUE);
        // The caller gets WM_QUIT along with FALSE, so a loop testing either one ends.
        if (pqmsg) {
            *pqmsg = QMSG{};
            pqmsg->msg = WM_QUIT;
        }
        return FALSE;
    }
    if (!nextMessage(*q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true, Wait::Message)) {
        *pqmsg = QMSG{};
        pqmsg->msg = WM_QUIT;
        return FALSE;
    }
    return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl)
{
    std::shared_ptr<Queue> q = self().queue;
    if (!q || !pqmsg) {
        setLastError(q ? PMERR_INVALID_PARAMETERS_WIN : PMERR_NO_MSG_QUEUE);
        return FALSE;
    }
    if (fl & ~PM_REMOVE) {
        setLastError(PMERR_INVALID_FLAG);
        return FALSE;
    }
    // Does not wait, yet it may serve sends and pump the toolkit on the way, so window procedures
    // can run inside a peek.
    return nextMessage(*q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, (fl & PM_REMOVE) != 0, Wait::No) ? TRUE
                                                                                                              : FALSE;
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg)
{
    if (!pqmsg || !pqmsg->hwnd)
        return nullptr;
    MRESULT result =
        callProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2, MessageSource::Posted, std::this_thread::get_id());
    if (pqmsg->msg != WM_CHAR)
        return result;
    // A key the window leaves (FALSE) goes up the owners until one takes it;
    // owners that own each other are asked once.
    std::vector<HWND> asked{pqmsg->hwnd};
    while (!result) {
        const HWND owner = WinQueryWindow(asked.back(), QW_OWNER);
        // If window 1 is owned by 2 and 2 by 1, the list holds 1 and 2 when 1 comes up again, and
        // the search ends.
        if (!owner || !WinIsWindow(0, owner) || std::find(asked.begin(), asked.end(), owner) != asked.end())
            break;
        asked.push_back(owner);
        // Sent rather than called, because an owner may belong to another thread.
        result = WinSendMsg(owner, WM_CHAR, pqmsg->mp1, pqmsg->mp2);
    }
    return result;
}

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout)
{
    State &st = state();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w) {
            setLastError(PMERR_INVALID_HWND);
            return 0;
        }
        q = w->queue;
        // At least 1 ms: a timer with period 0 would be due again at every look.
        const Clock::duration period = std::chrono::milliseconds(std::max<ULONG>(dtTimeout, 1));
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const Timer &t) { return t.hwnd == hwnd && t.id == idTimer; });
        if (it == q->timers.end()) {
            q->timers.push_back(Timer{hwnd, idTimer, period, Clock::now() + period});
        } else {
            // Starting a timer that is already running gives it the new period and counts from
            // now.
            it->period = period;
            it->due = Clock::now() + period;
        }
    }
    // The owner may be asleep until some later time and has to work out its wait again.
    wake(q);
    return 1;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    auto &timers = w->queue->timers;
    auto it =
        std::find_if(timers.begin(), timers.end(), [&](const Timer &t) { return t.hwnd == hwnd && t.id == idTimer; });
    if (it == timers.end()) {
        setLastError(PMERR_INVALID_TIMER);
        return FALSE;
    }
    // Ticks are made in nextMessage and not stored, so there is no leftover WM_TIMER to remove
    // from the queue.
    timers.erase(it);
    return TRUE;
}

namespace qxp {

bool runNestedLoop(const std::function<bool()> &done)
{
    std::shared_ptr<Queue> q = self().queue;
    if (!q)
        return false;
    QMSG m{};
    while (!done()) {
        // Waits once at most, so that done is asked again after each wake-up, even when no message
        // came of it.
        if (!nextMessage(*q, &m, 0, 0, 0, true, Wait::Once)) {
            if (q->dead)
                return false;
            continue;
        }
        if (m.msg == WM_QUIT) {
            // The quit belongs to the outer loop as well, so it goes back into the queue before
            // this loop ends.
            WinPostQueueMsg(q->handle, WM_QUIT, m.mp1, m.mp2);
            return false;
        }
        WinDispatchMsg(self().hab, &m);
    }
    return true;
}

// The procedure the class is registered with now, whatever WinSubclassWindow has put on the
// window.
PFNWP classProcedure(HWND hwnd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    return w ? w->cls->pfn : nullptr;
}

HMQ currentQueueHandle()
{
    const std::shared_ptr<Queue> &q = self().queue;
    return q ? q->handle : 0;
}

// An empty result tells the caller to do the work itself: the window is its own or does not exist.
std::optional<MRESULT> callOnOwner(HWND hwnd, const std::function<MRESULT()> &fn)
{
    if (std::shared_ptr<Queue> q = otherOwner(hwnd))
        return runOnOwner(q, fn);
    return std::nullopt;
}

bool takeMessage(QMSG *out, const Clock::time_point *until)
{
    std::shared_ptr<Queue> q = self().queue;
    if (!q)
        return false;
    // With until it sleeps once at most, so it can return false before that time has come.
    return nextMessage(*q, out, 0, 0, 0, true, until ? Wait::Once : Wait::No, until);
}

void pumpToolkit()
{
    std::shared_ptr<Queue> q = self().queue;
    if (q && q->gui)
        toolkitPump(false, false, {});
}

int pendingSends()
{
    std::shared_ptr<Queue> q = self().queue;
    if (!q)
        return 0;
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    return static_cast<int>(q->sends.size());
}

void setRemoteWindows(const RemoteWindows &remote)
{
    std::lock_guard<std::mutex> guard(win::gRemoteLock);
    win::gRemote = remote;
}

MessageOrigin currentMessageOrigin() { return self().context; }

}  // namespace qxp
