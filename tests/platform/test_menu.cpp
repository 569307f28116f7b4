// Menus: the main popup menu's items, item texts and attributes with and
// without submenus, popups placed in their parent's coordinates and kept on
// the screen, the owner's WM_MENUEND and WM_COMMAND when an item is chosen,
// and a window's application menu as screen readers find and press it.
#include "pm.h"
#include "menus.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "resources.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QAccessible>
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

// Reads an item's text through MM_QUERYITEMTEXT, offering cch bytes of a buffer that is one byte
// larger and filled with 'x'. The length returned is checked against the text found, so each
// caller tests both. An unknown id gives an empty string and 0.
std::string itemText(HWND menu, USHORT id, USHORT cch = 64)
{
    std::vector<char> buf(cch + 1, 'x');
    const ULONG n = LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, cch), MPFROMP(buf.data())));
    EXPECT_EQ(n, std::string(buf.data()).size());
    return buf.data();
}

// The second half of mp1 says whether submenus are searched too. The default mask asks for all
// bits. An id that is not found reads as 0, just like an item with no attributes set, so a test
// that must tell them apart uses the result of setAttr.
USHORT attrOf(HWND menu, USHORT id, bool submenus, USHORT mask = 0xFFFF)
{
    return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, submenus), MPFROMSHORT(mask)));
}

// The mask picks the bits to change and the value gives their new state. The result is false when
// no item with that id is found.
BOOL setAttr(HWND menu, USHORT id, bool submenus, USHORT mask, USHORT value)
{
    return LONGFROMMR(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(id, submenus), MPFROM2SHORT(mask, value)));
}

// Searches depth first by the text Qt holds, in which '&' marks the mnemonic and "&&" is a literal
// one. An item set to "~Open & go" is therefore found as "&Open && go". Gives null when nothing
// matches.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        // A submenu without a match does not end the search; the loop goes on with the items after
        // it.
        if (a->menu())
            if (QAction *sub = actionNamed(a->menu(), text))
                return sub;
    }
    return nullptr;
}

// A press and release of a button on the menu's item.
void clickItem(QMenu *menu, QAction *action, Qt::MouseButton button)
{
    // The point comes from the laid-out item, and the events go straight to the given menu widget,
    // so the real pointer plays no part.
    const QPointF at = menu->actionGeometry(action).center();
    const QPointF global = menu->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &press);
    // A release names the button that changed, while the set of buttons still held is already
    // empty.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &release);
}

// Gives each test a visible owner that records its messages and a freshly loaded main popup. The
// menu is reached in two ways: by its window handle, as a program does, and by the QMenu behind
// it, to see what is shown. The QMenu is borrowed and goes with the menu window.
class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        RegisterResources();
        // The position matters: the popup test adds the child's offset and the point to 100 and
        // 150.
        owner = qxt::createRecorder(log, HWND_DESKTOP, 100, 150, 300, 200, WS_VISIBLE);
        ASSERT_NE(owner, NULLHANDLE);
        menu = WinLoadMenu(HWND_OBJECT, NULLHANDLE, IDM_MAINPOPUP);
        ASSERT_NE(menu, NULLHANDLE);
        qmenu = qobject_cast<QMenu *>(qxp::windowWidget(menu));
        ASSERT_NE(qmenu, nullptr);
        // Messages from creating the windows are drained and dropped, so a test starts with an
        // empty log.
        qxt::pumpIdle();
        log.clear();
    }
    void TearDown() override
    {
        // The menu was loaded under HWND_OBJECT, not under the owner, so it is destroyed by a call
        // of its own.
        WinDestroyWindow(menu);
        WinDestroyWindow(owner);
        // Late events are handled while the log still exists, since the owner records into it.
        qxt::pumpIdle();
    }
    // WM_COMMAND is posted, so the queue is run first. Other messages are filtered out, and what
    // remains keeps its order of arrival.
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
    // Eight items and the separator make 9. The four items of the submenu are not counted.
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
    // ID_PLAY sits in the submenu, yet the message goes to the top menu; setting a text reaches
    // down without a flag, unlike the attribute messages.
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(ID_PLAY), MPFROMP("Pause"))));
    EXPECT_EQ(itemText(menu, ID_PLAY), "Pause");
    EXPECT_NE(actionNamed(qmenu, "Pause"), nullptr);
    EXPECT_EQ(actionNamed(qmenu, "Play"), nullptr);
    // '~' marks a mnemonic; a literal '&' stays one character.
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(ID_OPEN), MPFROMP("~Open & go"));
    EXPECT_EQ(itemText(menu, ID_OPEN), "~Open & go");
    EXPECT_NE(actionNamed(qmenu, "&Open && go"), nullptr);

    // An unknown id changes nothing and reports failure.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(4242), MPFROMP("x"))));
    EXPECT_EQ(itemText(menu, 4242), "");
}

TEST_F(Menus, QueriedTextIsCutToTheBufferAndTerminated)
{
    // The count includes the terminator: 5 bytes hold "View" and its zero, and 1 byte holds the
    // zero alone.
    EXPECT_EQ(itemText(menu, ID_QUEUEVIEW, 5), "View");
    EXPECT_EQ(itemText(menu, ID_QUEUEVIEW, 1), "");
    // With a count of 0 there is no room even for the terminator, so the byte must stay as it was.
    // itemText cannot be used here, because it reads the buffer as a terminated string.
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
    // The value has a bit outside the mask and lacks the one inside it. The check mark is cleared,
    // and the disabled state stays because it was set before, not because of this value.
    ASSERT_TRUE(setAttr(menu, ID_MINIVIEW, false, MIA_CHECKED, MIA_DISABLED));
    EXPECT_EQ(attrOf(menu, ID_MINIVIEW, false), MIA_DISABLED);
    // The item is still disabled here; the query's mask hides that bit, which leaves 0.
    EXPECT_EQ(attrOf(menu, ID_MINIVIEW, false, MIA_CHECKED), 0);
    EXPECT_FALSE(mini->isChecked());
    ASSERT_TRUE(setAttr(menu, ID_MINIVIEW, false, MIA_DISABLED, 0));
    EXPECT_TRUE(mini->isEnabled());
}

TEST_F(Menus, SubmenuItemsAreFoundOnlyWhenAsked)
{
    QAction *stop = actionNamed(qmenu, "Stop");
    ASSERT_NE(stop, nullptr);
    // Without the flag the submenu's item counts as not found: the call fails and the shown item
    // stays unchecked.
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
    // Child, owner and desktop have different origins, so a point taken from the wrong window
    // shows. Measured from the owner, (10, 20) would land at desktop (110, 170), not at (150,
    // 200).
    const HWND child = qxt::createRecorder(log, owner, 40, 30, 100, 80, WS_VISIBLE);
    ASSERT_TRUE(WinPopupMenu(child, owner, menu, 10, 20, 0, 0xC6));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    const QRect scr = QGuiApplication::primaryScreen()->geometry();
    // Child (10, 20) is desktop (150, 200); y counts up from the screen's bottom row.
    EXPECT_EQ(qmenu->geometry().topLeft(), QPoint(scr.x() + 150, scr.y() + scr.height() - 1 - 200));

    clickItem(qmenu, actionNamed(qmenu, "Settings"), Qt::LeftButton);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) > 0; }));
    EXPECT_FALSE(qmenu->isVisible());
    // The end of the menu is sent and the command is posted, so the owner is told that the menu is
    // over before it gets the command. The last value, TRUE, says that the mouse made the choice.
    const std::vector<MsgRecord> want{
        qxt::sent(owner, WM_MENUEND, MPFROMLONG(IDM_MAINPOPUP), MPFROMHWND(menu)),
        qxt::posted(owner, WM_COMMAND, MPFROMSHORT(ID_SETTINGS), MPFROM2SHORT(CMDSRC_MENU, TRUE))};
    EXPECT_EQ(menuMessages(), want);
}

TEST_F(Menus, OnlyTheButtonsTheFlagsNameChooseAnItem)
{
    ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 5, 5, 0, PU_MOUSEBUTTON1));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    // The flags name button 1 alone, so a right click must neither choose the item nor close the
    // menu.
    clickItem(qmenu, actionNamed(qmenu, "Delete"), Qt::RightButton);
    // There is nothing to wait for when nothing should happen, so the loop runs for a fixed time
    // to let a wrong command show up.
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
    // Escape still ends the menu, so the owner gets WM_MENUEND, but no command may follow it.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(qmenu, &esc);
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_MENUEND) > 0; }));
    EXPECT_EQ(menuMessages(),
              (std::vector<MsgRecord>{qxt::sent(owner, WM_MENUEND, MPFROMLONG(IDM_MAINPOPUP), MPFROMHWND(menu))}));
    log.clear();

    // A choice in the submenu by keyboard: the command says it was not the mouse.
    ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 5, 5, 0, 0xC6));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qmenu->isVisible(); }));
    // The submenu is a QMenu of its own. It is opened directly beside its parent, and the key goes
    // to it, but the command must still reach the owner of the top menu.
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
    // The command handler copies the number of menu ends seen so far. The -1 tells a command that
    // was not handled from one that came before WM_MENUEND, which would leave 0.
    struct Seen {
        int menuEnds = 0;
        int endsAtCommand = -1;
    };
    // Static, so that the handler can reach it without a capture. It therefore has to be reset for
    // each round of the loop.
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
        // Exactly one WM_MENUEND was handled before the command, whichever way the item was
        // chosen.
        EXPECT_EQ(seen.endsAtCommand, 1);
        const std::vector<MsgRecord> got = menuMessages();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].msg, static_cast<ULONG>(WM_MENUEND));
        EXPECT_EQ(got[1].mp1, MPFROMSHORT(ID_QUEUEVIEW));
    }
    qxt::setHandler(owner, nullptr);
}

// Tries a disabled item in three ways, by click, by arrow key and by Enter, while the same popup
// stays open. At the end the item is enabled and chosen, which shows that the disabled state was
// what stopped it.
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
    // Settings lies between Minimize and Mini View, so one step down must land on Mini View.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(qmenu, &down);
    EXPECT_EQ(qmenu->activeAction(), actionNamed(qmenu, "Mini View"));
    // Nor does Enter choose it when it is made the active item.
    qmenu->setActiveAction(settings);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(qmenu, &ret);
    qxt::pumpFor(30);
    EXPECT_EQ(log.count(WM_COMMAND), 0u);

    // The earlier attempts left the menu open. Dismissing it ends it in the normal way, with
    // WM_MENUEND and no command.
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

// Qt keeps the interface it returns, so callers do not delete it.
QAccessibleInterface *accessibleOf(HWND hwnd) { return QAccessible::queryAccessibleInterface(qxp::windowWidget(hwnd)); }

// The owner's menu bar (its last accessible child), or null.
QAccessibleInterface *menuBarOf(HWND owner)
{
    QAccessibleInterface *acc = accessibleOf(owner);
    QAccessibleInterface *last = acc && acc->childCount() > 0 ? acc->child(acc->childCount() - 1) : nullptr;
    return last && last->role() == QAccessible::MenuBar ? last : nullptr;
}

std::vector<std::string> childNames(QAccessibleInterface *acc)
{
    std::vector<std::string> names;
    for (int i = 0; i < acc->childCount(); ++i)
        names.push_back(acc->child(i)->text(QAccessible::Name).toStdString());
    return names;
}

// Compares the accessible name, which has no mnemonic mark, so "Open" is looked up here without
// the '&' that actionNamed needs. The first match is taken, and null means there is none.
QAccessibleInterface *childNamed(QAccessibleInterface *acc, const char *name)
{
    for (int i = 0; i < acc->childCount(); ++i)
        if (acc->child(i)->text(QAccessible::Name) == QLatin1String(name))
            return acc->child(i);
    return nullptr;
}

// Presses an item as a screen reader would. Items that open a submenu, and items whose menu is
// gone, have no action interface. The assertion then fails the test, but returns from this helper
// alone.
void press(QAccessibleInterface *item)
{
    ASSERT_NE(item->actionInterface(), nullptr) << item->text(QAccessible::Name).toStdString();
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

TEST_F(Menus, TheApplicationMenuIsAMenuBarOfTheItemsWithTheSubmenuBelowItsItem)
{
    // The number of children without a bar. As the bar is added last, this is also its index
    // afterwards.
    const int before = accessibleOf(owner)->childCount();
    EXPECT_EQ(menuBarOf(owner), nullptr);
    ASSERT_TRUE(WinSetAccessibleMenu(owner, menu));
    QAccessibleInterface *bar = menuBarOf(owner);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(accessibleOf(owner)->childCount(), before + 1);
    EXPECT_EQ(bar->parent(), accessibleOf(owner));
    EXPECT_EQ(accessibleOf(owner)->indexOfChild(bar), before);
    // The separator is no item.
    const std::vector<std::string> top{"Open",   "Minimize",   "Settings", "Mini View",
                                       "Delete", "View Queue", "Controls", "Close"};
    EXPECT_EQ(childNames(bar), top);
    // The tree is checked in both directions: the parent and the index an item reports must agree
    // with the place it was reached from.
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface *item = bar->child(i);
        SCOPED_TRACE(item->text(QAccessible::Name).toStdString());
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        EXPECT_EQ(item->parent(), bar);
        EXPECT_EQ(bar->indexOfChild(item), i);
        EXPECT_FALSE(item->state().disabled);
        // Controls is the one item that opens something: it has a popup and one child, and it
        // offers no press of its own.
        const bool opens = item->text(QAccessible::Name) == QLatin1String("Controls");
        EXPECT_EQ(item->state().hasPopup, opens);
        EXPECT_EQ(item->childCount(), opens ? 1 : 0);
        EXPECT_EQ(item->actionInterface() != nullptr, !opens);
    }
    QAccessibleInterface *sub = childNamed(bar, "Controls")->child(0);
    EXPECT_EQ(sub->role(), QAccessible::PopupMenu);
    EXPECT_EQ(sub->text(QAccessible::Name).toStdString(), "Controls");
    EXPECT_EQ(childNames(sub), (std::vector<std::string>{"Play", "Stop", "Previous Song", "Next Song"}));

    // Texts and attributes are read as they are now; the mnemonic mark is
    // no part of a name.
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(ID_PLAY), MPFROMP("Pause"));
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(ID_OPEN), MPFROMP("~Open & go"));
    setAttr(menu, ID_MINIVIEW, false, MIA_CHECKED, MIA_CHECKED);
    setAttr(menu, ID_STOP, true, MIA_DISABLED, MIA_DISABLED);
    // The interfaces were fetched before the changes, so the new names show that they read the
    // menu afresh and hold no copy.
    EXPECT_EQ(sub->child(0)->text(QAccessible::Name).toStdString(), "Pause");
    EXPECT_EQ(bar->child(0)->text(QAccessible::Name).toStdString(), "Open & go");
    EXPECT_TRUE(childNamed(bar, "Mini View")->state().checked);
    EXPECT_TRUE(childNamed(bar, "Mini View")->state().checkable);
    EXPECT_FALSE(childNamed(bar, "Settings")->state().checked);
    EXPECT_TRUE(childNamed(sub, "Stop")->state().disabled);

    // Taken away, the bar leaves the owner's children.
    ASSERT_TRUE(WinSetAccessibleMenu(owner, NULLHANDLE));
    EXPECT_EQ(menuBarOf(owner), nullptr);
    // The count is back at its first value, so the bar was removed and not just emptied.
    EXPECT_EQ(accessibleOf(owner)->childCount(), before);
}

TEST_F(Menus, PressingAnApplicationMenuItemSendsWhatChoosingItInThePopupSends)
{
    ASSERT_TRUE(WinSetAccessibleMenu(owner, menu));
    QAccessibleInterface *bar = menuBarOf(owner);
    ASSERT_NE(bar, nullptr);
    // The second item lies one level down: the only child of Controls is its popup, and that holds
    // Next Song.
    struct Case {
        QAccessibleInterface *item;
        USHORT id;
    } cases[] = {{childNamed(bar, "Settings"), ID_SETTINGS},
                 {childNamed(childNamed(bar, "Controls")->child(0), "Next Song"), ID_NEXT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(c.item, nullptr);
        press(c.item);
        // No popup was open, yet the owner gets the same pair of messages in the same order. FALSE
        // marks the choice as not made by the mouse, as with the keyboard.
        const std::vector<MsgRecord> want{
            qxt::sent(owner, WM_MENUEND, MPFROMLONG(IDM_MAINPOPUP), MPFROMHWND(menu)),
            qxt::posted(owner, WM_COMMAND, MPFROMSHORT(c.id), MPFROM2SHORT(CMDSRC_MENU, FALSE))};
        EXPECT_EQ(menuMessages(), want);
        log.clear();
    }

    // Nothing for a disabled item, nor for any while the owner is disabled
    // (a modal dialog holds it), which the items then tell.
    setAttr(menu, ID_DELETE, false, MIA_DISABLED, MIA_DISABLED);
    press(childNamed(bar, "Delete"));
    // Disabling the owner must block an item whose own attributes are untouched. The empty log
    // further down covers this press and the one on Delete together.
    WinEnableWindow(owner, FALSE);
    EXPECT_TRUE(childNamed(bar, "Open")->state().disabled);
    press(childNamed(bar, "Open"));
    EXPECT_EQ(menuMessages(), std::vector<MsgRecord>{});
    WinEnableWindow(owner, TRUE);
    EXPECT_FALSE(childNamed(bar, "Open")->state().disabled);
    // The same item works once the owner is enabled again, so the block came from the owner's
    // state.
    press(childNamed(bar, "Open"));
    ASSERT_EQ(menuMessages().size(), 2u);
    EXPECT_EQ(log.only({WM_COMMAND}).at(0).mp1, MPFROMSHORT(ID_OPEN));
}

TEST_F(Menus, AnApplicationMenuGoesWithItsMenuWindowAndBadHandlesFail)
{
    EXPECT_FALSE(WinSetAccessibleMenu(owner, owner));  // no menu
    // The menu is valid here and the owner is not; the line above has it the other way round.
    EXPECT_FALSE(WinSetAccessibleMenu(0xDEAD0001u, menu));
    EXPECT_EQ(menuBarOf(owner), nullptr);

    // A menu of its own, so that it can be destroyed here while the fixture's menu lives on for
    // the last step and for TearDown.
    const HWND other = WinLoadMenu(HWND_OBJECT, NULLHANDLE, IDM_MAINPOPUP);
    ASSERT_NE(other, NULLHANDLE);
    ASSERT_TRUE(WinSetAccessibleMenu(owner, other));
    ASSERT_NE(menuBarOf(owner), nullptr);
    // Held across the destruction, as a screen reader may do. The object must still answer
    // afterwards, but as an invalid item with no action.
    QAccessibleInterface *open = menuBarOf(owner)->child(0);
    // Counted with the bar in place, so one less is expected once the menu has gone.
    const int with = accessibleOf(owner)->childCount();
    ASSERT_TRUE(WinDestroyWindow(other));
    EXPECT_EQ(menuBarOf(owner), nullptr);
    EXPECT_EQ(accessibleOf(owner)->childCount(), with - 1);
    // A reader still holding an item of it finds it gone, and pressing it does nothing.
    EXPECT_FALSE(open->isValid());
    EXPECT_TRUE(open->state().invalid);
    EXPECT_EQ(open->actionInterface(), nullptr);
    EXPECT_EQ(menuMessages(), std::vector<MsgRecord>{});

    // Another menu replaces the first.
    ASSERT_TRUE(WinSetAccessibleMenu(owner, menu));
    ASSERT_NE(menuBarOf(owner), nullptr);
    // Back to the count with a single bar, so nothing of the destroyed menu's bar was left beside
    // the new one.
    EXPECT_EQ(accessibleOf(owner)->childCount(), with);
}

TEST_F(Menus, BadHandlesAndUnknownMenusFailSoftly)
{
    // No template has this id. The next call asks for a known id, but from a module handle other
    // than the null one.
    EXPECT_EQ(WinLoadMenu(HWND_OBJECT, NULLHANDLE, 4242), NULLHANDLE);
    EXPECT_EQ(WinLoadMenu(HWND_OBJECT, 7, IDM_MAINPOPUP), NULLHANDLE);
    // The third window is the owner and no menu; in the next call the menu is fine and its owner
    // is a bad handle.
    EXPECT_FALSE(WinPopupMenu(owner, owner, owner, 0, 0, 0, 0));
    EXPECT_FALSE(WinPopupMenu(owner, 0xDEAD0001u, menu, 0, 0, 0, 0));
    // A template that claims two items but has no array is refused.
    EXPECT_FALSE(WinRegisterMenu(4243, nullptr, 2));

    // A second menu from the same template is independent of the first.
    const HWND other = WinLoadMenu(owner, NULLHANDLE, IDM_MAINPOPUP);
    ASSERT_NE(other, NULLHANDLE);
    // The check mark is set in the second menu alone and must not show in the first, so the state
    // belongs to the loaded menu and not to the template.
    setAttr(other, ID_MINIVIEW, false, MIA_CHECKED, MIA_CHECKED);
    EXPECT_EQ(attrOf(menu, ID_MINIVIEW, false), 0);
    ASSERT_TRUE(WinDestroyWindow(other));
    EXPECT_FALSE(WinIsWindow(0, other));
    // A message to the destroyed handle is answered with 0, and the popup call after it fails in
    // the same quiet way.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(other, MM_SETITEMTEXT, MPFROMSHORT(ID_OPEN), MPFROMP("x"))), 0u);
    EXPECT_FALSE(WinPopupMenu(owner, owner, other, 0, 0, 0, 0));
}

}  // namespace
