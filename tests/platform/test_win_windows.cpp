// Windows on the toolkit's offscreen platform: creation and destruction
// sequences, handles, window words, visibility, coordinates, text.
#include "pm.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <set>
#include <vector>

using qxt::MsgLog;
using qxt::MsgRecord;

namespace {

class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
    }
    // Handles are stored in order of creation, so a parent goes first and takes its children with
    // it. The check then skips the children, whose handles are stale by that time.
    void TearDown() override
    {
        for (HWND h : made)
            if (WinIsWindow(hab, h))
                WinDestroyWindow(h);
        qxt::pumpIdle();
    }
    // Like createRecorder, but also notes the handle for TearDown. The creation messages stay in
    // the log, so tests that don't want them clear it themselves.
    HWND recorder(MsgLog &log, HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE, ULONG id = 0)
    {
        HWND h = qxt::createRecorder(log, parent, x, y, cx, cy, style, id);
        made.push_back(h);
        return h;
    }
    HAB hab = 0;
    std::vector<HWND> made;
};

// A procedure that leaves everything to the default, for tests that look at the window's state and
// not at its messages.
MRESULT PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }

TEST_F(Windows, CreationSendsCreateSizeAndShowInOrder)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 10, 20, 200, 100);
    ASSERT_NE(top, NULLHANDLE);
    // WM_SIZE carries the old size in mp1 and the new one in mp2; a new window starts from 0 by 0.
    const std::vector<MsgRecord> want{
        qxt::sent(top, WM_CREATE),
        qxt::sent(top, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(200, 100)),
        qxt::sent(top, WM_SHOW, MPFROMLONG(TRUE)),
    };
    std::vector<MsgRecord> got = log.without({WM_PAINT});
    // Guards the access to got[0] below. Paints were filtered out because their place in the
    // sequence is not part of what is tested.
    ASSERT_GE(got.size(), 3u);
    got[0].mp1 = got[0].mp2 = nullptr;  // control data and the creation record: checked below
    EXPECT_EQ(got, want);
    EXPECT_TRUE(WinIsWindowVisible(top));
}

TEST_F(Windows, CreateStructCarriesTheArguments)
{
    // A window procedure is a plain function and cannot capture anything, so what it sees goes
    // into statics.
    static CREATESTRUCT seen;
    static void *ctl;
    struct Local {
        static MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WM_CREATE) {
                ctl = mp1;
                // Copies the record, since it is looked at only after WinCreateWindow has
                // returned.
                seen = *static_cast<CREATESTRUCT *>(mp2);
            }
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    };
    ASSERT_TRUE(WinRegisterClass(hab, "QXTestCreate", Local::Proc, 0, 0));
    int data = 7;
    const HWND h = WinCreateWindow(HWND_DESKTOP, "QXTestCreate", "Title", 0, 1, 2, 3, 4, HWND_DESKTOP, HWND_TOP, 42,
                                   &data, nullptr);
    made.push_back(h);
    ASSERT_NE(h, NULLHANDLE);
    // The control data must arrive as the same pointer, not as a copy of what it points to.
    EXPECT_EQ(ctl, &data);
    EXPECT_EQ(seen.id, 42u);
    EXPECT_EQ(seen.x, 1);
    EXPECT_EQ(seen.y, 2);
    EXPECT_EQ(seen.cx, 3);
    EXPECT_EQ(seen.cy, 4);
    EXPECT_STREQ(seen.pszClass, "QXTestCreate");
    EXPECT_STREQ(seen.pszText, "Title");
    EXPECT_EQ(seen.hwndParent, HWND_DESKTOP);
}

TEST_F(Windows, CreateRefusedByTheProcedureGivesNoWindow)
{
    struct Local {
        static MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            // A nonzero answer to WM_CREATE refuses the window; WinCreateWindow then returns
            // NULLHANDLE and there is nothing to put into made.
            if (msg == WM_CREATE)
                return MRFROMLONG(TRUE);
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    };
    ASSERT_TRUE(WinRegisterClass(hab, "QXTestRefuse", Local::Proc, 0, 0));
    EXPECT_EQ(
        WinCreateWindow(HWND_DESKTOP, "QXTestRefuse", "", WS_VISIBLE, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr),
        NULLHANDLE);
}

TEST_F(Windows, DestroyHidesTheWindowThenTellsItBeforeItsChildrenGo)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 0, 0, 100, 100);
    const HWND a = recorder(log, top, 0, 0, 50, 50);
    const HWND a1 = recorder(log, a, 0, 0, 10, 10);
    const HWND b = recorder(log, top, 50, 50, 50, 50);
    // What the top window finds at its WM_DESTROY.
    bool childrenAlive = false, hidden = false;
    // The handler captures this test's locals by reference. That holds because the window is
    // destroyed before they go out of scope.
    qxt::setHandler(top, [&](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT *) {
        if (msg == WM_DESTROY) {
            // Looked up while the parent handles WM_DESTROY: the children must still exist, the
            // grandchild included, and still be linked, with b on top.
            childrenAlive =
                WinIsWindow(hab, a) && WinIsWindow(hab, a1) && WinIsWindow(hab, b) && WinQueryWindow(h, QW_TOP) == b;
            hidden = !WinIsWindowVisible(h);
        }
        // Only observes: false leaves the message to its normal handling.
        return false;
    });
    log.clear();
    ASSERT_TRUE(WinDestroyWindow(top));
    EXPECT_TRUE(childrenAlive);
    EXPECT_TRUE(hidden);
    // Each window before its children; children top of the z-order first
    // (b was created last).
    const std::vector<MsgRecord> want{
        qxt::sent(top, WM_DESTROY),
        qxt::sent(b, WM_DESTROY),
        qxt::sent(a, WM_DESTROY),
        qxt::sent(a1, WM_DESTROY),
    };
    EXPECT_EQ(log.only({WM_DESTROY}), want);
    // Hidden first: its WM_SHOW comes before its WM_DESTROY.
    const std::vector<MsgRecord> shows = log.only({WM_SHOW, WM_DESTROY});
    ASSERT_GE(shows.size(), 2u);
    // Only the first record is compared in full, so whether the children get a WM_SHOW of their
    // own stays open.
    EXPECT_EQ(shows[0], qxt::sent(top, WM_SHOW, MPFROMLONG(FALSE)));
    // One call on the top window has to make the handles of the whole tree invalid.
    for (HWND h : {top, a, a1, b})
        EXPECT_FALSE(WinIsWindow(hab, h));
}

TEST_F(Windows, HandlesAreNeverReusedAndStaleOnesAreRefused)
{
    ASSERT_TRUE(WinRegisterClass(hab, "QXTestPlain", PlainProc, 0, 4));
    std::set<HWND> seen;
    HWND stale = 0;
    // Each round frees its window before the next is created, which would tempt a plain slot table
    // to hand the same value out again.
    for (int i = 0; i < 2000; ++i) {
        const HWND h = WinCreateWindow(HWND_OBJECT, "QXTestPlain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
        ASSERT_NE(h, NULLHANDLE);
        // insert() reports false in .second when the value was already in the set.
        EXPECT_TRUE(seen.insert(h).second) << "handle 0x" << std::hex << h << " handed out twice";
        EXPECT_FALSE(h & 0x80000000u);
        if (i == 0) {
            stale = h;
            WinPostMsg(h, WM_USER + 5, nullptr, nullptr);  // queued, then the window goes
        }
        WinDestroyWindow(h);
    }
    // This window exists so that messages meant for the stale handle would have somewhere wrong to
    // go; the counts at the end show that none arrived.
    MsgLog log;
    const HWND fresh = recorder(log, HWND_OBJECT, 0, 0, 0, 0, 0);
    EXPECT_FALSE(WinIsWindow(hab, stale));
    EXPECT_FALSE(WinPostMsg(stale, WM_USER + 6, nullptr, nullptr));
    EXPECT_EQ(WinSendMsg(stale, WM_USER + 7, nullptr, nullptr), nullptr);
    // A query has no separate way to report failure: a stale handle reads as 0.
    EXPECT_EQ(WinQueryWindowULong(stale, QWL_USER), 0u);
    EXPECT_FALSE(WinSetWindowPos(stale, 0, 0, 0, 1, 1, SWP_SIZE));
    EXPECT_FALSE(WinDestroyWindow(stale));
    qxt::pumpIdle();
    EXPECT_EQ(log.count(WM_USER + 5), 0u);  // the message for the old window died with it
    EXPECT_EQ(log.count(WM_USER + 6), 0u);
    EXPECT_EQ(log.count(WM_USER + 7), 0u);
    (void)fresh;
}

TEST_F(Windows, WindowWordsAndStyleBits)
{
    // Reserves 20 bytes of window words, offsets 0 to 19, which the accesses below use up to the
    // edge.
    ASSERT_TRUE(WinRegisterClass(hab, "QXTestWords", PlainProc, 0, 20));
    const HWND h = WinCreateWindow(HWND_DESKTOP, "QXTestWords", "", WS_VISIBLE | 0x0005u, 0, 0, 20, 20, 0, HWND_TOP, 77,
                                   nullptr, nullptr);
    made.push_back(h);
    ASSERT_NE(h, NULLHANDLE);
    EXPECT_EQ(WinQueryWindowULong(h, QWL_STYLE), WS_VISIBLE | 0x0005u);
    EXPECT_EQ(WinQueryWindowUShort(h, QWS_ID), 77u);
    EXPECT_TRUE(WinSetWindowUShort(h, QWS_ID, 78));
    EXPECT_EQ(WinQueryWindowUShort(h, QWS_ID), 78u);
    // The lookup must find the window by its new id, so changing the word changes more than a
    // stored number.
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 78), h);

    EXPECT_TRUE(WinSetWindowULong(h, QWL_USER, 0xDEADBEEFu));
    EXPECT_EQ(WinQueryWindowULong(h, QWL_USER), 0xDEADBEEFu);
    EXPECT_TRUE(WinSetWindowUShort(h, 4, 0x1234));
    EXPECT_EQ(WinQueryWindowUShort(h, 4), 0x1234u);
    int target = 0;
    // A pointer at offset 8 takes bytes 8 to 15 where pointers have eight bytes, clear of the
    // words at 4 and 18.
    EXPECT_TRUE(WinSetWindowPtr(h, 8, &target));
    EXPECT_EQ(WinQueryWindowPtr(h, 8), &target);
    // The last place that fits: two bytes at 18 end exactly at 20.
    EXPECT_TRUE(WinSetWindowUShort(h, 18, 0x5678));

    // Beyond the class's 20 bytes of words: refused, nothing written.
    EXPECT_FALSE(WinSetWindowULong(h, 17, 1));
    // Each refused write would pass the end by one byte: 17 + 4, 19 + 2 and, with eight-byte
    // pointers, 13 + 8 all make 21.
    EXPECT_FALSE(WinSetWindowUShort(h, 19, 1));
    EXPECT_FALSE(WinSetWindowPtr(h, 13, &target));
    EXPECT_EQ(WinQueryWindowULong(h, 20), 0u);
    // The words next to the refused writes must be unchanged, so no write was done in part.
    EXPECT_EQ(WinQueryWindowUShort(h, 18), 0x5678u);
    EXPECT_EQ(WinQueryWindowULong(h, QWL_USER), 0xDEADBEEFu);

    EXPECT_TRUE(WinSetWindowUShort(h, QWS_CXRESTORE, 326));
    EXPECT_TRUE(WinSetWindowUShort(h, QWS_CYRESTORE, 74));
    EXPECT_EQ(WinQueryWindowUShort(h, QWS_CXRESTORE), 326u);
    EXPECT_EQ(WinQueryWindowUShort(h, QWS_CYRESTORE), 74u);

    // Bits outside the mask stay as they were.
    EXPECT_TRUE(WinSetWindowBits(h, QWL_STYLE, 0x0002u, 0x0003u));
    // Value 2 under mask 3 replaces the two lowest bits: 5 without its bits in the mask is 4, and
    // 4 with 2 makes 6. WS_VISIBLE lies outside the mask and stays.
    EXPECT_EQ(WinQueryWindowULong(h, QWL_STYLE), WS_VISIBLE | 0x0006u);
}

TEST_F(Windows, VisibleBitShowsAndHidesTheWidget)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 0, 0, 100, 100);
    const HWND child = recorder(log, top, 10, 10, 20, 20);
    QWidget *w = qxp::windowWidget(child);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // A value of 0 under the mask WS_VISIBLE clears just that bit, and that alone must hide the
    // widget, without WinShowWindow.
    EXPECT_TRUE(WinSetWindowBits(child, QWL_STYLE, 0, WS_VISIBLE));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(WinIsWindowVisible(child));
    EXPECT_TRUE(WinShowWindow(child, TRUE));
    EXPECT_TRUE(w->isVisible());
    // A visible child of a hidden parent is not visible.
    EXPECT_TRUE(WinShowWindow(top, FALSE));
    EXPECT_FALSE(WinIsWindowVisible(child));
    // The child's own bit stays set although it can't be seen: the style says what the window
    // wants, WinIsWindowVisible also looks at its parents.
    EXPECT_TRUE(WinQueryWindowULong(child, QWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(w->isVisible());
}

// Positions are counted from the lower left corner of the parent.
TEST_F(Windows, ChildPositionsCountFromTheParentsLowerLeft)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 0, 0, 200, 100);
    const HWND child = recorder(log, top, 10, 20, 30, 40);
    QWidget *w = qxp::windowWidget(child);
    ASSERT_NE(w, nullptr);
    // Qt counts y downwards from the top edge, so the widget's y is the parent's height minus y
    // minus the window's own height: 100 - 20 - 40 = 40.
    EXPECT_EQ(w->geometry(), QRect(10, 100 - 20 - 40, 30, 40));
    const HWND bottom = recorder(log, top, 0, 0, 5, 5);
    // At y = 0 the window touches the parent's lower edge: 100 - 0 - 5 = 95.
    EXPECT_EQ(qxp::windowWidget(bottom)->geometry(), QRect(0, 95, 5, 5));

    // The parent grows: the child keeps its distance from the lower edge.
    ASSERT_TRUE(WinSetWindowPos(top, 0, 0, 0, 200, 150, SWP_SIZE));
    // The window's y is still 20, but the widget has to move from 40 down to 90, so a change of
    // the parent's height must place the children again.
    EXPECT_EQ(w->geometry(), QRect(10, 150 - 20 - 40, 30, 40));

    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(child, &swp));
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.y, 20);
    EXPECT_EQ(swp.cx, 30);
    EXPECT_EQ(swp.cy, 40);
    EXPECT_EQ(swp.hwnd, child);
    // The rectangle is in the window's own coordinates, so its right and top edges equal the width
    // and height.
    RECTL rc{};
    ASSERT_TRUE(WinQueryWindowRect(child, &rc));
    EXPECT_EQ(rc.xRight, 30);
    EXPECT_EQ(rc.yTop, 40);
}

TEST_F(Windows, TopLevelPositionsCountFromTheScreensLowerLeft)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 50, 60, 100, 80);
    QWidget *w = qxp::windowWidget(top);
    ASSERT_NE(w, nullptr);
    const QRect scr = screen();
    // The same turn of the y axis as for children, with the screen in place of the parent. The
    // screen's own x and y are added because its geometry need not start at 0.
    EXPECT_EQ(w->geometry(), QRect(scr.x() + 50, scr.y() + scr.height() - 60 - 80, 100, 80));
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), scr.width());
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), scr.height());

    // y = 0 puts the window's lower edge on the screen's.
    ASSERT_TRUE(WinSetWindowPos(top, 0, 0, 0, 0, 0, SWP_MOVE));
    // QRect::bottom() is the last row inside the rectangle, top plus height minus one, hence the -
    // 1 on the screen's side too. Only SWP_MOVE is given, so the zeros passed as size have no
    // effect.
    EXPECT_EQ(w->geometry().bottom(), scr.y() + scr.height() - 1);
}

TEST_F(Windows, PositionChangesSendSizeAndMove)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 0, 0, 100, 100);
    log.clear();
    ASSERT_TRUE(WinSetWindowPos(top, HWND_TOP, 5, 6, 120, 90, SWP_MOVE | SWP_SIZE));
    // The size is reported before the move, with old and new size packed as shorts.
    const std::vector<MsgRecord> want{
        qxt::sent(top, WM_SIZE, MPFROM2SHORT(100, 100), MPFROM2SHORT(120, 90)),
        qxt::sent(top, WM_MOVE),
    };
    EXPECT_EQ(log.only({WM_SIZE, WM_MOVE}), want);
    log.clear();
    // The same call again: messages follow from a change, not from the flags.
    ASSERT_TRUE(WinSetWindowPos(top, HWND_TOP, 5, 6, 120, 90, SWP_MOVE | SWP_SIZE));
    EXPECT_TRUE(log.only({WM_SIZE, WM_MOVE}).empty()) << "nothing changed, nothing to tell";
}

TEST_F(Windows, MapPointsAndWindowFromPoint)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 100, 200, 300, 200);
    const HWND child = recorder(log, top, 10, 20, 100, 50);
    const HWND grandchild = recorder(log, child, 5, 5, 10, 10);
    // Created without WS_VISIBLE, so it takes up space in the top window's lower right part
    // without being a target.
    const HWND hidden = recorder(log, top, 200, 0, 50, 50, 0);

    POINTL pt{1, 2};
    ASSERT_TRUE(WinMapWindowPoints(grandchild, HWND_DESKTOP, &pt, 1));
    // Mapping outwards adds up the lower left corners on the way: x is 100 + 10 + 5 + 1 = 116, y
    // is 200 + 20 + 5 + 2 = 227.
    EXPECT_EQ(pt.x, 100 + 10 + 5 + 1);
    EXPECT_EQ(pt.y, 200 + 20 + 5 + 2);
    // Goes on with the result from above: the child's corner is at 110, 220 on the screen, which
    // leaves 6, 7.
    ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, child, &pt, 1));
    EXPECT_EQ(pt.x, 5 + 1);
    EXPECT_EQ(pt.y, 5 + 2);

    // Points count from the top window's lower left. The grandchild covers x from 15 to 24 and y
    // from 25 to 34 there, so 16, 26 is inside it and 12, 22 is not. The top window is 300 wide,
    // so x = 299 is the last column inside.
    struct Case {
        POINTL pt;
        BOOL children;
        HWND want;
    } cases[] = {
        {{16, 26}, TRUE, grandchild},   // inside the grandchild
        {{16, 26}, FALSE, child},       // without descending: the direct child
        {{12, 22}, TRUE, child},        // inside the child, outside the grandchild
        {{1, 1}, TRUE, top},            // on the top window itself
        {{210, 10}, TRUE, top},         // a hidden child is not found
        {{300, 10}, TRUE, NULLHANDLE},  // outside
        {{-1, 10}, TRUE, NULLHANDLE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WinWindowFromPoint(top, &c.pt, c.children), c.want) << c.pt.x << "," << c.pt.y;
    // The first case once more in screen coordinates; from the desktop the search has to go down
    // three levels.
    const POINTL onScreen{100 + 16, 200 + 26};
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &onScreen, TRUE), grandchild);
    (void)hidden;
}

TEST_F(Windows, ZOrderDecidesWhichSiblingIsHit)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 0, 0, 100, 100);
    const HWND first = recorder(log, top, 0, 0, 50, 50);
    const HWND second = recorder(log, top, 0, 0, 50, 50);  // created later: on top
    const POINTL pt{10, 10};
    EXPECT_EQ(WinWindowFromPoint(top, &pt, FALSE), second);
    // Only SWP_ZORDER is given, so the zero position and size leave the window where it is and the
    // order alone decides the hit.
    ASSERT_TRUE(WinSetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
    EXPECT_EQ(WinWindowFromPoint(top, &pt, FALSE), first);
    EXPECT_EQ(WinQueryWindow(top, QW_TOP), first);
    // QW_TOP gives the uppermost child and QW_NEXT the one below it.
    EXPECT_EQ(WinQueryWindow(first, QW_NEXT), second);
    ASSERT_TRUE(WinSetWindowPos(first, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER));
    EXPECT_EQ(WinWindowFromPoint(top, &pt, FALSE), second);
}

TEST_F(Windows, MinimizeKeepsTheRestoreSizeTheProgramSets)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 40, 50, 326, 74);
    // Minimizes and sets a size in one call. The size, 110 high, has to land in the restore words,
    // as the check below shows.
    ASSERT_TRUE(WinSetWindowPos(top, HWND_TOP, 0, 0, 326, 110, SWP_MINIMIZE | SWP_ACTIVATE | SWP_SHOW | SWP_SIZE));
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(top, &swp));
    EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
    EXPECT_EQ(WinQueryWindowUShort(top, QWS_CYRESTORE), 110u);
    // These words may be changed while the window is minimized, and SWP_RESTORE must use the new
    // values: 74 and not 110.
    WinSetWindowUShort(top, QWS_CXRESTORE, 326);
    WinSetWindowUShort(top, QWS_CYRESTORE, 74);
    ASSERT_TRUE(WinSetWindowPos(top, 0, 0, 0, 0, 0, SWP_RESTORE));
    ASSERT_TRUE(WinQueryWindowPos(top, &swp));
    EXPECT_FALSE(swp.fl & SWP_MINIMIZE);
    EXPECT_EQ(swp.cx, 326);
    EXPECT_EQ(swp.cy, 74);
    // No call gave SWP_MOVE, so the position is the one from before minimizing and not the zeros
    // that were passed.
    EXPECT_EQ(swp.x, 40);
    EXPECT_EQ(swp.y, 50);
    EXPECT_EQ(qxp::windowWidget(top)->height(), 74);
}

TEST_F(Windows, FamilyLinks)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 0, 0, 100, 100);
    // Created directly, since recorder() does not take an owner; the handle must therefore be
    // added to made by hand.
    const HWND owned = qxt::createRecorder(log, top, 0, 0, 10, 10, WS_VISIBLE, 8002, top);
    made.push_back(owned);
    EXPECT_EQ(WinQueryWindow(owned, QW_PARENT), top);
    EXPECT_EQ(WinQueryWindow(owned, QW_OWNER), top);
    EXPECT_EQ(WinQueryWindow(top, QW_PARENT), HWND_DESKTOP);
    EXPECT_EQ(WinWindowFromID(top, 8002), owned);
    EXPECT_EQ(WinWindowFromID(top, 8003), NULLHANDLE);
    ULONG pid = 0, tid = 0;
    EXPECT_TRUE(WinQueryWindowProcess(top, &pid, &tid));
    EXPECT_NE(pid, 0u);
    EXPECT_NE(tid, 0u);
}

TEST_F(Windows, SubclassingReturnsTheOldProcedure)
{
    // Static because a window procedure can't capture; it counts what reaches the subclass
    // procedure.
    static int seen = 0;
    struct Local {
        static MRESULT Sub(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WM_USER + 1)
                ++seen;
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    };
    // Other tests register this class too. Each registers it again, so that none depends on
    // another having run before, and a second registration has to succeed.
    ASSERT_TRUE(WinRegisterClass(hab, "QXTestPlain", PlainProc, 0, 4));
    const HWND h = WinCreateWindow(HWND_OBJECT, "QXTestPlain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    made.push_back(h);
    // The returned procedure is what a caller needs to put the old one back, as is done further
    // down.
    EXPECT_EQ(WinSubclassWindow(h, Local::Sub), &PlainProc);
    WinSendMsg(h, WM_USER + 1, nullptr, nullptr);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(WinSubclassWindow(h, PlainProc), &Local::Sub);
    WinSendMsg(h, WM_USER + 1, nullptr, nullptr);
    // Still 1: the second send went to the restored procedure.
    EXPECT_EQ(seen, 1);
}

TEST_F(Windows, TextAccessibleNameAndDescription)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 0, 0, 100, 100);
    QWidget *w = qxp::windowWidget(top);
    ASSERT_TRUE(WinSetWindowText(top, "Quavix 1.0"));
    EXPECT_EQ(w->windowTitle(), "Quavix 1.0");
    // As long as no name was set explicitly, the window text serves as the accessible name.
    EXPECT_EQ(w->accessibleName(), "Quavix 1.0");
    EXPECT_EQ(WinQueryWindowTextLength(top), 10);

    // cch counts the closing zero, the return value does not: 7 leaves room for six characters and
    // returns 6, and 1 leaves room for the zero alone and returns 0.
    struct Case {
        LONG cch;
        const char *want;
        LONG ret;
    } cases[] = {{100, "Quavix 1.0", 10}, {7, "Quavix", 6}, {1, "", 0}};
    for (const Case &c : cases) {
        char buf[100];
        // Filled with a visible character so that a missing closing zero would make the comparison
        // fail.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(WinQueryWindowText(top, c.cch, buf), c.ret);
        EXPECT_STREQ(buf, c.want);
    }

    ASSERT_TRUE(WinSetAccessibleName(top, "Player"));
    // The new text must not push out the name that was set explicitly. Passing null below removes
    // that name, and the text, by now "Other", takes over again.
    WinSetWindowText(top, "Other");
    EXPECT_EQ(w->accessibleName(), "Player");
    ASSERT_TRUE(WinSetAccessibleName(top, nullptr));
    EXPECT_EQ(w->accessibleName(), "Other");
    ASSERT_TRUE(WinSetAccessibleText(top, "Playing, 1:05"));
    EXPECT_EQ(w->accessibleDescription(), "Playing, 1:05");
}

TEST_F(Windows, EnablingSetsTheStyleBitAndTellsTheWindow)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 0, 0, 100, 100);
    log.clear();
    ASSERT_TRUE(WinEnableWindow(top, FALSE));
    EXPECT_FALSE(WinIsWindowEnabled(top));
    // Three views of one state must agree: the query function, the style bit and the widget.
    EXPECT_TRUE(WinQueryWindowULong(top, QWL_STYLE) & WS_DISABLED);
    EXPECT_FALSE(qxp::windowWidget(top)->isEnabled());
    ASSERT_TRUE(WinEnableWindow(top, TRUE));
    EXPECT_TRUE(qxp::windowWidget(top)->isEnabled());
    // One WM_ENABLE for each change, with the new state in mp1.
    const std::vector<MsgRecord> want{qxt::sent(top, WM_ENABLE, MPFROMLONG(FALSE)),
                                      qxt::sent(top, WM_ENABLE, MPFROMLONG(TRUE))};
    EXPECT_EQ(log.only({WM_ENABLE}), want);
}

TEST_F(Windows, FontPresentationParameterIsInherited)
{
    ASSERT_TRUE(WinRegisterClass(hab, "QXTestPlain", PlainProc, 0, 4));
    // Builds the block by hand: a total length, then for each parameter its id, its byte count and
    // its data. The total does not count itself: 8 bytes for id and count plus 7 for the font name
    // with its zero make 15.
    alignas(ULONG) unsigned char block[64] = {};
    const char font[] = "8.Helv";
    const ULONG total = 8 + sizeof font;
    const ULONG id = PP_FONTNAMESIZE, cb = sizeof font;
    std::memcpy(block, &total, 4);
    std::memcpy(block + 4, &id, 4);
    std::memcpy(block + 8, &cb, 4);
    std::memcpy(block + 12, font, sizeof font);
    const HWND parent =
        WinCreateWindow(HWND_DESKTOP, "QXTestPlain", "", 0, 0, 0, 50, 50, 0, HWND_TOP, 0, nullptr, block);
    made.push_back(parent);
    const HWND child = WinCreateWindow(parent, "QXTestPlain", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 0, nullptr, nullptr);
    char buf[32] = {};
    ULONG found = 0;
    // The child was created without parameters, so the value comes from its parent, and found
    // reports which parameter it was. The return value counts the bytes including the closing
    // zero, 7 here.
    EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, &found, sizeof buf, buf, 0), sizeof font);
    EXPECT_STREQ(buf, "8.Helv");
    EXPECT_EQ(found, static_cast<ULONG>(PP_FONTNAMESIZE));
    // QPF_NOINHERIT stops the search at the window itself, which has no font of its own.
    EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, nullptr, sizeof buf, buf, QPF_NOINHERIT), 0u);
    EXPECT_EQ(qxp::windowFont(child).pixelSize(), qxp::windowFont(parent).pixelSize());
    // Compares with a window that has no font parameter. Without this check two default fonts
    // would also count as equal.
    EXPECT_NE(qxp::windowFont(child).pixelSize(), qxp::windowFont(HWND_OBJECT).pixelSize());
}

TEST_F(Windows, BadArgumentsFailSoftly)
{
    EXPECT_FALSE(WinRegisterClass(hab, nullptr, PlainProc, 0, 0));
    EXPECT_FALSE(WinRegisterClass(hab, "", PlainProc, 0, 0));
    EXPECT_FALSE(WinRegisterClass(hab, "QXTestNoProc", nullptr, 0, 0));
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, nullptr, "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr), NULLHANDLE);
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "QXNoSuchClass", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr),
              NULLHANDLE);
    EXPECT_EQ(WinCreateWindow(0x12345678u, "QXTestPlain", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr),
              NULLHANDLE);
    // Stands for a handle that names no window; each call below has to fail through its return
    // value alone.
    const HWND bogus = 0x00420007u;
    EXPECT_FALSE(WinShowWindow(bogus, TRUE));
    EXPECT_FALSE(WinIsWindowVisible(bogus));
    EXPECT_FALSE(WinQueryWindowPos(bogus, nullptr));
    EXPECT_FALSE(WinQueryWindowRect(bogus, nullptr));
    EXPECT_FALSE(WinSetWindowText(bogus, "x"));
    EXPECT_EQ(WinQueryWindowText(bogus, 0, nullptr), 0);
    EXPECT_EQ(WinSubclassWindow(bogus, PlainProc), nullptr);
    EXPECT_EQ(WinQueryWindow(bogus, QW_PARENT), NULLHANDLE);
    EXPECT_FALSE(WinMapWindowPoints(bogus, HWND_DESKTOP, nullptr, 1));
    EXPECT_EQ(WinWindowFromPoint(bogus, nullptr, TRUE), NULLHANDLE);
    EXPECT_FALSE(WinInvalidateRect(bogus, nullptr, TRUE));
    EXPECT_FALSE(WinStartTimer(hab, bogus, 1, 10));
    EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, bogus));
    EXPECT_FALSE(WinSetPresParam(bogus, PP_FONTNAMESIZE, 3, const_cast<char *>("8.X")));
    // An unknown index gives 0, which for this function looks the same as a real value of 0.
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, 9999), 0);
    EXPECT_EQ(WinGetLastError(hab), static_cast<ULONG>(PMERR_INVALID_PARAMETERS_WIN));

    // Malformed presentation parameters are ignored, not read past.
    ASSERT_TRUE(WinRegisterClass(hab, "QXTestPlain", PlainProc, 0, 4));
    alignas(ULONG) unsigned char block[16] = {};
    // The count claims 1000 bytes while the total leaves only 4 for data: 12 minus 8 for id and
    // count. A reader that trusted cb would run far past the 16 bytes of the block.
    const ULONG total = 12, id = PP_FONTNAMESIZE, cb = 1000;
    std::memcpy(block, &total, 4);
    std::memcpy(block + 4, &id, 4);
    std::memcpy(block + 8, &cb, 4);
    const HWND h = WinCreateWindow(HWND_OBJECT, "QXTestPlain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, block);
    made.push_back(h);
    // The bad block must not prevent the window: it is created, just without the font parameter.
    ASSERT_NE(h, NULLHANDLE);
    char buf[8];
    EXPECT_EQ(WinQueryPresParam(h, PP_FONTNAMESIZE, 0, nullptr, sizeof buf, buf, 0), 0u);
}

// What the desktop does to a top-level window comes back as messages.
TEST_F(Windows, ToolkitMovesAndCloseRequestsReachTheWindow)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 10, 20, 100, 50);
    QWidget *w = qxp::windowWidget(top);
    log.clear();
    const QRect scr = screen();
    // Moves the widget through Qt and not through WinSetWindowPos, so the position and WM_MOVE
    // below can come only from the toolkit's own notice. Height - 50 - 40 turns the y axis the
    // other way round.
    w->move(scr.x() + 30, scr.y() + scr.height() - 50 - 40);  // lower edge 40 above the screen's
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(top, &swp));
    EXPECT_EQ(swp.x, 30);
    EXPECT_EQ(swp.y, 40);
    EXPECT_EQ(log.count(WM_MOVE), 1u);

    log.clear();
    // Asks as a user would by closing the window. The request must be turned into a posted
    // WM_CLOSE and must not destroy anything itself.
    w->close();
    qxt::pumpIdle();
    EXPECT_EQ(log.only({WM_CLOSE}), std::vector<MsgRecord>{qxt::posted(top, WM_CLOSE)});
    EXPECT_TRUE(WinIsWindow(hab, top)) << "closing is the procedure's decision";
    QMSG m;
    // A WM_QUIT left in the queue would make WinGetMsg return FALSE in a later test on this
    // thread.
    while (WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE))  // the default procedure's WM_QUIT
        ;
}

TEST_F(Windows, ActivationIsReported)
{
    MsgLog log;
    const HWND top = recorder(log, HWND_DESKTOP, 10, 20, 100, 50);
    ASSERT_TRUE(WinSetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE));
    // The active window changes at once, while the message about it is posted and needs the pump
    // below.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), top);
    EXPECT_TRUE(qxt::pumpUntil(
        [&] {
            // Looks for one matching record among several, since other activation messages may be
            // in the log as well.
            for (const MsgRecord &r : log.only({WM_ACTIVATE}))
                if (r == qxt::posted(top, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(top)))
                    return true;
            return false;
        },
        2000));
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, top));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), top);
}

}  // namespace
