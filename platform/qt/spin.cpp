// Spin buttons: a number between two limits or one of an array of texts,
// with an up and a down arrow. A step wraps from one limit to the other and
// is made before the owner hears of it, so an owner that sets a value of its
// own in its handler has the last word.
#include "controls.h"

#include "gpifont.h"
#include "text.h"
#include "wininternal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The widget posts these two to its own window, so input changes the state in the window procedure
// and not inside a Qt event handler.
constexpr ULONG kStep = 0x03F3u;   // the widget's: mp1 +1 up, -1 down
constexpr ULONG kTyped = 0x03F4u;  // the widget's: mp1 a typed character
constexpr int kArrowWidth = 14;

// Works in one of two modes. Numeric uses value, kept within lower and upper; the other uses index
// into texts, which is -1 while there are none.
struct Spin {
    bool numeric = true;
    // With both limits at 0 the value stays 0 until SPBM_SETLIMITS arrives.
    LONG lower = 0, upper = 0, value = 0;
    std::vector<std::string> texts;
    LONG index = -1;
    std::string typing;  // digits the user is typing (numeric, not read-only)
};

// Guards gSpins. It is not recursive, so it is released before the owner is notified: the owner's
// handler may send messages straight back to this control.
std::mutex gLock;
std::map<HWND, Spin> gSpins;

// Hands out a copy so that callers can paint or convert without the lock. Without an entry for
// hwnd, *out is left as it was.
bool copyOf(HWND hwnd, Spin *out)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gSpins.find(hwnd);
    if (it == gSpins.end())
        return false;
    *out = it->second;
    return true;
}

// Unfinished typing hides the value, even when it is out of range and the value has not followed
// it.
std::string shownOf(const Spin &s)
{
    if (!s.typing.empty())
        return s.typing;
    if (s.numeric)
        return std::to_string(s.value);
    if (s.index < 0 || static_cast<std::size_t>(s.index) >= s.texts.size())
        return std::string();
    return s.texts[static_cast<std::size_t>(s.index)];
}

void repaint(HWND hwnd)
{
    if (QWidget *w = qxp::windowWidget(hwnd))
        w->update();
}

// Keeps no state but the handle: painting reads a fresh copy from gSpins, and mouse and keys post
// messages, so the window procedure must ask for a repaint after a change.
class SpinWidget : public QWidget {
public:
    SpinWidget(HWND hwnd, QWidget *parent) : QWidget(parent), hwnd_(hwnd)
    {
        qxp::markControl(this, qxp::ControlKind::Spin);
        setFocusPolicy(Qt::StrongFocus);
        // Tells Qt not to clear the background first, so paintEvent has to cover the whole
        // rectangle; its first fillRect does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        Spin s;
        // The result can be ignored: without an entry, s stays a default Spin and paints as 0.
        copyOf(hwnd_, &s);
        QPainter p(this);
        const bool enabled = WinIsWindowEnabled(hwnd_);
        const int w = width(), h = height();
        const int field = std::max(0, w - kArrowWidth);
        p.fillRect(rect(), QColor(204, 204, 204));
        p.fillRect(QRect(0, 0, field, h), enabled ? Qt::white : QColor(204, 204, 204));
        p.setPen(QColor(128, 128, 128));
        p.drawRect(0, 0, field - 1, h - 1);
        p.setFont(qxp::windowFont(hwnd_));
        p.setPen(enabled ? Qt::black : QColor(128, 128, 128));
        const ULONG style = WinQueryWindowULong(hwnd_, QWL_STYLE);
        const Qt::Alignment align = ((style & SPBS_JUSTRIGHT) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        const QRect textRect(3, 0, field - 6, h);
        p.drawText(textRect, static_cast<int>(align), qxp::textFromBytes(shownOf(s)));
        if (hasFocus()) {
            QPen dots(Qt::black);
            dots.setStyle(Qt::DotLine);
            p.setPen(dots);
            p.drawRect(1, 1, field - 3, h - 3);
        }
        // The arrows: up in the upper half, down in the lower.
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? Qt::black : QColor(128, 128, 128));
        const int cx = field + kArrowWidth / 2;
        // Half the width of an arrow, limited by the strip's width and the height but at least 2.
        // At height 20 it is min(14 / 3, 20 / 4 - 1) = 4, so the upper arrow, centred on y 5, runs
        // from 3 to 7.
        const int q = std::max(2, std::min(kArrowWidth / 3, h / 4 - 1));
        const int upY = h / 4, downY = h - h / 4;
        p.drawPolygon(QPolygon{QPoint(cx - q, upY + q / 2), QPoint(cx + q, upY + q / 2), QPoint(cx, upY - q / 2)});
        p.drawPolygon(
            QPolygon{QPoint(cx - q, downY - q / 2), QPoint(cx + q, downY - q / 2), QPoint(cx, downY + q / 2)});
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // The last kArrowWidth pixels are the arrows, split at half height: at height 20, y 9
        // steps up and y 10 steps down.
        const QPoint at = e->position().toPoint();
        if (e->button() == Qt::LeftButton && at.x() >= width() - kArrowWidth)
            WinPostMsg(hwnd_, kStep, MPFROMLONG(static_cast<ULONG>(at.y() < height() / 2 ? 1 : -1)), nullptr);
        e->accept();
    }
    // Qt reports the second press of a quick pair as a double click; without this, fast clicking
    // would lose steps.
    void mouseDoubleClickEvent(QMouseEvent *e) override { mousePressEvent(e); }
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Up: WinPostMsg(hwnd_, kStep, MPFROMLONG(1), nullptr); break;
        case Qt::Key_Down: WinPostMsg(hwnd_, kStep, MPFROMLONG(static_cast<ULONG>(-1)), nullptr); break;
        default: {
            const QString t = e->text();
            const ULONG style = WinQueryWindowULong(hwnd_, QWL_STYLE);
            // The read-only style is tested here because typed() doesn't look at it; typed() in
            // turn refuses a control that is not numeric.
            const bool typing = !(style & SPBS_READONLY) && t.size() == 1 &&
                                (t[0].isDigit() || t[0] == QChar('-') || t[0] == QChar('\b'));
            if (!typing) {
                // An ignored key goes on to the parent widget, so keys this control has no use for
                // still work there.
                e->ignore();
                return;
            }
            WinPostMsg(hwnd_, kTyped, MPFROMLONG(t[0].unicode()), nullptr);
            break;
        }
        }
        e->accept();
    }
    void focusInEvent(QFocusEvent *e) override
    {
        // Repaints because the dotted frame depends on the focus.
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusOutEvent(e);
    }

private:
    HWND hwnd_;
};

// One step up (dir 1) or down, wrapping; false without anything to step.
bool step(HWND hwnd, int dir)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gSpins.find(hwnd);
    if (it == gSpins.end())
        return false;
    Spin &s = it->second;
    // Unfinished typing is dropped, and the step starts from the last value that was accepted.
    s.typing.clear();
    if (s.numeric) {
        // The limit is tested before the addition, so value + 1 can't overflow even when upper is
        // the largest LONG. With limits 1 and 5, up from 5 gives 1 and down from 1 gives 5.
        if (dir > 0)
            s.value = s.value >= s.upper ? s.lower : s.value + 1;
        else
            s.value = s.value <= s.lower ? s.upper : s.value - 1;
        return true;
    }
    const LONG n = static_cast<LONG>(s.texts.size());
    if (n == 0)
        return false;
    // With three texts, up from index 2 gives 0 and down from 0 gives 2.
    s.index = dir > 0 ? (s.index + 1 >= n ? 0 : s.index + 1) : (s.index <= 0 ? n - 1 : s.index - 1);
    return true;
}

// A character typed into a numeric spin button that takes typing.
void typed(HWND hwnd, ULONG chr)
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gSpins.find(hwnd);
        if (it == gSpins.end() || !it->second.numeric)
            return;
        Spin &s = it->second;
        // Backspace with nothing typed edits the current value: 25 becomes the typing "25", then
        // "2".
        if (chr == '\b') {
            if (s.typing.empty())
                s.typing = std::to_string(s.value);
            if (!s.typing.empty())
                s.typing.pop_back();
        } else if (s.typing.size() < 11) {
            // Further characters are dropped once 11 are held.
            s.typing.push_back(static_cast<char>(chr));
        }
        char *end = nullptr;
        const long v = std::strtol(s.typing.c_str(), &end, 10);
        // The value follows only when the whole text is a number within the limits. With limits 1
        // and 5, typing "1" sets 1; a following "2" shows "12" but leaves the value at 1. A lone
        // "-" changes nothing.
        if (!s.typing.empty() && *end == 0 && v >= s.lower && v <= s.upper)
            s.value = static_cast<LONG>(v);
    }
    repaint(hwnd);
    // Sent after the lock is released, and also when the typing left the value as it was.
    qxp::notifyOwner(hwnd, SPBN_CHANGE);
}

// The low half of mp2 is the buffer size. Zero means that mp1 points to a LONG, which gets the
// value or, for texts, the index; otherwise mp1 is a buffer for the text.
MRESULT queryValue(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    Spin s;
    if (!copyOf(hwnd, &s))
        return MRFROMLONG(FALSE);
    const USHORT size = SHORT1FROMMP(mp2);
    const LONG value = s.numeric ? s.value : s.index;
    if (size == 0) {
        if (LONG *out = static_cast<LONG *>(PVOIDFROMMP(mp1)))
            *out = value;
    } else if (char *buf = static_cast<char *>(PVOIDFROMMP(mp1))) {
        // Takes the accepted value and not the typing, so a caller never reads a half-typed
        // number.
        const std::string t = s.numeric ? std::to_string(s.value) : shownOf(s);
        // One byte is kept for the terminating zero: with size 4, "12345" is returned as "123".
        // Size is at least 1 here, so the subtraction can't wrap.
        const std::size_t n = std::min<std::size_t>(t.size(), size - 1u);
        std::memcpy(buf, t.data(), n);
        buf[n] = 0;
    }
    // FALSE for an empty array of texts, although the output has been written by then.
    return MRFROMLONG((s.numeric || s.index >= 0) ? TRUE : FALSE);
}

// Messages that change the state share a pattern: change it under the lock, leave the inner block
// to release it, then repaint. Calling out before the block ends risks a deadlock.
MRESULT fnSpinButton(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: {
        {
            std::lock_guard<std::mutex> guard(gLock);
            // The entry lives from here to WM_DESTROY; without one, the set and query messages
            // return FALSE.
            gSpins[hwnd] = Spin{};
        }
        qxp::nameByLabel(hwnd);
        return MRFROMLONG(FALSE);
    }
    case WM_DESTROY: {
        std::lock_guard<std::mutex> guard(gLock);
        gSpins.erase(hwnd);
        return nullptr;
    }
    // Switches to texts and selects the first. The strings are copied, so the caller may free its
    // array afterwards. A null array counts as empty, a null entry as an empty text.
    case SPBM_SETARRAY: {
        const auto *texts = static_cast<const char *const *>(PVOIDFROMMP(mp1));
        const ULONG n = texts ? SHORT1FROMMP(mp2) : 0;
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gSpins.find(hwnd);
            if (it == gSpins.end())
                return MRFROMLONG(FALSE);
            Spin &s = it->second;
            s.numeric = false;
            s.typing.clear();
            s.texts.clear();
            for (ULONG i = 0; i < n; ++i)
                s.texts.push_back(texts[i] ? texts[i] : "");
            s.index = n ? 0 : -1;
        }
        repaint(hwnd);
        return MRFROMLONG(TRUE);
    }
    case SPBM_SETLIMITS: {
        LONG upper = static_cast<LONG>(LONGFROMMP(mp1)), lower = static_cast<LONG>(LONGFROMMP(mp2));
        // std::clamp below needs lower <= upper, so limits given in reverse are swapped.
        if (upper < lower)
            std::swap(upper, lower);
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gSpins.find(hwnd);
            if (it == gSpins.end())
                return MRFROMLONG(FALSE);
            Spin &s = it->second;
            s.numeric = true;
            s.typing.clear();
            s.texts.clear();
            s.index = -1;
            s.lower = lower;
            s.upper = upper;
            // The old value is kept where it fits: 8 becomes 5 under limits 1 and 5.
            s.value = std::clamp(s.value, lower, upper);
        }
        repaint(hwnd);
        return MRFROMLONG(TRUE);
    }
    // A number outside the limits is clamped, but an index outside the texts is refused. The owner
    // is not notified, so it can set a value in its own handler without being called again.
    case SPBM_SETCURRENTVALUE: {
        const LONG v = static_cast<LONG>(LONGFROMMP(mp1));
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gSpins.find(hwnd);
            if (it == gSpins.end())
                return MRFROMLONG(FALSE);
            Spin &s = it->second;
            s.typing.clear();
            if (s.numeric) {
                s.value = std::clamp(v, s.lower, s.upper);
            } else {
                if (v < 0 || static_cast<std::size_t>(v) >= s.texts.size())
                    return MRFROMLONG(FALSE);
                s.index = v;
            }
        }
        repaint(hwnd);
        return MRFROMLONG(TRUE);
    }
    case SPBM_QUERYVALUE: return queryValue(hwnd, mp1, mp2);
    case kStep: {
        const bool up = static_cast<LONG>(LONGFROMMP(mp1)) > 0;
        // Tested when the message is handled, so a step posted before the window was disabled is
        // dropped.
        if (!WinIsWindowEnabled(hwnd))
            return nullptr;
        step(hwnd, up ? 1 : -1);
        repaint(hwnd);
        qxp::notifyOwner(hwnd, up ? SPBN_UPARROW : SPBN_DOWNARROW);
        return nullptr;
    }
    case kTyped: typed(hwnd, LONGFROMMP(mp1)); return nullptr;
    // The colours depend on the enabled state.
    case WM_ENABLE: repaint(hwnd); return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // The widget has already acted on the press, so these are answered here and not passed on to
    // the default handling.
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK: return MRFROMLONG(TRUE);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

namespace qxp {

// The value as a screen reader reads it.
QString spinText(HWND hwnd)
{
    // Reads what is on screen, unfinished typing included; a window without an entry gives a null
    // string.
    Spin s;
    return copyOf(hwnd, &s) ? textFromBytes(shownOf(s)) : QString();
}

// Has to run before the first WC_SPINBUTTON window is created.
void registerSpinButtonClass()
{
    WindowClassHooks hooks;
    hooks.createWidget = [](HWND hwnd, QWidget *parent) -> QWidget * { return new SpinWidget(hwnd, parent); };
    registerWidgetClass(WC_SPINBUTTON, fnSpinButton, 0, 0, hooks);
}

}  // namespace qxp
