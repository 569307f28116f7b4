// The main window's keyboard: where the focus starts, what the first keys do,
// the player keys, the tab order over the visible buttons, and a message box
// that takes the keyboard from the window behind it.
#include "mainwnd_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "gestures.h"
#include "keyboard.h"
#include "winloop.h"

namespace {

using mw::MainWindow;

struct Command {
    USHORT id;
    USHORT source;
};
std::vector<Command> commands;
PFNWP pfnMain = nullptr;

// Records the commands the keys send and keeps them from running (Open
// would show a file dialog, Exit end the test's loop).
MRESULT fnRecorder(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        commands.push_back({SHORT1FROMMP(mp1), SHORT1FROMMP(mp2)});
        return 0;
    }
    return pfnMain(hwnd, msg, mp1, mp2);
}

qxt::Key KeyOf(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
{
    return qxt::Key{key, mods, text, 0};
}

USHORT FocusId() { return WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID); }

class MainKeys : public MainWindow {
protected:
    void Type(const qxt::Key &k)
    {
        ASSERT_TRUE(qxt::typeKey(k)) << "no window has the focus";
        qxt::pumpIdle();
    }
    // The profile is closed only by the main window's close.
    bool Ended() const { return hINIFile == 0; }
};

TEST_F(MainKeys, FocusStartsWhereAKeyDoesNoHarm)
{
    for (LONG mini : {0L, 1L}) {
        SCOPED_TRACE(mini ? "mini view" : "full view");
        GenOptions.MiniView = mini;
        Open();
        ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) != 0; }));
        const HWND focus = WinQueryFocus(HWND_DESKTOP);
        EXPECT_NE(focus, Item(ID_CLOSE));
        EXPECT_TRUE(WinIsWindowVisible(focus));
        EXPECT_EQ(focus, mini ? hwnd : Item(ID_PLAY));
        Close();
    }
}

TEST_F(MainKeys, SpaceAndReturnAtStartDoNotEndTheProgram)
{
    for (LONG mini : {0L, 1L}) {
        SCOPED_TRACE(mini ? "mini view" : "full view");
        GenOptions.MiniView = mini;
        Open();
        ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) != 0; }));
        Type(KeyOf(Qt::Key_Space, Qt::NoModifier, " "));
        Type(KeyOf(Qt::Key_Return, Qt::NoModifier, "\r"));
        Type(KeyOf(Qt::Key_Enter, Qt::KeypadModifier, "\r"));
        qxt::pumpIdle();
        EXPECT_FALSE(Ended());
        EXPECT_TRUE(WinIsWindow(0, hwnd));
        Close();
    }
}

TEST_F(MainKeys, SwitchingToTheMiniViewTakesTheFocusOffTheHiddenButtons)
{
    Open();
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Item(ID_CLOSE)));
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_MINIVIEW), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    qxt::pumpIdle();
    ASSERT_FALSE(Visible(ID_CLOSE));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwnd);
    Type(KeyOf(Qt::Key_Return, Qt::NoModifier, "\r"));
    EXPECT_FALSE(Ended());
}

TEST_F(MainKeys, TabAndArrowsVisitTheVisibleButtonsOnly)
{
    GenOptions.ExtMixer = nullptr;  // no mixer: its button is hidden
    Open();
    ASSERT_FALSE(Visible(ID_MIXER));
    const std::vector<USHORT> row = {ID_PREV,      ID_PLAY,     ID_STOP, ID_NEXT, ID_MODINFO,
                                     ID_QUEUEVIEW, ID_SETTINGS, ID_OPEN, ID_CLOSE};
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Item(ID_PREV)));
    std::vector<USHORT> seen;
    for (size_t i = 0; i < row.size(); ++i) {
        seen.push_back(FocusId());
        Type(KeyOf(Qt::Key_Right));
    }
    EXPECT_EQ(seen, row);
    EXPECT_EQ(FocusId(), ID_CLOSE) << "Right stops at the end of the row";
    Type(KeyOf(Qt::Key_Left));
    EXPECT_EQ(FocusId(), ID_OPEN);

    // Tab goes round every visible button once, Shift+Tab back.
    std::vector<USHORT> tabbed;
    for (size_t i = 0; i < row.size(); ++i) {
        Type(KeyOf(Qt::Key_Tab));
        tabbed.push_back(FocusId());
    }
    EXPECT_EQ(tabbed.back(), ID_OPEN) << "after a full round Tab is back where it began";
    std::vector<USHORT> sorted = tabbed, expected = row;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    const USHORT before = FocusId();
    Type(KeyOf(Qt::Key_Tab));
    Type(KeyOf(Qt::Key_Backtab, Qt::ShiftModifier));
    EXPECT_EQ(FocusId(), before);
}

TEST_F(MainKeys, PlayerKeysSendTheButtonsCommands)
{
    struct Case {
        const char *name;
        qxt::Key key;
        bool onButton;  // with the focus on a button, else on the window
        int command;    // the command sent, -1 none
    };
    const Case cases[] = {
        {"Space", KeyOf(Qt::Key_Space, Qt::NoModifier, " "), false, ID_PLAY},
        {"Left", KeyOf(Qt::Key_Left), false, ID_PREV},
        {"Right", KeyOf(Qt::Key_Right), false, ID_NEXT},
        {"M", KeyOf(Qt::Key_M, Qt::NoModifier, "m"), false, ID_MINIVIEW},
        {"Shift+M", KeyOf(Qt::Key_M, Qt::ShiftModifier, "M"), true, ID_MINIVIEW},
        {"Delete", KeyOf(Qt::Key_Delete), false, ID_DELETE},
        {"Ctrl+O", KeyOf(Qt::Key_O, Qt::ControlModifier, "\x0f"), true, ID_OPEN},
        {"Ctrl+Q", KeyOf(Qt::Key_Q, Qt::ControlModifier, "\x11"), false, ID_CLOSE},
        {"Left on a button moves the focus", KeyOf(Qt::Key_Left), true, -1},
        {"Q alone", KeyOf(Qt::Key_Q, Qt::NoModifier, "q"), false, -1},
        {"Alt+Space", KeyOf(Qt::Key_Space, Qt::AltModifier, " "), false, -1},
    };
    Open();
    pfnMain = WinSubclassWindow(hwnd, fnRecorder);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, c.onButton ? Item(ID_STOP) : hwnd));
        commands.clear();
        Type(c.key);
        if (c.command < 0) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].id, c.command);
        EXPECT_EQ(commands[0].source, CMDSRC_MENU);
    }
    WinSubclassWindow(hwnd, pfnMain);
}

TEST_F(MainKeys, LeftAndRightWithoutButtonFocusChangeTheSong)
{
    Open();
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, hwnd));
    const std::string a = StoredName(mw::MakeModule("keys_a.xm", "Song A", 30));
    const std::string b = StoredName(mw::MakeModule("keys_b.xm", "Song B", 30));
    Cmd(QC_ADDFILE, MPFROMP(a.c_str()));
    Cmd(QC_ADDFILE, MPFROMP(b.c_str()));
    qxt::pumpIdle();
    auto current = [&] {
        auto *p = static_cast<PSONGNODE>(PVOIDFROMMP(HandleCmd(hwnd, MPVOID, QC_QUERYCURRENT)));
        return p ? std::string(FNOnly(p->pszFile)) : std::string();
    };
    const std::string first = current();
    ASSERT_FALSE(first.empty());
    Type(KeyOf(Qt::Key_Right));
    EXPECT_TRUE(qxt::pumpUntil([&] { return current() != first; })) << "Right did not go to the next song";
    Type(KeyOf(Qt::Key_Left));
    EXPECT_TRUE(qxt::pumpUntil([&] { return current() == first; })) << "Left did not go back";
}

TEST_F(MainKeys, UpAndDownSetTheVolumeWithinItsRange)
{
    Open();
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Item(ID_PLAY)));
    WinSendMsg(Item(ID_VOLUME), VCM_SETVOLUME, MPFROMLONG(64), MPVOID);
    Type(KeyOf(Qt::Key_Up));
    EXPECT_GT(md_volume, 64);
    for (int i = 0; i < 20; ++i)
        Type(KeyOf(Qt::Key_Up));
    EXPECT_EQ(md_volume, 128);
    for (int i = 0; i < 20; ++i)
        Type(KeyOf(Qt::Key_Down));
    EXPECT_EQ(md_volume, 0);
}

TEST_F(MainKeys, TheMenuKeyAndShiftF10OpenThePopupMenu)
{
    const qxt::Key keys[] = {KeyOf(Qt::Key_Menu), KeyOf(Qt::Key_F10, Qt::ShiftModifier)};
    Open();
    for (const qxt::Key &k : keys)
        for (HWND focus : {Item(ID_OPEN), hwnd}) {
            SCOPED_TRACE(std::to_string(k.key) + (focus == hwnd ? " on the window" : " on a button"));
            ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, focus));
            ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == focus; }));
            Type(k);
            ASSERT_TRUE(qxt::menuShown(hwndPopup));
            // Its items work as from the mouse: Mini View and back.
            ASSERT_TRUE(qxt::chooseMenuItem(hwndPopup, "Mini View"));
            qxt::pumpIdle();
            EXPECT_EQ(GenOptions.MiniView, 1);
            WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_MINIVIEW), MPFROM2SHORT(CMDSRC_MENU, FALSE));
            qxt::pumpIdle();
        }
    // F10 alone is no menu key.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, hwnd));
    ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == hwnd; }));
    Type(KeyOf(Qt::Key_F10));
    EXPECT_FALSE(qxt::menuShown(hwndPopup));
}

// A real box: it must hold the keyboard while it is up, so Return answers it
// and never presses the button that had the focus behind it.
TEST_F(MainKeys, AMessageBoxTakesReturn)
{
    qxt::answerMessageBoxes(nullptr);
    Open();
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Item(ID_CLOSE)));
    bool boxHadFocus = false, typed = false;
    int ticks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        if (typed) {
            box->close();  // Return missed it: the test must still end
            return;
        }
        // The box may become the active window a moment after it shows; one
        // that never does is the fault (checked below), not a reason to hang.
        QWidget *focus = QApplication::focusWidget();
        boxHadFocus = focus && focus->window() == box;
        if (!boxHadFocus && ++ticks < 400)
            return;
        typed = true;
        qxt::typeKey(KeyOf(Qt::Key_Return, Qt::NoModifier, "\r"));
    });
    poll.start(5);
    // Delete with an empty queue says so in a box and waits for its answer.
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_DELETE), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    poll.stop();
    qxt::pumpIdle();
    EXPECT_TRUE(boxHadFocus);
    EXPECT_FALSE(Ended()) << "Return went to the Exit button behind the box";
}

}  // namespace
