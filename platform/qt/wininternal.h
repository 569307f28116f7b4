// What the rest of the Qt back end (drawing, bitmaps, controls, dialogs,
// message boxes, menus, pointers) and test support need from the window core.
// Implemented by the window core (window table, messages, toolkit side);
// its own records stay in wincore.h, which nothing else includes.
#pragma once

#include "pm.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// The process's top-level windows (children of the desktop), oldest first.
std::vector<HWND> topLevelWindows();

// Screen readers: push buttons are buttons with a press action, windows of
// the program's own classes read their accessible text. Installed with the
// toolkit; announceText tells a reader that a window's text changed.
void installAccessibility();
void announceText(QWidget *widget, const QString &before, const QString &after);
// The accessible text as last set, announced or not.
extern const char *const kShownProperty;
// A slider's range and the message that sets it (WinSetAccessibleSlider).
extern const char *const kSliderProperty;
// A child window shown or hidden: a reader's copy of its parent's children
// gains or loses it (hidden windows are not among the accessible children).
void announceShown(QWidget *widget, bool shown);

// A window's application menu for screen readers (menu.cpp keeps the items,
// accessible.cpp shows them as a menu bar among the window's children).
struct MenuItemView {
    USHORT id = 0;
    USHORT style = 0;  // MIS_
    USHORT attr = 0;   // MIA_
    std::string text;  // as set, '~' included
};
// The items of one level of a menu window: its top level for an empty path,
// else the submenu of item path[0], then of that one's item path[1]...
// Empty for a stale menu or a path that leads nowhere.
std::vector<MenuItemView> menuItems(HWND hwndMenu, const std::vector<int> &path);
bool isMenuWindow(HWND hwndMenu);
// Reports item id to hwndOwner as a choice in the popup does (WM_MENUEND,
// then the posted WM_COMMAND), once the caller's event is over.
void chooseMenuItem(HWND hwndMenu, HWND hwndOwner, USHORT id);
// Makes hwndMenu (0: none) the application menu of window's accessible.
void setApplicationMenu(QWidget *window, HWND hwndMenu);

// Push buttons (btn.cpp): their widgets carry this property from the start;
// pressing one as a click does.
extern const char *const kPushButtonProperty;
void pressButton(HWND hwnd);

// Classes whose windows are widgets of their own (standard controls, frames,
// menus): how the widget is made and how the window text reaches it. Unset
// functions give a plain window widget and keep the text in the window record.
struct WindowClassHooks {
    std::function<QWidget *(HWND hwnd, QWidget *parent)> createWidget;
    std::function<void(HWND hwnd, const std::string &text)> setText;
    std::function<std::string(HWND hwnd)> queryText;
    bool image = false;  // the windows also get a backing image
    // Object windows (parent HWND_OBJECT) get createWidget's widget too, as
    // it is: no input, geometry or text of the window reaches it.
    bool objectWidget = false;
    // The window's size or its desktop decorations changed, or a child was
    // made: the class places the children that follow its size (a frame's
    // client). Called on the window's thread.
    std::function<void(HWND hwnd)> layout;
};

// While createWidget makes a window's widget, the control data its
// WinCreateWindow was given (null otherwise, and for WinLoadDlg's frames).
const void *creationControlData();

// A decorated top-level frame: screen readers see a frame named by its title.
extern const char *const kFrameProperty;

// Widgets with this property set turn the key events that reach them into
// WM_CHAR for their window (the program's own classes have it from the
// start); other widgets keep their keys, and what they leave goes on to
// their parent widget.
extern const char *const kKeyInputProperty;
// A top-level widget with this property the user may resize; others keep
// the size the program gives them.
extern const char *const kSizableProperty;
// A decorated top-level widget with this property keeps what lies inside its
// decorations when the desktop's decorations turn out other than assumed
// (they are known only once it has shown the window): the frame grows by the
// difference and its children keep their places on the screen. Without it
// the outer size stands.
extern const char *const kKeepInsideProperty;
BOOL registerWidgetClass(PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData,
                         const WindowClassHooks &hooks);

// Runs the calling thread's messages (sent, posted, paint, timers and the
// toolkit's events) until done() holds, as a modal dialog or message box does.
// false when WM_QUIT came first (it is posted again for the outer loop) or the
// thread has no queue.
bool runNestedLoop(const std::function<bool()> &done);

// The procedure hwnd's class was registered with (subclassing leaves it);
// nullptr for a stale handle.
PFNWP classProcedure(HWND hwnd);

// The calling thread runs the toolkit (its windows have widgets).
bool toolkitThread();

// The calling thread's message queue; 0 when it has none.
HMQ currentQueueHandle();

// When hwnd belongs to another thread than the caller's, runs fn on that
// thread, waiting for it like a send, and gives its result (0 when that
// thread no longer reads messages). Nothing when hwnd is the caller's own or
// stale: the caller goes on itself. Widgets may only be touched on their own
// thread.
std::optional<MRESULT> callOnOwner(HWND hwnd, const std::function<MRESULT()> &fn);

// For test support's message loops. takeMessage takes the calling thread's
// next message, handling sent ones on the way; with until it sleeps at most
// until then or until something happens (a toolkit event, a wake), without
// it returns at once. false when nothing came or there is no queue.
bool takeMessage(QMSG *out, const std::chrono::steady_clock::time_point *until);
// Handles the toolkit's pending events on the toolkit thread (nothing elsewhere).
void pumpToolkit();
// Messages sent from other threads still waiting on the calling thread's queue.
int pendingSends();

// How the message the calling thread is handling arrived.
enum class MessageSource { None, Sent, SentOtherThread, Posted };
struct MessageOrigin {
    MessageSource source = MessageSource::None;
    std::thread::id sender;  // the sending thread (this one for posted messages)
};
MessageOrigin currentMessageOrigin();

}  // namespace qxp
