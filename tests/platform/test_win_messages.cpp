// Messages on one thread: order of posted, paint and timer messages, peeking,
// WM_QUIT, nested loops, painting through the backing image, and the toolkit's
// events while the loop waits.
#include "pm.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "render.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

using qxt::MsgLog;
using qxt::MsgRecord;

namespace {

// Runs window messages through the queue of a single thread and checks what a recording window
// saw. A test makes its windows with recorder(), lets the queue run dry, clears the log, triggers
// something, pumps again and compares the log with the expected records. Windows made on the way
// are kept in a list that TearDown destroys, and the queue is emptied last, so neither a window
// nor a pending WM_QUIT reaches the next test.
class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = qxt::testHab();
        hmq = qxt::testQueue();
        ASSERT_NE(hmq, NULLHANDLE);
        qxt::pumpIdle();
    }
    void TearDown() override
    {
        // A test may list a parent before its child, as the hidden window test does. Destroying
        // the parent takes the child with it, so the handle has to be checked before it is used.
        for (HWND h : made)
            if (WinIsWindow(hab, h))
                WinDestroyWindow(h);
        // Leave nothing queued for the next test.
        QMSG m;
        // Peeking with PM_REMOVE also takes a WM_QUIT, which would otherwise end the first
        // WinGetMsg loop of the next test. It runs after the windows are gone, so whatever their
        // destruction queued is removed too.
        while (WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE))
            ;
    }
    // The handler returns true when it has dealt with a message, with its answer in the result
    // pointer, and false to leave the message to default processing. Tests that need no painting
    // pass HWND_OBJECT, no size and style 0.
    HWND recorder(MsgLog &log, HWND parent = HWND_DESKTOP, LONG cx = 100, LONG cy = 50, ULONG style = WS_VISIBLE,
                  qxt::MsgHandler handler = nullptr)
    {
        HWND h = qxt::createRecorder(log, parent, 0, 0, cx, cy, style, 0, 0, std::move(handler));
        made.push_back(h);
        return h;
    }
    HAB hab = 0;
    HMQ hmq = 0;
    std::vector<HWND> made;
};

// Takes the update region the way a WM_PAINT handler does.
bool Paints(HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT *result)
{
    if (msg != WM_PAINT)
        return false;
    RECTL rc;
    // WM_PAINT is generated for as long as the window has an update region. WinBeginPaint empties
    // that region, so a handler that returned true without this pair would be asked to paint again
    // and again.
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rc);
    WinEndPaint(hps);
    *result = nullptr;
    return true;
}

TEST_F(Messages, PostedMessagesArriveInOrderBeforePaintAndTimer)
{
    MsgLog log;
    const HWND h = recorder(log, HWND_DESKTOP, 100, 50, WS_VISIBLE, Paints);
    // Gets the first paint of the new window out of the way, so that the one counted below comes
    // from WinInvalidateRect.
    qxt::pumpIdle();
    log.clear();
    // Queued first, but delivered only when nothing else is.
    WinInvalidateRect(h, nullptr, FALSE);
    WinStartTimer(hab, h, 3, 1);
    QMSG m;
    WinPeekMsg(hab, &m, 0, 0, 0, PM_NOREMOVE);  // let the timer become due
    qxt::pumpFor(5);
    log.clear();
    WinInvalidateRect(h, nullptr, FALSE);
    // These are queued after the invalidation and with the timer running, yet must come out first:
    // posted messages rank above WM_PAINT, and WM_PAINT above WM_TIMER.
    for (ULONG i = 1; i <= 3; ++i)
        WinPostMsg(h, WM_USER + i, MPFROMLONG(i), nullptr);
    std::vector<QMSG> got;
    // The timer keeps firing, so the loop has to stop by count: three posted messages, one paint
    // and one timer tick. An early WM_QUIT would leave fewer than five and fail the size check.
    while (got.size() < 5 && WinGetMsg(hab, &m, 0, 0, 0)) {
        got.push_back(m);
        WinDispatchMsg(hab, &m);
    }
    // Stopped before the first ASSERT, which would leave the test at once and skip this call.
    WinStopTimer(hab, h, 3);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].msg, WM_USER + 1);
    EXPECT_EQ(got[1].msg, WM_USER + 2);
    EXPECT_EQ(got[2].msg, WM_USER + 3);
    EXPECT_EQ(got[3].msg, WM_PAINT);
    EXPECT_EQ(got[4].msg, WM_TIMER);
    // For WM_TIMER, mp1 carries the id given to WinStartTimer, here 3.
    EXPECT_EQ(LONGFROMMP(got[4].mp1), 3u);
    // The loop above checked what came off the queue. This checks that dispatching handed the same
    // five messages to the window, once and in the same order.
    const std::vector<MsgRecord> want{
        qxt::posted(h, WM_USER + 1, MPFROMLONG(1)), qxt::posted(h, WM_USER + 2, MPFROMLONG(2)),
        qxt::posted(h, WM_USER + 3, MPFROMLONG(3)), qxt::posted(h, WM_PAINT), qxt::posted(h, WM_TIMER, MPFROMLONG(3))};
    EXPECT_EQ(log.all(), want);
}

TEST_F(Messages, SameThreadSendIsACallWithItsResult)
{
    MsgLog log;
    const HWND h = recorder(log, HWND_OBJECT, 0, 0, 0, [](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT *r) {
        if (msg != WM_USER + 1)
            return false;
        *r = MRFROMLONG(LONGFROMMP(mp1) * 2);
        return true;
    });
    // Creating the window already sends it messages, which would spoil the exact comparison below.
    log.clear();
    // The send returns what the handler stored: 21 goes in, 42 comes back, with no pumping in
    // between. The log marks the record as sent, not posted.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(h, WM_USER + 1, MPFROMLONG(21), nullptr)), 42u);
    EXPECT_EQ(log.all(), std::vector<MsgRecord>{qxt::sent(h, WM_USER + 1, MPFROMLONG(21))});
    EXPECT_FALSE(WinInSendMsg(hab));
}

TEST_F(Messages, PeekWithAndWithoutRemoving)
{
    MsgLog log;
    const HWND a = recorder(log, HWND_OBJECT, 0, 0, 0);
    const HWND b = recorder(log, HWND_OBJECT, 0, 0, 0);
    WinPostMsg(a, WM_USER + 1, nullptr, nullptr);
    WinPostMsg(b, WM_USER + 2, nullptr, nullptr);
    WinPostMsg(a, WM_USER + 30, nullptr, nullptr);
    QMSG m;
    ASSERT_TRUE(WinPeekMsg(hab, &m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.msg, WM_USER + 1);
    ASSERT_TRUE(WinPeekMsg(hab, &m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.msg, WM_USER + 1) << "not removed, so still first";
    // Filters: by window, and by a range of message numbers.
    ASSERT_TRUE(WinPeekMsg(hab, &m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.msg, WM_USER + 2);
    // The message WM_USER + 1 is still at the head of the queue but lies outside the range 10 to
    // 40, so the search passes over it and finds WM_USER + 30.
    ASSERT_TRUE(WinPeekMsg(hab, &m, 0, WM_USER + 10, WM_USER + 40, PM_REMOVE));
    EXPECT_EQ(m.msg, WM_USER + 30);
    ASSERT_TRUE(WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.msg, WM_USER + 1);
    EXPECT_FALSE(WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(WinPeekMsg(hab, &m, 0, 0, 0, 0x80));
    // The log was not cleared after the two windows were made, so a couple of records are allowed.
    // Dispatching the three posted messages would push it past two.
    EXPECT_TRUE(log.all().size() <= 2u) << "peeking dispatches nothing";
}

TEST_F(Messages, QuitEndsGetMsgAndQueueMessagesHaveNoWindow)
{
    QMSG m;
    ASSERT_TRUE(WinPostQueueMsg(hmq, WM_USER + 9, MPFROMLONG(5), nullptr));
    ASSERT_TRUE(WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr));
    ASSERT_TRUE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.hwnd, NULLHANDLE);
    EXPECT_EQ(m.msg, WM_USER + 9);
    // A message posted to the queue has no window, so there is no procedure to call and the answer
    // is 0.
    EXPECT_EQ(WinDispatchMsg(hab, &m), nullptr);
    // WinGetMsg returns FALSE for WM_QUIT but still fills in the message, which is why m can be
    // examined afterwards.
    EXPECT_FALSE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, WM_QUIT);
    EXPECT_FALSE(WinPostQueueMsg(0x7777, WM_USER, nullptr, nullptr));
}

TEST_F(Messages, DefaultCloseHandlingPostsQuit)
{
    MsgLog log;
    const HWND h = recorder(log, HWND_OBJECT, 0, 0, 0);
    WinPostMsg(h, WM_CLOSE, nullptr, nullptr);
    QMSG m;
    int n = 0;
    // The recorder has no handler, so WM_CLOSE goes to the default procedure, which posts WM_QUIT.
    // The counter stops the test from spinning if other messages keep coming; m would then not
    // hold WM_QUIT and the next check would fail.
    while (WinGetMsg(hab, &m, 0, 0, 0) && ++n < 10)
        WinDispatchMsg(hab, &m);
    EXPECT_EQ(m.msg, WM_QUIT);
    EXPECT_EQ(log.count(WM_CLOSE), 1u);
}

TEST_F(Messages, PaintComesOnceWithTheUnionOfInvalidRectangles)
{
    static std::vector<RECTL> painted;
    // The vector is static and outlives the test, so a repeated run in the same process must start
    // by emptying it.
    painted.clear();
    MsgLog log;
    const HWND h =
        recorder(log, HWND_DESKTOP, 100, 50, WS_VISIBLE, [](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT *) {
            if (msg != WM_PAINT)
                return false;
            RECTL rc;
            // The inner call fills rc before WinEndPaint runs, so the rectangle can still be read
            // after painting has ended.
            WinEndPaint(WinBeginPaint(hwnd, NULLHANDLE, &rc));
            painted.push_back(rc);
            return true;
        });
    qxt::pumpIdle();
    painted.clear();
    // A RECTL lists left, bottom, right, top. The smallest rectangle around both is {10, 5, 40,
    // 20}: left and top come from a, bottom and right from b.
    const RECTL a{10, 10, 20, 20}, b{30, 5, 40, 15};
    WinInvalidateRect(h, &a, FALSE);
    WinInvalidateRect(h, &b, FALSE);
    qxt::pumpIdle();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].xLeft, 10);
    EXPECT_EQ(painted[0].yBottom, 5);
    EXPECT_EQ(painted[0].xRight, 40);
    EXPECT_EQ(painted[0].yTop, 20);
    // Painting has emptied the update region, so another round must bring no second WM_PAINT.
    qxt::pumpIdle();
    EXPECT_EQ(painted.size(), 1u);
    // Clipped to the window.
    const RECTL big{-10, -10, 500, 500};
    // The window is 100 by 50, so -10 on the left becomes 0 and 500 at the top becomes 50.
    WinInvalidateRect(h, &big, FALSE);
    qxt::pumpIdle();
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[1].xLeft, 0);
    EXPECT_EQ(painted[1].yTop, 50);
}

TEST_F(Messages, UnhandledPaintIsValidatedByTheDefaultProcedure)
{
    MsgLog log;
    const HWND h = recorder(log);
    qxt::pumpIdle();
    log.clear();
    WinInvalidateRect(h, nullptr, FALSE);
    // If the default procedure left the update region in place, WM_PAINT would keep coming back;
    // the small limit on the pumped count catches that.
    EXPECT_LT(qxt::pumpIdle(), 5);
    EXPECT_EQ(log.count(WM_PAINT), 1u);
    RECTL rc;
    EXPECT_FALSE(WinQueryUpdateRect(h, &rc));
}

TEST_F(Messages, HiddenWindowsAreNotPaintedAndShowingInvalidates)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 100, 50, WS_VISIBLE, Paints);
    const HWND child = recorder(log, top, 20, 20, 0, Paints);
    qxt::pumpIdle();
    log.clear();
    // TRUE asks for the children as well, yet the child was made without WS_VISIBLE, so just the
    // parent may be painted.
    WinInvalidateRect(top, nullptr, TRUE);
    qxt::pumpIdle();
    EXPECT_EQ(log.only({WM_PAINT}), std::vector<MsgRecord>{qxt::posted(top, WM_PAINT)});
    log.clear();
    WinShowWindow(child, TRUE);
    qxt::pumpIdle();
    EXPECT_EQ(log.only({WM_PAINT}), std::vector<MsgRecord>{qxt::posted(child, WM_PAINT)});
    log.clear();
    WinInvalidateRect(top, nullptr, FALSE);
    qxt::pumpIdle();
    EXPECT_EQ(log.only({WM_PAINT}), std::vector<MsgRecord>{qxt::posted(top, WM_PAINT)}) << "children not asked for";
}

TEST_F(Messages, SyncPaintWindowsPaintBeforeInvalidateReturns)
{
    // The window procedure is a plain function pointer and can capture nothing, so the counter has
    // to be static.
    static int paints = 0;
    struct Local {
        static MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WM_PAINT) {
                ++paints;
                RECTL rc;
                WinEndPaint(WinBeginPaint(hwnd, NULLHANDLE, &rc));
                return nullptr;
            }
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    };
    // Synchronous painting is a style of the window class, so this test registers a class of its
    // own instead of using recorder().
    ASSERT_TRUE(WinRegisterClass(hab, "QXTestSync", Local::Proc, CS_SYNCPAINT, 0));
    const HWND h =
        WinCreateWindow(HWND_DESKTOP, "QXTestSync", "", WS_VISIBLE, 0, 0, 30, 30, 0, HWND_TOP, 0, nullptr, nullptr);
    // Not made by recorder(), so it must be added by hand for TearDown to destroy it.
    made.push_back(h);
    EXPECT_EQ(paints, 1) << "painted as it appeared";
    WinInvalidateRect(h, nullptr, FALSE);
    EXPECT_EQ(paints, 2);
    qxt::pumpIdle();
    // The immediate paint emptied the update region; nothing may be left for the queue to paint a
    // second time.
    EXPECT_EQ(paints, 2);
}

// What the procedure draws lands in the image the widget shows, row 0 at the bottom.
TEST_F(Messages, TheWidgetShowsTheImageWithTheBottomRowAtYZero)
{
    MsgLog log;
    const HWND h = recorder(log, HWND_DESKTOP, 40, 30, WS_VISIBLE, [](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT *) {
        if (msg != WM_PAINT)
            return false;
        RECTL rc;
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rc);
        WinFillRect(hps, &rc, CLR_BLACK);
        // The right and top edges are exclusive: {0, 0, 40, 1} covers the one row y = 0. It is
        // drawn after the black fill, which would otherwise cover it.
        const RECTL bottomRow{0, 0, 40, 1};
        WinFillRect(hps, &bottomRow, CLR_RED);
        WinEndPaint(hps);
        return true;
    });
    qxt::pumpIdle();
    const QImage shown = qxt::renderWindow(h);
    ASSERT_EQ(shown.height(), 30);
    EXPECT_EQ(qxt::pixelAt(shown, 5, 0), 0xFF0000u);
    EXPECT_EQ(qxt::pixelAt(shown, 5, 1), 0x000000u);
    EXPECT_EQ(qxt::pixelAt(shown, 5, 29), 0x000000u);
    // Drawing outside WM_PAINT reaches the screen as well.
    const HPS hps = WinGetPS(h);
    // In a window 30 high the topmost row is y = 29, so the rectangle runs from 29 up to, but not
    // including, 30.
    const RECTL top{0, 29, 40, 30};
    WinFillRect(hps, &top, CLR_GREEN);
    WinReleasePS(hps);
    EXPECT_EQ(qxt::pixelAt(qxt::renderWindow(h), 5, 29), 0x00FF00u);
}

TEST_F(Messages, NestedLoopRunsPostedMessagesUntilDone)
{
    static bool done;
    done = false;
    static std::vector<ULONG> order;
    order.clear();
    MsgLog log;
    const HWND h = recorder(log, HWND_OBJECT, 0, 0, 0, [](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT *) {
        // Messages below WM_USER, such as those of creation, go to default processing and stay out
        // of the order list.
        if (msg < WM_USER)
            return false;
        order.push_back(msg);
        if (msg == WM_USER + 1) {
            // A modal dialog would run here.
            WinPostMsg(hwnd, WM_USER + 2, nullptr, nullptr);
            WinPostMsg(hwnd, WM_USER + 3, nullptr, nullptr);
            // The nested loop calls this same handler again for the two messages just posted. The
            // one numbered WM_USER + 3 sets done, the loop returns true, and the 0 pushed next
            // shows that the outer call resumed after both.
            EXPECT_TRUE(qxp::runNestedLoop([] { return done; }));
            order.push_back(0);
        }
        if (msg == WM_USER + 3)
            done = true;
        return true;
    });
    WinPostMsg(h, WM_USER + 1, nullptr, nullptr);
    qxt::pumpIdle();
    EXPECT_EQ(order, (std::vector<ULONG>{WM_USER + 1, WM_USER + 2, WM_USER + 3, 0}));
}

TEST_F(Messages, QuitInANestedLoopEndsItAndReachesTheOuterLoop)
{
    QMSG m;
    WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    // The condition never becomes true, so WM_QUIT alone can end this loop, and the false result
    // tells it apart from a loop that finished.
    EXPECT_FALSE(qxp::runNestedLoop([] { return false; }));
    // The nested loop must leave WM_QUIT behind for the outer one; if it were swallowed, this call
    // would wait for a message.
    EXPECT_FALSE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, WM_QUIT);
}

// A toolkit event arriving while the loop sleeps runs at once.
TEST_F(Messages, ToolkitEventsRunWhileGetMsgWaits)
{
    MsgLog log;
    const HWND h = recorder(log, HWND_OBJECT, 0, 0, 0);
    // The queue holds nothing for this window when WinGetMsg starts to wait. The post comes from a
    // toolkit timer, so the call returns with it just when toolkit events are served during the
    // wait.
    QTimer::singleShot(20, [h] { WinPostMsg(h, WM_USER + 4, nullptr, nullptr); });
    QMSG m;
    ASSERT_TRUE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, WM_USER + 4);
}

// Inside a loop of the toolkit's own (a file dialog's), queued messages still run.
TEST_F(Messages, ForeignToolkitLoopsRunQueuedMessages)
{
    MsgLog log;
    const HWND h = recorder(log, HWND_OBJECT, 0, 0, 0);
    QEventLoop loop;
    WinPostMsg(h, WM_USER + 5, nullptr, nullptr);
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    // Nobody calls WinGetMsg while this runs, so the posted message has to be delivered from
    // within the toolkit's loop before the timer ends it after 50 ms.
    loop.exec();
    EXPECT_EQ(log.count(WM_USER + 5), 1u);
    // WM_QUIT is left for the program's own loop.
    WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    QMSG m;
    EXPECT_FALSE(WinGetMsg(hab, &m, 0, 0, 0));
}

// A procedure that throws while the toolkit delivers an event (a queued
// message in a loop of the toolkit's own, a send from a toolkit timer) is
// reported on stderr; its message answers 0 and the loop goes on.
TEST_F(Messages, AProcedureThatThrowsInsideToolkitEventsIsLoggedAndTheLoopGoesOn)
{
    enum class Via { ForeignLoop, TimerSend };
    struct Case {
        const char *what;
        Via via;
        bool standard;
        const char *logged;
    };
    const Case cases[] = {
        {"a posted message in a toolkit loop", Via::ForeignLoop, true, "threw: bad state"},
        {"a send from a toolkit timer", Via::TimerSend, true, "threw: bad state"},
        {"something not an exception class", Via::TimerSend, false, "the window procedure threw"},
    };
    for (const Case &c : cases) {
        MsgLog log;
        // Copied so that the handler holds its own value: the windows live until TearDown, after
        // the case table of this test is gone.
        const bool standard = c.standard;
        const HWND h = recorder(log, HWND_OBJECT, 0, 0, 0, [standard](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *r) {
            if (msg != WM_USER + 6)
                return false;
            if (standard)
                throw std::runtime_error("bad state");
            throw 42;
        });
        // Starts as 7 so that the 0 expected later must have been written by the failed send.
        MRESULT answer = MRFROMLONG(7);
        QEventLoop loop;
        testing::internal::CaptureStderr();
        if (c.via == Via::ForeignLoop)
            WinPostMsg(h, WM_USER + 6, nullptr, nullptr);
        else
            QTimer::singleShot(0, &loop, [h, &answer] { answer = WinSendMsg(h, WM_USER + 6, nullptr, nullptr); });
        // The quit comes 50 ms later, after the message or the zero delay timer has had its turn.
        // The loop object is the context of the timer, so the timer cannot call it once it is
        // destroyed.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.count(WM_USER + 6), 1u) << c.what;
        EXPECT_NE(err.find(c.logged), std::string::npos) << c.what << ": " << err;
        // A posted message has no caller waiting for an answer, so the result is checked for the
        // send alone.
        if (c.via == Via::TimerSend) {
            EXPECT_EQ(answer, nullptr) << c.what;
        }
        // The same kind of loop still delivers.
        WinPostMsg(h, WM_USER + 7, nullptr, nullptr);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(log.count(WM_USER + 7), 1u) << c.what;
        // The throw must not leave the record of the message being handled in place, or later code
        // would believe it still runs inside that message.
        EXPECT_EQ(qxp::currentMessageOrigin().source, qxp::MessageSource::None) << c.what;
    }
}

TEST_F(Messages, TheImageFollowsTheWindowSizeAndKeepsItsLowerLeft)
{
    MsgLog log;
    const HWND h = recorder(log, HWND_DESKTOP, 20, 10, WS_VISIBLE, Paints);
    // Takes the paint due from creation, so that the update region found at the end comes from the
    // resize.
    qxt::pumpIdle();
    const HPS hps = WinGetPS(h);
    const RECTL all{0, 0, 20, 10}, corner{0, 0, 1, 1};
    WinFillRect(hps, &all, CLR_BLACK);
    WinFillRect(hps, &corner, CLR_RED);
    WinReleasePS(hps);
    // With SWP_SIZE alone the position arguments are ignored; the window grows from 20 by 10 to 30
    // by 25.
    ASSERT_TRUE(WinSetWindowPos(h, 0, 0, 0, 30, 25, SWP_SIZE));
    const QImage *img = qxp::windowImage(h);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->size(), QSize(30, 25));
    LONG cx = 0, cy = 0;
    EXPECT_TRUE(qxp::windowSize(h, &cx, &cy));
    EXPECT_EQ(cx, 30);
    EXPECT_EQ(cy, 25);
    // The red pixel stays at (0, 0) although 15 rows were added. Had the image kept its upper left
    // corner instead, the pixel would now be at y = 15.
    EXPECT_EQ(qxt::pixelAt(qxt::windowPixels(h), 0, 0), 0xFF0000u);
    EXPECT_EQ(qxt::pixelAt(qxt::windowPixels(h), 1, 0), 0x000000u);
    RECTL rc;
    EXPECT_TRUE(WinQueryUpdateRect(h, &rc)) << "a resized window is repainted";
    // For a handle that belongs to no window, the size query reports false and the image query
    // gives a null pointer.
    EXPECT_FALSE(qxp::windowSize(0x00420007u, &cx, &cy));
    EXPECT_EQ(qxp::windowImage(0x00420007u), nullptr);
}

}  // namespace
