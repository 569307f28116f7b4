// The toolkit side of the window system: the one application, the widgets
// that show windows, waking and pumping the toolkit thread, mouse input,
// frame tracking and the default window procedure.
#include "lasterror.h"
#include "wincore.h"
#include "wininternal.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <fontconfig/fontconfig.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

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
    s->children = w->children;
    if (Window *p = find(st, w->parent))
        s->parentCy = p->cy;
    return true;
}

QRect qtGeometry(const Snapshot &s)
{
    if (s.parent == HWND_DESKTOP) {
        const QRect scr = screenRect();
        return QRect(scr.x() + s.x, scr.y() + scr.height() - s.y - s.cy, s.cx, s.cy);
    }
    return QRect(s.x, s.parentCy - s.y - s.cy, s.cx, s.cy);
}

// A point in toolkit global coordinates as hwnd's window coordinates.
POINTL toWindow(HWND hwnd, const QPointF &global)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || !s.widget)
        return POINTL{0, 0};
    const QPoint local = s.widget->mapFromGlobal(global.toPoint());
    return POINTL{local.x(), s.cy - 1 - local.y()};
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

void postInput(HWND hwnd, ULONG msg, POINTL pt, USHORT kc, bool coalesce)
{
    State &st = state();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> guard(st.m);
        q = postLocked(st, hwnd, msg, MPFROM2SHORT_SIGNED(pt.x, pt.y), MPFROM2SHORT(0, kc), coalesce);
        if (q && !q->posted.empty()) {
            const QRect scr = screenRect();
            q->posted.back().ptl = POINTL{static_cast<LONG>(gPointer.x()) - scr.x(),
                                          scr.y() + scr.height() - 1 - static_cast<LONG>(gPointer.y())};
        }
    }
    wake(q);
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

// The record follows a top-level window that the user or the desktop moved.
void geometryFromToolkit(HWND hwnd, QWidget *w)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || s.parent != HWND_DESKTOP || s.minimized)
        return;
    const QRect g = w->geometry();
    if (g == qtGeometry(s))
        return;
    // The program's windows have no sizing border: a size from the toolkit is
    // its own (a restore bringing back the size before minimising), and the
    // record's size stands.
    if (g.width() != s.cx || g.height() != s.cy) {
        widgetGeometry(hwnd);
        return;
    }
    const QRect scr = screenRect();
    const LONG x = g.x() - scr.x();
    const LONG y = scr.y() + scr.height() - g.y() - g.height();
    WinSetWindowPos(hwnd, 0, x, y, g.width(), g.height(), SWP_MOVE | SWP_SIZE);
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
        case QEvent::Move:
        case QEvent::Resize:
            if (widget->isWindow())
                geometryFromToolkit(hwnd, widget);
            return false;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            if (widget->isWindow()) {
                const bool on = e->type() == QEvent::WindowActivate;
                if (on) {
                    State &st = state();
                    std::lock_guard<std::mutex> guard(st.m);
                    st.active = hwnd;
                }
                postSimple(hwnd, WM_ACTIVATE, MPFROMLONG(on ? TRUE : FALSE), MPFROMHWND(hwnd));
            }
            return false;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            postSimple(hwnd, WM_SETFOCUS, nullptr, MPFROMLONG(e->type() == QEvent::FocusIn ? TRUE : FALSE));
            return false;
        case QEvent::WindowStateChange: {
            Snapshot s;
            if (widget->isWindow() && snapshot(hwnd, &s) && s.minimized && !widget->isMinimized())
                WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE);
            return false;
        }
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

void ensureToolkit()
{
    if (gPump.load() || !mainThread())
        return;
    if (!QCoreApplication::instance()) {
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
        if (fonts.joinable())
            fonts.join();
        installAccessibility();
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
        QCoreApplication::instance()->thread() != QThread::currentThread())
        return;
    gToolkitThread = std::this_thread::get_id();
    gPump.store(new Pump);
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
    const bool resized = s.widget->size() != g.size();
    if (s.widget->geometry() != g)
        s.widget->setGeometry(g);
    // Children keep their distance from the lower edge.
    if (resized)
        for (HWND c : s.children)
            widgetGeometry(c);
}

void widgetVisible(HWND hwnd, bool visible)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || !s.widget)
        return;
    if (visible && s.minimized)
        s.widget->showMinimized();
    else
        s.widget->setVisible(visible);
}

void widgetEnabled(HWND hwnd, bool enabled)
{
    Snapshot s;
    if (snapshot(hwnd, &s) && s.widget)
        s.widget->setEnabled(enabled);
}

void widgetText(HWND hwnd)
{
    QWidget *widget = nullptr;
    QString text, name, description;
    {
        State &st = state();
        std::lock_guard<std::mutex> guard(st.m);
        Window *w = find(st, hwnd);
        if (!w || !w->widget)
            return;
        widget = w->widget;
        text = QString::fromUtf8(w->text.data(), static_cast<qsizetype>(w->text.size()));
        name = w->accNameSet ? QString::fromUtf8(w->accName.data(), static_cast<qsizetype>(w->accName.size())) : text;
        description = QString::fromUtf8(w->accText.data(), static_cast<qsizetype>(w->accText.size()));
    }
    if (widget->isWindow())
        widget->setWindowTitle(text);
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
    if (widget->accessibleDescription() != description) {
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

void widgetMinimize(HWND hwnd, bool minimize)
{
    Snapshot s;
    if (!snapshot(hwnd, &s) || !s.widget || !s.widget->isWindow())
        return;
    if (minimize) {
        if (s.style & WS_VISIBLE)
            s.widget->showMinimized();
        else
            s.widget->setWindowState(s.widget->windowState() | Qt::WindowMinimized);
    } else {
        s.widget->setWindowState(s.widget->windowState() & ~Qt::WindowMinimized);
        widgetGeometry(hwnd);
    }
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
    }
    const bool visible = WinIsWindowVisible(hwnd);
    if (parentWidget)
        widget->setParent(parentWidget);
    else
        widget->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    widgetGeometry(hwnd);
    widget->setVisible(visible);
}

void widgetRepaint(HWND hwnd, const RECTL &rc)
{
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
        widget, [widget, r] { widget->update(r); }, Qt::QueuedConnection);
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

namespace qxp {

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
    if (auto q = otherOwner(hwndFocus))
        return LONGFROMMR(runOnOwner(q, [&] { return MRFROMLONG(WinSetFocus(HWND_DESKTOP, hwndFocus)); }));
    QWidget *w = windowWidget(hwndFocus);
    if (!WinIsWindow(0, hwndFocus)) {
        setLastError(PMERR_INVALID_HWND);
        return FALSE;
    }
    if (w) {
        w->window()->activateWindow();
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
