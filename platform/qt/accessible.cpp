// What screen readers see of the windows: push buttons as buttons that can be
// pressed, frames as frames, and the program's own windows as text that
// reads what they show.
#include "wininternal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace qxp {

const char *const kFrameProperty = "qxFrame";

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

// A window of the program's own classes: its accessible text is what it shows.
class TextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString shown() const { return widget()->accessibleDescription(); }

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
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Asked once per class up the object's hierarchy: only at its own class
    // (widgets without a meta object of their own show up as QWidget), so
    // Qt's own widgets keep Qt's interfaces.
    QWidget *w = qobject_cast<QWidget *>(object);
    const bool own = object->inherits("qxp::win::WinWidget");
    if (!w || (className != QLatin1String("QWidget") && !own))
        return nullptr;
    if (w->property(kPushButtonProperty).toBool())
        return new ButtonAccessible(w);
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
    QAccessibleTextUpdateEvent e(widget, 0, before, after);
    QAccessible::updateAccessibility(&e);
}

}  // namespace qxp
