// What the drawing side of the Qt back end needs from the window table.
// Implemented by the window system (window table, messages); used by the
// presentation-space and bitmap code and by test support.
#pragma once

#include "pm.h"

#include <functional>
#include <string>
#include <thread>

class QImage;
class QWidget;
class QFont;
class QString;

namespace qxp {

// The backing image of a window of our own classes (or a standard control
// that draws through a presentation space), sized to the window in device
// pixels; nullptr when the handle is stale or the window has none.
QImage *windowImage(HWND hwnd);

// The image of hwnd changed inside rc (PM coordinates, window-relative):
// the widget copies that part to the screen at its next paint.
void imageChanged(HWND hwnd, const RECTL &rc);

// Takes the window's collected update region as one bounding rectangle
// (PM coordinates) and clears it; FALSE when nothing was invalid.
BOOL takeUpdateRect(HWND hwnd, RECTL *prc);

// The window's size in pixels; FALSE for a stale handle.
BOOL windowSize(HWND hwnd, LONG *pcx, LONG *pcy);

// The Qt widget that shows hwnd, for rendering and fonts; nullptr when stale.
QWidget *windowWidget(HWND hwnd);

// The font a window's presentation space starts with (its presentation
// parameter, else its parent's, else the system default). gpifont.h has
// the parser for "8.Helv" texts (fontFromPresParam) and that default
// (defaultFont), which memory presentation spaces also start with.
QFont windowFont(HWND hwnd);

// The window a widget shows; 0 for a widget that is no window's.
HWND windowFromWidget(const QWidget *widget);

// Screen readers: push buttons are buttons with a press action, windows of
// the program's own classes read their accessible text. Installed with the
// toolkit; announceText tells a reader that a window's text changed.
void installAccessibility();
void announceText(QWidget *widget, const QString &before, const QString &after);
// Push buttons (btn.cpp): their widgets carry this property from the start;
// pressing one as a click does.
extern const char *const kPushButtonProperty;
void pressButton(HWND hwnd);

// Classes whose windows are widgets of their own (standard controls, frames):
// how the widget is made and how the window text reaches it. Unset functions
// give a plain window widget and keep the text in the window record.
struct WindowClassHooks {
    std::function<QWidget *(HWND hwnd, QWidget *parent)> createWidget;
    std::function<void(HWND hwnd, const std::string &text)> setText;
    std::function<std::string(HWND hwnd)> queryText;
    bool image = false;  // the windows also get a backing image
};
BOOL registerWidgetClass(PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData,
                         const WindowClassHooks &hooks);

// Runs the calling thread's messages (sent, posted, paint, timers and the
// toolkit's events) until done() holds, as a modal dialog or message box does.
// false when WM_QUIT came first (it is posted again for the outer loop) or the
// thread has no queue.
bool runNestedLoop(const std::function<bool()> &done);

// How the message the calling thread is handling arrived.
enum class MessageSource { None, Sent, SentOtherThread, Posted };
struct MessageOrigin {
    MessageSource source = MessageSource::None;
    std::thread::id sender;  // the sending thread (this one for posted messages)
};
MessageOrigin currentMessageOrigin();

}  // namespace qxp
