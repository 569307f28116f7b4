// Key events and close requests delivered through the toolkit's windows.
#include "keyboard.h"

#include "qt/wininternal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace qxt {

namespace {

bool send(QEvent::Type type, const Key &k, bool autoRepeat)
{
    QWindow *window = QGuiApplication::focusWindow();
    if (!window)
        return false;
    // The window hands the event to its focus widget, as it does with the
    // window system's own.
    QKeyEvent e(type, k.key, k.mods, k.scanCode, 0, 0, k.text, autoRepeat, 1);
    QCoreApplication::sendEvent(window, &e);
    return true;
}

}  // namespace

bool keyDown(const Key &k, bool autoRepeat) { return send(QEvent::KeyPress, k, autoRepeat); }
bool keyUp(const Key &k, bool autoRepeat) { return send(QEvent::KeyRelease, k, autoRepeat); }
bool typeKey(const Key &k) { return keyDown(k) && keyUp(k); }

bool closeFromDesktop(HWND hwnd)
{
    QWidget *widget = qxp::windowWidget(hwnd);
    QWindow *window = widget ? widget->window()->windowHandle() : nullptr;
    if (!window)
        return false;
    QCloseEvent e;
    QCoreApplication::sendEvent(window, &e);
    return true;
}

}  // namespace qxt
