// Messages between threads: sends that wait for their answer, sends to windows
// and queues that are gone, sends in both directions at once, posts from many
// threads, and window calls made from a thread that does not own the window.
#include "pm.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using qxt::MsgLog;
using qxt::MsgRecord;

namespace {

// A thread with its own queue, one window and a message loop that runs
// until WM_QUIT.
class Worker {
public:
    // Returns only when the new thread has its queue and window: ready.get() blocks until made_ is
    // fulfilled. hab_, hmq_ and id_ are written before set_value, so the creating thread may read
    // id() as soon as it holds a Worker. With loop set to false the thread ends straight after
    // creating the window and destroys neither window nor queue.
    explicit Worker(qxt::MsgHandler handler = nullptr, bool loop = true)
    {
        std::promise<HWND> made_;
        auto ready = made_.get_future();
        thread_ = std::thread([this, handler, loop, &made_] {
            hab_ = WinInitialize(0);
            hmq_ = WinCreateMsgQueue(hab_, 0);
            id_ = std::this_thread::get_id();
            made_.set_value(qxt::createRecorder(log, HWND_OBJECT, 0, 0, 0, 0, 0, 0, 0, handler));
            if (loop)
                run();
        });
        hwnd = ready.get();
    }
    // Posts WM_QUIT even if quit() was called before; joinable() then keeps a thread that join()
    // already collected from being joined twice. The join has to come before the members go,
    // because the window on that thread still records into log.
    ~Worker()
    {
        quit();
        if (thread_.joinable())
            thread_.join();
    }
    void quit() { WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr); }
    void join() { thread_.join(); }
    std::thread::id id() const { return id_; }
    HWND hwnd = 0;
    MsgLog log;

private:
    // WinGetMsg returns FALSE for WM_QUIT, which ends the loop. The window and then its queue are
    // destroyed here, on the thread that created them.
    void run()
    {
        QMSG m;
        while (WinGetMsg(hab_, &m, 0, 0, 0))
            WinDispatchMsg(hab_, &m);
        WinDestroyWindow(hwnd);
        WinDestroyMsgQueue(hmq_);
    }
    HAB hab_ = 0;
    HMQ hmq_ = 0;
    std::thread::id id_;
    std::thread thread_;
};

class CrossThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
    }
    // Windows a test has destroyed itself are skipped, so made may hold handles that are no longer
    // valid.
    void TearDown() override
    {
        for (HWND h : made)
            if (WinIsWindow(hab, h))
                WinDestroyWindow(h);
        qxt::pumpIdle();
    }
    // Creation leaves messages of its own in the log. They are pumped out and cleared here, so a
    // test can compare log.all() with the exact list it expects.
    HWND mainWindow(MsgLog &log, qxt::MsgHandler handler = nullptr)
    {
        HWND h = qxt::createRecorder(log, HWND_DESKTOP, 0, 0, 50, 50, WS_VISIBLE, 0, 0, std::move(handler));
        made.push_back(h);
        qxt::pumpIdle();
        log.clear();
        return h;
    }
    // Runs fn on a new thread while this one handles its messages.
    template <typename T>
    T whilePumping(std::function<T()> fn)
    {
        // launch::async forces a real second thread. A deferred call would never report ready and
        // would run fn on this thread inside get().
        auto result = std::async(std::launch::async, fn);
        // wait_for(0s) only polls, so this thread goes on answering between checks. Blocking in
        // get() straight away would deadlock as soon as fn sends to a window owned here.
        EXPECT_TRUE(qxt::pumpUntil([&] { return result.wait_for(0s) == std::future_status::ready; }));
        return result.get();
    }
    HAB hab = 0;
    std::vector<HWND> made;
};

// Handler shared by most tests: it answers WM_USER + 1 with three times mp1 and returns true, and
// returns false for other messages to say it did not handle them. A result of 0 therefore shows
// that it did not answer, provided mp1 was not 0.
bool Triples(HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT *r)
{
    if (msg != WM_USER + 1)
        return false;
    *r = MRFROMLONG(LONGFROMMP(mp1) * 3);
    return true;
}

TEST_F(CrossThread, SendWaitsForTheOwnerAndReturnsItsResult)
{
    MsgLog log;
    const HWND h = mainWindow(log, [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *r) {
        // Checked inside the handler because the state exists only while the sent message is being
        // handled.
        if (msg == WM_USER + 1) {
            EXPECT_TRUE(WinInSendMsg(0));
        }
        return Triples(hwnd, msg, mp1, mp2, r);
    });
    // Written by the sending thread and read here only after whilePumping has returned; collecting
    // the future's result orders the two.
    std::thread::id sender;
    const ULONG got = whilePumping<ULONG>([&] {
        sender = std::this_thread::get_id();
        WinInitialize(0);
        const HMQ q = WinCreateMsgQueue(0, 0);
        const ULONG r = LONGFROMMR(WinSendMsg(h, WM_USER + 1, MPFROMLONG(14), nullptr));
        WinDestroyMsgQueue(q);
        return r;
    });
    EXPECT_EQ(got, 42u);
    // Compares the whole log, so one extra message fails the test as well as a wrong sender.
    EXPECT_EQ(log.all(), std::vector<MsgRecord>{qxt::sentFrom(sender, h, WM_USER + 1, MPFROMLONG(14))});
}

TEST_F(CrossThread, ThreadWithoutQueueMaySendToo)
{
    MsgLog log;
    const HWND h = mainWindow(log, Triples);
    // The lambda calls neither WinInitialize nor WinCreateMsgQueue, unlike the test above; 5 must
    // still come back as 15.
    EXPECT_EQ(whilePumping<ULONG>([&] { return LONGFROMMR(WinSendMsg(h, WM_USER + 1, MPFROMLONG(5), nullptr)); }), 15u);
}

TEST_F(CrossThread, SentMessagesAreHandledBeforePostedOnes)
{
    MsgLog log;
    const HWND h = mainWindow(log, Triples);
    std::thread worker([h] {
        WinInitialize(0);
        const HMQ q = WinCreateMsgQueue(0, 0);
        // Both posts are made before the send by the same thread. In plain order of arrival the
        // send would be handled third; the test wants it first.
        WinPostMsg(h, WM_USER + 2, MPFROMLONG(1), nullptr);
        WinPostMsg(h, WM_USER + 2, MPFROMLONG(2), nullptr);
        WinSendMsg(h, WM_USER + 1, MPFROMLONG(3), nullptr);
        WinDestroyMsgQueue(q);
    });
    // This thread reads nothing until the send is waiting behind the posts.
    for (int i = 0; i < 5000 && qxt::pendingSends() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    // One pending send means the worker is inside WinSendMsg, so both of its posts have already
    // been queued.
    ASSERT_EQ(qxt::pendingSends(), 1);
    qxt::pumpUntil([&] { return log.all().size() == 3; });
    worker.join();
    const auto got = log.all();
    ASSERT_EQ(got.size(), 3u);
    // Expected order is 3 (sent), 1, 2: the send overtakes the posts, while the posts keep their
    // order between themselves.
    EXPECT_EQ(got[0].msg, WM_USER + 1);
    EXPECT_EQ(got[0].source, qxt::MessageSource::SentOtherThread);
    EXPECT_EQ(got[1].mp1, MPFROMLONG(1));
    EXPECT_EQ(got[2].mp1, MPFROMLONG(2));
    EXPECT_EQ(got[2].source, qxt::MessageSource::Posted);
}

TEST_F(CrossThread, SendToAGoneWindowReturnsZero)
{
    Worker w(Triples);
    const HWND target = w.hwnd;
    // Shows first that the window answers, 2 giving 6, so that the zero further down can only come
    // from the window being gone.
    ASSERT_EQ(LONGFROMMR(WinSendMsg(target, WM_USER + 1, MPFROMLONG(2), nullptr)), 6u);
    w.quit();
    w.join();  // its loop destroyed the window and the queue
    EXPECT_EQ(WinSendMsg(target, WM_USER + 1, MPFROMLONG(2), nullptr), nullptr);
    EXPECT_FALSE(WinPostMsg(target, WM_USER + 1, nullptr, nullptr));
}

// The target's thread destroys its window or its queue while a send waits:
// the sender is let go with 0.
TEST_F(CrossThread, SendsWaitingOnAWindowOrQueueThatGoesReturnZero)
{
    // The first round destroys the window and then the queue; the second destroys only the queue,
    // with the window still in it.
    for (bool wholeQueue : {false, true}) {
        std::promise<HWND> made_;
        auto ready = made_.get_future();
        std::atomic<bool> handled{false};
        std::thread owner([&] {
            WinInitialize(0);
            const HMQ q = WinCreateMsgQueue(0, 0);
            MsgLog log;
            const HWND h = qxt::createRecorder(log, HWND_OBJECT, 0, 0, 0, 0, 0, 0, 0, Triples);
            made_.set_value(h);
            // The owner does not read its queue here, so the send cannot be answered. A nonzero
            // count tells it that the main thread is now waiting.
            while (qxt::pendingSends() == 0)
                std::this_thread::sleep_for(1ms);
            if (!wholeQueue)
                WinDestroyWindow(h);
            WinDestroyMsgQueue(q);
            // The log lives on this thread's stack, so what it saw is copied out before the thread
            // ends.
            handled = log.count(WM_USER + 1) > 0;
        });
        const HWND h = ready.get();
        // Triples would have answered 3, so a null result means the wait was broken off and not
        // that the handler replied.
        EXPECT_EQ(WinSendMsg(h, WM_USER + 1, MPFROMLONG(1), nullptr), nullptr) << wholeQueue;
        owner.join();
        EXPECT_FALSE(handled) << wholeQueue;
    }
}

TEST_F(CrossThread, ThreadThatEndedWithoutDestroyingItsQueueIsNotWaitedFor)
{
    std::promise<HWND> made_;
    auto ready = made_.get_future();
    // Static because nothing in this test destroys the window, which may thus outlive the test
    // body together with its reference to the log.
    static MsgLog log;
    std::thread owner([&] {
        WinInitialize(0);
        WinCreateMsgQueue(0, 0);
        made_.set_value(qxt::createRecorder(log, HWND_OBJECT, 0, 0, 0, 0, 0, 0, 0, Triples));
    });
    const HWND h = ready.get();
    // Joining before the send makes sure the thread has ended, with its window and queue left as
    // they were.
    owner.join();
    EXPECT_EQ(WinSendMsg(h, WM_USER + 1, MPFROMLONG(1), nullptr), nullptr);
    EXPECT_FALSE(WinPostMsg(h, WM_USER + 1, nullptr, nullptr));
}

// A sends to B; B's handler sends back to A's window before it answers.
TEST_F(CrossThread, NestedSendsBackToTheWaitingThread)
{
    MsgLog log;
    const HWND a = mainWindow(log, [](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT *r) {
        if (msg != WM_USER + 2)
            return false;
        *r = MRFROMLONG(LONGFROMMP(mp1) + 100);
        return true;
    });
    // A static can be used in the handler without a capture. It is set before the Worker starts
    // its thread, so the handler sees the right window.
    static HWND backTo;
    backTo = a;
    Worker b([](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT *r) {
        if (msg != WM_USER + 1)
            return false;
        const ULONG inner = LONGFROMMR(WinSendMsg(backTo, WM_USER + 2, mp1, nullptr));
        *r = MRFROMLONG(inner * 2);
        return true;
    });
    // The main thread waits in this send and must still handle the WM_USER + 2 that comes back to
    // it, or both threads would wait for each other. The value goes 1, then 101 from A's handler,
    // then 202 after B doubles it.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(b.hwnd, WM_USER + 1, MPFROMLONG(1), nullptr)), 202u);
    EXPECT_EQ(log.all(), std::vector<MsgRecord>{qxt::sentFrom(b.id(), a, WM_USER + 2, MPFROMLONG(1))});
}

TEST_F(CrossThread, SimultaneousSendsInBothDirections)
{
    MsgLog log;
    const HWND a = mainWindow(log, Triples);
    std::promise<HWND> made_;
    auto ready = made_.get_future();
    // Both threads count their mismatches here, hence atomic.
    std::atomic<int> wrong{0};
    std::atomic<bool> mainDone{false};
    constexpr int kRounds = 300;
    std::thread b([&] {
        WinInitialize(0);
        const HMQ q = WinCreateMsgQueue(0, 0);
        MsgLog blog;
        const HWND hb = qxt::createRecorder(blog, HWND_OBJECT, 0, 0, 0, 0, 0, 0, 0, Triples);
        made_.set_value(hb);
        for (int i = 0; i < kRounds; ++i)
            if (LONGFROMMR(WinSendMsg(a, WM_USER + 1, MPFROMLONG(i), nullptr)) != static_cast<ULONG>(3 * i))
                ++wrong;
        // Keep answering until the main thread is through.
        qxt::pumpUntil([&] { return mainDone.load(); }, 20000);
        // The window must stay until the main thread's last send: destroyed sooner, it would make
        // the remaining ones return 0 and count as wrong.
        WinDestroyWindow(hb);
        WinDestroyMsgQueue(q);
    });
    const HWND hb = ready.get();
    // Starting at 1000 keeps the answers of the two directions apart: 3000 to 3897 here, 0 to 897
    // on the other thread. A reply handed to the wrong sender therefore shows up as wrong.
    for (int i = 0; i < kRounds; ++i)
        if (LONGFROMMR(WinSendMsg(hb, WM_USER + 1, MPFROMLONG(i + 1000), nullptr)) !=
            static_cast<ULONG>(3 * (i + 1000)))
            ++wrong;
    mainDone = true;
    // The other thread may still have rounds to go, and each of them needs this thread to answer.
    // Joining without pumping first could block for good.
    qxt::pumpUntil([&] { return log.count(WM_USER + 1) == kRounds; }, 20000);
    b.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(log.count(WM_USER + 1), static_cast<std::size_t>(kRounds));
}

TEST_F(CrossThread, PostsFromManyThreadsKeepEachThreadsOrder)
{
    MsgLog log;
    const HWND h = mainWindow(log);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([h, t] {
            for (int i = 0; i < kEach; ++i)
                WinPostMsg(h, WM_USER + 3, MPFROMLONG(static_cast<ULONG>(t)), MPFROMLONG(static_cast<ULONG>(i)));
        });
    // Pumps while the posters are still running, until 4 * 500 = 2000 messages have arrived.
    EXPECT_TRUE(qxt::pumpUntil([&] { return log.count(WM_USER + 3) == kThreads * kEach; }));
    for (auto &p : posters)
        p.join();
    // Starts at -1 so that the first message of each thread, number 0, already fits the rule "last
    // plus one".
    std::vector<long> last(kThreads, -1);
    for (const MsgRecord &r : log.only({WM_USER + 3})) {
        const ULONG t = LONGFROMMP(r.mp1);
        // Has to be an ASSERT, since t is used as an index into last just below. The order between
        // different threads is left open.
        ASSERT_LT(t, static_cast<ULONG>(kThreads));
        EXPECT_EQ(static_cast<long>(LONGFROMMP(r.mp2)), last[t] + 1);
        last[t] = static_cast<long>(LONGFROMMP(r.mp2));
    }
}

TEST_F(CrossThread, APostWakesAWaitingGetMsgOnEitherThread)
{
    MsgLog log;
    const HWND h = mainWindow(log);
    // The delay gives this thread time to be waiting in WinGetMsg when the post arrives.
    std::thread poster([h] {
        std::this_thread::sleep_for(30ms);
        WinPostMsg(h, WM_USER + 4, nullptr, nullptr);
    });
    QMSG m;
    // Calls WinGetMsg directly and does not dispatch, so the result is checked in m and not in the
    // log.
    ASSERT_TRUE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, WM_USER + 4);
    poster.join();

    Worker w;
    std::this_thread::sleep_for(20ms);  // let it fall asleep in WinGetMsg
    WinPostMsg(w.hwnd, WM_USER + 5, nullptr, nullptr);
    EXPECT_TRUE(qxt::pumpUntil([&] { return w.log.count(WM_USER + 5) == 1; }));
}

TEST_F(CrossThread, TimersOfAnotherThreadTickInItsOwnLoop)
{
    Worker w;
    // Started from the main thread for a window of the worker; the sender check at the end shows
    // on which thread the ticks were handled.
    ASSERT_TRUE(WinStartTimer(0, w.hwnd, 7, 5));
    EXPECT_TRUE(qxt::pumpUntil([&] { return w.log.count(WM_TIMER) >= 2; }));
    const auto ticks = w.log.only({WM_TIMER});
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0].mp1, MPFROMLONG(7));
    EXPECT_EQ(ticks[0].source, qxt::MessageSource::Posted);
    EXPECT_EQ(ticks[0].sender, w.id());
}

// Window calls made by another thread run on the window's own thread, as a
// player thread re-enabling the main window does.
TEST_F(CrossThread, WindowCallsFromAnotherThreadRunOnTheOwnersThread)
{
    MsgLog log;
    const HWND h = mainWindow(log);
    const std::thread::id mainId = std::this_thread::get_id();
    // The calls are chained with &&, so the first one that fails stops the rest and ok becomes
    // false. This thread pumps meanwhile, which is what lets them run here.
    const bool ok = whilePumping<bool>([&] {
        return WinEnableWindow(h, FALSE) && WinSetWindowPos(h, 0, 3, 4, 60, 70, SWP_MOVE | SWP_SIZE) &&
               WinSetWindowText(h, "from afar") && WinShowWindow(h, FALSE);
    });
    EXPECT_TRUE(ok);
    // Looked at from the main thread, because Qt allows widgets to be used only on the GUI thread.
    QWidget *w = qxp::windowWidget(h);
    EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(60, 70));
    EXPECT_EQ(w->windowTitle(), "from afar");
    const auto enables = log.only({WM_ENABLE});
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].sender, mainId);
}

TEST_F(CrossThread, InvalidatingFromAnotherThreadPaintsOnTheOwnersThread)
{
    MsgLog log;
    const HWND h = mainWindow(log);
    const RECTL rc{1, 2, 3, 4};
    EXPECT_TRUE(whilePumping<bool>([&] { return WinInvalidateRect(h, &rc, FALSE) != FALSE; }));
    // The paint arrives through the queue, so it takes a further pump after the call has returned.
    EXPECT_TRUE(qxt::pumpUntil([&] { return log.count(WM_PAINT) == 1; }));
    EXPECT_EQ(log.only({WM_PAINT})[0].source, qxt::MessageSource::Posted);
}

// A modal loop inside a window procedure keeps answering other threads.
TEST_F(CrossThread, ANestedLoopServesSendsFromOtherThreads)
{
    static bool done;
    // Reset here because a static keeps its value when the test is repeated in one process.
    done = false;
    MsgLog log;
    const HWND h = mainWindow(log, [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *r) {
        if (msg == WM_USER + 9) {
            // Keeps the handler of WM_USER + 9 on the stack until done is set, which only the
            // WM_USER + 10 branch does.
            EXPECT_TRUE(qxp::runNestedLoop([] { return done; }));
            return true;
        }
        if (msg == WM_USER + 10) {
            done = true;
            return true;
        }
        return Triples(hwnd, msg, mp1, mp2, r);
    });
    // Only queued here; the nested loop starts once pumpUntil below dispatches it.
    WinPostMsg(h, WM_USER + 9, nullptr, nullptr);
    std::thread worker([h] {
        std::this_thread::sleep_for(20ms);
        // The worker gets past this line only if the nested loop answers the send. It then passes
        // the answer, 4 * 3 = 12, on in the message that ends that loop.
        const ULONG r = LONGFROMMR(WinSendMsg(h, WM_USER + 1, MPFROMLONG(4), nullptr));
        WinPostMsg(h, WM_USER + 10, MPFROMLONG(r), nullptr);
    });
    EXPECT_TRUE(qxt::pumpUntil([&] { return done; }));
    worker.join();
    const auto finish = log.only({WM_USER + 10});
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(finish[0].mp1, MPFROMLONG(12));
}

}  // namespace
