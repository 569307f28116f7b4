// Menus: the main popup menu's items, item texts and attributes with and
// without submenus, popups placed in their parent's coordinates and kept on
// the screen, and the owner's WM_MENUEND and WM_COMMAND when an item is chosen.
#include "pm.h"
#include "menus.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "resources.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

#include <string>
#include <vector>

using qxt::MsgLog;
using qxt::MsgRecord;

// Laying out a menu makes Qt ask fontconfig for fallback fonts, and
// fontconfig keeps a pattern of that answer for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

struct Entry {
    USHORT id;
    const char *text;
    bool inSubmenu;
};

// Menu IDM_MAINPOPUP in order; the separator sits between "Controls" and "Close".
const Entry kMain[] = {
    {ID_OPEN, "Open", false},          {ID_MINIMIZE, "Minimize", false}, {ID_SETTINGS, "Settings", false},
    {ID_MINIVIEW, "Mini View", false}, {ID_DELETE, "Delete", false},     {ID_QUEUEVIEW, "View Queue", false},
    {ID_CONTROLS, "Controls", false},  {ID_PLAY, "Play", true},          {ID_STOP, "Stop", true},
    {ID_PREV, "Previous Song", true},  {ID_NEXT, "Next Song", true},     {ID_CLOSE, "Close", false},
};

std::string itemText(HWND menu, USHORT id, USHORT cch = 64)
{
    std::vector<char> buf(cch + 1, 'x');
    const ULONG n = LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, cch), MPFROMP(buf.data())));
    EXPECT_EQ(n, std::string(buf.data()).size());
    return buf.data();
}

USHORT attrOf(HWND menu, USHORT id, bool submenus, USHORT mask = 0xFFFF)
{
    return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, submenus), MPFROMSHORT(mask)));
}

BOOL setAttr(HWND menu, USHORT id, bool submenus, USHORT mask, USHORT value)
{
    return LONGFROMMR(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(id, submenus), MPFROM2SHORT(mask, value)));
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction *sub = actionNamed(a->menu(), text))
                return sub;
    }
    return nullptr;
}

// A press and release of a button on the menu's item.
void clickItem(QMenu *menu, QAction *action, Qt::MouseButton button)
{
    const QPointF at = menu->actionGeometry(action).center();
    const QPointF global = menu->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &release);
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        RegisterResources();
        owner = qxt::createRecorder(log, HWND_DESKTOP, 100, 150, 300, 200, WS_VISIBLE);
        ASSERT_NE(owner, NULLHANDLE);
        menu = WinLoadMenu(HWND_OBJECT, NULLHANDLE, IDM_MAINPOPUP);
        ASSERT_NE(menu, NULLHANDLE);
        qmenu = qobject_cast<QMenu *>(qxp::windowWidget(menu));
        ASSERT_NE(qmenu, nullptr);
        qxt::pumpIdle();
        log.clear();
    }
    void TearDown() override
    {
        WinDestroyWindow(menu);
        WinDestroyWindow(owner);
        qxt::pumpIdle();
    }
    std::vector<MsgRecord> menuMessages()
    {
        qxt::pumpIdle();
        return log.only({WM_MENUEND, WM_COMMAND});
    }
    MsgLog log;
    HWND owner = 0, menu = 0;
    QMenu *qmenu = nullptr;
};

TEST_F(Menus, MainPopupHoldsTheItemsInOrderWithTheControlsSubmenu)
{
    for (const Entry &e : kMain)
        EXPECT_EQ(itemText(menu, e.id), e.text) << e.id;
    EXPECT_EQ(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 9u);

    std::vector<std::string> top, sub;
    QMenu *controls = nullptr;
    for (QAction *a : qmenu->actions()) {
        top.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        if (a->menu())
            controls = a->menu();
    }
    const std::vector<std::string> wantTop{"Open",       "Minimize", "Settings", "Mini View", "Delete",
                                           "View Queue", "Controls", "-",        "Close"};
    EXPECT_EQ(top, wantTop);
    ASSERT_NE(controls, nullptr);
    for (QAction *a : controls->actions())
        sub.push_back(a->text().toStdString());
    const std::vector<std::string> wantSub{"Play", "Stop", "Previous Song", "Next Song"};
    EXPECT_EQ(sub, wantSub);
    EXPECT_EQ(controls->accessibleName().toStdString(), "Controls");
}

TEST_F(Menus, ItemTextChangesReachSubmenuItemsAndTheShownText)
{
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(ID_PLAY), MPFROMP("Pause"))));
    EXPECT_EQ(itemText(menu, ID_PLAY), "Pause");
    EXPECT_NE(actionNamed(qmenu, "Pause"), nullptr);
    EXPECT_EQ(actionNamed(qmenu, "Play"), nullptr);
    // '~' marks a mnemonic; a literal '&' stays one character.
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(ID_OPEN), MPFROMP("~Open & go"));
    EXPECT_EQ(itemText(menu, ID_OPEN), "~Open & go");
    EXPECT_NE(actionNamed(qmenu, "&Open && go"), nullptr);

    EXPECT_FALSE(LONGFROMMR(WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(4242), MPFROMP("x"))));
    EXPECT_EQ(itemText(menu, 4242), "");
}

TEST_F(Menus, QueriedTextIsCutToTheBufferAndTerminated)
{
    EXPECT_EQ(itemText(menu, ID_QUEUEVIEW, 5), "View");
    EXPECT_EQ(itemText(menu, ID_QUEUEVIEW, 1), "");
    char one = 'x';
    EXPECT_EQ(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(ID_QUEUEVIEW, 0), MPFROMP(&one))), 0u);
    EXPECT_EQ(one, 'x');
    EXPECT_EQ(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(ID_QUEUEVIEW, 10), MPVOID)), 0u);
}

TEST_F(Menus, CheckMarkFollowsTheMaskAndValueAndShows)
{
    QAction *mini = actionNamed(qmenu, "Mini View");
    ASSERT_NE(mini, nullptr);
    EXPECT_FALSE(mini->isChecked());
    ASSERT_TRUE(setAttr(menu, ID_MINIVIEW, false, MIA_CHECKED, MIA_CHECKED));
    EXPECT_EQ(attrOf(menu, ID_MINIVIEW, false), MIA_CHECKED);
    EXPECT_TRUE(mini->isChecked());
    // Bits outside the mask are left alone.
    ASSERT_TRUE(setAttr(menu, ID_MINIVIEW, false, MIA_DISABLED, MIA_DISABLED | 0));
    EXPECT_EQ(attrOf(menu, ID_MINIVIEW, false), MIA_CHECKED | MIA_DISABLED);
    EXPECT_FALSE(mini->isEnabled());
    ASSERT_TRUE(setAttr(menu, ID_MINIVIEW, false, MIA_CHECKED, MIA_DISABLED));
    EXPECT_EQ(attrOf(menu, ID_MINIVIEW, false), MIA_DISABLED);
    EXPECT_EQ(attrOf(menu, ID_MINIVIEW, false, MIA_CHECKED), 0);
    EXPECT_FALSE(mini->isChecked());
    ASSERT_TRUE(setAttr(menu, ID_MINIVIEW, false, MIA_DISABLED, 0));
    EXPECT_TRUE(mini->isEnabled());
}

TEST_F(Menus, SubmenuItemsAreFoundOnlyWhenAsked)
{
    QAction *stop = actionNamed(qmenu, "Stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(setAttr(menu, ID_STOP, false, MIA_CHECKED, MIA_CHECKED));
    EXPECT_FALSE(stop->isChecked());
    EXPECT_EQ(attrOf(menu, ID_STOP, false), 0);
    EXPECT_TRUE(setAttr(menu, ID_STOP, true, MIA_CHECKED, MIA_CHECKED));
    EXPECT_TRUE(stop->isChecked());
    EXPECT_EQ(attrOf(menu, ID_STOP, true), MIA_CHECKED);
    EXPECT_FALSE(setAttr(menu, 4242, true, MIA_CHECKED, MIA_CHECKED));
}

TEST_F(Menus, PopupOpensAtTheParentPointAndAClickSendsMenuEndThenTheCommand)
{
    const HWND child = qxt::createRecorder(log, owner, 40, 30, 100, 80, WS_VISIBLE);
    ASSERT_TRUE(WinPopupMenu(child, owner, menu, 10, 20, 0, 0xC6));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    const QRect scr = QGuiApplication::primaryScreen()->geometry();
    // Child (10, 20) is desktop (150, 200); y counts up from the screen's bottom row.
    EXPECT_EQ(qmenu->geometry().topLeft(), QPoint(scr.x() + 150, scr.y() + scr.height() - 1 - 200));

    clickItem(qmenu, actionNamed(qmenu, "Settings"), Qt::LeftButton);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) > 0; }));
    EXPECT_FALSE(qmenu->isVisible());
    const std::vector<MsgRecord> want{
        qxt::sent(owner, WM_MENUEND, MPFROMLONG(IDM_MAINPOPUP), MPFROMHWND(menu)),
        qxt::posted(owner, WM_COMMAND, MPFROMSHORT(ID_SETTINGS), MPFROM2SHORT(CMDSRC_MENU, TRUE))};
    EXPECT_EQ(menuMessages(), want);
}

TEST_F(Menus, OnlyTheButtonsTheFlagsNameChooseAnItem)
{
    ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 5, 5, 0, PU_MOUSEBUTTON1));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    clickItem(qmenu, actionNamed(qmenu, "Delete"), Qt::RightButton);
    qxt::pumpFor(30);
    EXPECT_TRUE(qmenu->isVisible());
    EXPECT_EQ(menuMessages(), std::vector<MsgRecord>{});

    clickItem(qmenu, actionNamed(qmenu, "Delete"), Qt::LeftButton);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) > 0; }));
    EXPECT_EQ(log.only({WM_COMMAND}).at(0).mp1, MPFROMSHORT(ID_DELETE));
}

TEST_F(Menus, EscapeClosesWithoutACommandAndASubmenuItemCarriesItsId)
{
    ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 5, 5, 0, 0xC6));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(qmenu, &esc);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_MENUEND) > 0; }));
    EXPECT_EQ(menuMessages(),
              (std::vector<MsgRecord>{qxt::sent(owner, WM_MENUEND, MPFROMLONG(IDM_MAINPOPUP), MPFROMHWND(menu))}));
    log.clear();

    // A choice in the submenu by keyboard: the command says it was not the mouse.
    ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 5, 5, 0, 0xC6));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    QMenu *controls = actionNamed(qmenu, "Controls")->menu();
    qmenu->setActiveAction(actionNamed(qmenu, "Controls"));
    controls->popup(qmenu->geometry().topRight());
    ASSERT_TRUE(qxt::pumpUntil([&] { return controls->isVisible(); }));
    controls->setActiveAction(actionNamed(controls, "Next Song"));
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(controls, &ret);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) > 0; }));
    EXPECT_EQ(log.only({WM_COMMAND}), (std::vector<MsgRecord>{qxt::posted(owner, WM_COMMAND, MPFROMSHORT(ID_NEXT),
                                                                          MPFROM2SHORT(CMDSRC_MENU, FALSE))}));
}

// What the owner has done by the time it handles the chosen command: the
// queue view settles its cursor record at WM_MENUEND and uses it in the command.
TEST_F(Menus, TheOwnerHandlesMenuEndBeforeTheCommandByMouseAndByKeyboard)
{
    struct Seen {
        int menuEnds = 0;
        int endsAtCommand = -1;
    };
    static Seen seen;
    qxt::setHandler(owner, [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *) {
        if (msg == WM_MENUEND)
            ++seen.menuEnds;
        if (msg == WM_COMMAND)
            seen.endsAtCommand = seen.menuEnds;
        return false;
    });
    for (const bool byMouse : {true, false}) {
        SCOPED_TRACE(byMouse ? "mouse" : "keyboard");
        seen = Seen{};
        log.clear();
        ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 5, 5, 0, 0xC6));
        ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
        QAction *item = actionNamed(qmenu, "View Queue");
        if (byMouse) {
            clickItem(qmenu, item, Qt::LeftButton);
        } else {
            qmenu->setActiveAction(item);
            QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(qmenu, &ret);
        }
        ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) > 0; }));
        EXPECT_EQ(seen.endsAtCommand, 1);
        const std::vector<MsgRecord> got = menuMessages();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].msg, static_cast<ULONG>(WM_MENUEND));
        EXPECT_EQ(got[1].mp1, MPFROMSHORT(ID_QUEUEVIEW));
    }
    qxt::setHandler(owner, nullptr);
}

TEST_F(Menus, ADisabledItemCannotBeChosenByMouseOrKeyboard)
{
    ASSERT_TRUE(setAttr(menu, ID_SETTINGS, false, MIA_DISABLED, MIA_DISABLED));
    ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 5, 5, 0, 0xC6));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    QAction *settings = actionNamed(qmenu, "Settings");
    clickItem(qmenu, settings, Qt::LeftButton);
    clickItem(qmenu, settings, Qt::RightButton);
    qxt::pumpFor(30);
    EXPECT_EQ(log.count(WM_COMMAND), 0u);

    // Stepping down from the item above passes over it.
    qmenu->setActiveAction(actionNamed(qmenu, "Minimize"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(qmenu, &down);
    EXPECT_EQ(qmenu->activeAction(), actionNamed(qmenu, "Mini View"));
    // Nor does Enter choose it when it is made the active item.
    qmenu->setActiveAction(settings);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(qmenu, &ret);
    qxt::pumpFor(30);
    EXPECT_EQ(log.count(WM_COMMAND), 0u);

    WinSendMsg(menu, MM_DISMISSMENU, MPVOID, MPVOID);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_MENUEND) > 0; }));
    EXPECT_EQ(log.count(WM_COMMAND), 0u);

    // Enabled again, it works.
    ASSERT_TRUE(setAttr(menu, ID_SETTINGS, false, MIA_DISABLED, 0));
    ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 5, 5, 0, 0xC6));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    clickItem(qmenu, settings, Qt::LeftButton);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) > 0; }));
    EXPECT_EQ(log.only({WM_COMMAND}).at(0).mp1, MPFROMSHORT(ID_SETTINGS));
}

TEST_F(Menus, ConstrainedPopupStaysOnTheScreen)
{
    const QRect scr = QGuiApplication::primaryScreen()->geometry();
    // The desktop's lower right corner: the menu would hang off two edges.
    ASSERT_TRUE(WinPopupMenu(HWND_DESKTOP, owner, menu, scr.width() - 2, 1, 0, PU_HCONSTRAIN | PU_VCONSTRAIN));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    EXPECT_TRUE(scr.contains(qmenu->geometry())) << qmenu->geometry().x() << "," << qmenu->geometry().y();
    WinSendMsg(menu, MM_DISMISSMENU, MPVOID, MPVOID);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_MENUEND) > 0; }));
    EXPECT_EQ(log.count(WM_COMMAND), 0u);
}

TEST_F(Menus, BadHandlesAndUnknownMenusFailSoftly)
{
    EXPECT_EQ(WinLoadMenu(HWND_OBJECT, NULLHANDLE, 4242), NULLHANDLE);
    EXPECT_EQ(WinLoadMenu(HWND_OBJECT, 7, IDM_MAINPOPUP), NULLHANDLE);
    EXPECT_FALSE(WinPopupMenu(owner, owner, owner, 0, 0, 0, 0));
    EXPECT_FALSE(WinPopupMenu(owner, 0xDEAD0001u, menu, 0, 0, 0, 0));
    EXPECT_FALSE(WinRegisterMenu(4243, nullptr, 2));

    // A second menu from the same template is independent of the first.
    const HWND other = WinLoadMenu(owner, NULLHANDLE, IDM_MAINPOPUP);
    ASSERT_NE(other, NULLHANDLE);
    setAttr(other, ID_MINIVIEW, false, MIA_CHECKED, MIA_CHECKED);
    EXPECT_EQ(attrOf(menu, ID_MINIVIEW, false), 0);
    ASSERT_TRUE(WinDestroyWindow(other));
    EXPECT_FALSE(WinIsWindow(0, other));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(other, MM_SETITEMTEXT, MPFROMSHORT(ID_OPEN), MPFROMP("x"))), 0u);
    EXPECT_FALSE(WinPopupMenu(owner, owner, other, 0, 0, 0, 0));
}

}  // namespace
