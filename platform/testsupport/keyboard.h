// Synthetic keyboard input and desktop requests for tests.
#pragma once

#include "pm.h"

#include <QString>

namespace qxt {

// One key as the toolkit reports it: its key code, the modifiers held, the
// text it types and the keyboard's scan code (0: none).
struct Key {
    int key = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    QString text;
    quint32 scanCode = 0;
};

// Delivers a key the way the keyboard does: to the window that has the
// keyboard focus, where the focus widget gets it first and what it leaves
// goes on to its parents. The messages it makes are queued for the window's
// thread. FALSE when no window of the program has the focus.
bool keyDown(const Key &k, bool autoRepeat = false);
bool keyUp(const Key &k, bool autoRepeat = false);
bool typeKey(const Key &k);  // down, then up

// Asks the top-level window to close, as the desktop's close button (or
// Alt+F4) does; FALSE for a window without a widget.
bool closeFromDesktop(HWND hwnd);

}  // namespace qxt
