// Menus: registered templates, menu windows shown by a QMenu, item texts and
// attributes, and popup menus that report the choice to their owner.
#include "pm.h"

#include "lasterror.h"
#include "text.h"
#include "wininternal.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace qxp;

namespace {

// The registry's own copy of one item, text included, so the program's template may go after
// WinRegisterMenu. sub is filled only for MIS_SUBMENU items.
struct TemplateItem {
    USHORT style = 0;
    USHORT attr = 0;
    USHORT id = 0;
    std::string text;
    std::vector<TemplateItem> sub;
};

// Has a lock, unlike the table of menu windows, because WinRegisterMenu does not check which
// thread calls it.
struct Templates {
    std::mutex lock;
    std::map<ULONG, std::vector<TemplateItem>> menus;
};

Templates &templates()
{
    static Templates t;
    return t;
}

// Copies a template; a submenu nested deeper than any real menu is cut off,
// so that a template that points back into itself ends.
std::vector<TemplateItem> copyItems(PCMENUITEMTEMPLATE p, ULONG n, int depth)
{
    std::vector<TemplateItem> out;
    // The top level is depth 0, so levels 0 to 16 are copied and a submenu below them comes out
    // empty.
    if (!p || depth > 16)
        return out;
    for (ULONG i = 0; i < n; ++i) {
        TemplateItem t;
        t.style = p[i].afStyle;
        t.attr = p[i].afAttribute;
        t.id = p[i].id;
        t.text = p[i].pszText ? p[i].pszText : "";
        // pSubmenu and cSubmenu are read only when the style bit is set; without it they may hold
        // anything.
        if (p[i].afStyle & MIS_SUBMENU)
            t.sub = copyItems(p[i].pSubmenu, p[i].cSubmenu, depth + 1);
        out.push_back(std::move(t));
    }
    return out;
}

// The buttons that may choose an item of the open popup (one is open at a time).
Qt::MouseButtons gButtons = Qt::LeftButton | Qt::RightButton;
// Set by PopupMenu's event handlers just before QMenu acts on the event, and read when that
// triggers an action.
bool gByMouse = true;  // how the last item was chosen

// Submenus are of this class too, so the button filter and the note of mouse or keyboard work at
// every level.
class PopupMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release of a button that may not choose is swallowed here: QMenu does not see it,
        // and the menu stays open.
        if (!(e->button() & gButtons)) {
            e->accept();
            return;
        }
        // Must come before the base call, which may trigger the chosen action right away.
        gByMouse = true;
        QMenu::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        gByMouse = false;
        QMenu::keyPressEvent(e);
    }
};

// One item of a loaded menu. text and attr are what queries answer from; the QAction only displays
// them, so a change goes here first and then through applyText or applyAttr.
struct Item {
    USHORT style = 0;
    USHORT attr = 0;
    USHORT id = 0;
    std::string text;
    QAction *action = nullptr;
    std::vector<Item> sub;
};

// The state of one menu window, covering its submenus as well. owner is 0 when no popup awaits its
// report.
struct Menu {
    HWND hwnd = 0;
    ULONG id = 0;
    // Not owned here: it is the window's widget and is freed with the window.
    PopupMenu *qmenu = nullptr;
    std::vector<Item> items;
    HWND owner = 0;     // of the popup now open
    USHORT chosen = 0;  // item chosen in it, MIT_NONE for none
    bool byMouse = false;
    // Grows with each popup, so that a late report of an earlier one can be told from the popup
    // now open.
    unsigned serial = 0;  // of the popup now open
};

// Menu windows live on the toolkit thread; only it touches this table.
std::map<HWND, std::unique_ptr<Menu>> &menus()
{
    // Holding each Menu by pointer keeps its address the same while others come and go.
    static std::map<HWND, std::unique_ptr<Menu>> m;
    return m;
}

// Null for a handle that is no menu window. Queued calls keep the handle and look it up here
// again, because the menu may be gone when they run.
Menu *menuOf(HWND hwnd)
{
    auto it = menus().find(hwnd);
    return it == menus().end() ? nullptr : it->second.get();
}

// "~" marks the mnemonic; a literal '&' must not become one.
QString toolkitText(const std::string &text)
{
    QString s = qxp::textFromBytes(text.c_str());
    // Literal ampersands are doubled before the tilde is turned into one; the other order would
    // double the mnemonic mark too. "~Save & exit" becomes "&Save && exit".
    s.replace(QLatin1Char('&'), QLatin1String("&&"));
    s.replace(QLatin1Char('~'), QLatin1Char('&'));
    return s;
}

void applyAttr(Item &it)
{
    if (!it.action)
        return;
    // An action must be checkable before setChecked takes effect. Once checkable it stays so, and
    // clearing MIA_CHECKED only removes the mark.
    it.action->setCheckable((it.attr & MIA_CHECKED) != 0 || it.action->isCheckable());
    it.action->setChecked((it.attr & MIA_CHECKED) != 0);
    it.action->setEnabled((it.attr & MIA_DISABLED) == 0);
}

void applyText(Item &it)
{
    if (!it.action)
        return;
    it.action->setText(toolkitText(it.text));
    QString plain = qxp::textFromBytes(it.text.c_str());
    plain.remove(QLatin1Char('~'));
    // Screen readers announce the item text without the mnemonic mark.
    if (QMenu *m = it.action->menu())
        m->setAccessibleName(plain);
}

// Builds the QMenu level and the matching Item list side by side, calling itself for submenus.
// menu is the same at every depth, so a choice in a submenu is recorded in the one Menu of the
// window.
void build(Menu &menu, QMenu *qmenu, const std::vector<TemplateItem> &from, std::vector<Item> &to)
{
    for (const TemplateItem &t : from) {
        Item it;
        it.style = t.style;
        it.attr = t.attr;
        it.id = t.id;
        it.text = t.text;
        // Tested first, so an item with both style bits becomes a separator and its submenu is not
        // built.
        if (t.style & MIS_SEPARATOR) {
            it.action = qmenu->addSeparator();
        } else if (t.style & MIS_SUBMENU) {
            auto *sub = new PopupMenu(qmenu);
            it.action = qmenu->addMenu(sub);
            build(menu, sub, t.sub, it.sub);
        } else {
            it.action = qmenu->addAction(QString());
            // The handler keeps the id and the window handle, not the address of the Item, which
            // moves into the vector below.
            const USHORT id = t.id;
            const HWND hwnd = menu.hwnd;
            QObject::connect(it.action, &QAction::triggered, it.action, [hwnd, id] {
                if (Menu *m = menuOf(hwnd)) {
                    m->chosen = id;
                    m->byMouse = gByMouse;
                }
            });
        }
        // Both need the action, and applyText also its submenu, so they come after the branches.
        // Actions are created without text for that reason.
        applyText(it);
        applyAttr(it);
        to.push_back(std::move(it));
    }
}

// Returns the first match in order, an item before the contents of its own submenu. Separators do
// not match even when the id does; submenus=false searches only the level given.
Item *findItem(std::vector<Item> &items, USHORT id, bool submenus)
{
    for (Item &it : items) {
        if (it.id == id && !(it.style & MIS_SEPARATOR))
            return &it;
        if (submenus && !it.sub.empty())
            if (Item *found = findItem(it.sub, id, true))
                return found;
    }
    return nullptr;
}

// After the menu has closed and its own event is over: the owner hears that
// the menu ended, then gets the command of the chosen item.
void finishPopup(HWND hwnd, unsigned serial)
{
    Menu *m = menuOf(hwnd);
    // Nothing to report if the menu is destroyed, its popup was reported already (owner is 0), or
    // a newer popup is open.
    if (!m || m->owner == 0 || m->serial != serial)
        return;
    // All that is needed is copied and the state reset before the owner is called: in answer to
    // WM_MENUEND it may destroy this menu or open it again, so m is not used after that.
    const HWND owner = m->owner;
    const USHORT chosen = m->chosen;
    const bool byMouse = m->byMouse;
    const ULONG id = m->id;
    m->owner = 0;
    m->chosen = MIT_NONE;
    // Sent, so the owner has handled it before the command is even posted.
    WinSendMsg(owner, WM_MENUEND, MPFROMLONG(id), MPFROMHWND(hwnd));
    if (chosen != MIT_NONE)
        WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(chosen), MPFROM2SHORT(CMDSRC_MENU, byMouse ? TRUE : FALSE));
}

MRESULT fnMenu(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Menu *m = menuOf(hwnd);
    switch (msg) {
    case MM_SETITEMTEXT: {
        // Text messages search the submenus without being asked; the attribute messages do so only
        // when the high half of mp1 is nonzero.
        Item *it = m ? findItem(m->items, SHORT1FROMMP(mp1), true) : nullptr;
        if (!it)
            return MRFROMLONG(FALSE);
        const char *text = static_cast<const char *>(PVOIDFROMMP(mp2));
        it->text = text ? text : "";
        applyText(*it);
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMTEXT: {
        Item *it = m ? findItem(m->items, SHORT1FROMMP(mp1), true) : nullptr;
        const ULONG cch = SHORT2FROMMP(mp1);
        char *buf = static_cast<char *>(PVOIDFROMMP(mp2));
        // The buffer is emptied before the item is checked, so an unknown id still leaves a
        // terminated string.
        if (buf && cch > 0)
            buf[0] = '\0';
        if (!it || !buf || cch == 0)
            return MRFROMLONG(0);
        // cch counts the closing zero, and it is at least 1 here, so cch - 1 cannot wrap. With cch
        // 5, "Options" gives "Opti" and the result 4. The text comes back as the program set it,
        // tildes included.
        const std::size_t n = std::min<std::size_t>(it->text.size(), cch - 1);
        std::memcpy(buf, it->text.data(), n);
        buf[n] = '\0';
        return MRFROMLONG(static_cast<ULONG>(n));
    }
    case MM_SETITEMATTR: {
        Item *it = m ? findItem(m->items, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0) : nullptr;
        if (!it)
            return MRFROMLONG(FALSE);
        const USHORT mask = SHORT1FROMMP(mp2);
        const USHORT value = SHORT2FROMMP(mp2);
        // Only bits in the mask change: attr 0101 with mask 0011 and value 0010 keeps 0100 and
        // becomes 0110.
        it->attr = static_cast<USHORT>((it->attr & ~mask) | (value & mask));
        applyAttr(*it);
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMATTR: {
        Item *it = m ? findItem(m->items, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0) : nullptr;
        // An unknown item gives 0, the same answer as an item with none of the asked bits set.
        return MRFROMSHORT(it ? static_cast<USHORT>(it->attr & SHORT1FROMMP(mp2)) : 0);
    }
    // Counts the top level only, separators included.
    case MM_QUERYITEMCOUNT: return MRFROMLONG(m ? static_cast<ULONG>(m->items.size()) : 0);
    case MM_DISMISSMENU:
        // Hiding the menu emits aboutToHide, which queues the report, so the owner gets WM_MENUEND
        // for a dismissed menu as well.
        if (m && m->qmenu && m->qmenu->isVisible())
            m->qmenu->hide();
        return MRFROMLONG(TRUE);
    case WM_DESTROY:
        // The QMenu goes with the window's widget.
        menus().erase(hwnd);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void registerMenuClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The window's widget is its QMenu, freed with the window.
        WindowClassHooks hooks;
        hooks.objectWidget = true;
        hooks.createWidget = [](HWND hwnd, QWidget *) -> QWidget * {
            auto menu = std::make_unique<Menu>();
            menu->hwnd = hwnd;
            menu->chosen = MIT_NONE;
            menu->qmenu = new PopupMenu;
            menu->qmenu->setAccessibleName(QStringLiteral("Menu"));
            QObject::connect(menu->qmenu, &QMenu::aboutToHide, menu->qmenu, [hwnd, qm = menu->qmenu] {
                // The choice is made after aboutToHide; report once the event is done.
                const Menu *cur = menuOf(hwnd);
                // The number is taken now, as the menu closes; by the time the queued call runs,
                // another popup may have raised it.
                const unsigned serial = cur ? cur->serial : 0;
                QMetaObject::invokeMethod(
                    qm, [hwnd, serial] { finishPopup(hwnd, serial); }, Qt::QueuedConnection);
            });
            QWidget *widget = menu->qmenu;
            // Filed under the window handle here; WinLoadMenu looks it up right after creating the
            // window and fills in the items.
            menus()[hwnd] = std::move(menu);
            return widget;
        };
        registerWidgetClass(WC_MENU, fnMenu, 0, 0, hooks);
    });
}

}  // namespace

namespace qxp {

// The thread is checked first because the table may be read on the toolkit thread only; elsewhere
// the answer is false even for a real menu.
bool isMenuWindow(HWND hwndMenu) { return toolkitThread() && menuOf(hwndMenu) != nullptr; }

// path leads from the top level down by index, separators counted: {2, 0} lists the submenu of the
// first item inside the third item's submenu, and an empty path lists the top level. An index out
// of range, or an item without a submenu, gives an empty list.
std::vector<MenuItemView> menuItems(HWND hwndMenu, const std::vector<int> &path)
{
    const Menu *m = isMenuWindow(hwndMenu) ? menuOf(hwndMenu) : nullptr;
    if (!m)
        return {};
    const std::vector<Item> *level = &m->items;
    for (int i : path) {
        if (i < 0 || static_cast<std::size_t>(i) >= level->size())
            return {};
        level = &(*level)[static_cast<std::size_t>(i)].sub;
    }
    std::vector<MenuItemView> out;
    for (const Item &it : *level)
        out.push_back({it.id, it.style, it.attr, it.text});
    return out;
}

// Gives the owner the same two messages as a choice in a popup, without one being open. The id is
// passed on as it is, without a check that the menu has it.
void chooseMenuItem(HWND hwndMenu, HWND hwndOwner, USHORT id)
{
    Menu *m = isMenuWindow(hwndMenu) ? menuOf(hwndMenu) : nullptr;
    if (!m)
        return;
    // Not from inside the reader's request: the command may open a modal window.
    QMetaObject::invokeMethod(
        m->qmenu,
        [hwndMenu, hwndOwner, id] {
            // Menu and owner are both checked again, since either may have been destroyed while
            // the call waited.
            const Menu *cur = menuOf(hwndMenu);
            if (!cur || !WinIsWindow(0, hwndOwner))
                return;
            WinSendMsg(hwndOwner, WM_MENUEND, MPFROMLONG(cur->id), MPFROMHWND(hwndMenu));
            WinPostMsg(hwndOwner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        },
        Qt::QueuedConnection);
}

}  // namespace qxp

BOOL WinSetAccessibleMenu(HWND hwnd, HWND hwndMenu)
{
    if (auto r = callOnOwner(hwnd, [&] { return MRFROMLONG(WinSetAccessibleMenu(hwnd, hwndMenu)); }))
        return LONGFROMMR(*r);
    QWidget *widget = toolkitThread() ? windowWidget(hwnd) : nullptr;
    // A null menu handle is let through to setApplicationMenu; another handle must be a menu
    // window.
    if (!widget || (hwndMenu != NULLHANDLE && !isMenuWindow(hwndMenu))) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    setApplicationMenu(widget, hwndMenu);
    return TRUE;
}

BOOL WinRegisterMenu(ULONG idMenu, PCMENUITEMTEMPLATE pItems, ULONG cItems)
{
    if (!pItems && cItems > 0) {
        setLastError(PMERR_INV_PARAMETER);
        return FALSE;
    }
    // Copied before the lock is taken, which is then held only for the move into the table.
    std::vector<TemplateItem> items = copyItems(pItems, cItems, 0);
    Templates &t = templates();
    std::lock_guard<std::mutex> guard(t.lock);
    // Registering an id again replaces its template. Menus already loaded keep their items, as
    // they were built from a copy.
    t.menus[idMenu] = std::move(items);
    return TRUE;
}

HWND WinLoadMenu(HWND hwndOwner, HMODULE hmod, ULONG idMenu)
{
    if (auto r = callOnOwner(hwndOwner, [&] { return MRFROMLONG(WinLoadMenu(hwndOwner, hmod, idMenu)); }))
        return LONGFROMMR(*r);
    if (!toolkitThread()) {
        setLastError(PMERR_NO_MSG_QUEUE);
        return NULLHANDLE;
    }
    std::vector<TemplateItem> items;
    {
        Templates &t = templates();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.menus.find(idMenu);
        // Templates are found by id alone, so a call that names a module finds nothing.
        if (hmod != NULLHANDLE || it == t.menus.end()) {
            setLastError(PMERR_RESOURCE_NOT_FOUND);
            return NULLHANDLE;
        }
        // The copy lets the lock go at the end of this block, before the window is created.
        items = it->second;
    }
    registerMenuClass();
    const HWND owner = (hwndOwner == HWND_DESKTOP || hwndOwner == HWND_OBJECT) ? HWND_OBJECT : hwndOwner;
    const HWND hwnd =
        WinCreateWindow(HWND_OBJECT, WC_MENU, "", 0, 0, 0, 0, 0, owner, HWND_TOP, idMenu, nullptr, nullptr);
    if (!hwnd)
        return NULLHANDLE;
    Menu *menu = menuOf(hwnd);
    if (!menu) {
        WinDestroyWindow(hwnd);
        setLastError(PMERR_INVALID_HWND);
        return NULLHANDLE;
    }
    menu->id = idMenu;
    build(*menu, menu->qmenu, items, menu->items);
    return hwnd;
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs)
{
    if (auto r = callOnOwner(
            hwndMenu, [&] { return MRFROMLONG(WinPopupMenu(hwndParent, hwndOwner, hwndMenu, x, y, idItem, fs)); }))
        return LONGFROMMR(*r);
    Menu *m = toolkitThread() ? menuOf(hwndMenu) : nullptr;
    if (!m || !m->qmenu || !WinIsWindow(0, hwndOwner)) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    // The point comes in the parent's coordinates and is mapped to the desktop's unless the
    // desktop is the parent.
    POINTL pt{x, y};
    if (hwndParent != HWND_DESKTOP && !WinMapWindowPoints(hwndParent, HWND_DESKTOP, &pt, 1))
        return FALSE;
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect scr = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    // Desktop y counts up from the bottom edge and Qt's counts down from the top. On a screen 1080
    // high that starts at 0, y 0 becomes 1079 and y 100 becomes 979.
    QPoint pos(scr.x() + pt.x, scr.y() + scr.height() - 1 - pt.y);
    m->qmenu->ensurePolished();
    const QSize size = m->qmenu->sizeHint();
    // Shifts the menu so that its right edge stays on the screen: 1920 wide with a 200 wide menu,
    // x 1850 becomes 1720. The inner max matters for a menu wider than the screen, as std::clamp
    // needs an upper bound not below the lower one.
    if (fs & PU_HCONSTRAIN)
        pos.setX(std::clamp(pos.x(), scr.left(), std::max(scr.left(), scr.right() + 1 - size.width())));
    if (fs & PU_VCONSTRAIN)
        pos.setY(std::clamp(pos.y(), scr.top(), std::max(scr.top(), scr.bottom() + 1 - size.height())));

    Qt::MouseButtons buttons;
    if (fs & PU_MOUSEBUTTON1)
        buttons |= Qt::LeftButton;
    if (fs & PU_MOUSEBUTTON2)
        buttons |= Qt::RightButton;
    // With neither button flag given, the left button alone may choose.
    gButtons = buttons ? buttons : Qt::MouseButtons(Qt::LeftButton);

    if (m->qmenu->isVisible()) {
        m->qmenu->hide();  // the earlier popup ends first
        // Reports the earlier popup at once, before its fields are overwritten. The call that
        // hide() queued finds a different serial later and does nothing.
        finishPopup(hwndMenu, m->serial);
    }
    ++m->serial;
    m->owner = hwndOwner;
    m->chosen = MIT_NONE;
    m->byMouse = true;
    QAction *at = nullptr;
    // The starting item is looked for on the top level only; an id not found there leaves at null,
    // and the popup opens without one.
    if (idItem > 0 && idItem != static_cast<LONG>(MIT_NONE))
        if (Item *it = findItem(m->items, static_cast<USHORT>(idItem), false))
            at = it->action;
    // Returns without waiting for a choice; the owner hears of the outcome through finishPopup.
    // With PU_POSITIONONITEM Qt places the menu so that this item lies at pos.
    m->qmenu->popup(pos, (fs & PU_POSITIONONITEM) ? at : nullptr);
    if (at && (fs & PU_SELECTITEM))
        m->qmenu->setActiveAction(at);
    return TRUE;
}
