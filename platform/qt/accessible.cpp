// What screen readers see of the windows: push buttons as buttons that can be
// pressed, check boxes and radio buttons with their state, spin buttons with
// their value, frames as frames, and the program's own windows as text that
// reads what they show. Entry fields, drop-down lists and list boxes keep
// the toolkit's own; controls without a text of their own are named by
// their label (controls.h).
#include "controls.h"
#include "wininternal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QVariant>
#include <QWidget>

namespace qxp {

const char *const kFrameProperty = "qxFrame";
const char *const kShownProperty = "qxShown";
const char *const kSliderProperty = "qxSlider";

namespace {

// A push button: pressing it does what a click does.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}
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
class CheckAccessible : public QAccessibleWidget {
public:
    CheckAccessible(QWidget *w, bool radio)
        : QAccessibleWidget(w, radio ? QAccessible::RadioButton : QAccessible::CheckBox)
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
class SpinAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SpinAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::SpinBox) {}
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
class TextAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleValueInterface {
public:
    explicit TextAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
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
    case ControlKind::Static: return new QAccessibleWidget(w, QAccessible::StaticText);
    default: break;
    }
    if (w->property(kFrameProperty).toBool())
        return new QAccessibleWidget(w, QAccessible::Window);
    if (own)
        return new TextAccessible(w);
    return nullptr;
}

}  // namespace

void installAccessibility() { QAccessible::installFactory(factory); }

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
