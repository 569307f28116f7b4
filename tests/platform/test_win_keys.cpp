// Keyboard input and focus on the offscreen platform: key events become
// WM_CHAR for the focus window and climb its owners while nobody takes them;
// standard controls keep their keys; WM_SETFOCUS tells both windows of every
// focus move, whoever made it.
#include "pm.h"

#include "keyboard.h"
#include "mouse.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <vector>

using qxt::Key;
using qxt::MsgLog;
using qxt::MsgRecord;

namespace {

// Handled (TRUE) or left (FALSE) by a recording window.
qxt::MsgHandler charResult(bool handled)
{
    // Two answers leave this handler. The bool says whether it dealt with the message at all, and
    // *result is the window's reply to WM_CHAR. A key that is "left" therefore still returns true,
    // with FALSE as the reply. handled is captured by value, so the handler can outlive this call.
    return [handled](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *result) {
        if (msg != WM_CHAR)
            return false;
        *result = MRFROMLONG(handled ? TRUE : FALSE);
        return true;
    };
}

// Every test starts with topWnd holding the recorders a and b, with the focus on a and the log
// empty. All three write to the same log, so the order of records between windows can be compared
// too. Windows go through keep(), because TearDown destroys only what is listed in made.
class Keys : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qxt::testHab();
        qxt::testQueue();
        WinRegisterGraphicButton();  // the standard classes
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a queue
        // or without the focus on a.
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        topWnd = keep(qxt::createRecorder(log, HWND_DESKTOP, 100, 100, 300, 200, WS_VISIBLE));
        // Without owners: what they leave goes nowhere.
        a = keep(qxt::createRecorder(log, topWnd, 10, 10, 100, 100, WS_VISIBLE, 1));
        b = keep(qxt::createRecorder(log, topWnd, 150, 10, 100, 100, WS_VISIBLE, 2));
        // The focus goes to a before the log is cleared: this move makes WM_SETFOCUS records of
        // its own, which would otherwise stand in front of those a test expects.
        ASSERT_TRUE(focus(a));
        log.clear();
    }
    void TearDown() override
    {
        // Newest first, so children go before the parents they were created in. The check passes
        // over windows that are already gone.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (WinIsWindow(0, *it))
                WinDestroyWindow(*it);
        qxt::pumpIdle();
    }
    // Returns the handle unchanged so that it can wrap a creation call. It must be called in
    // creation order, since TearDown relies on that order.
    HWND keep(HWND h)
    {
        made.push_back(h);
        return h;
    }
    // Gives hwnd the focus and waits until the toolkit has moved it there.
    bool focus(HWND hwnd)
    {
        // A refused WinSetFocus ends the chain at once, without the wait of up to 2000 ms. The
        // last term is there for its effect: it handles what the move left queued, so that a
        // caller who clears the log next also drops those records.
        return WinSetFocus(HWND_DESKTOP, hwnd) &&
               qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == hwnd; }, 2000) && qxt::pumpIdle() >= 0;
    }
    // WM_CHAR is posted, so the queue has to run before the log is read. The log is not cleared: a
    // second call returns the same records again, plus any new ones.
    std::vector<MsgRecord> chars()
    {
        qxt::pumpIdle();
        return log.only({WM_CHAR});
    }
    MsgLog log;
    std::vector<HWND> made;
    HWND topWnd = 0, a = 0, b = 0;
};

// Packs mp1 as WM_CHAR carries it: flags in the low 16 bits, repeat count in bits 16 to 23, scan
// code in bits 24 to 31. Repeat 1 with scan code 30 gives 0x1E01 in the upper half. A repeat above
// 255 would run into the scan code.
MPARAM charMp1(USHORT fs, ULONG repeat = 1, ULONG scan = 0) { return MPFROMLONG(fs | (repeat << 16) | (scan << 24)); }

TEST_F(Keys, KeysBecomeCharMessagesForTheFocusWindow)
{
    struct Case {
        const char *what;
        Key key;
        USHORT fs;  // without KC_KEYUP
        // chr is not simply the toolkit's text. Ctrl+A arrives as "\x01" but is expected as 'a',
        // or as 'A' with Shift. Delete has the text "\x7f" yet expects chr 0 and no KC_CHAR. The
        // two Enter keys share '\r' and differ only in vk.
        USHORT chr, vk;
    } cases[] = {
        {"a", {Qt::Key_A, Qt::NoModifier, "a"}, KC_CHAR, 'a', 0},
        {"shift a", {Qt::Key_A, Qt::ShiftModifier, "A"}, KC_CHAR | KC_SHIFT, 'A', 0},
        {"ctrl a", {Qt::Key_A, Qt::ControlModifier, "\x01"}, KC_CHAR | KC_CTRL, 'a', 0},
        {"ctrl shift a",
         {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "\x01"},
         KC_CHAR | KC_CTRL | KC_SHIFT,
         'A',
         0},
        {"alt x", {Qt::Key_X, Qt::AltModifier, "x"}, KC_CHAR | KC_ALT, 'x', 0},
        {"e acute", {Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9))}, KC_CHAR, 0xE9, 0},
        {"space", {Qt::Key_Space, Qt::NoModifier, " "}, KC_CHAR | KC_VIRTUALKEY, ' ', VK_SPACE},
        {"enter", {Qt::Key_Return, Qt::NoModifier, "\r"}, KC_CHAR | KC_VIRTUALKEY, '\r', VK_NEWLINE},
        {"keypad enter", {Qt::Key_Enter, Qt::KeypadModifier, "\r"}, KC_CHAR | KC_VIRTUALKEY, '\r', VK_ENTER},
        {"escape", {Qt::Key_Escape, Qt::NoModifier, "\x1b"}, KC_CHAR | KC_VIRTUALKEY, 0x1B, VK_ESC},
        {"tab", {Qt::Key_Tab, Qt::NoModifier, "\t"}, KC_CHAR | KC_VIRTUALKEY, '\t', VK_TAB},
        {"shift tab", {Qt::Key_Backtab, Qt::ShiftModifier, ""}, KC_VIRTUALKEY | KC_SHIFT, 0, VK_BACKTAB},
        {"backspace", {Qt::Key_Backspace, Qt::NoModifier, "\b"}, KC_CHAR | KC_VIRTUALKEY, '\b', VK_BACKSPACE},
        {"delete", {Qt::Key_Delete, Qt::NoModifier, "\x7f"}, KC_VIRTUALKEY, 0, VK_DELETE},
        {"insert", {Qt::Key_Insert, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_INSERT},
        {"left", {Qt::Key_Left, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_LEFT},
        {"up", {Qt::Key_Up, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_UP},
        {"right", {Qt::Key_Right, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_RIGHT},
        {"ctrl down", {Qt::Key_Down, Qt::ControlModifier, ""}, KC_VIRTUALKEY | KC_CTRL, 0, VK_DOWN},
        {"home", {Qt::Key_Home, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_HOME},
        {"end", {Qt::Key_End, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_END},
        {"page up", {Qt::Key_PageUp, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_PAGEUP},
        {"page down", {Qt::Key_PageDown, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_PAGEDOWN},
        {"f1", {Qt::Key_F1, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_F1},
        {"f7", {Qt::Key_F7, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_F1 + 6},
        {"f12", {Qt::Key_F12, Qt::NoModifier, ""}, KC_VIRTUALKEY, 0, VK_F12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        ASSERT_TRUE(qxt::typeKey(c.key));
        // typeKey presses and releases, so each case gives two messages. The release repeats the
        // flags, chr and vk of the press and adds only KC_KEYUP.
        const std::vector<MsgRecord> want{
            qxt::posted(a, WM_CHAR, charMp1(c.fs), MPFROM2SHORT(c.chr, c.vk)),
            qxt::posted(a, WM_CHAR, charMp1(c.fs | KC_KEYUP), MPFROM2SHORT(c.chr, c.vk)),
        };
        EXPECT_EQ(chars(), want);
        // Unpacks the expected parameters with the macro that window procedures use, which checks
        // that it reads the same layout charMp1 writes.
        const CHRMSG cm = CHARMSGFROMMP(want[0].mp1, want[0].mp2);
        EXPECT_EQ(cm.fs, c.fs);
        EXPECT_EQ(cm.cRepeat, 1);
        EXPECT_EQ(cm.chr, c.chr);
        EXPECT_EQ(cm.vkey, c.vk);
    }
}

TEST_F(Keys, AModifierKeyAloneIsAVirtualKey)
{
    struct Case {
        int key;
        Qt::KeyboardModifier mod;
        USHORT kc, vk;
    } cases[] = {{Qt::Key_Shift, Qt::ShiftModifier, KC_SHIFT, VK_SHIFT},
                 {Qt::Key_Control, Qt::ControlModifier, KC_CTRL, VK_CTRL},
                 {Qt::Key_Alt, Qt::AltModifier, KC_ALT, VK_ALT}};
    // The expected flags describe the state after the event. Pressing Shift gives KC_VIRTUALKEY |
    // KC_SHIFT; releasing it gives KC_VIRTUALKEY | KC_KEYUP without KC_SHIFT. KC_CHAR is absent
    // from both, and chr is 0.
    for (const Case &c : cases) {
        log.clear();
        // As the window system reports it: the state before the press, and
        // before the release, which the toolkit turns round for the key itself.
        ASSERT_TRUE(qxt::keyDown(Key{c.key, Qt::NoModifier, ""}));
        ASSERT_TRUE(qxt::keyUp(Key{c.key, c.mod, ""}));
        const std::vector<MsgRecord> want{
            qxt::posted(a, WM_CHAR, charMp1(KC_VIRTUALKEY | c.kc), MPFROM2SHORT(0, c.vk)),
            qxt::posted(a, WM_CHAR, charMp1(KC_VIRTUALKEY | KC_KEYUP), MPFROM2SHORT(0, c.vk)),
        };
        EXPECT_EQ(chars(), want) << c.vk;
    }
}

TEST_F(Keys, ScanCodeAndAHeldKeyRepeating)
{
    // The fourth field is the scan code. With it set, KC_SCANCODE is expected in every message;
    // the keys in the other tests give none and expect neither the flag nor a number.
    const Key k{Qt::Key_A, Qt::NoModifier, "a", 30};
    // Six events become four messages: the press, two repeats with KC_PREVDOWN, and the final
    // release. The two releases marked as repeats produce nothing, or the window would think the
    // key had been let go. Repeats are not merged either: each message keeps a count of 1.
    ASSERT_TRUE(qxt::keyDown(k));
    ASSERT_TRUE(qxt::keyDown(k, true));
    ASSERT_TRUE(qxt::keyUp(k, true));  // the toolkit's release between repeats
    ASSERT_TRUE(qxt::keyDown(k, true));
    ASSERT_TRUE(qxt::keyUp(k, true));
    ASSERT_TRUE(qxt::keyUp(k));
    const MPARAM chr = MPFROM2SHORT('a', 0);
    const std::vector<MsgRecord> want{
        qxt::posted(a, WM_CHAR, charMp1(KC_CHAR | KC_SCANCODE, 1, 30), chr),
        qxt::posted(a, WM_CHAR, charMp1(KC_CHAR | KC_SCANCODE | KC_PREVDOWN, 1, 30), chr),
        qxt::posted(a, WM_CHAR, charMp1(KC_CHAR | KC_SCANCODE | KC_PREVDOWN, 1, 30), chr),
        qxt::posted(a, WM_CHAR, charMp1(KC_CHAR | KC_SCANCODE | KC_KEYUP, 1, 30), chr),
    };
    EXPECT_EQ(chars(), want);
    EXPECT_EQ(CHARMSGFROMMP(want[0].mp1, want[0].mp2).scancode, 30);
}

TEST_F(Keys, AKeyNobodyTakesClimbsTheOwners)
{
    // a's owner chain: ownerB, then ownerC.
    MsgLog chain;
    // Created from the end of the chain backwards, since each window names its owner at creation.
    // Neither owner has WS_VISIBLE: an owner need not be shown to be asked.
    const HWND ownerC = keep(qxt::createRecorder(chain, HWND_DESKTOP, 0, 0, 10, 10, 0));
    const HWND ownerB = keep(qxt::createRecorder(chain, HWND_DESKTOP, 0, 0, 10, 10, 0, 0, ownerC));
    // Parent and owner differ on purpose: the window sits in topWnd, but the key it leaves is
    // expected at ownerB.
    const HWND focusWnd = keep(qxt::createRecorder(chain, topWnd, 10, 120, 50, 50, WS_VISIBLE, 3, ownerB));
    ASSERT_TRUE(focus(focusWnd));
    struct Case {
        const char *what;
        bool focusTakes, bTakes;
        // The windows that get the key, in order. In the first case ownerB would take it too, but
        // is never asked.
        std::vector<HWND> reached;
    } cases[] = {
        {"the focus window takes it", true, true, {focusWnd}},
        {"its owner takes it", false, true, {focusWnd, ownerB}},
        {"nobody takes it", false, false, {focusWnd, ownerB, ownerC}},
    };
    const Key f5{Qt::Key_F5, Qt::NoModifier, ""};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both handlers are replaced for each case, so nothing carries over from the one before.
        // ownerC gets none, being the end of the chain.
        qxt::setHandler(focusWnd, charResult(c.focusTakes));
        qxt::setHandler(ownerB, charResult(c.bTakes));
        chain.clear();
        // Only a press, so each window reached logs one message. The key is never released between
        // cases, yet no KC_PREVDOWN is expected: that flag goes with presses marked as repeats,
        // not with a remembered key state.
        ASSERT_TRUE(qxt::keyDown(f5));
        qxt::pumpIdle();
        std::vector<MsgRecord> want;
        for (HWND h : c.reached) {
            // Only the first window gets the key through the queue. The owners are sent it while
            // it is being handled, with mp1 and mp2 unchanged; F5 is VK_F1 + 4.
            MsgRecord r = h == focusWnd ? qxt::posted(h, WM_CHAR) : qxt::sent(h, WM_CHAR);
            r.mp1 = charMp1(KC_VIRTUALKEY);
            r.mp2 = MPFROM2SHORT(0, VK_F1 + 4);
            want.push_back(r);
        }
        EXPECT_EQ(chain.only({WM_CHAR}), want);
    }

    // Owners that own each other are asked once each.
    ASSERT_TRUE(WinSetOwner(ownerC, focusWnd));
    chain.clear();
    ASSERT_TRUE(qxt::keyDown(f5));
    qxt::pumpIdle();
    EXPECT_EQ(chain.count(WM_CHAR), 3u);
}

TEST_F(Keys, AStandardControlKeepsItsKeysAndLeavesTheRestToItsParent)
{
    // topWnd is both parent and owner, so it receives the button's WM_COMMAND, with the id 7 in
    // mp1, as well as the keys that the button leaves.
    const HWND button = keep(WinCreateWindow(topWnd, WC_BUTTON, "OK", WS_VISIBLE | BS_PUSHBUTTON, 10, 150, 60, 24,
                                             topWnd, HWND_TOP, 7, nullptr, nullptr));
    ASSERT_NE(button, NULLHANDLE);
    ASSERT_TRUE(focus(button));
    log.clear();
    ASSERT_TRUE(qxt::typeKey(Key{Qt::Key_Space, Qt::NoModifier, " "}));
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) > 0; }, 2000));
    EXPECT_EQ(log.only({WM_COMMAND}), std::vector<MsgRecord>{qxt::posted(topWnd, WM_COMMAND, MPFROMSHORT(7),
                                                                         MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0))});
    // The button itself does not record, but topWnd does. An empty list therefore shows that
    // neither the press nor the release of Space was passed on.
    EXPECT_EQ(chars(), std::vector<MsgRecord>{}) << "the button's own key";

    // The button has no use for F5. topWnd gets it as a posted message, unlike the sent ones that
    // climb from a recorder to its owners.
    ASSERT_TRUE(qxt::keyDown(Key{Qt::Key_F5, Qt::NoModifier, ""}));
    EXPECT_EQ(chars(),
              std::vector<MsgRecord>{qxt::posted(topWnd, WM_CHAR, charMp1(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_F1 + 4))});
}

TEST_F(Keys, ADisabledWindowGetsNoKeys)
{
    ASSERT_TRUE(WinEnableWindow(a, FALSE));
    qxt::pumpIdle();
    log.clear();
    // The result is not checked, because the key may find no window to go to. The loop below
    // accepts an empty log, and also a key that went to some window other than a.
    qxt::typeKey(Key{Qt::Key_A, Qt::NoModifier, "a"});
    for (const MsgRecord &r : chars())
        EXPECT_NE(r.hwnd, a);
}

TEST_F(Keys, FocusMovesTellBothWindows)
{
    ASSERT_TRUE(focus(b));
    // The window that loses the focus hears first. In both messages mp1 names the other window,
    // and mp2 is FALSE for losing and TRUE for gaining.
    const std::vector<MsgRecord> want{
        qxt::posted(a, WM_SETFOCUS, MPFROMHWND(b), MPFROMLONG(FALSE)),
        qxt::posted(b, WM_SETFOCUS, MPFROMHWND(a), MPFROMLONG(TRUE)),
    };
    EXPECT_EQ(log.only({WM_SETFOCUS}), want);
    // Keys follow the focus.
    log.clear();
    ASSERT_TRUE(qxt::keyDown(Key{Qt::Key_A, Qt::NoModifier, "a"}));
    ASSERT_EQ(chars().size(), 1u);
    EXPECT_EQ(chars()[0].hwnd, b);
    // Focus on the window it is on already: nothing moves.
    log.clear();
    // focus() still succeeds here, as its condition already holds. A count of zero shows that no
    // pair of messages is made with the same window on both sides.
    ASSERT_TRUE(focus(b));
    EXPECT_EQ(log.count(WM_SETFOCUS), 0u);
}

TEST_F(Keys, OnlyAShownAndEnabledWindowTakesTheFocus)
{
    const HWND hidden = keep(qxt::createRecorder(log, topWnd, 0, 0, 10, 10, 0, 4, topWnd));
    const HWND disabled = keep(qxt::createRecorder(log, topWnd, 0, 0, 10, 10, WS_VISIBLE | WS_DISABLED, 5, topWnd));
    const HWND disabledParent = keep(qxt::createRecorder(log, topWnd, 0, 0, 50, 50, WS_VISIBLE | WS_DISABLED));
    // This window and underHidden are visible and enabled themselves, so only the state of their
    // parent can be the reason for refusing them.
    const HWND underDisabled = keep(qxt::createRecorder(log, disabledParent, 0, 0, 10, 10, WS_VISIBLE));
    const HWND hiddenParent = keep(qxt::createRecorder(log, topWnd, 0, 0, 50, 50, 0));
    const HWND underHidden = keep(qxt::createRecorder(log, hiddenParent, 0, 0, 10, 10, WS_VISIBLE));
    qxt::pumpIdle();
    log.clear();
    // The last handle is a made-up number that came from none of the creations above. It has to be
    // refused like the real windows.
    for (HWND h : {hidden, disabled, underDisabled, underHidden, static_cast<HWND>(0x00420007u)}) {
        EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, h)) << std::hex << h;
        // Runs the queue before looking, so that a focus move which comes late would be noticed as
        // well.
        qxt::pumpIdle();
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), a);
    }
    EXPECT_EQ(log.count(WM_SETFOCUS), 0u);
}

TEST_F(Keys, TheUserTabbingAndClickingMovesTheFocusToo)
{
    const HWND one = keep(WinCreateWindow(topWnd, WC_BUTTON, "One", WS_VISIBLE | WS_TABSTOP, 10, 150, 60, 24, topWnd,
                                          HWND_TOP, 11, nullptr, nullptr));
    const HWND two = keep(WinCreateWindow(topWnd, WC_BUTTON, "Two", WS_VISIBLE | WS_TABSTOP, 80, 150, 60, 24, topWnd,
                                          HWND_TOP, 12, nullptr, nullptr));
    // The buttons come from WinCreateWindow, not createRecorder, so recording is attached
    // afterwards. Without it their WM_SETFOCUS messages would not reach the log.
    qxt::recordWindow(one, log);
    qxt::recordWindow(two, log);
    ASSERT_TRUE(focus(one));
    log.clear();
    ASSERT_TRUE(qxt::typeKey(Key{Qt::Key_Tab, Qt::NoModifier, "\t"}));
    // The toolkit moves the focus here, with no WinSetFocus from the test, so the test has to wait
    // for the result. The same pair of messages is expected as for a move made by the program.
    ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == two; }, 2000));
    qxt::pumpIdle();
    EXPECT_EQ(log.only({WM_SETFOCUS}), (std::vector<MsgRecord>{
                                           qxt::posted(one, WM_SETFOCUS, MPFROMHWND(two), MPFROMLONG(FALSE)),
                                           qxt::posted(two, WM_SETFOCUS, MPFROMHWND(one), MPFROMLONG(TRUE)),
                                       }));
    log.clear();
    qxt::Mouse mouse;
    ASSERT_TRUE(mouse.click(one, 5, 5));
    ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == one; }, 2000));
    qxt::pumpIdle();
    EXPECT_EQ(log.only({WM_SETFOCUS}), (std::vector<MsgRecord>{
                                           qxt::posted(two, WM_SETFOCUS, MPFROMHWND(one), MPFROMLONG(FALSE)),
                                           qxt::posted(one, WM_SETFOCUS, MPFROMHWND(two), MPFROMLONG(TRUE)),
                                       }));
}

TEST_F(Keys, FocusGivenToAFrameGoesToItsClient)
{
    FRAMECDATA fc{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_TASKLIST, 0, 0};
    const HWND frame =
        keep(WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Queue View", 0, 0, 0, 0, 0, topWnd, HWND_TOP, 0, &fc, nullptr));
    ASSERT_NE(frame, NULLHANDLE);
    // FID_CLIENT is the id that makes this child the frame's client. Its size of zero does not
    // matter, as the frame is sized and shown only afterwards.
    const HWND client = keep(qxt::createRecorder(log, frame, 0, 0, 0, 0, WS_VISIBLE, FID_CLIENT, frame));
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 300, 300, 326, 270, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    log.clear();
    // Not focus(frame): that helper waits until the window it was given has the focus, and here
    // the client gets it, so it would time out and fail.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, frame));
    ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == client; }, 2000));
    qxt::pumpIdle();
    EXPECT_EQ(log.only({WM_SETFOCUS}), (std::vector<MsgRecord>{
                                           qxt::posted(a, WM_SETFOCUS, MPFROMHWND(client), MPFROMLONG(FALSE)),
                                           qxt::posted(client, WM_SETFOCUS, MPFROMHWND(a), MPFROMLONG(TRUE)),
                                       }));
    // Keys reach the client first; what it leaves goes to its owner, the
    // frame, and on to the frame's owner.
    qxt::recordWindow(frame, log);
    log.clear();
    ASSERT_TRUE(qxt::keyDown(Key{Qt::Key_Return, Qt::NoModifier, "\r"}));
    const std::vector<MsgRecord> got = chars();
    // Fatal, because the lines below index three records. Only the press is sent, so the three are
    // one key on its way through client, frame and topWnd.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].hwnd, client);
    // Compared with what the client received: on its way up only the window changes, and the
    // parameters stay the same.
    EXPECT_EQ(got[1], qxt::sent(frame, WM_CHAR, got[0].mp1, got[0].mp2));
    EXPECT_EQ(got[2], qxt::sent(topWnd, WM_CHAR, got[0].mp1, got[0].mp2));
    qxt::stopRecording(frame);
}

}  // namespace
