// The toolkit side of the window system: the one application, the widgets
// that show windows, waking and pumping the toolkit thread, mouse input,
// frame tracking and the default window procedure.
#include "desktopwin.h"
#include "lasterror.h"
#include "wincore.h"
#include "text.h"
#include "wininternal.h"
#include "xpane.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qxp::win {

namespace {

const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::User + 0x2A1);
const char *const kHwndProperty = "qxHwnd";
constexpr int kMotionStart = 3;  // pixels the pointer moves before a drag starts

void foreignDispatch();

// Lives on the toolkit thread: its event and its timer wake that thread's
// loop, and let queued messages run inside loops that are not ours.
class Pump : public QObject {
public:
    Pump()
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, [] { onWake(); });
    }
    bool event(QEvent *e) override
    {
        if (e->type() != kPumpEvent)
            return QObject::event(e);
        pending.store(false);
        onWake();
        return true;
    }
    static void onWake()
    {
        if (!inOwnPump())
            foreignDispatch();
    }
    std::atomic<bool> pending{false};
    QTimer timer;
    bool armed = false;
    Clock::time_point armedFor{};
};

std::atomic<Pump *> gPump{nullptr};
std::thread::id gToolkitThread;
int gFilterDepth = 0;  // inside a toolkit event handler of ours (toolkit thread only)

bool mainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

// What a button press has done so far (toolkit thread only).
struct Press {
    bool active = false;
    HWND hwnd = 0;
    QPointF start;
    bool motion = false;
    bool dbl = false;
};
Press gPress[3];  // index 1 and 2

struct Track {
    bool active = false;
    HWND hwnd = 0;
    int button = 0;
    QPointF start;
    LONG x0 = 0, y0 = 0;
};
Track gTrack;
QPointF gPointer;  // last pointer position seen, global toolkit coordinates
bool gPointerKnown = false;

QRect screenRect()
{
    if (!qApp)
        return QRect();
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

HWND hwndOf(const QObject *o)
{
    const QVariant v = o->property(kHwndProperty);
    return v.isValid() ? v.toUInt() : 0;
}

struct Snapshot {
    QWidget *widget = nullptr;
    HWND parent = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    LONG parentCy = 0;
    ULONG style = 0;
    bool minimized = false;
    bool maximized = false;
    bool maximizeOnRestore = false;
    bool hiddenWithOwner = false;
    HWND owner = 0;
    LONG deco[4] = {0, 0, 0, 0};        // the window's own, as last placed
    LONG parentDeco[4] = {0, 0, 0, 0};  // its parent's
    std::vector<HWND> children;
};

bool snapshot(HWND hwnd, Snapshot *s)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    if (!w)
        return false;
    s->widget = w->widget;
    s->parent = w->parent;
    s->x = w->x;
    s->y = w->y;
    s->cx = w->cx;
    s->cy = w->cy;
    s->style = w->style;
    s->minimized = w->minimized;
    s->maximized = w->maximized;
    s->maximizeOnRestore = w->maximizeOnRestore;
    s->hiddenWithOwner = w->hiddenWithOwner;
    s->owner = w->owner;
    std::copy(std::begin(w->deco), std::end(w->deco), s->deco);
    s->children = w->children;
    if (Window *p = find(st, w->parent)) {
        s->parentCy = p->cy;
        std::copy(std::begin(p->deco), std::end(p->deco), s->parentDeco);
    }
    return true;
}

// A top-level widget that the desktop decorates (title bar, borders).
bool decorated(const QWidget *w)
{
    return w->isWindow() && !(w->windowFlags() & Qt::FramelessWindowHint) && w->windowType() != Qt::Popup;
}

QMargins gLastDecorations;  // of the last decorated window the desktop showed

// What the desktop's decorations take on each side of w. Until the desktop
// has shown the window they are not known: those of the last decorated
// window stand in for them.
QMargins decorationsOf(const QWidget *w)
{
    if (!decorated(w))
        return QMargins();
    QMargins m;
    QWindow *win = w->windowHandle();
    if (win && win->handle())
        m = win->frameMargins();
    // Before the desktop has framed the window, the toolkit may work out its
    // margins from a size the window does not have yet, some below zero:
    // those are no decorations.
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0)
        m = QMargins();
    if (m.isNull() && !(w->isVisible() && win && win->isExposed()))
        return gLastDecorations;
    if (!m.isNull())
        gLastDecorations = m;
    return m;
}

bool sameDecorations(const LONG deco[4], const QMargins &m)
{
    return deco[0] == m.left() && deco[1] == m.top() && deco[2] == m.right() && deco[3] == m.bottom();
}

QRect qtGeometry(const Snapshot &s)
{
    if (s.parent == HWND_DESKTOP) {
        const QRect scr = screenRect();
        return QRect(scr.x() + s.x, scr.y() + scr.height() - s.y - s.cy, s.cx, s.cy);
    }
    // The parent's widget shows only what lies inside its decorations.
    return QRect(s.x - s.parentDeco[0], s.parentCy - s.parentDeco[1] - s.y - s.cy, s.cx, s.cy);
}

// A point in toolkit global coordinates as hwnd's window coordinates.
POINTL toWindow(HWND hwnd, const QPointF &global)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || !s.widget)
        return POINTL{0, 0};
    const QPoint local = s.widget->mapFromGlobal(global.toPoint());
    return POINTL{local.x() + s.deco[0], s.cy - 1 - (local.y() + s.deco[1])};
}

USHORT keyFlags(Qt::KeyboardModifiers m)
{
    USHORT kc = 0;
    if (m & Qt::ShiftModifier)
        kc |= KC_SHIFT;
    if (m & Qt::ControlModifier)
        kc |= KC_CTRL;
    if (m & Qt::AltModifier)
        kc |= KC_ALT;
    return kc;
}

// Queues an input message stamped with where the pointer is.
void postAtPointer(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool coalesce)
{
    State &st = state();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> guard(st.m);
        q = postLocked(st, hwnd, msg, mp1, mp2, coalesce);
        if (q && !q->posted.empty()) {
            const QRect scr = screenRect();
            q->posted.back().ptl = POINTL{static_cast<LONG>(gPointer.x()) - scr.x(),
                                          scr.y() + scr.height() - 1 - static_cast<LONG>(gPointer.y())};
        }
    }
    wake(q);
}

void postInput(HWND hwnd, ULONG msg, POINTL pt, USHORT kc, bool coalesce)
{
    postAtPointer(hwnd, msg, MPFROM2SHORT_SIGNED(pt.x, pt.y), MPFROM2SHORT(0, kc), coalesce);
}

ULONG buttonMsg(int button, ULONG msg1)
{
    // The button 2 messages sit at the same distance from each other.
    return button == 1 ? msg1 : msg1 + (WM_BUTTON2DOWN - WM_BUTTON1DOWN);
}

bool trackMove(const QPointF &global)
{
    const LONG dx = static_cast<LONG>(std::lround(global.x() - gTrack.start.x()));
    const LONG dy = static_cast<LONG>(std::lround(gTrack.start.y() - global.y()));
    WinSetWindowPos(gTrack.hwnd, 0, gTrack.x0 + dx, gTrack.y0 + dy, 0, 0, SWP_MOVE);
    return true;
}

// Turns a toolkit mouse event into the window system's messages. true eats
// the event (our own widgets have no behaviour of their own).
bool mouseEvent(QWidget *widget, HWND hwnd, QMouseEvent *e)
{
    const QPointF global = e->globalPosition();
    gPointer = global;
    gPointerKnown = true;
    HWND target = WinQueryCapture(HWND_DESKTOP);
    if (!target)
        target = hwnd;
    const bool ours = widget->inherits("qxp::win::WinWidget");
    const USHORT kc = keyFlags(e->modifiers());
    int button = 0;
    if (e->button() == Qt::LeftButton)
        button = 1;
    else if (e->button() == Qt::RightButton)
        button = 2;

    if (gTrack.active) {
        if (e->type() == QEvent::MouseMove)
            return trackMove(global);
        if (e->type() == QEvent::MouseButtonRelease && button == gTrack.button) {
            trackMove(global);
            gTrack = Track{};
        }
    }

    const POINTL pt = toWindow(target, global);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (!button)
            return ours;
        gPress[button] = Press{true, target, global, false, false};
        postInput(target, buttonMsg(button, WM_BUTTON1DOWN), pt, kc, false);
        return ours;
    case QEvent::MouseButtonDblClick:
        if (!button)
            return ours;
        if (!gPress[button].active)
            gPress[button] = Press{true, target, global, false, false};
        gPress[button].dbl = true;
        postInput(target, buttonMsg(button, WM_BUTTON1DBLCLK), pt, kc, false);
        return ours;
    case QEvent::MouseMove:
        for (int b = 1; b <= 2; ++b) {
            Press &p = gPress[b];
            if (!p.active || p.motion)
                continue;
            const QPointF d = global - p.start;
            if (std::abs(d.x()) >= kMotionStart || std::abs(d.y()) >= kMotionStart) {
                p.motion = true;
                const HWND to = WinQueryCapture(HWND_DESKTOP) ? target : p.hwnd;
                postInput(to, buttonMsg(b, WM_BUTTON1MOTIONSTART), toWindow(to, global), kc, false);
            }
        }
        postInput(target, WM_MOUSEMOVE, pt, kc, true);
        return ours;
    case QEvent::MouseButtonRelease: {
        if (!button)
            return ours;
        const Press p = gPress[button];
        gPress[button] = Press{};
        postInput(target, buttonMsg(button, WM_BUTTON1UP), pt, kc, false);
        if (!p.active)
            return ours;
        if (p.motion) {
            postInput(target, buttonMsg(button, WM_BUTTON1MOTIONEND), pt, kc, false);
        } else if (!p.dbl) {
            postInput(target, buttonMsg(button, WM_BUTTON1CLICK), pt, kc, false);
            if (button == 2) {
                State &st = state();
                std::shared_ptr<Queue> q;
                {
                    std::lock_guard<std::mutex> guard(st.m);
                    q = postLocked(st, target, WM_CONTEXTMENU, MPFROM2SHORT_SIGNED(pt.x, pt.y), MPFROM2SHORT(TRUE, 0),
                                   false);
                }
                wake(q);
            }
        }
        return ours;
    }
    default: return false;
    }
}

// The decorations changed from s.deco to m: the frame grows by the
// difference around what lies inside, and the children, placed from the
// frame's outer corner, move by what was added below and on the left.
void keepInside(HWND hwnd, const Snapshot &s, const QMargins &m)
{
    const LONG dl = m.left() - s.deco[0], dt = m.top() - s.deco[1];
    const LONG dr = m.right() - s.deco[2], db = m.bottom() - s.deco[3];
    WinSetWindowPos(hwnd, 0, s.x - dl, s.y - db, std::max<LONG>(0, s.cx + dl + dr), std::max<LONG>(0, s.cy + dt + db),
                    SWP_MOVE | SWP_SIZE);
    for (HWND c : s.children) {
        SWP swp{};
        if (WinQueryWindowPos(c, &swp))
            WinSetWindowPos(c, 0, swp.x + dl, swp.y + db, 0, 0, SWP_MOVE);
    }
    layoutWindow(hwnd);
}

// The record follows a top-level window that the user or the desktop moved
// (or resized, where the window lets it).
void geometryFromToolkit(HWND hwnd, QWidget *w)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || s.parent != HWND_DESKTOP || s.minimized)
        return;
    QRect g = w->geometry();
    if (decorated(w)) {
        const QMargins m = decorationsOf(w);
        if (!sameDecorations(s.deco, m)) {
            if (w->property(kKeepInsideProperty).toBool() && !s.maximized) {
                keepInside(hwnd, s, m);
                return;
            }
            // The desktop decorated the window (or changed its decorations):
            // the outer size stands, what lies inside it changes.
            widgetGeometry(hwnd);
            layoutWindow(hwnd);
            return;
        }
        g = g.marginsAdded(m);
    }
    if (g == qtGeometry(s))
        return;
    // Without a sizing border a size from the toolkit is its own (a restore
    // bringing back the size before minimising), and the record's size stands.
    const bool sizable = w->property(kSizableProperty).toBool() || s.maximized;
    if ((g.width() != s.cx || g.height() != s.cy) && !sizable) {
        widgetGeometry(hwnd);
        return;
    }
    const QRect scr = screenRect();
    const LONG x = g.x() - scr.x();
    const LONG y = scr.y() + scr.height() - g.y() - g.height();
    WinSetWindowPos(hwnd, 0, x, y, g.width(), g.height(), SWP_MOVE | SWP_SIZE);
}

// The desktop may decorate a window without moving what lies inside it
// (the toolkit then reports no move): looked at again when the window is
// drawn or activated, and taken in once that event is over.
void watchDecorations(HWND hwnd, QWidget *w)
{
    Snapshot s;
    if (!decorated(w) || !snapshot(hwnd, &s) || sameDecorations(s.deco, decorationsOf(w)))
        return;
    QMetaObject::invokeMethod(
        w, [hwnd, w] { geometryFromToolkit(hwnd, w); }, Qt::QueuedConnection);
}

// The record follows what the user or the desktop did to a top-level
// window's state (minimised, maximised, back to normal).
void stateFromToolkit(HWND hwnd, QWidget *w)
{
    Snapshot s;
    if (!snapshot(hwnd, &s))
        return;
    const Qt::WindowStates st = w->windowState();
    const bool min = (st & Qt::WindowMinimized) != 0;
    const bool max = (st & Qt::WindowMaximized) != 0;
    if (min) {
        if (!s.minimized)
            WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE);
        return;
    }
    if (s.minimized) {
        WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE);
        if (!snapshot(hwnd, &s))
            return;
    }
    if (max && !s.maximized)
        WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
    else if (!max && s.maximized)
        WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE);
}

USHORT virtualKey(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<USHORT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return VK_BACKSPACE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backtab: return VK_BACKTAB;
    case Qt::Key_Return: return VK_NEWLINE;
    case Qt::Key_Enter: return VK_ENTER;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CTRL;
    case Qt::Key_Alt: return VK_ALT;
    case Qt::Key_Escape: return VK_ESC;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PAGEUP;
    case Qt::Key_PageDown: return VK_PAGEDOWN;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_MENU;
    default: return 0;
    }
}

// The character a key gives: its text, or with Ctrl held the letter under
// the control code the toolkit reports.
USHORT keyCharacter(const QKeyEvent *e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return 0;
    const char16_t c = text.at(0).unicode();
    if (c < 0x20 && (e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
        const char16_t base = (e->modifiers() & Qt::ShiftModifier) ? u'A' : u'a';
        return static_cast<USHORT>(base + (e->key() - Qt::Key_A));
    }
    return c == 0x7F ? 0 : static_cast<USHORT>(c);
}

// A key event on one of our windows becomes WM_CHAR, queued for it as the
// mouse messages are.
void postKey(HWND hwnd, const QKeyEvent *e)
{
    const bool up = e->type() == QEvent::KeyRelease;
    USHORT fs = keyFlags(e->modifiers());
    const USHORT vk = virtualKey(e->key());
    const USHORT chr = keyCharacter(e);
    if (vk)
        fs |= KC_VIRTUALKEY;
    if (chr)
        fs |= KC_CHAR;
    if (up)
        fs |= KC_KEYUP;
    else if (e->isAutoRepeat())
        fs |= KC_PREVDOWN;
    // The X server counts its key codes from 8 above the keyboard's own.
    quint32 scan = e->nativeScanCode();
    if (scan >= 8 && QGuiApplication::platformName() == QLatin1String("xcb"))
        scan -= 8;
    if (scan > 0 && scan < 256)
        fs |= KC_SCANCODE;
    else
        scan = 0;
    const ULONG repeat = static_cast<ULONG>(std::clamp(e->count(), 1, 255));
    const ULONG mp1 = fs | (repeat << 16) | (static_cast<ULONG>(scan) << 24);
    postAtPointer(hwnd, WM_CHAR, MPFROMLONG(mp1), MPFROM2SHORT(chr, vk), false);
}

// The window a widget belongs to: its own, or that of the nearest ancestor
// that shows one (the inner parts of a standard control).
HWND windowOfWidget(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (const HWND h = hwndOf(w); h && WinIsWindow(0, h))
            return h;
    return 0;
}

void postSimple(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    State &st = state();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> guard(st.m);
        q = postLocked(st, hwnd, msg, mp1, mp2, false);
    }
    wake(q);
}

// Watches every widget that shows a window.
class Filter : public QObject {
public:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        auto *widget = qobject_cast<QWidget *>(obj);
        const HWND hwnd = widget ? hwndOf(obj) : 0;
        if (!hwnd)
            return false;
        ++gFilterDepth;
        const bool eat = handle(widget, hwnd, e);
        --gFilterDepth;
        return eat;
    }

private:
    static bool handle(QWidget *widget, HWND hwnd, QEvent *e)
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (!WinIsWindowEnabled(hwnd))
                return true;
            return mouseEvent(widget, hwnd, static_cast<QMouseEvent *>(e));
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!widget->property(kKeyInputProperty).toBool())
                return false;  // a standard control's own; what it leaves comes up to its parent
            auto *k = static_cast<QKeyEvent *>(e);
            // A held key repeats as presses only, each marked as already down.
            if (WinIsWindowEnabled(hwnd) && !(k->type() == QEvent::KeyRelease && k->isAutoRepeat()))
                postKey(hwnd, k);
            return true;
        }
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            // Panes follow the windows they lie in, and step aside for what
            // comes over them, whoever moved them (a reparented widget is
            // hidden and shown again).
            xpane::place();
            if (widget->isWindow())
                geometryFromToolkit(hwnd, widget);
            return false;
        case QEvent::Hide:
        case QEvent::ZOrderChange: xpane::place(); return false;
        case QEvent::Paint:
            if (widget->isWindow())
                watchDecorations(hwnd, widget);
            return false;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            if (widget->isWindow()) {
                watchDecorations(hwnd, widget);
                const bool on = e->type() == QEvent::WindowActivate;
                if (on) {
                    State &st = state();
                    std::lock_guard<std::mutex> guard(st.m);
                    st.active = hwnd;
                }
                postSimple(hwnd, WM_ACTIVATE, MPFROMLONG(on ? TRUE : FALSE), MPFROMHWND(hwnd));
            }
            return false;
        case QEvent::WindowStateChange:
            if (widget->isWindow())
                stateFromToolkit(hwnd, widget);
            return false;
        case QEvent::Close:
            if (widget->isWindow() && !widget->inherits("qxp::win::WinWidget")) {
                e->ignore();
                postSimple(hwnd, WM_CLOSE, nullptr, nullptr);
                return true;
            }
            return false;
        default: return false;
        }
    }
};

Filter *filter()
{
    static Filter *f = new Filter;
    return f;
}

// Keyboard focus moved between widgets: the window losing it hears first,
// then the one getting it, each told of the other.
void focusMoved(QWidget *old, QWidget *now)
{
    const HWND from = windowOfWidget(old);
    const HWND to = windowOfWidget(now);
    if (from == to)
        return;
    if (from)
        postSimple(from, WM_SETFOCUS, MPFROMHWND(to), MPFROMLONG(FALSE));
    if (to)
        postSimple(to, WM_SETFOCUS, MPFROMHWND(from), MPFROMLONG(TRUE));
}

void foreignDispatch()
{
    static thread_local bool busy = false;
    std::shared_ptr<Queue> q = currentQueue();
    if (busy || !q || !q->gui)
        return;
    busy = true;
    const HAB hab = WinInitialize(0);
    QMSG m{};
    int n = 0;
    // Everything but WM_QUIT, which is left for the program's own loop.
    while (n < 64 && nextMessage(*q, &m, 0, WM_QUIT + 1, WM_QUIT - 1, true, Wait::No)) {
        WinDispatchMsg(hab, &m);
        ++n;
    }
    busy = false;
    xpane::flush();
    if (n == 64)
        toolkitWake();
    Clock::time_point due{};
    bool has = false;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        for (const Timer &t : q->timers) {
            if (!has || t.due < due)
                due = t.due;
            has = true;
        }
    }
    toolkitArmTimer(has, due);
}

}  // namespace

// A window of one of the program's own classes: it shows its backing image.
class WinWidget : public QWidget {
    Q_OBJECT
public:
    WinWidget(HWND hwnd, QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd_(hwnd)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const QImage *img = windowImage(hwnd_);
        if (!img || img->isNull())
            return;
        QPainter p(this);
        p.drawImage(e->rect().topLeft(), *img, e->rect());
    }
    void closeEvent(QCloseEvent *e) override
    {
        e->ignore();
        postSimple(hwnd_, WM_CLOSE, nullptr, nullptr);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent *e) override { e->accept(); }

private:
    HWND hwnd_;
};

void toolkitWake()
{
    Pump *p = gPump.load();
    if (p && !p->pending.exchange(true))
        QCoreApplication::postEvent(p, new QEvent(kPumpEvent));
}

void toolkitPump(bool wait, bool, Clock::time_point)
{
    xpane::flush();
    bool &own = inOwnPump();
    const bool saved = own;
    own = true;
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    own = saved;
}

void toolkitArmTimer(bool has, Clock::time_point due)
{
    Pump *p = gPump.load();
    if (!p || !toolkitThread())
        return;
    if (!has) {
        if (p->armed)
            p->timer.stop();
        p->armed = false;
        return;
    }
    if (p->armed && p->armedFor == due && p->timer.isActive())
        return;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now()).count();
    const int ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
    p->timer.start(ms);
    p->armed = true;
    p->armedFor = due;
}

// The connection that found the X server, kept until the toolkit has its
// own: a server whose last client leaves resets, and drops a connection that
// arrives meanwhile.
static xcb_connection_t *gDisplayCheck = nullptr;

// Whether the X server answers, asked once. Left to the toolkit where it is
// told to use another platform, or may use a Wayland session's own.
static bool displayReachable()
{
    static int reachable = -1;
    if (reachable >= 0)
        return reachable != 0;
    reachable = 1;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return true;
    if (platform.isEmpty() && !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty())
        return true;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (c && !xcb_connection_has_error(c)) {
        gDisplayCheck = c;
        return true;
    }
    if (c)
        xcb_disconnect(c);
    reachable = 0;
    return false;
}

// Without an X server the toolkit aborts with a page about its plugins; the
// program ends with one line instead.
static void exitWithoutDisplay()
{
    if (displayReachable())
        return;
    const QByteArray display = qgetenv("DISPLAY");
    std::fprintf(stderr,
                 "quavix: cannot open the display%s%s%s: run it in a desktop session, or set DISPLAY to a running X "
                 "server\n",
                 display.isEmpty() ? " (DISPLAY is not set)" : " \"", display.constData(),
                 display.isEmpty() ? "" : "\"");
    std::exit(1);
}

void ensureToolkit()
{
    if (gPump.load() || !mainThread())
        return;
    if (!QCoreApplication::instance()) {
        exitWithoutDisplay();
        // Reading the font configuration takes about as long as bringing up
        // a display connection: done beside it, the first text waits less.
        // The offscreen platform connects to nothing, so there it would only
        // compete with the toolkit's own start.
        std::thread fonts;
        if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
            fonts = std::thread([] { FcInit(); });
        static int argc = 1;
        static char name[] = "quavix";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
        if (gDisplayCheck) {
            xcb_disconnect(gDisplayCheck);
            gDisplayCheck = nullptr;
        }
        // The desktop entry the windows belong to (their icon, the task bar's grouping).
        QGuiApplication::setDesktopFileName(QStringLiteral(QX_APP_ID));
        if (fonts.joinable())
            fonts.join();
        installAccessibility();
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
        QCoreApplication::instance()->thread() != QThread::currentThread())
        return;
    gToolkitThread = std::this_thread::get_id();
    Pump *pump = new Pump;
    QObject::connect(qApp, &QApplication::focusChanged, pump, &focusMoved);
    gPump.store(pump);
}

void widgetCreate(HWND hwnd)
{
    QWidget *parentWidget = nullptr;
    HWND parent = 0;
    std::shared_ptr<WindowClassHooks> hooks;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w)
            return;
        parent = w->parent;
        hooks = w->cls->hooks;
        if (Window *p = find(st, parent)) {
            parentWidget = p->widget;
            if (!parentWidget)
                return;  // a child of a window without a widget has none either
        }
    }
    QWidget *widget = nullptr;
    if (parent == HWND_OBJECT) {
        // Object windows have no widget unless their class makes one, which
        // is then left to the class.
        if (!hooks || !hooks->objectWidget || !hooks->createWidget)
            return;
        widget = hooks->createWidget(hwnd, nullptr);
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        if (Window *w = find(st, hwnd))
            w->widget = widget;
        return;
    }
    if (hooks && hooks->createWidget)
        widget = hooks->createWidget(hwnd, parentWidget);
    if (!widget)
        widget = new WinWidget(hwnd, parentWidget, parentWidget ? Qt::Widget : (Qt::Window | Qt::FramelessWindowHint));
    if (widget->inherits("qxp::win::WinWidget"))
        widget->setProperty(kKeyInputProperty, true);
    widget->setProperty(kHwndProperty, QVariant::fromValue<uint>(hwnd));
    widget->setAttribute(Qt::WA_NoMousePropagation);
    widget->setMouseTracking(true);
    widget->setVisible(false);
    widget->installEventFilter(filter());
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        if (Window *w = find(st, hwnd))
            w->widget = widget;
    }
    widgetGeometry(hwnd);
    widgetText(hwnd);
    // A child takes its place among its siblings as the window did (a
    // dialog's items each below those before it).
    if (parentWidget)
        widgetZOrder(hwnd);
    // Made disabled: the toolkit's own controls look and act so from the start.
    if (!WinIsWindowEnabled(hwnd))
        widget->setEnabled(false);
}

void widgetDestroy(QWidget *widget, QImage *image)
{
    if (widget) {
        widget->removeEventFilter(filter());
        widget->setProperty(kHwndProperty, QVariant());
        widget->hide();
        // A window destroyed from inside one of its own events goes once
        // that event is over.
        if (gFilterDepth > 0) {
            widget->setParent(nullptr);
            widget->deleteLater();
        } else {
            delete widget;
        }
    }
    delete image;
}

void widgetGeometry(HWND hwnd)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || !s.widget)
        return;
    const QRect g = qtGeometry(s);
    QWidget *widget = s.widget;
    if (s.parent != HWND_DESKTOP || !decorated(widget)) {
        const bool resized = widget->size() != g.size();
        if (widget->geometry() != g)
            widget->setGeometry(g);
        // Children keep their distance from the lower edge.
        if (resized)
            for (HWND c : s.children)
                widgetGeometry(c);
        return;
    }
    // A decorated window: the record is its outer rectangle, decorations
    // included; the widget gets what lies inside them.
    const QMargins m = decorationsOf(widget);
    const bool decoChanged = !sameDecorations(s.deco, m);
    if (decoChanged) {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        if (Window *w = find(st, hwnd)) {
            w->deco[0] = m.left();
            w->deco[1] = m.top();
            w->deco[2] = m.right();
            w->deco[3] = m.bottom();
        }
    }
    // Maximised and minimised windows are placed by the desktop.
    if (widget->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QSize inner(std::max(0, g.width() - m.left() - m.right()), std::max(0, g.height() - m.top() - m.bottom()));
    const QRect want(g.topLeft() + QPoint(m.left(), m.top()), inner);
    const bool resized = widget->size() != inner;
    if (widget->property(kSizableProperty).toBool()) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else if (widget->minimumSize() != inner || widget->maximumSize() != inner) {
        widget->setFixedSize(inner);  // the desktop offers no sizing border then
    }
    // Placed by what lies inside the decorations: the toolkit knows the
    // decorations only once the desktop has shown the window.
    if (widget->geometry() != want)
        widget->setGeometry(want);
    if (resized || decoChanged)
        for (HWND c : s.children)
            widgetGeometry(c);
}

void widgetVisible(HWND hwnd, bool visible)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || !s.widget)
        return;
    if (visible && s.parent == HWND_DESKTOP) {
        // A window whose owner is minimised waits for it.
        bool ownerMinimized = false;
        {
            State &st = state();
            std::lock_guard<std::mutex> guard(st.m);
            Window *o = find(st, s.owner);
            ownerMinimized = o && o->minimized && o->parent == HWND_DESKTOP;
            if (Window *w = find(st, hwnd))
                w->hiddenWithOwner = ownerMinimized;
        }
        if (ownerMinimized)
            return;
    }
    const bool was = !s.widget->isHidden();
    s.widget->setVisible(visible);
    if (was != visible)
        announceShown(s.widget, visible);
}

void widgetEnabled(HWND hwnd, bool enabled)
{
    Snapshot s;
    if (snapshot(hwnd, &s) && s.widget)
        s.widget->setEnabled(enabled);
}

void widgetText(HWND hwnd, bool announce)
{
    QWidget *widget = nullptr;
    QString text, name, description;
    QVariant slider;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w || !w->widget)
            return;
        widget = w->widget;
        text = textFromBytes(w->text);
        name = w->accNameSet ? textFromBytes(w->accName) : text;
        description = textFromBytes(w->accText);
        if (w->accSlider)
            slider = QVariantList{QVariant::fromValue<qlonglong>(w->accRange[0]),
                                  QVariant::fromValue<qlonglong>(w->accRange[1]),
                                  QVariant::fromValue<qulonglong>(w->accSetMsg)};
    }
    widget->setProperty(kSliderProperty, slider);
    if (widget->isWindow())
        widget->setWindowTitle(text);
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
    // What the window shows, read by its accessible interface even where
    // the change is not announced.
    widget->setProperty(kShownProperty, description);
    if (announce && widget->accessibleDescription() != description) {
        const QString before = widget->accessibleDescription();
        widget->setAccessibleDescription(description);
        announceText(widget, before, description);
    }
}

void widgetZOrder(HWND hwnd)
{
    QWidget *widget = nullptr;
    QWidget *above = nullptr;
    bool top = false;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w || !w->widget)
            return;
        widget = w->widget;
        const std::vector<HWND> *sib = nullptr;
        if (Window *p = find(st, w->parent))
            sib = &p->children;
        else if (w->parent == HWND_DESKTOP)
            sib = &st.topLevels;
        if (!sib)
            return;
        auto it = std::find(sib->begin(), sib->end(), hwnd);
        if (it == sib->begin()) {
            top = true;
        } else if (it != sib->end()) {
            if (Window *a = find(st, *(it - 1)))
                above = a->widget;
        }
    }
    if (top && !widget->isWindow())
        widget->raise();
    else if (top && QGuiApplication::platformName() != QLatin1String("offscreen"))
        widget->raise();
    else if (above && !widget->isWindow())
        widget->stackUnder(above);
    else
        widget->lower();
}

void widgetState(HWND hwnd)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || !s.widget || !s.widget->isWindow())
        return;
    Qt::WindowStates want = Qt::WindowNoState;
    if (s.minimized)
        want |= Qt::WindowMinimized;
    if (s.maximized || (s.minimized && s.maximizeOnRestore))
        want |= Qt::WindowMaximized;
    const Qt::WindowStates mask = Qt::WindowMinimized | Qt::WindowMaximized;
    const Qt::WindowStates have = s.widget->windowState();
    if ((have & mask) != want)
        s.widget->setWindowState((have & ~mask) | want);
    if (!(want & mask))
        widgetGeometry(hwnd);
}

void widgetOwnedFollow(HWND owner, bool ownerMinimized)
{
    std::vector<HWND> owned;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        for (HWND h : st.topLevels) {
            Window *w = find(st, h);
            if (!w || w->owner != owner || !w->widget)
                continue;
            if (ownerMinimized && (w->style & WS_VISIBLE) && !w->hiddenWithOwner) {
                w->hiddenWithOwner = true;
                owned.push_back(h);
            } else if (!ownerMinimized && w->hiddenWithOwner) {
                w->hiddenWithOwner = false;
                if (w->style & WS_VISIBLE)
                    owned.push_back(h);
            }
        }
    }
    for (HWND h : owned)
        if (QWidget *w = windowWidget(h))
            w->setVisible(!ownerMinimized);
}

RECTL maximizedRect()
{
    QScreen *scr = qApp ? QGuiApplication::primaryScreen() : nullptr;
    if (!scr)
        return RECTL{0, 0, 0, 0};
    const QRect all = scr->geometry();
    const QRect avail = scr->availableGeometry();
    const LONG x = avail.x() - all.x();
    const LONG y = all.y() + all.height() - avail.y() - avail.height();
    return RECTL{x, y, x + avail.width(), y + avail.height()};
}

std::vector<RECTL> screenRects()
{
    std::vector<RECTL> out;
    if (!qApp)
        return out;
    const QRect prim = screenRect();
    for (QScreen *scr : QGuiApplication::screens()) {
        const QRect g = scr->geometry();
        const LONG x = g.x() - prim.x();
        const LONG y = prim.y() + prim.height() - g.y() - g.height();
        out.push_back(RECTL{x, y, x + g.width(), y + g.height()});
    }
    return out;
}

void widgetActivate(HWND hwnd)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || !s.widget)
        return;
    QWidget *top = s.widget->window();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        top->raise();  // the offscreen platform has no stacking to change
    top->activateWindow();
}

void widgetReparent(HWND hwnd)
{
    QWidget *widget = nullptr;
    QWidget *parentWidget = nullptr;
    HWND parent = 0;
    bool visible = false;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w || !w->widget)
            return;
        widget = w->widget;
        parent = w->parent;
        if (Window *p = find(st, parent))
            parentWidget = p->widget;
        // Its own WS_VISIBLE: a child of a hidden window shows with it later.
        visible = (w->style & WS_VISIBLE) != 0;
    }
    if (parentWidget)
        widget->setParent(parentWidget);
    else
        widget->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    widgetGeometry(hwnd);
    widget->setVisible(visible);
}

void widgetRepaint(HWND hwnd, const RECTL &rc)
{
    // What a pane shows goes to the server as it is.
    if (xpane::show(hwnd, rc))
        return;
    State &st = state();
    std::unique_lock<std::mutex> lk(st.m);
    Window *w = find(st, hwnd);
    if (!w || !w->widget)
        return;
    const QRect r(rc.xLeft, w->cy - rc.yTop, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom);
    QWidget *widget = w->widget;
    if (toolkitThread()) {
        lk.unlock();
        widget->update(r);
        return;
    }
    // Drawn from another thread: the widget learns of it on its own thread,
    // and the lock keeps it alive until the request is queued.
    QMetaObject::invokeMethod(
        widget,
        [widget, hwnd, rc, r] {
            if (!xpane::show(hwnd, rc))
                widget->update(r);
        },
        Qt::QueuedConnection);
}

void widgetScroll(HWND hwnd, const RECTL &area, const RECTL &moved, LONG dx, LONG dy)
{
    if (!xpane::scroll(hwnd, area, moved, dx, dy))
        widgetRepaint(hwnd, area);
}

void screenSize(LONG *pcx, LONG *pcy)
{
    const QRect r = screenRect();
    *pcx = r.width();
    *pcy = r.height();
}

void captureChanged(HWND oldCapture, HWND newCapture)
{
    // Mouse events that reach another widget go to the capture window anyway
    // (see mouseEvent); the grab also brings those outside our windows. The
    // offscreen platform has no grab.
    if (!toolkitThread() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    Snapshot s;
    if (oldCapture && snapshot(oldCapture, &s) && s.widget && QWidget::mouseGrabber() == s.widget)
        s.widget->releaseMouse();
    if (newCapture && snapshot(newCapture, &s) && s.widget && s.widget->isVisible())
        s.widget->grabMouse();
}

}  // namespace qxp::win

using namespace qxp;
using namespace qxp::win;

BOOL WinQueryDisplayReachable(void) { return displayReachable() ? TRUE : FALSE; }

namespace qxp {

const char *const kKeyInputProperty = "qxKeyInput";
const char *const kSizableProperty = "qxSizable";
const char *const kKeepInsideProperty = "qxKeepInside";

QWidget *windowWidget(HWND hwnd)
{
    State &st = state();
    std::lock_guard<std::mutex> guard(st.m);
    Window *w = find(st, hwnd);
    return w ? w->widget : nullptr;
}

HWND windowFromWidget(const QWidget *widget)
{
    if (!widget)
        return 0;
    const HWND hwnd = hwndOf(widget);
    return WinIsWindow(0, hwnd) ? hwnd : 0;
}

}  // namespace qxp

BOOL WinQueryPointerPos(HWND, PPOINTL pptl)
{
    if (!pptl || !qApp) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    // The offscreen platform has no pointer of its own: what the last mouse
    // event said is where it is.
    QPointF g = gPointer;
    if (!gPointerKnown || QGuiApplication::platformName() != QLatin1String("offscreen"))
        g = QCursor::pos();
    const QRect scr = screenRect();
    pptl->x = static_cast<LONG>(std::floor(g.x())) - scr.x();
    pptl->y = scr.y() + scr.height() - 1 - static_cast<LONG>(std::floor(g.y()));
    return TRUE;
}

BOOL WinSetFocus(HWND, HWND hwndFocus)
{
    if (hwndFocus == HWND_DESKTOP || hwndFocus == 0) {
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        return TRUE;
    }
    if (isDesktopWindow(hwndFocus))
        return focusDesktopWindow(hwndFocus);
    if (auto q = otherOwner(hwndFocus))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinSetFocus(HWND_DESKTOP, hwndFocus)); }));
    if (!WinIsWindow(0, hwndFocus)) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    // Only a window the user could type into: shown, and it and its
    // ancestors enabled.
    bool enabled = true;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        for (Window *w = find(st, hwndFocus); w; w = find(st, w->parent))
            enabled = enabled && !(w->style & WS_DISABLED);
    }
    if (!enabled || !WinIsWindowVisible(hwndFocus)) {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    if (QWidget *w = windowWidget(hwndFocus)) {
        // The focus brings its window forward, as activating it does.
        QWidget *top = w->window();
        // An iconified window stays so; it finds the focus there when restored.
        if (!top->isActiveWindow() && !top->isMinimized()) {
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                top->raise();
            top->activateWindow();
        }
        // A frame's widget hands the focus on to its client's (a focus proxy).
        w->setFocus(Qt::OtherFocusReason);
    }
    return TRUE;
}

HWND WinQueryFocus(HWND)
{
    if (!toolkitThread())
        return NULLHANDLE;
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (const HWND h = windowFromWidget(w))
            return h;
    return NULLHANDLE;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: WinValidateRect(hwnd, nullptr, FALSE); return nullptr;
    case WM_CLOSE: WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr); return nullptr;
    case WM_SETICON: {
        // mp1 a pointer: it becomes the top-level window's icon (pointer.cpp).
        MRESULT qxpSetWindowIcon(HWND, HPOINTER);
        return qxpSetWindowIcon(hwnd, LONGFROMMP(mp1));
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2CLICK:
    case WM_BUTTON2DBLCLK: {
        // A child that does not handle a click passes it to its parent, in
        // the parent's coordinates. Drags and context menu requests stay
        // with the window that got them.
        const HWND parent = WinQueryWindow(hwnd, QW_PARENT);
        if (!WinIsWindow(0, parent))
            return nullptr;
        POINTL pt{SHORT1FROMMP_SIGNED(mp1), SHORT2FROMMP_SIGNED(mp1)};
        WinMapWindowPoints(hwnd, parent, &pt, 1);
        return WinSendMsg(parent, msg, MPFROM2SHORT_SIGNED(pt.x, pt.y), mp2);
    }
    case WM_TRACKFRAME: {
        if ((LONGFROMMP(mp1) & TF_MOVE) != TF_MOVE || !toolkitThread() || !WinIsWindow(0, hwnd))
            return MRFROMLONG(FALSE);
        int button = 0;
        for (int b = 1; b <= 2; ++b)
            if (gPress[b].active)
                button = b;
        if (!button)
            return MRFROMLONG(FALSE);  // the button is already up: nothing to follow
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        gTrack = Track{true, hwnd, button, gPointer, swp.x, swp.y};
        return MRFROMLONG(TRUE);
    }
    default: return nullptr;
    }
}

namespace qxp {

bool toolkitThread()
{
    using namespace win;
    return gPump.load() && std::this_thread::get_id() == gToolkitThread;
}

}  // namespace qxp

#include "winqt.moc"
