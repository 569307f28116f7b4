// The window table and message queues behind the window calls: records, the
// one lock that guards them, and the seams to the Qt side (winqt.cpp). Only
// the window core (win*.cpp) includes this; the rest of the back end and test
// support go through wininternal.h.
#pragma once

#ifndef QX_WINDOW_CORE
#error "wincore.h belongs to the window core; the rest of the back end uses wininternal.h"
#endif

#include "pm.h"
#include "remotewin.h"
#include "wininternal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QWidget;
class QImage;

namespace qxp {
struct WindowClassHooks;
}

namespace qxp::win {

using Clock = std::chrono::steady_clock;

struct Queue;

// A message sent from another thread, waiting on the target's queue. It lives
// on the sender's stack; done is set (under the lock) once it may go away.
struct SendRec {
    HWND hwnd = 0;
    ULONG msg = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
    MRESULT result = nullptr;
    bool done = false;
    std::thread::id from;
    std::condition_variable *wake = nullptr;         // where the sender waits
    const std::function<MRESULT()> *call = nullptr;  // a platform call run on the owner's thread instead
};

struct Timer {
    HWND hwnd = 0;
    ULONG id = 0;
    Clock::duration period{};
    Clock::time_point due{};
};

struct Queue {
    HMQ handle = 0;
    std::thread::id thread;
    bool gui = false;   // the thread that runs the toolkit: its windows have widgets
    bool dead = false;  // destroyed: nothing more is queued or sent to it
    std::deque<QMSG> posted;
    std::deque<SendRec *> sends;
    std::condition_variable cv;
    std::vector<Timer> timers;
    int invalid = 0;  // windows of this queue with an update region
};

struct Class {
    std::string name;
    PFNWP pfn = nullptr;
    ULONG style = 0;
    ULONG cbWords = 0;
    bool image = true;  // windows get a backing image
    std::shared_ptr<WindowClassHooks> hooks;
};

// Frees a backing image (defined where images are made).
struct ImageDeleter {
    void operator()(QImage *image) const;
};

struct Window {
    HWND handle = 0;
    std::uint64_t serial = 0;  // creation order among all windows
    bool alive = false;
    bool destroying = false;
    std::uint16_t gen = 0;
    std::shared_ptr<Queue> queue;
    const Class *cls = nullptr;
    PFNWP pfn = nullptr;
    HWND parent = 0;  // HWND_DESKTOP, HWND_OBJECT or a window
    HWND owner = 0;
    ULONG id = 0;
    ULONG style = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent, y up
    LONG xRestore = 0, yRestore = 0;
    USHORT cxRestore = 0, cyRestore = 0;
    bool minimized = false;
    bool maximized = false;
    bool maximizeOnRestore = false;  // minimised from the maximised state
    bool hiddenWithOwner = false;    // its widget is hidden while its owner is minimised
    // What the desktop's decorations take of a top-level window on each
    // side, as its widget was last placed with (left, top, right, bottom).
    LONG deco[4] = {0, 0, 0, 0};
    std::vector<HWND> children;  // front (top of the z-order) first
    std::vector<unsigned char> words;
    std::string text;
    std::string accName;
    bool accNameSet = false;
    std::string accText;
    bool accSlider = false;  // WinSetAccessibleSlider: min, max, message
    LONG accRange[2] = {0, 0};
    ULONG accSetMsg = 0;
    std::map<ULONG, std::vector<BYTE>> pres;
    bool invalid = false;
    RECTL update{0, 0, 0, 0};
    QWidget *widget = nullptr;  // touched only on the toolkit's thread
    std::unique_ptr<QImage, ImageDeleter> image;
};

struct State {
    std::mutex m;
    std::vector<std::unique_ptr<Window>> table;
    std::deque<std::uint32_t> freeSlots;  // oldest first, so a slot rests long before reuse
    std::vector<std::unique_ptr<Class>> classes;
    std::map<HMQ, std::shared_ptr<Queue>> queues;
    HMQ nextQueue = 0x100;
    HAB nextHab = 0x10;
    std::uint64_t nextSerial = 0;
    std::vector<HWND> topLevels;  // front first
    HWND capture = 0;
    HWND active = 0;
};

State &state();

// Lookups; call with the lock held. nullptr for stale or pseudo handles.
Window *find(State &st, HWND hwnd);
inline std::uint32_t slotOf(HWND hwnd) { return hwnd & 0xFFFFu; }

// What fills the remote-window seam (empty functions while nothing does).
RemoteWindows remoteWindows();

// The calling thread's queue, or nullptr.
std::shared_ptr<Queue> currentQueue();
bool onThread(const Queue &q);

// Runs fn on the thread of queue q, waiting for it like a send; 0 when the
// queue is gone. Widgets may only be touched on their own thread.
MRESULT runOnOwner(const std::shared_ptr<Queue> &q, const std::function<MRESULT()> &fn);
// The queue of hwnd when it belongs to another thread than the caller's.
std::shared_ptr<Queue> otherOwner(HWND hwnd);
// Set while our own loop pumps the toolkit: toolkit events that arrive then
// are not a foreign loop's, so queued messages wait for our loop.
bool &inOwnPump();

// Calls the window's procedure (the lock must not be held).
MRESULT callProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MessageSource kind, std::thread::id from);

// Queues a message; mouse moves may replace a move still queued for the
// same window. The lock must be held; returns the queue to wake.
std::shared_ptr<Queue> postLocked(State &st, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool coalesce);
void wake(const std::shared_ptr<Queue> &q);

// Handles every send waiting on q (lock held on entry and exit).
void serveSends(std::unique_lock<std::mutex> &lk, Queue &q);

// Takes the next message for the calling thread, handling sent ones on the
// way. Wait::No returns at once; Wait::Message sleeps until there is one;
// Wait::Once sleeps at most until something happens (a toolkit event, a wake)
// or until the deadline, so that the caller can look at its own condition.
// false when there is no message or the queue is gone.
enum class Wait { No, Message, Once };
bool nextMessage(Queue &q, QMSG *out, HWND filter, ULONG first, ULONG last, bool remove, Wait wait,
                 const Clock::time_point *deadline = nullptr);

// Drops the window's queued messages, timers and pending sends (lock held).
void forgetWindow(State &st, Window &w);
// Frees the records of a queue's windows without a word to them, for a
// thread that ended without destroying them (lock held).
void dropWindowsOf(State &st, const Queue &q);

// Marks part of a window invalid (lock held); returns whether it changed.
bool invalidateLocked(State &st, Window &w, const RECTL *rc, bool children);
bool validateLocked(State &st, Window &w);
bool visibleLocked(State &st, const Window &w);

// Qt side, implemented in winqt.cpp.
void toolkitWake();  // any thread: the toolkit thread's loop should look again
// On the toolkit thread: handles pending toolkit events; with wait, sleeps
// until one arrives, a wake, or deadline (when set).
void toolkitPump(bool wait, bool hasDeadline, Clock::time_point deadline);
void toolkitArmTimer(bool has, Clock::time_point due);
void ensureToolkit();  // creates the one application (main thread only)
// Widget side of the window table; all run on the toolkit thread without the lock.
void widgetCreate(HWND hwnd);
void widgetDestroy(QWidget *widget, QImage *image);
void widgetGeometry(HWND hwnd);  // moves and sizes the widget (and children) to the record
void widgetVisible(HWND hwnd, bool visible);
void widgetEnabled(HWND hwnd, bool enabled);
void widgetText(HWND hwnd, bool announce = true);
void widgetZOrder(HWND hwnd);
// The widget's minimised or maximised state follows the record's.
void widgetState(HWND hwnd);
// The owner's windows follow it into and out of its minimised state.
void widgetOwnedFollow(HWND owner, bool ownerMinimized);
// The area a maximised top-level window takes (PM coordinates).
RECTL maximizedRect();
// Each screen's rectangle in PM coordinates.
std::vector<RECTL> screenRects();
// The class's layout hook, if it has one (the lock must not be held).
void layoutWindow(HWND hwnd);
void widgetActivate(HWND hwnd);
void widgetReparent(HWND hwnd);
void widgetRepaint(HWND hwnd, const RECTL &rc);
// The image's bits inside moved came there by dx, dy within area: the screen
// follows, by a copy where the window system makes one, else by a repaint.
void widgetScroll(HWND hwnd, const RECTL &area, const RECTL &moved, LONG dx, LONG dy);
void screenSize(LONG *pcx, LONG *pcy);
void captureChanged(HWND oldCapture, HWND newCapture);

}  // namespace qxp::win
