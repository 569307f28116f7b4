// Drops and popup-menu choices made through the toolkit's own events.
#include "gestures.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include "winloop.h"
#include "qt/wininternal.h"

namespace qxt {

namespace {

// The item and the menu that holds it; the submenus on the way are opened,
// as the pointer resting on them would.
QAction *actionNamed(QMenu *menu, const QString &text, QMenu **owner)
{
    // Depth first, in menu order: an action's own text is tested before its submenu, so the first
    // match wins. Texts are compared exactly, mnemonic ampersands included.
    for (QAction *a : menu->actions()) {
        if (a->text() == text) {
            *owner = menu;
            return a;
        }
        if (a->menu())
            if (QAction *sub = actionNamed(a->menu(), text, owner)) {
                // Reached only with a match inside this submenu, so branches searched in vain stay
                // closed.
                if (!a->menu()->isVisible()) {
                    menu->setActiveAction(a);
                    a->menu()->popup(menu->geometry().topRight());
                    pumpUntil([&] { return a->menu()->isVisible(); }, 1000);
                }
                return sub;
            }
    }
    return nullptr;
}

// PM counts y from the bottom edge, Qt from the top: in a window 100 high, y 0 becomes 99 and y 99
// becomes 0.
QPoint toWidget(HWND hwnd, LONG x, LONG y)
{
    LONG cx = 0, cy = 0;
    qxp::windowSize(hwnd, &cx, &cy);
    return QPoint(static_cast<int>(x), static_cast<int>(cy - 1 - y));
}

}  // namespace

bool dropFiles(HWND hwnd, LONG x, LONG y, const std::vector<std::string> &paths)
{
    QWidget *w = qxp::windowWidget(hwnd);
    if (!w)
        return false;
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string &p : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime.setUrls(urls);
    const QPoint at = toWidget(hwnd, x, y);
    const Qt::DropActions ops = Qt::CopyAction | Qt::MoveAction;
    // Qt routes moves and the drop to the widget that accepted the enter, so the enter has to come
    // first. The events only point to mime, which therefore lives until the function ends.
    QDragEnterEvent enter(at, ops, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QDragMoveEvent move(at, ops, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QDropEvent drop(QPointF(at), ops, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    // Lets what the drop queued be handled before the caller looks at the result.
    pumpIdle();
    return drop.isAccepted();
}

bool menuShown(HWND hwndMenu)
{
    QMenu *menu = qobject_cast<QMenu *>(qxp::windowWidget(hwndMenu));
    return menu && menu->isVisible();
}

bool chooseMenuItem(HWND hwndMenu, const std::string &text, int button)
{
    QMenu *menu = qobject_cast<QMenu *>(qxp::windowWidget(hwndMenu));
    if (!menu)
        return false;
    // The menu that directly holds the item, perhaps a submenu: the item's rectangle is in its
    // coordinates, and the clicks must go to it.
    QMenu *owner = nullptr;
    QAction *action = actionNamed(menu, QString::fromStdString(text), &owner);
    if (!action)
        return false;
    const Qt::MouseButton b = button == 2 ? Qt::RightButton : Qt::LeftButton;
    const QPointF at = owner->actionGeometry(action).center();
    const QPointF global = owner->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, b, b, Qt::NoModifier);
    QCoreApplication::sendEvent(owner, &press);
    // The button is the cause of the event but no longer held, hence NoButton for the state.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, b, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(owner, &release);
    return true;
}

}  // namespace qxt
