// Timers: WM_TIMER with its id, restarting with a new period, no pile-up while
// the thread is busy, stopping, and timers that go with their window.
#include "pm.h"
#include "msglog.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using qxt::MsgLog;
using qxt::MsgRecord;

namespace {

class Timers : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        // The log is a member of the fixture, so it is still there when TearDown destroys the
        // window.
        hwnd = qxt::createRecorder(log, HWND_OBJECT, 0, 0, 0, 0, 0);
        ASSERT_NE(hwnd, NULLHANDLE);
        log.clear();
    }
    void TearDown() override
    {
        if (WinIsWindow(hab, hwnd))
            WinDestroyWindow(hwnd);
        qxt::pumpIdle();
    }
    HAB hab = 0;
    HWND hwnd = 0;
    MsgLog log;
};

TEST_F(Timers, EachTimerTicksWithItsIdInMp1)
{
    // Id 0 is a valid timer, so it runs beside id 2 to show that neither hides the other.
    ASSERT_TRUE(WinStartTimer(hab, hwnd, 0, 5));
    ASSERT_TRUE(WinStartTimer(hab, hwnd, 2, 5));
    ASSERT_TRUE(qxt::pumpUntil([&] {
        bool zero = false, two = false;
        for (const MsgRecord &r : log.only({WM_TIMER})) {
            zero = zero || r.mp1 == MPFROMLONG(0);
            two = two || r.mp1 == MPFROMLONG(2);
        }
        return zero && two;
    }));
    for (const MsgRecord &r : log.only({WM_TIMER})) {
        EXPECT_EQ(r.hwnd, hwnd);
        EXPECT_EQ(r.source, qxt::MessageSource::Posted);
        EXPECT_TRUE(r.mp1 == MPFROMLONG(0) || r.mp1 == MPFROMLONG(2));
    }
}

TEST_F(Timers, StartingARunningTimerAgainChangesItsPeriod)
{
    // 600000 milliseconds are ten minutes, so three ticks can come in time only from the second
    // period.
    ASSERT_TRUE(WinStartTimer(hab, hwnd, 1, 600000));
    ASSERT_TRUE(WinStartTimer(hab, hwnd, 1, 5));
    // With the first period nothing would come before the time-out.
    EXPECT_TRUE(qxt::pumpUntil([&] { return log.count(WM_TIMER) >= 3; }));
}

TEST_F(Timers, TicksDoNotPileUpWhileTheThreadIsBusy)
{
    ASSERT_TRUE(WinStartTimer(hab, hwnd, 1, 50));
    std::this_thread::sleep_for(600ms);  // a dozen periods without reading the queue
    QMSG m;
    int ticks = 0;
    // Messages are removed but not dispatched, so the ticks are counted here and not in the log.
    // 600 / 50 makes about twelve periods, of which one tick may remain.
    while (WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE))
        if (m.msg == WM_TIMER)
            ++ticks;
    EXPECT_EQ(ticks, 1);
}

TEST_F(Timers, StoppedTimersAndTimersOfDestroyedWindowsAreGone)
{
    ASSERT_TRUE(WinStartTimer(hab, hwnd, 4, 2));
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_TIMER) >= 1; }));
    ASSERT_TRUE(WinStopTimer(hab, hwnd, 4));
    // Stopping reports failure both for a timer already stopped and for an id that was never
    // started.
    EXPECT_FALSE(WinStopTimer(hab, hwnd, 4));
    EXPECT_FALSE(WinStopTimer(hab, hwnd, 99));
    log.clear();
    // Long enough for about fifteen periods of 2 ms, had the timer gone on.
    qxt::pumpFor(30);
    EXPECT_EQ(log.count(WM_TIMER), 0u);

    ASSERT_TRUE(WinStartTimer(hab, hwnd, 5, 2));
    // hwnd is about to name a new window, so the old handle is kept for the last check.
    const HWND gone = hwnd;
    WinDestroyWindow(hwnd);
    MsgLog next;
    hwnd = qxt::createRecorder(next, HWND_OBJECT, 0, 0, 0, 0, 0);
    qxt::pumpFor(30);
    // A leftover tick that reached the new window instead of the old one would be counted here.
    EXPECT_EQ(next.count(WM_TIMER), 0u);
    EXPECT_FALSE(WinStopTimer(hab, gone, 5));
}

}  // namespace
