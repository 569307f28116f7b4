// Synthetic mouse events delivered the way the window system delivers them.
#include "mouse.h"

#include "qt/wininternal.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// The toolkit's entry for simulated window-system mouse input (delivered at once).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace qxt {

namespace {

// Shared by all Mouse objects. Every caller passes a positive gap, so time stamps rise from event
// to event even when a test uses several of them.
int gClock = 100000;  // simulated milliseconds

Qt::MouseButton qtButton(int button) { return button == 2 ? Qt::RightButton : Qt::LeftButton; }

}  // namespace

bool Mouse::send(HWND hwnd, LONG x, LONG y, int button, int kind, int gapMs, bool desktop)
{
    QWidget *widget = qxp::windowWidget(hwnd);
    if (!widget)
        return false;
    QWidget *top = widget->window();
    if (!top->isVisible())
        return false;
    QWindow *window = top->windowHandle();
    if (!window)
        return false;
    // A decorated frame's widget shows only what lies inside its decorations.
    RECTL inside{0, 0, 0, 0};
    // Turns the frame's rectangle into the one inside its decorations. If a 200 by 100 frame gave
    // (4, 4) to (196, 76), the window point (10, 10) would become widget point (6, 65).
    qxp::windowSize(hwnd, &inside.xRight, &inside.yTop);
    WinCalcFrameRect(hwnd, &inside, TRUE);
    QPoint global = widget->mapToGlobal(QPoint(x - inside.xLeft, inside.yTop - 1 - y));
    // Desktop coordinates replace the point worked out above; hwnd then only selects the top-level
    // window. On a screen 768 high with its top at 0, y 0 becomes 767.
    if (desktop) {
        const QRect scr = QGuiApplication::primaryScreen()->geometry();
        global = QPoint(scr.x() + x, scr.y() + scr.height() - 1 - y);
    }
    // Relative to the top-level window that receives the event, not to hwnd's own widget.
    const QPointF local = window->mapFromGlobal(global);
    gClock += gapMs;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton which = Qt::NoButton;
    // buttons_ changes before delivery, so a press reports its button as held and a release does
    // not. It lasts between calls, which makes a move after a press a drag.
    if (kind == 1) {
        type = QEvent::MouseButtonPress;
        which = qtButton(button);
        buttons_ |= which;
    } else if (kind == 2) {
        type = QEvent::MouseButtonRelease;
        which = qtButton(button);
        buttons_ &= ~static_cast<unsigned>(which);
    }
    qt_handleMouseEvent(window, local, global, Qt::MouseButtons(static_cast<int>(buttons_)), which, type,
                        Qt::NoModifier, gClock);
    return true;
}

// The long gap before a press keeps it from pairing with an earlier click.
bool Mouse::press(HWND hwnd, LONG x, LONG y, int button) { return send(hwnd, x, y, button, 1, 1000); }
bool Mouse::release(HWND hwnd, LONG x, LONG y, int button) { return send(hwnd, x, y, button, 2, 20); }
bool Mouse::move(HWND hwnd, LONG x, LONG y) { return send(hwnd, x, y, 0, 0, 10); }

bool Mouse::moveOnDesktop(HWND hwnd, LONG x, LONG y) { return send(hwnd, x, y, 0, 0, 10, true); }
bool Mouse::releaseOnDesktop(HWND hwnd, LONG x, LONG y, int button) { return send(hwnd, x, y, button, 2, 20, true); }

bool Mouse::click(HWND hwnd, LONG x, LONG y, int button)
{
    return press(hwnd, x, y, button) && release(hwnd, x, y, button);
}

bool Mouse::doubleClick(HWND hwnd, LONG x, LONG y, int button)
{
    // With the first press at time t, the release is at t+20, the second press at t+40 and the
    // last release at t+60. The second press bypasses press() because its gap of 1000 would
    // separate the clicks.
    return click(hwnd, x, y, button) && send(hwnd, x, y, button, 1, 20) && release(hwnd, x, y, button);
}

}  // namespace qxt
