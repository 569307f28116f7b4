// Frame windows made with WinCreateWindow and FRAMECDATA on the offscreen
// platform (which decorates top-level windows as a desktop does): the parts
// the desktop is asked for, the outer rectangle and the client inside it,
// sizing, maximising, minimising with the owner, closing through the client,
// and what screen readers see.
#include "pm.h"

#include "keyboard.h"
#include "mouse.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

using qxt::MsgLog;
using qxt::MsgRecord;

namespace {

// The full set of parts; tests that need a lesser frame mask flags out of it or name their own.
// FCF_TASKLIST decides more than a button does: with it the window is a Qt::Window, without it a
// Qt::Tool.
constexpr ULONG kQueueViewFlags =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST;

QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }

// The rectangle (x, y, cx, cy) in PM coordinates as the toolkit's, y down.
QRect toolkitRect(LONG x, LONG y, LONG cx, LONG cy)
{
    // PM measures y upwards from the bottom of the screen to the window's lower edge, the toolkit
    // downwards to its upper edge. On a screen 800 high with its origin at 0, a window at y 60 and
    // 270 high has its top at 800 - 60 - 270 = 470.
    const QRect scr = screen();
    return QRect(scr.x() + x, scr.y() + scr.height() - y - cy, cx, cy);
}

SWP posOf(HWND h)
{
    // Zeroed first, so the structure has defined contents whatever the query fills in.
    SWP swp{};
    WinQueryWindowPos(h, &swp);
    return swp;
}

// The helpers note the windows they make in one list, and TearDown destroys what is left of them,
// so a test may destroy its own windows or stop at a failed assertion.
class Frames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qxt::testHab();
        qxt::testQueue();
        WinRegisterGraphicButton();  // makes sure the standard classes (the frame's) exist
    }
    void SetUp() override { ASSERT_NE(qxt::testQueue(), NULLHANDLE); }
    void TearDown() override
    {
        // Newest first, so a client goes before the frame it was made in. A test may already have
        // destroyed a window, directly or along with its parent, hence the check.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (WinIsWindow(0, *it))
                WinDestroyWindow(*it);
        qxt::pumpIdle();
        QMSG m;
        // Messages still queued for any window are thrown away, so that the next test, which
        // shares the queue, does not receive them.
        while (WinPeekMsg(0, &m, 0, 0, 0, PM_REMOVE))
            ;
    }
    // The frame starts invisible and without a size, so each test decides the order of placing,
    // adding a client and showing. The parameter cb is the length the control data claims to have,
    // which lets a test pass one that is too short.
    HWND frame(ULONG fcf, HWND owner = 0, USHORT cb = sizeof(FRAMECDATA))
    {
        FRAMECDATA fc{cb, fcf, 0, 0};
        const HWND h =
            WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Queue View", 0, 0, 0, 0, 0, owner, HWND_TOP, 0, &fc, nullptr);
        if (h)
            made.push_back(h);
        return h;
    }
    HWND client(MsgLog &log, HWND frame, qxt::MsgHandler handler = nullptr)
    {
        // FID_CLIENT as the window id is what makes this child the frame's client. It is created
        // with no size, so a size seen later comes from the frame.
        const HWND h = qxt::createRecorder(log, frame, 0, 0, 0, 0, WS_VISIBLE, FID_CLIENT, frame, handler);
        made.push_back(h);
        return h;
    }
    HWND top(MsgLog &log, LONG x, LONG y, LONG cx, LONG cy)
    {
        const HWND h = qxt::createRecorder(log, HWND_DESKTOP, x, y, cx, cy, WS_VISIBLE);
        made.push_back(h);
        return h;
    }
    std::vector<HWND> made;
};

// What the desktop decorates the frame with, as the toolkit knows it.
QMargins decorations(HWND frame)
{
    QWidget *w = qxp::windowWidget(frame);
    // The margins belong to the native window; without one they are empty, just as for a frame
    // without decorations. Tests that depend on decorations therefore check for this first.
    return w && w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
}

TEST_F(Frames, CreationFlagsAskTheDesktopForTheirParts)
{
    struct Case {
        const char *what;
        ULONG fcf;
        // The 2 in the last case ends before the creation flags, so although they ask for every
        // part, the frame must come out like the one with no parts.
        USHORT cb;
        // Follows FCF_TASKLIST alone: a frame with no other part is still a Qt::Window when it is
        // listed.
        Qt::WindowType type;
        bool frameless, title, close, min, max, sizable;
    } cases[] = {
        {"queue view", kQueueViewFlags, sizeof(FRAMECDATA), Qt::Window, false, true, true, true, true, true},
        {"title and close, no task list", FCF_TITLEBAR | FCF_SYSMENU, sizeof(FRAMECDATA), Qt::Tool, false, true, true,
         false, false, false},
        {"title and minimise", FCF_TITLEBAR | FCF_MINBUTTON | FCF_TASKLIST, sizeof(FRAMECDATA), Qt::Window, false, true,
         false, true, false, false},
        {"no parts", 0, sizeof(FRAMECDATA), Qt::Tool, true, false, false, false, false, false},
        {"task list only", FCF_TASKLIST, sizeof(FRAMECDATA), Qt::Window, true, false, false, false, false, false},
        {"control data too short", kQueueViewFlags, 2, Qt::Tool, true, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HWND f = frame(c.fcf, 0, c.cb);
        ASSERT_NE(f, NULLHANDLE);
        ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 50, 60, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        qxt::pumpIdle();
        QWidget *w = qxp::windowWidget(f);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isWindow());
        const Qt::WindowFlags fl = w->windowFlags();
        EXPECT_EQ(w->windowType(), c.type);
        EXPECT_EQ((fl & Qt::FramelessWindowHint) != 0, c.frameless);
        EXPECT_EQ((fl & Qt::WindowTitleHint) != 0, c.title);
        EXPECT_EQ((fl & Qt::WindowCloseButtonHint) != 0, c.close);
        EXPECT_EQ((fl & Qt::WindowMinimizeButtonHint) != 0, c.min);
        EXPECT_EQ((fl & Qt::WindowMaximizeButtonHint) != 0, c.max);
        // A decorated window the user may not resize tells the desktop so
        // by one fixed size (without decorations there is no border to drag).
        if (!c.frameless) {
            // A fixed size shows as equal minimum and maximum, so the two differ exactly when the
            // user may resize.
            EXPECT_EQ(w->minimumSize() != w->maximumSize(), c.sizable);
        }
        EXPECT_EQ(w->windowTitle().toStdString(), "Queue View");
        EXPECT_EQ(decorations(f).isNull(), c.frameless);
        // Whatever the parts, the rectangle asked for is the outer one.
        EXPECT_EQ(w->frameGeometry(), toolkitRect(50, 60, 326, 270));
        WinDestroyWindow(f);
    }
}

TEST_F(Frames, TheClientFillsWhatLiesInsideTheDecorations)
{
    MsgLog log;
    const HWND f = frame(kQueueViewFlags);
    const HWND c = client(log, f);
    const QMargins m = decorations(f);
    // With empty margins the client and the frame would be the same size, and the checks below
    // would prove nothing about decorations.
    ASSERT_FALSE(m.isNull()) << "the platform decorates top-level windows";
    log.clear();
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE));
    ASSERT_TRUE(WinShowWindow(f, TRUE));
    qxt::pumpIdle();

    // The size given to PM is the outer one. With margins of 4 at the left, right and bottom and
    // 24 at the top, for example, the client would be 318 by 242.
    const LONG cw = 326 - m.left() - m.right(), ch = 270 - m.top() - m.bottom();
    SWP swp = posOf(c);
    EXPECT_EQ(swp.x, m.left());
    // PM counts from the lower left corner, so the client's y is the bottom margin, not the height
    // of the title bar.
    EXPECT_EQ(swp.y, m.bottom());
    EXPECT_EQ(swp.cx, cw);
    EXPECT_EQ(swp.cy, ch);
    RECTL inside{0, 0, 326, 270};
    // TRUE turns the frame's rectangle into its client's, and FALSE below turns it back. The
    // result must agree with where the client really lies.
    ASSERT_TRUE(WinCalcFrameRect(f, &inside, TRUE));
    EXPECT_EQ(inside.xLeft, swp.x);
    EXPECT_EQ(inside.yBottom, swp.y);
    EXPECT_EQ(inside.xRight - inside.xLeft, cw);
    EXPECT_EQ(inside.yTop - inside.yBottom, ch);
    ASSERT_TRUE(WinCalcFrameRect(f, &inside, FALSE));
    EXPECT_EQ(inside.xLeft, 0);
    EXPECT_EQ(inside.yTop, 270);
    EXPECT_EQ(log.only({WM_SIZE}).back(), qxt::sent(c, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(cw, ch)));

    // On the screen: the frame's outer edges where they were asked for,
    // the client covering all the frame's widget shows.
    QWidget *fw = qxp::windowWidget(f);
    QWidget *cwid = qxp::windowWidget(c);
    EXPECT_EQ(fw->frameGeometry(), toolkitRect(100, 200, 326, 270));
    // The toolkit's widget leaves the decorations out, so the client sits at 0, 0 in it while PM
    // places it at the left and bottom margins.
    EXPECT_EQ(fw->size(), QSize(cw, ch));
    EXPECT_EQ(cwid->geometry(), QRect(0, 0, cw, ch));
    POINTL pt{0, 0};
    ASSERT_TRUE(WinMapWindowPoints(c, HWND_DESKTOP, &pt, 1));
    EXPECT_EQ(pt.x, 100 + m.left());
    EXPECT_EQ(pt.y, 200 + m.bottom());
    const QRect scr = screen();
    // The client's PM origin is its lowest pixel row, which the toolkit numbers ch - 1. The extra
    // 1 in the expected value has the same cause: PM row 0 of a screen 800 high is toolkit row
    // 799.
    EXPECT_EQ(cwid->mapToGlobal(QPoint(0, ch - 1)), QPoint(scr.x() + pt.x, scr.y() + scr.height() - 1 - pt.y));

    // The program resizes the frame: the client follows.
    log.clear();
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 0, 0, 400, 300, SWP_SIZE));
    const LONG cw2 = 400 - m.left() - m.right(), ch2 = 300 - m.top() - m.bottom();
    // Comparing the whole list demands exactly one WM_SIZE, with the right old and new sizes. No
    // events are pumped in between, so it must be sent within the call itself.
    EXPECT_EQ(log.only({WM_SIZE}),
              std::vector<MsgRecord>{qxt::sent(c, WM_SIZE, MPFROM2SHORT(cw, ch), MPFROM2SHORT(cw2, ch2))});
    EXPECT_EQ(posOf(c).cx, cw2);
    EXPECT_EQ(cwid->geometry(), QRect(0, 0, cw2, ch2));
}

TEST_F(Frames, PointerPositionsOnAFrameCountFromItsOuterCorner)
{
    MsgLog log;
    const HWND f = frame(kQueueViewFlags);
    qxt::recordWindow(f, log);
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    qxt::pumpIdle();
    const QMargins m = decorations(f);
    log.clear();
    // A point inside the decorations' edge, in the frame's coordinates.
    const LONG x = m.left() + 7, y = m.bottom() + 9;
    qxt::Mouse mouse;
    ASSERT_TRUE(mouse.press(f, x, y));
    ASSERT_TRUE(mouse.release(f, x, y));
    qxt::pumpIdle();
    const std::vector<MsgRecord> downs = log.only({WM_BUTTON1DOWN});
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP_SIGNED(downs[0].mp1), x);
    EXPECT_EQ(SHORT2FROMMP_SIGNED(downs[0].mp1), y);
    // The same point as the toolkit's, on the screen.
    const QRect scr = screen();
    // The inner height less 1 is the lowest toolkit row, and 9 rows above it is the same point.
    // The margins drop out because the widget's own coordinates start inside them.
    const QPoint onScreen = qxp::windowWidget(f)->mapToGlobal(QPoint(7, 270 - m.top() - m.bottom() - 1 - 9));
    EXPECT_EQ(onScreen, QPoint(scr.x() + 100 + x, scr.y() + scr.height() - 1 - (200 + y)));
    // The log is local to this test while the frame lives until TearDown, so recording stops here.
    qxt::stopRecording(f);
}

TEST_F(Frames, AClientMadeInAnAlreadySizedFrameFillsItAtOnce)
{
    MsgLog log;
    const HWND f = frame(kQueueViewFlags);
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 10, 10, 200, 150, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    const HWND c = client(log, f);
    const QMargins m = decorations(f);
    const SWP swp = posOf(c);
    EXPECT_EQ(swp.cx, 200 - m.left() - m.right());
    EXPECT_EQ(swp.cy, 150 - m.top() - m.bottom());
    // Its creation comes first, then the size the frame gives it.
    const std::vector<MsgRecord> got = log.only({WM_CREATE, WM_SIZE});
    // Exactly two messages: the client is created with no size and then sized once, with no
    // intermediate step.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, WM_CREATE);
    EXPECT_EQ(got[1], qxt::sent(c, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(swp.cx, swp.cy)));
}

TEST_F(Frames, TheUserResizesOnlyAFrameWithASizingBorder)
{
    for (const bool border : {true, false}) {
        SCOPED_TRACE(border ? "sizing border" : "no sizing border");
        MsgLog log;
        // The variant differs in the sizing border alone and keeps its title bar and buttons, so
        // any difference in behaviour comes from that flag.
        const HWND f = frame(border ? kQueueViewFlags : (kQueueViewFlags & ~FCF_SIZEBORDER));
        const HWND c = client(log, f);
        qxt::recordWindow(f, log);
        ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        qxt::pumpIdle();
        const QMargins m = decorations(f);
        QWidget *fw = qxp::windowWidget(f);
        log.clear();
        // What the desktop does when the user drags the border: a new size
        // for the window inside its decorations.
        fw->windowHandle()->resize(QSize(450, 320) - QSize(m.left() + m.right(), m.top() + m.bottom()));
        qxt::pumpIdle();
        const SWP swp = posOf(f);
        if (border) {
            EXPECT_EQ(swp.cx, 450);
            EXPECT_EQ(swp.cy, 320);
            // The frame's own WM_SIZE comes first and carries the outer sizes; the client's
            // smaller ones are checked through its position below.
            EXPECT_EQ(log.only({WM_SIZE}).front(),
                      qxt::sent(f, WM_SIZE, MPFROM2SHORT(326, 270), MPFROM2SHORT(450, 320)));
            EXPECT_EQ(posOf(c).cx, 450 - m.left() - m.right());
            EXPECT_EQ(posOf(c).cy, 320 - m.top() - m.bottom());
            // The upper edge stayed, so the lower one moved down.
            EXPECT_EQ(swp.y, 200 - 50);
        } else {
            EXPECT_EQ(swp.cx, 326);
            EXPECT_EQ(swp.cy, 270);
            EXPECT_EQ(log.count(WM_SIZE), 0u);
            // The toolkit's window has to be put back to the old size as well, or the screen and
            // the PM record would disagree.
            EXPECT_EQ(fw->size(), QSize(326 - m.left() - m.right(), 270 - m.top() - m.bottom()));
        }
        qxt::stopRecording(f);
        WinDestroyWindow(f);
    }
}

TEST_F(Frames, MaximiseAndRestoreByTheProgramAndByTheUser)
{
    MsgLog log;
    const HWND f = frame(kQueueViewFlags);
    const HWND c = client(log, f);
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    qxt::pumpIdle();
    const QMargins m = decorations(f);
    QWidget *fw = qxp::windowWidget(f);
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Compares the client with whatever size the frame has at the moment, so the same check serves
    // the normal and the maximised state.
    const auto clientFills = [&] {
        const SWP fs = posOf(f), cs = posOf(c);
        return cs.x == m.left() && cs.y == m.bottom() && cs.cx == fs.cx - m.left() - m.right() &&
               cs.cy == fs.cy - m.top() - m.bottom();
    };
    // Checks both the state flags and the original rectangle, since either could be restored
    // without the other.
    const auto isNormalAtStart = [&] {
        const SWP s = posOf(f);
        return !(s.fl & (SWP_MAXIMIZE | SWP_MINIMIZE)) && s.x == 100 && s.y == 200 && s.cx == 326 && s.cy == 270;
    };

    // The zeros are not used: without SWP_MOVE and SWP_SIZE the call changes the state alone.
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE));
    SWP swp = posOf(f);
    EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
    EXPECT_TRUE(WinQueryWindowULong(f, QWL_STYLE) & WS_MAXIMIZED);
    EXPECT_EQ(swp.cx, avail.width());
    EXPECT_EQ(swp.cy, avail.height());
    // The window words must hold the rectangle from before the maximise, because that is what a
    // later restore goes back to.
    EXPECT_EQ(WinQueryWindowUShort(f, QWS_XRESTORE), 100u);
    EXPECT_EQ(WinQueryWindowUShort(f, QWS_YRESTORE), 200u);
    EXPECT_EQ(WinQueryWindowUShort(f, QWS_CXRESTORE), 326u);
    EXPECT_EQ(WinQueryWindowUShort(f, QWS_CYRESTORE), 270u);
    EXPECT_TRUE(fw->isMaximized());
    qxt::pumpIdle();
    EXPECT_TRUE(clientFills());

    // Minimised from there, a restore brings back the maximised window.
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE));
    EXPECT_TRUE(posOf(f).fl & SWP_MINIMIZE);
    // The two state flags exclude each other here, so the frame has to remember the maximised
    // state apart from them for the restore that follows.
    EXPECT_FALSE(posOf(f).fl & SWP_MAXIMIZE);
    EXPECT_TRUE(fw->isMinimized());
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE));
    EXPECT_TRUE(posOf(f).fl & SWP_MAXIMIZE);
    EXPECT_TRUE(fw->isMaximized());
    EXPECT_FALSE(fw->isMinimized());

    // The second restore is the one that leaves the maximised state: minimised goes to maximised,
    // then maximised to normal.
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE));
    EXPECT_TRUE(isNormalAtStart());
    EXPECT_FALSE(WinQueryWindowULong(f, QWL_STYLE) & (WS_MAXIMIZED | WS_MINIMIZED));
    EXPECT_FALSE(fw->isMaximized());
    // The PM record is right at once, but the toolkit's geometry may settle after further events.
    // The position is checked again afterwards because those late events must not overwrite it.
    ASSERT_TRUE(qxt::pumpUntil([&] { return fw->frameGeometry() == toolkitRect(100, 200, 326, 270); }, 2000));
    EXPECT_TRUE(isNormalAtStart()) << "the toolkit's restore agrees with the record";
    EXPECT_TRUE(clientFills());

    // The user's maximise button and the desktop's restore.
    fw->showMaximized();
    // Here the toolkit changes first and PM follows through events, so the test waits for both the
    // flag and the new width.
    ASSERT_TRUE(qxt::pumpUntil([&] { return (posOf(f).fl & SWP_MAXIMIZE) && posOf(f).cx == avail.width(); }, 2000));
    EXPECT_TRUE(clientFills());
    fw->showNormal();
    ASSERT_TRUE(qxt::pumpUntil([&] { return isNormalAtStart() && clientFills(); }, 2000));
}

TEST_F(Frames, TheOwnersMinimisedStateTakesItsFramesAlong)
{
    MsgLog log;
    const HWND owner = top(log, 100, 100, 326, 110);
    // Four frames cover the cases: visible when the owner is minimised, shown meanwhile, hidden
    // meanwhile, and one without an owner that must not react.
    const HWND shown = frame(kQueueViewFlags, owner);
    const HWND later = frame(kQueueViewFlags, owner);
    const HWND hiddenByProgram = frame(kQueueViewFlags, owner);
    const HWND notOwned = frame(kQueueViewFlags);
    for (HWND f : {shown, hiddenByProgram, notOwned})
        WinSetWindowPos(f, HWND_TOP, 10, 10, 100, 100, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    // Placed like the others but without SWP_SHOW, so it is still hidden when the owner is
    // minimised.
    WinSetWindowPos(later, HWND_TOP, 10, 10, 100, 100, SWP_MOVE | SWP_SIZE);
    qxt::pumpIdle();
    // This asks the toolkit what is really displayed. The WS_VISIBLE bit checked below is the
    // program's wish, and the two differ while the owner is minimised.
    const auto onScreen = [](HWND h) { return qxp::windowWidget(h)->isVisible(); };

    ASSERT_TRUE(WinSetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE));
    EXPECT_FALSE(onScreen(shown));
    EXPECT_TRUE(onScreen(notOwned));
    // The program keeps its word on them: shown stays shown, and one shown
    // or hidden meanwhile waits for the owner.
    EXPECT_TRUE(WinQueryWindowULong(shown, QWL_STYLE) & WS_VISIBLE);
    WinShowWindow(later, TRUE);
    WinShowWindow(hiddenByProgram, FALSE);
    EXPECT_FALSE(onScreen(later));

    ASSERT_TRUE(WinSetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE));
    EXPECT_TRUE(onScreen(shown));
    EXPECT_TRUE(onScreen(later));
    // The restore follows the program's latest wish, not what was visible when the owner was
    // minimised.
    EXPECT_FALSE(onScreen(hiddenByProgram));
    EXPECT_TRUE(onScreen(notOwned));

    // The desktop minimising the owner (its task-list entry) does the same.
    qxp::windowWidget(owner)->showMinimized();
    ASSERT_TRUE(qxt::pumpUntil([&] { return (posOf(owner).fl & SWP_MINIMIZE) != 0; }, 2000));
    EXPECT_FALSE(onScreen(shown));
    qxp::windowWidget(owner)->showNormal();
    ASSERT_TRUE(qxt::pumpUntil([&] { return !(posOf(owner).fl & SWP_MINIMIZE); }, 2000));
    EXPECT_TRUE(onScreen(shown));
}

TEST_F(Frames, AToolFrameBelongsToItsOwnersWindowAndAListedOneDoesNot)
{
    MsgLog log;
    const HWND owner = top(log, 100, 100, 326, 110);
    const HWND tool = frame(FCF_TITLEBAR | FCF_SYSMENU, owner);
    const HWND listed = frame(kQueueViewFlags, owner);
    QWindow *ownerWindow = qxp::windowWidget(owner)->windowHandle();
    ASSERT_NE(ownerWindow, nullptr);
    // Without FCF_TASKLIST the owner becomes the transient parent, which ties the two windows
    // together on the desktop. The listed frame has none, yet PM still reports its owner.
    EXPECT_EQ(qxp::windowWidget(tool)->windowHandle()->transientParent(), ownerWindow);
    EXPECT_EQ(qxp::windowWidget(listed)->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(WinQueryWindow(listed, QW_OWNER), owner);
    // The owner may go first; the frame stays.
    ASSERT_TRUE(WinDestroyWindow(owner));
    EXPECT_TRUE(WinIsWindow(0, tool));
    // The owner's handle is cleared when that window goes, so the frame does not keep a handle to
    // a destroyed window. Sizing and showing it must work afterwards.
    EXPECT_EQ(WinQueryWindow(tool, QW_OWNER), NULLHANDLE);
    EXPECT_TRUE(WinSetWindowPos(tool, HWND_TOP, 0, 0, 50, 50, SWP_SIZE | SWP_SHOW));
}

// The client closes the view the way the queue view does: it destroys its
// frame.
bool closesItsFrame(HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT *result)
{
    if (msg != WM_CLOSE)
        return false;
    WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
    *result = nullptr;
    return true;
}

TEST_F(Frames, EveryCloseOfTheFrameGoesToItsClient)
{
    enum How { Desktop, Sent, Posted };
    for (const How how : {Desktop, Sent, Posted}) {
        SCOPED_TRACE(how == Desktop ? "the desktop's close" : how == Sent ? "WM_CLOSE sent" : "WM_CLOSE posted");
        MsgLog log;
        const HWND f = frame(kQueueViewFlags);
        // Subclassed as the queue view's frame is: it passes everything on.
        qxt::recordWindow(f, log);
        const HWND c = client(log, f, closesItsFrame);
        ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        qxt::pumpIdle();
        log.clear();
        if (how == Desktop)
            ASSERT_TRUE(qxt::closeFromDesktop(f));
        else if (how == Sent)
            WinSendMsg(f, WM_CLOSE, nullptr, nullptr);
        else
            WinPostMsg(f, WM_CLOSE, nullptr, nullptr);
        ASSERT_TRUE(qxt::pumpUntil([&] { return !WinIsWindow(0, f); }, 2000));
        EXPECT_FALSE(WinIsWindow(0, c));
        const std::vector<MsgRecord> closes = log.only({WM_CLOSE});
        // One close reaches the frame and one is passed on to the client, in that order. The first
        // is checked by window only, since it may arrive sent or posted; the second must be a sent
        // message in every case.
        ASSERT_EQ(closes.size(), 2u);
        EXPECT_EQ(closes[0].hwnd, f);
        EXPECT_EQ(closes[1], qxt::sent(c, WM_CLOSE));
        QMSG m;
        EXPECT_FALSE(WinPeekMsg(0, &m, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) << "closing a view does not end the program";
    }
}

TEST_F(Frames, AFrameWithoutAClientStaysWhenTheDesktopClosesIt)
{
    MsgLog log;
    const HWND f = frame(kQueueViewFlags);
    qxt::recordWindow(f, log);
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    qxt::pumpIdle();
    ASSERT_TRUE(qxt::closeFromDesktop(f));
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_CLOSE) > 0; }, 2000));
    // Once the WM_CLOSE has been seen, the remaining events run too, so a destruction or hiding
    // that came late would still be caught below.
    qxt::pumpIdle();
    EXPECT_TRUE(WinIsWindow(0, f));
    EXPECT_TRUE(qxp::windowWidget(f)->isVisible()) << "closing is the program's decision";
    QMSG m;
    EXPECT_FALSE(WinPeekMsg(0, &m, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
    qxt::stopRecording(f);
}

// The queue view's own steps: an invisible frame of no size, subclassed, a
// client made behind it, placed beside its owner, shown and focused; later
// brought back from the task list's minimise with a restore and the focus.
TEST_F(Frames, OpeningAndBringingBackAViewAsTheQueueViewDoes)
{
    MsgLog log;
    const HWND mainWnd = top(log, 120, 200, 326, 110);
    const HWND f = frame(kQueueViewFlags, mainWnd);
    ASSERT_NE(f, NULLHANDLE);
    EXPECT_FALSE(WinIsWindowVisible(f));
    qxt::recordWindow(f, log);
    // The subclassed frame must hand on messages it does not know; this one comes back with a null
    // result.
    EXPECT_EQ(WinSendMsg(f, WM_USER + 7, MPVOID, MPVOID), nullptr);  // the frame's default answer
    const HWND c = qxt::createRecorder(log, f, 0, 0, 0, 0, 0x6C, FID_CLIENT, f);
    made.push_back(c);
    // The lower edge goes to 200 + 110 = 310, the upper edge of the main window.
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 120, 200 + 110, 326, 270, SWP_MOVE | SWP_SIZE));
    ASSERT_TRUE(WinShowWindow(f, TRUE));
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, f));
    // The focus is asked for on the frame but has to end up on its client, which may take some
    // events.
    ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == c; }, 2000));
    QWidget *fw = qxp::windowWidget(f);
    EXPECT_TRUE(fw->isVisible());
    EXPECT_TRUE(fw->isActiveWindow());
    // Its lower edge on the main window's upper one.
    EXPECT_EQ(fw->frameGeometry().bottom() + 1, qxp::windowWidget(mainWnd)->frameGeometry().top());
    const QMargins m = decorations(f);
    EXPECT_EQ(posOf(c).cx, 326 - m.left() - m.right());

    // The user minimises it, then asks for the view again.
    WinSetFocus(HWND_DESKTOP, mainWnd);
    fw->showMinimized();
    ASSERT_TRUE(qxt::pumpUntil([&] { return (posOf(f).fl & SWP_MINIMIZE) != 0; }, 2000));
    // The frame is reached as the client's parent, and the restore comes before the focus, so the
    // focus goes to a window that is no longer minimised.
    ASSERT_TRUE(WinSetWindowPos(WinQueryWindow(c, QW_PARENT), HWND_TOP, 0, 0, 0, 0, SWP_RESTORE));
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, c));
    ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == c; }, 2000));
    EXPECT_FALSE(fw->isMinimized());
    const SWP swp = posOf(f);
    EXPECT_FALSE(swp.fl & SWP_MINIMIZE);
    EXPECT_EQ(swp.x, 120);
    // The restore goes back to the placement made before the minimise, 310 being the 200 + 110
    // from above.
    EXPECT_EQ(swp.y, 310);
    EXPECT_EQ(swp.cx, 326);
    EXPECT_EQ(swp.cy, 270);
    qxt::stopRecording(f);
}

TEST_F(Frames, AFrameReadsAsAFrameNamedByItsTitle)
{
    const HWND f = frame(kQueueViewFlags);
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(qxp::windowWidget(f));
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::Window);  // AT-SPI's "frame"
    EXPECT_EQ(acc->text(QAccessible::Name).toStdString(), "Queue View");
    WinSetWindowText(f, "Songs");
    // The interface was fetched before the change, so it must read the title afresh rather than
    // keep the first one.
    EXPECT_EQ(acc->text(QAccessible::Name).toStdString(), "Songs");
    EXPECT_EQ(qxp::windowWidget(f)->windowTitle().toStdString(), "Songs");
}

// The names of the accessible children of hwnd's widget, in order.
std::vector<std::string> accessibleChildren(HWND hwnd)
{
    std::vector<std::string> names;
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(qxp::windowWidget(hwnd));
    // A missing interface gives an empty list and a missing child the entry (null), so both show
    // up as a failed comparison.
    for (int i = 0; acc && i < acc->childCount(); ++i)
        names.push_back(acc->child(i) ? acc->child(i)->text(QAccessible::Name).toStdString() : "(null)");
    return names;
}

// A reader walks into whatever it is given: a hidden window is none of its
// parent's children, however it was hidden, and comes back in its place.
TEST_F(Frames, AHiddenWindowIsNoAccessibleChildUntilItShowsAgain)
{
    MsgLog log;
    const HWND f = frame(kQueueViewFlags);
    const HWND c = client(log, f);
    ASSERT_TRUE(WinSetWindowPos(f, HWND_TOP, 100, 200, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    std::vector<HWND> buttons;
    for (const char *name : {"One", "Two", "Three"})
        buttons.push_back(WinCreateWindow(c, WC_BUTTON, name, WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 60, 20, c, HWND_TOP,
                                          0, nullptr, nullptr));
    const std::vector<std::string> all{"One", "Two", "Three"};
    ASSERT_EQ(accessibleChildren(c), all);
    QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(qxp::windowWidget(c));
    // Fetched while the button is still visible, so the checks below can look for this same
    // interface when it is hidden and after it returns.
    QAccessibleInterface *two = QAccessible::queryAccessibleInterface(qxp::windowWidget(buttons[1]));
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(two, nullptr);

    // Each way of hiding takes its own path through the window calls. The style one changes just
    // the WS_VISIBLE bit, which the mask in the last argument selects.
    struct Case {
        const char *how;
        std::function<void(HWND, bool)> show;
    } cases[] = {
        {"WinShowWindow", [](HWND h, bool on) { WinShowWindow(h, on); }},
        {"style bit", [](HWND h, bool on) { WinSetWindowBits(h, QWL_STYLE, on ? WS_VISIBLE : 0, WS_VISIBLE); }},
        {"window position",
         [](HWND h, bool on) { WinSetWindowPos(h, HWND_TOP, 0, 0, 0, 0, on ? SWP_SHOW : SWP_HIDE); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        k.show(buttons[1], false);
        EXPECT_EQ(accessibleChildren(c), (std::vector<std::string>{"One", "Three"}));
        EXPECT_EQ(parent->indexOfChild(two), -1);
        k.show(buttons[1], true);
        EXPECT_EQ(accessibleChildren(c), all);
        // The button must return to index 1, between its neighbours, and not be added at the end;
        // the next check wants the same interface there.
        EXPECT_EQ(parent->indexOfChild(two), 1);
        EXPECT_EQ(parent->child(1), two);
    }

    // A hidden client takes its children out with it.
    const int withClient = QAccessible::queryAccessibleInterface(qxp::windowWidget(f))->childCount();
    WinShowWindow(c, FALSE);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(qxp::windowWidget(f))->childCount(), withClient - 1);
    WinShowWindow(c, TRUE);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(qxp::windowWidget(f))->childCount(), withClient);
}

TEST_F(Frames, TheSysPointerBecomesTheFramesIcon)
{
    const HWND f = frame(kQueueViewFlags);
    // FALSE asks for the system's own pointer rather than a copy, so the test has nothing to
    // destroy afterwards.
    const HPOINTER file = WinQuerySysPointer(HWND_DESKTOP, SPTR_FILE, FALSE);
    ASSERT_NE(file, NULLHANDLE);
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(f, WM_SETICON, MPFROMLONG(file), MPVOID)));
    EXPECT_FALSE(qxp::windowWidget(f)->windowIcon().isNull());
}

}  // namespace
