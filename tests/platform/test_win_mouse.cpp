// Mouse input: the message sequences of clicks, drags, double clicks and the
// right button, window coordinates with y up, capture, clicks passed on to the
// parent, and moving a window by its body.
#include "pm.h"
#include "mouse.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

using qxt::MsgLog;
using qxt::MsgRecord;

namespace {

// Packs the two coordinates as signed shorts, since a captured mouse can report positions left of
// or below the window, such as (-40, -30).
MPARAM pt(LONG x, LONG y) { return MPFROM2SHORT_SIGNED(x, y); }

// Feeds simulated mouse input to a top-level window and a child inside it, and compares the
// messages both record in one shared log. The parent is 200 by 100 at (100, 100) on the desktop
// and the child 30 by 20 at (20, 10) in the parent; the expected coordinates follow from these
// numbers. Tests act through the mouse helper, then call buttons(), which pumps, filters and
// empties the log. Neither window handles anything itself until a test gives it a handler.
class Mouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        log.textParams(0, false, false);
        top = qxt::createRecorder(log, HWND_DESKTOP, 100, 100, 200, 100, WS_VISIBLE);
        child = qxt::createRecorder(log, top, 20, 10, 30, 20, WS_VISIBLE);
        ASSERT_NE(child, NULLHANDLE);
        // Activated before the log is cleared, so that the messages of activation do not mix with
        // those of the first click. Position and size stay as they are, since their flags are not
        // given.
        WinSetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE);
        qxt::pumpIdle();
        log.clear();
    }
    void TearDown() override
    {
        // A test that stops halfway may still hold the capture; it is dropped before the windows
        // go away.
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinDestroyWindow(top);
        qxt::pumpIdle();
    }
    // The mouse messages, moves left out unless asked for.
    std::vector<MsgRecord> buttons(bool moves = false)
    {
        // Input arrives through the queue, so it has to be delivered before the log is read.
        qxt::pumpIdle();
        std::vector<MsgRecord> out;
        for (const MsgRecord &r : log.all()) {
            const bool button = (r.msg >= WM_BUTTON1DOWN && r.msg <= WM_BUTTON2MOTIONEND) || r.msg == WM_CONTEXTMENU;
            if (button || (moves && r.msg == WM_MOUSEMOVE)) {
                MsgRecord c = r;
                // Button and move records are compared without mp2, which the expected lists leave
                // empty. For WM_CONTEXTMENU it is kept, because a test checks it.
                c.mp2 = r.msg == WM_CONTEXTMENU ? r.mp2 : nullptr;
                out.push_back(c);
            }
        }
        // Emptying the log means a call returns what happened since the previous one, so a test
        // can check several actions in turn.
        log.clear();
        return out;
    }
    HAB hab = 0;
    MsgLog log;
    HWND top = 0, child = 0;
    qxt::Mouse mouse;
};

TEST_F(Mouse, AClickIsDownUpClick)
{
    ASSERT_TRUE(mouse.click(top, 5, 7));
    const std::vector<MsgRecord> want{qxt::posted(top, WM_BUTTON1DOWN, pt(5, 7)),
                                      qxt::posted(top, WM_BUTTON1UP, pt(5, 7)),
                                      qxt::posted(top, WM_BUTTON1CLICK, pt(5, 7))};
    EXPECT_EQ(buttons(), want);
}

// Independent of the test helper: a press on the widget's lowest pixel row.
TEST_F(Mouse, TheBottomRowIsYZeroAndTheTopRowIsHeightMinusOne)
{
    QWidget *w = qxp::windowWidget(top);
    struct Case {
        QPoint qt;
        // The toolkit counts y downwards from the top. In a window 100 high, window y is 99 minus
        // toolkit y: 99 gives 0, 0 gives 99 and 90 gives 9.
        LONG x, y;
    } cases[] = {{{0, 99}, 0, 0}, {{199, 0}, 199, 99}, {{5, 90}, 5, 9}};
    for (const Case &c : cases) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.qt), w->mapToGlobal(QPointF(c.qt)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        // Released each time, so that no button is still held when the next case presses.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.qt), w->mapToGlobal(QPointF(c.qt)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
        const auto got = buttons();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].mp1, pt(c.x, c.y)) << c.qt.x() << "," << c.qt.y();
    }
}

TEST_F(Mouse, ADragIsDownMotionStartMovesUpMotionEnd)
{
    mouse.press(top, 10, 10);
    mouse.move(top, 11, 10);  // not far enough to start a drag
    // Ten pixels to the right is far enough, and the motion start reports this position, not the
    // one where the button went down.
    mouse.move(top, 20, 12);
    mouse.move(top, 30, 14);
    mouse.release(top, 30, 14);
    const std::vector<MsgRecord> all = buttons(true);
    std::vector<MsgRecord> got;
    for (const MsgRecord &r : all)
        if (r.msg != WM_MOUSEMOVE)
            got.push_back(r);
    // A drag ends with WM_BUTTON1MOTIONEND after the button goes up, and no WM_BUTTON1CLICK
    // appears.
    const std::vector<MsgRecord> want{
        qxt::posted(top, WM_BUTTON1DOWN, pt(10, 10)), qxt::posted(top, WM_BUTTON1MOTIONSTART, pt(20, 12)),
        qxt::posted(top, WM_BUTTON1UP, pt(30, 14)), qxt::posted(top, WM_BUTTON1MOTIONEND, pt(30, 14))};
    EXPECT_EQ(got, want);
    // Moves come between: the small one before the drag starts, the last one
    // where the button goes up (moves still queued are merged into one).
    auto at = [&](ULONG msg) {
        // Gives the index of the first record with this number, or the size of the list when there
        // is none.
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].msg == msg)
                return i;
        return all.size();
    };
    const std::size_t down = at(WM_BUTTON1DOWN), start = at(WM_BUTTON1MOTIONSTART), up = at(WM_BUTTON1UP);
    // A missing button up would give the size of the list, so this must stop the test before the
    // index is used below.
    ASSERT_LT(up, all.size());
    EXPECT_EQ(all[down + 1], qxt::posted(top, WM_MOUSEMOVE, pt(11, 10)));
    EXPECT_LT(down + 1, start);
    EXPECT_EQ(all[up - 1], qxt::posted(top, WM_MOUSEMOVE, pt(30, 14)));
}

TEST_F(Mouse, TheRightButtonClickAsksForTheContextMenu)
{
    mouse.click(top, 40, 30, 2);
    const std::vector<MsgRecord> want{qxt::posted(top, WM_BUTTON2DOWN, pt(40, 30)),
                                      qxt::posted(top, WM_BUTTON2UP, pt(40, 30)),
                                      qxt::posted(top, WM_BUTTON2CLICK, pt(40, 30)),
                                      qxt::posted(top, WM_CONTEXTMENU, pt(40, 30), MPFROM2SHORT(TRUE, 0))};
    EXPECT_EQ(buttons(), want);
    // A drag with the right button is no request for a menu.
    mouse.press(top, 40, 30, 2);
    // Twenty pixels turn the press into a drag, so its release is no click and asks for no menu.
    mouse.move(top, 60, 30);
    mouse.release(top, 60, 30, 2);
    for (const MsgRecord &r : buttons())
        EXPECT_NE(r.msg, WM_CONTEXTMENU);
}

TEST_F(Mouse, ADoubleClickEndsWithDblClkAndNoSecondClick)
{
    mouse.doubleClick(top, 5, 5);
    std::vector<ULONG> msgs;
    for (const MsgRecord &r : buttons())
        msgs.push_back(r.msg);
    // The second press comes as the double click itself.
    EXPECT_EQ(msgs,
              (std::vector<ULONG>{WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1CLICK, WM_BUTTON1DBLCLK, WM_BUTTON1UP}));
}

TEST_F(Mouse, AClickAChildDoesNotTakeReachesItsParent)
{
    mouse.click(child, 3, 4);
    // An unhandled button message is passed to the parent as a send, with the point converted: (3,
    // 4) in the child at (20, 10) is (23, 14) in the parent. The send happens while the child's
    // message is being handled, so each pair stands together.
    const std::vector<MsgRecord> want{
        qxt::posted(child, WM_BUTTON1DOWN, pt(3, 4)),  qxt::sent(top, WM_BUTTON1DOWN, pt(23, 14)),
        qxt::posted(child, WM_BUTTON1UP, pt(3, 4)),    qxt::sent(top, WM_BUTTON1UP, pt(23, 14)),
        qxt::posted(child, WM_BUTTON1CLICK, pt(3, 4)), qxt::sent(top, WM_BUTTON1CLICK, pt(23, 14))};
    EXPECT_EQ(buttons(), want);

    // A child that takes its clicks keeps them; drags never go up.
    qxt::setHandler(child, [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *r) {
        // The handler takes just down, up and click. The motion messages of the drag below still
        // reach default processing, so the check on the window also shows that those are not
        // passed up.
        if (msg != WM_BUTTON1DOWN && msg != WM_BUTTON1UP && msg != WM_BUTTON1CLICK)
            return false;
        *r = MRFROMLONG(TRUE);
        return true;
    });
    mouse.press(child, 3, 4);
    mouse.move(child, 12, 4);
    mouse.release(child, 12, 4);
    for (const MsgRecord &r : buttons())
        EXPECT_EQ(r.hwnd, child);
}

TEST_F(Mouse, CaptureSendsMovesOutsideTheWindowToIt)
{
    qxt::setHandler(child, [](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT *) {
        // The child takes the capture when the drag starts and drops it when the drag ends.
        // Returning false lets default processing go on as before.
        if (msg == WM_BUTTON1MOTIONSTART)
            WinSetCapture(HWND_DESKTOP, hwnd);
        if (msg == WM_BUTTON1MOTIONEND)
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        return false;
    });
    mouse.press(child, 5, 5);
    mouse.move(child, 10, 5);
    // The capture is taken in the handler, so the motion start must be delivered before the
    // capture can be queried.
    qxt::pumpIdle();
    ASSERT_EQ(WinQueryCapture(HWND_DESKTOP), child);
    mouse.move(child, -15, 5);    // over the parent
    // Points are relative to the child at (20, 10): (-15, 5) is (5, 15) in the parent, still
    // inside it, while (-40, -30) is (-20, -20) and lies outside both.
    mouse.move(child, -40, -30);  // outside the top-level window too
    qxt::pumpIdle();
    const std::vector<MsgRecord> moves = log.only({WM_MOUSEMOVE});
    ASSERT_FALSE(moves.empty());
    // The record's own mp2 is used in the expected value, so the comparison covers window, message
    // and position but not mp2.
    EXPECT_EQ(moves.back(), qxt::posted(child, WM_MOUSEMOVE, pt(-40, -30), moves.back().mp2));
    for (const MsgRecord &r : moves)
        EXPECT_EQ(r.hwnd, child);
    mouse.release(child, -40, -30);
    qxt::pumpIdle();
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    log.clear();
    // The point (150, 50) is in the parent and clear of the child, so with the capture gone the
    // move must go to the parent.
    mouse.move(top, 150, 50);
    qxt::pumpIdle();
    ASSERT_FALSE(log.only({WM_MOUSEMOVE}).empty());
    EXPECT_EQ(log.only({WM_MOUSEMOVE}).back().hwnd, top);
}

// A drag that starts on the body moves the window with the pointer.
TEST_F(Mouse, TrackFrameMovesTheWindowUntilRelease)
{
    qxt::setHandler(top, [](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT *) {
        // Posted, not sent, so that tracking begins after the handler for the motion start has
        // returned.
        if (msg == WM_BUTTON1MOTIONSTART)
            WinPostMsg(hwnd, WM_TRACKFRAME, MPFROMSHORT(TF_MOVE), nullptr);
        return false;
    });
    mouse.press(top, 10, 10);
    mouse.move(top, 14, 10);
    qxt::pumpIdle();  // motion start, then the tracking it asks for
    POINTL p{};
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &p));
    // The pointer is at (14, 10) in a window whose corner is at (100, 100), which is (114, 110) on
    // the desktop.
    EXPECT_EQ(p.x, 100 + 14);
    EXPECT_EQ(p.y, 100 + 10);
    // The pointer moves by (20, 30) from where tracking found it, so the corner goes from (100,
    // 100) to (120, 130).
    mouse.moveOnDesktop(top, p.x + 20, p.y + 30);
    SWP swp{};
    WinQueryWindowPos(top, &swp);
    EXPECT_EQ(swp.x, 120);
    EXPECT_EQ(swp.y, 130);
    // The release counts as a last move. Its offset (25, 35) is again measured from the start of
    // tracking, giving (125, 135), and is not added to the earlier step.
    mouse.releaseOnDesktop(top, p.x + 25, p.y + 35);
    WinQueryWindowPos(top, &swp);
    EXPECT_EQ(swp.x, 125);
    EXPECT_EQ(swp.y, 135);
    mouse.moveOnDesktop(top, p.x + 60, p.y + 60);
    WinQueryWindowPos(top, &swp);
    EXPECT_EQ(swp.x, 125) << "released: the window stays";
    qxt::pumpIdle();
    // Without a button held there is nothing to follow.
    EXPECT_FALSE(WinSendMsg(top, WM_TRACKFRAME, MPFROMSHORT(TF_MOVE), nullptr));
}

TEST_F(Mouse, ADisabledWindowGetsNoMouseMessages)
{
    WinEnableWindow(child, FALSE);
    log.clear();
    mouse.click(child, 3, 3);
    // The click may still reach another window; what is checked is that none of its messages names
    // the disabled child.
    for (const MsgRecord &r : buttons())
        EXPECT_NE(r.hwnd, child);
}

}  // namespace
