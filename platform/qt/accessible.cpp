// What screen readers see of the windows: push buttons as buttons that can be
// pressed, check boxes and radio buttons with their state, spin buttons with
// their value, top-level windows as frames, and the program's own windows as
// text that reads what they show. Entry fields, drop-down lists and list
// boxes keep the toolkit's own; controls without a text of their own are
// named by their label (controls.h). Hidden windows are left out of their
// parents' children, and a window may have an application menu, a menu bar
// made from one of its menus (WinSetAccessibleMenu).
#include "controls.h"
#include "text.h"
#include "wininternal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace qxp {

const char *const kFrameProperty = "qxFrame";
const char *const kShownProperty = "qxShown";
const char *const kSliderProperty = "qxSlider";

namespace {

const char *const kAppMenuAnchor = "qxAppMenu";

QAccessibleInterface *applicationMenuOf(const QWidget *window);

// What a reader reaches of a window: its shown children (the toolkit lists
// hidden ones too, marked invisible, which readers still walk into), then
// its application menu.
template <class Base>
class ShownChildren : public Base {
public:
    using Base::Base;
    int childCount() const override { return int(reachable().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> all = reachable();
        return index >= 0 && index < all.size() ? all[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(reachable().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> reachable() const
    {
        QList<QAccessibleInterface *> out;
        for (int i = 0, n = Base::childCount(); i < n; ++i) {
            QAccessibleInterface *c = Base::child(i);
            const QWidget *w = c ? qobject_cast<const QWidget *>(c->object()) : nullptr;
            if (c && (!w || !w->isHidden()))
                out.push_back(c);
        }
        if (QAccessibleInterface *menu = applicationMenuOf(Base::widget()))
            out.push_back(menu);
        return out;
    }
};

using WindowAccessible = ShownChildren<QAccessibleWidget>;

// A push button: pressing it does what a click does.
class ButtonAccessible : public WindowAccessible {
public:
    explicit ButtonAccessible(QWidget *w) : WindowAccessible(w, QAccessible::Button) {}
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            pressButton(windowFromWidget(widget()));
        else
            QAccessibleWidget::doAction(action);
    }
};

// A check box or radio button: its text, its state, and a click as action.
class CheckAccessible : public WindowAccessible {
public:
    CheckAccessible(QWidget *w, bool radio)
        : WindowAccessible(w, radio ? QAccessible::RadioButton : QAccessible::CheckBox)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = LONGFROMMR(WinSendMsg(hwnd(), BM_QUERYCHECK, nullptr, nullptr)) != 0;
        return s;
    }
    QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        if (action == toggleAction() || action == pressAction())
            WinPostMsg(hwnd(), BM_CLICK, nullptr, nullptr);
        else
            QAccessibleWidget::doAction(action);
    }

private:
    HWND hwnd() const { return windowFromWidget(widget()); }
};

// A spin button: named by its label, its value the text it shows.
class SpinAccessible : public WindowAccessible, public QAccessibleValueInterface {
public:
    explicit SpinAccessible(QWidget *w) : WindowAccessible(w, QAccessible::SpinBox) {}
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return spinText(hwnd());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override
    {
        LONG v = 0;
        WinSendMsg(hwnd(), SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
        return QVariant(static_cast<int>(v));
    }
    void setCurrentValue(const QVariant &value) override
    {
        WinSendMsg(hwnd(), SPBM_SETCURRENTVALUE, MPFROMLONG(static_cast<ULONG>(value.toInt())), nullptr);
    }
    QVariant maximumValue() const override { return QVariant(); }
    QVariant minimumValue() const override { return QVariant(); }
    QVariant minimumStepSize() const override { return QVariant(1); }

private:
    HWND hwnd() const { return windowFromWidget(widget()); }
};

// A drop-down list: named by its label, its value the selected item's text
// (the toolkit's own would give the selection as the name).
class ComboAccessible : public QAccessibleWidget {
public:
    explicit ComboAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            if (auto *combo = qobject_cast<QComboBox *>(widget()))
                return combo->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction()) {
            if (auto *combo = qobject_cast<QComboBox *>(widget()))
                combo->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

// A window of the program's own classes: its accessible text is what it
// shows. One made a slider (a volume control) stands for a value in a range,
// which a reader can read and set; it may become one after its interface
// exists, so the role is looked up each time.
class TextAccessible : public WindowAccessible, public QAccessibleTextInterface, public QAccessibleValueInterface {
public:
    explicit TextAccessible(QWidget *w) : WindowAccessible(w, QAccessible::StaticText) {}
    QAccessible::Role role() const override { return slider() ? QAccessible::Slider : QAccessible::StaticText; }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::ValueInterface && slider())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString shown() const { return widget()->property(kShownProperty).toString(); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return shown();
        if (t == QAccessible::Value && slider())
            return QString::number(value());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return QVariant(value()); }
    void setCurrentValue(const QVariant &v) override
    {
        if (!slider())
            return;
        const qlonglong n = qBound(range(0), v.toLongLong(), range(1));
        WinSendMsg(windowFromWidget(widget()), static_cast<ULONG>(range(2)), MPFROMLONG(static_cast<ULONG>(n)),
                   nullptr);
    }
    QVariant maximumValue() const override { return QVariant(range(1)); }
    QVariant minimumValue() const override { return QVariant(range(0)); }
    QVariant minimumStepSize() const override { return QVariant(1); }

    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString s = shown();
        start = qBound(0, start, int(s.size()));
        end = end < 0 ? int(s.size()) : qBound(start, end, int(s.size()));
        return s.mid(start, end - start);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    bool slider() const { return widget()->property(kSliderProperty).toList().size() == 3; }
    qlonglong range(int i) const
    {
        const QVariantList l = widget()->property(kSliderProperty).toList();
        return l.size() == 3 ? l[i].toLongLong() : 0;
    }
    // The number the text begins with.
    qlonglong value() const
    {
        const QString s = shown();
        int n = 0;
        while (n < s.size() && s[n].isDigit())
            ++n;
        return qBound(range(0), s.left(n).toLongLong(), range(1));
    }
};

// A part of a window's application menu: the bar, an item, or an item's
// submenu. The menu window keeps the items, so texts, check marks and
// disabled states are read from it each time. Each part stands for an
// anchor object of its own, which the cache frees it with.
class MenuPart : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    enum Kind { Bar, Item, Submenu };
    // An item's path leads to it, a submenu's to the item that opens it.
    MenuPart(QObject *anchor, QWidget *window, HWND hwndMenu, Kind kind, std::vector<int> path, MenuPart *parent)
        : anchor_(anchor), window_(window), menu_(hwndMenu), kind_(kind), path_(std::move(path)), parent_(parent)
    {
        // The items never change their places, only their texts and states.
        if (kind_ == Item) {
            if (view().style & MIS_SUBMENU)
                add(Submenu, path_);
            return;
        }
        const std::vector<MenuItemView> items = menuItems(menu_, path_);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].style & MIS_SEPARATOR)
                continue;
            std::vector<int> at = path_;
            at.push_back(int(i));
            add(Item, std::move(at));
        }
    }

    bool isValid() const override { return window_ && isMenuWindow(menu_); }
    QObject *object() const override { return anchor_; }
    QWindow *window() const override { return window_ ? window_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        if (parent_)
            return parent_;
        return window_ ? QAccessible::queryAccessibleInterface(window_.data()) : nullptr;
    }
    QAccessibleInterface *child(int index) const override
    {
        return index >= 0 && std::size_t(index) < children_.size() ? children_[std::size_t(index)] : nullptr;
    }
    int childCount() const override { return int(children_.size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (children_[i] == child)
                return int(i);
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QString();
        if (kind_ == Bar)
            return QStringLiteral("Menu");
        QString name = textFromBytes(view().text.c_str());
        name.remove(QLatin1Char('~'));
        return name;
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override
    {
        switch (kind_) {
        case Bar: return QAccessible::MenuBar;
        case Submenu: return QAccessible::PopupMenu;
        default: return QAccessible::MenuItem;
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (kind_ != Item)
            return s;
        const MenuItemView v = view();
        s.disabled = (v.attr & MIA_DISABLED) || !reachesOwner();
        s.checkable = s.checked = (v.attr & MIA_CHECKED) != 0;
        s.hasPopup = (v.style & MIS_SUBMENU) != 0;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface && pressable())
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return pressable() ? QStringList{pressAction()} : QStringList(); }
    void doAction(const QString &action) override
    {
        if (action != pressAction() || !pressable() || state().disabled)
            return;
        chooseMenuItem(menu_, windowFromWidget(window_), view().id);
    }
    QStringList keyBindingsForAction(const QString &) const override { return QStringList(); }

private:
    void add(Kind kind, std::vector<int> path)
    {
        auto *anchor = new QObject(anchor_);
        auto *part = new MenuPart(anchor, window_, menu_, kind, std::move(path), this);
        QAccessible::registerAccessibleInterface(part);
        children_.push_back(part);
    }
    // The item a path leads to; an empty one for a stale menu.
    MenuItemView view() const
    {
        if (path_.empty())
            return {};
        std::vector<int> level(path_.begin(), path_.end() - 1);
        const std::vector<MenuItemView> items = menuItems(menu_, level);
        const std::size_t i = std::size_t(path_.back());
        return i < items.size() ? items[i] : MenuItemView{};
    }
    bool pressable() const { return kind_ == Item && isValid() && !(view().style & MIS_SUBMENU); }
    // A window that is disabled (a modal dialog holds it) or behind a modal
    // box takes no command, as it takes no click.
    bool reachesOwner() const
    {
        const HWND owner = windowFromWidget(window_);
        if (!owner || !WinIsWindowEnabled(owner))
            return false;
        const QWidget *modal = QApplication::activeModalWidget();
        return !modal || modal == window_->window();
    }

    QObject *anchor_;
    QPointer<QWidget> window_;
    HWND menu_;
    Kind kind_;
    std::vector<int> path_;
    MenuPart *parent_;
    std::vector<MenuPart *> children_;
};

QObject *appMenuAnchor(const QWidget *window)
{
    return window ? window->findChild<QObject *>(QLatin1String(kAppMenuAnchor), Qt::FindDirectChildrenOnly) : nullptr;
}

QAccessibleInterface *applicationMenuOf(const QWidget *window)
{
    QObject *anchor = appMenuAnchor(window);
    QAccessibleInterface *bar = anchor ? QAccessible::queryAccessibleInterface(anchor) : nullptr;
    return bar && bar->isValid() ? bar : nullptr;
}

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Asked once per class up the object's hierarchy: only at its own class
    // (widgets without a meta object of their own show up as QWidget), so
    // Qt's own widgets keep Qt's interfaces.
    QWidget *w = qobject_cast<QWidget *>(object);
    if (w && className == QLatin1String("QComboBox") && controlKind(w) == ControlKind::Combo)
        return new ComboAccessible(w);
    const bool own = object->inherits("qxp::win::WinWidget");
    if (!w || (className != QLatin1String("QWidget") && !own))
        return nullptr;
    if (w->property(kPushButtonProperty).toBool())
        return new ButtonAccessible(w);
    switch (controlKind(w)) {
    case ControlKind::CheckBox: return new CheckAccessible(w, false);
    case ControlKind::RadioButton: return new CheckAccessible(w, true);
    case ControlKind::Spin: return new SpinAccessible(w);
    case ControlKind::Static: return new WindowAccessible(w, QAccessible::StaticText);
    default: break;
    }
    if (w->property(kFrameProperty).toBool())
        return new WindowAccessible(w, QAccessible::Window);
    if (own)
        return new TextAccessible(w);
    // The other windows' widgets (frames without decorations, clients):
    // what the toolkit would make of them, less their hidden children.
    if (windowFromWidget(w))
        return new WindowAccessible(w, w->isWindow() ? QAccessible::Window : QAccessible::Client);
    return nullptr;
}

}  // namespace

void installAccessibility() { QAccessible::installFactory(factory); }

void announceShown(QWidget *widget, bool shown)
{
    // The toolkit tells of the showing state only; a reader keeps its copy
    // of the parent's children by these.
    if (!widget->parentWidget())
        return;
    QAccessibleEvent e(widget, shown ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&e);
}

void setApplicationMenu(QWidget *window, HWND hwndMenu)
{
    if (QObject *old = appMenuAnchor(window)) {
        if (QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(old)) {
            QAccessibleEvent e(bar, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&e);
        }
        delete old;
    }
    if (hwndMenu == NULLHANDLE)
        return;
    auto *anchor = new QObject(window);
    anchor->setObjectName(QLatin1String(kAppMenuAnchor));
    auto *bar = new MenuPart(anchor, window, hwndMenu, MenuPart::Bar, {}, nullptr);
    QAccessible::registerAccessibleInterface(bar);
    QAccessibleEvent e(bar, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&e);
}

void announceText(QWidget *widget, const QString &before, const QString &after)
{
    if (!QAccessible::isActive())
        return;
    if (widget->property(kSliderProperty).isValid()) {
        QAccessibleValueChangeEvent e(widget, after.toLongLong());
        QAccessible::updateAccessibility(&e);
        return;
    }
    QAccessibleTextUpdateEvent e(widget, 0, before, after);
    QAccessible::updateAccessibility(&e);
}

}  // namespace qxp
