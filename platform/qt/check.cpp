// Check boxes and radio buttons: styles of the button class. The widget
// turns a click or Space into a message to its own window, so the change
// and the owner's BN_CLICKED happen in the window's message order.
#include "controls.h"

#include "gpifont.h"
#include "text.h"
#include "wininternal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The widget's own messages to its window.
constexpr ULONG kClicked = 0x03F0u;
constexpr ULONG kArrow = 0x03F1u;  // mp1 +1 (next) or -1 (previous)

// Guards gChecks. checkOf and setCheck take it themselves, so neither may be called with it held.
std::mutex gLock;
// 1 for checked, 0 for not. An entry lives from WM_CREATE to WM_DESTROY.
std::map<HWND, int> gChecks;

ULONG kindOf(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE) & BS_PRIMARYSTYLES; }
bool isRadio(ULONG kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

int checkOf(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gChecks.find(hwnd);
    return it == gChecks.end() ? 0 : it->second;
}

void repaint(HWND hwnd)
{
    if (QWidget *w = qxp::windowWidget(hwnd))
        w->update();
}

// Returns the previous state, as BM_SETCHECK must answer, and repaints only on a change. A window
// without an entry gives 0 and gets none, so a late call cannot bring back a destroyed button.
int setCheck(HWND hwnd, int check)
{
    int old = 0;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gChecks.find(hwnd);
        if (it == gChecks.end())
            return 0;
        old = it->second;
        it->second = check;
    }
    if (old != check)
        repaint(hwnd);
    return old;
}

// The radio buttons of hwnd's group, in the dialog's order.
std::vector<HWND> radiosOf(HWND hwnd)
{
    HWND first = 0, end = 0;
    qxp::groupOf(hwnd, &first, &end);
    std::vector<HWND> out;
    // The end window is not part of the group. The walk also stops when there is no next window.
    for (HWND c = first; c && c != end; c = WinQueryWindow(c, QW_NEXT))
        if (qxp::controlKind(c) == qxp::ControlKind::RadioButton)
            out.push_back(c);
    return out;
}

// Clears the others first, then sets hwnd, which is checked even if the group walk did not list
// it. Each step locks separately, so for a moment none may be checked.
void checkOnly(HWND hwnd)
{
    for (HWND c : radiosOf(hwnd))
        if (c != hwnd)
            setCheck(c, 0);
    setCheck(hwnd, 1);
}

void click(HWND hwnd)
{
    // Tested when the message is handled, not when it was posted, as the window may have been
    // disabled in between.
    if (!WinIsWindowEnabled(hwnd))
        return;
    // Only the auto styles change by themselves; the others just tell the owner, who can answer
    // with BM_SETCHECK. The change comes before the notice, so an owner that queries the state on
    // BN_CLICKED sees the new one.
    switch (kindOf(hwnd)) {
    case BS_AUTOCHECKBOX: setCheck(hwnd, checkOf(hwnd) ? 0 : 1); break;
    case BS_AUTORADIOBUTTON: checkOnly(hwnd); break;
    default: break;
    }
    qxp::notifyOwner(hwnd, BN_CLICKED);
}

// The arrow keys move among the group's buttons; a radio button reached so
// is clicked, as PM's do.
void arrow(HWND hwnd, int dir)
{
    HWND first = 0, end = 0;
    qxp::groupOf(hwnd, &first, &end);
    std::vector<HWND> peers;
    for (HWND c = first; c && c != end; c = WinQueryWindow(c, QW_NEXT)) {
        const qxp::ControlKind k = qxp::controlKind(c);
        // The window itself is listed whatever its state, so that its position can be found. The
        // others must be visible and enabled to be reached.
        if (c == hwnd || ((k == qxp::ControlKind::RadioButton || k == qxp::ControlKind::CheckBox) &&
                          WinIsWindowVisible(c) && WinIsWindowEnabled(c)))
            peers.push_back(c);
    }
    const long n = static_cast<long>(peers.size());
    long i = 0;
    while (i < n && peers[static_cast<std::size_t>(i)] != hwnd)
        ++i;
    if (n < 2 || i == n)
        return;
    // Wraps at both ends. With n = 3, going back from i = 0 gives -1 % 3 = -1, then (-1 + 3) % 3 =
    // 2, the last one. The added n is needed because % keeps the minus sign.
    const HWND next = peers[static_cast<std::size_t>(((i + dir) % n + n) % n)];
    // A check box reached this way gets the focus only, and its state stays as it was.
    WinSetFocus(HWND_DESKTOP, next);
    if (isRadio(kindOf(next)))
        click(next);
}

// Holds only the input state; whether the button is checked is read from gChecks at each paint.
// The kind is fixed at construction.
class CheckWidget : public QWidget {
public:
    CheckWidget(HWND hwnd, QWidget *parent) : QWidget(parent), hwnd_(hwnd)
    {
        radio_ = isRadio(kindOf(hwnd));
        qxp::markControl(this, radio_ ? qxp::ControlKind::RadioButton : qxp::ControlKind::CheckBox);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Smooths the circle of a radio button; the straight lines of a check box stay sharp
        // without it.
        p.setRenderHint(QPainter::Antialiasing, radio_);
        const bool enabled = WinIsWindowEnabled(hwnd_);
        const QColor ink = enabled ? qxp::presColor(hwnd_, PP_FOREGROUNDCOLOR, Qt::black) : QColor(128, 128, 128);
        const QFont f = qxp::windowFont(hwnd_);
        p.setFont(f);
        // The box follows the font's ascent, is at least 9 pixels, and always leaves a pixel free
        // above and below. With ascent 13 and height 20 it is 13, starting at y = 3; with height 8
        // it shrinks to 6.
        const int box = std::min(height() - 2, std::max(9, p.fontMetrics().ascent()));
        const QRect r(1, (height() - box) / 2, box, box);
        p.setPen(QColor(128, 128, 128));
        p.setBrush(enabled ? Qt::white : QColor(204, 204, 204));
        if (radio_)
            p.drawEllipse(r.adjusted(0, 0, -1, -1));
        else
            p.drawRect(r.adjusted(0, 0, -1, -1));
        if (checkOf(hwnd_)) {
            p.setPen(QPen(ink, 2));
            p.setBrush(ink);
            if (radio_) {
                // The dot is inset by a third on each side: a box of 13 is inset by 4, leaving 5
                // by 5 before the pen's width.
                p.drawEllipse(r.adjusted(box / 3, box / 3, -box / 3, -box / 3));
            } else {
                const QPolygon tick{QPoint(r.left() + 2, r.center().y()), QPoint(r.center().x(), r.bottom() - 2),
                                    QPoint(r.right() - 2, r.top() + 2)};
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(tick);
            }
        }
        char text[256] = {};
        WinQueryWindowText(hwnd_, sizeof text, text);
        const QRect textRect(r.right() + 5, 0, width() - r.right() - 5, height());
        p.setPen(ink);
        QRect used;
        // Also returns the rectangle the text took up, so the focus dots go round the words and
        // not the whole widget.
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, qxp::textFromBytes(text), &used);
        if (hasFocus()) {
            QPen dots(Qt::black);
            dots.setStyle(Qt::DotLine);
            p.setPen(dots);
            p.setBrush(Qt::NoBrush);
            // The intersection keeps the dots visible when the text reaches the widget's edge.
            p.drawRect(used.adjusted(-2, 0, 1, -1).intersected(rect().adjusted(0, 0, -1, -1)));
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            pressed_ = true;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && pressed_) {
            pressed_ = false;
            if (rect().contains(e->position().toPoint()))
                WinPostMsg(hwnd_, kClicked, nullptr, nullptr);
        }
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override { mousePressEvent(e); }
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Space:
            if (!e->isAutoRepeat())
                spaceDown_ = true;
            break;
        case Qt::Key_Up:
        case Qt::Key_Left: WinPostMsg(hwnd_, kArrow, MPFROMLONG(static_cast<ULONG>(-1)), nullptr); break;
        case Qt::Key_Down:
        case Qt::Key_Right: WinPostMsg(hwnd_, kArrow, MPFROMLONG(1), nullptr); break;
        // An ignored key goes on to the parent widget.
        default: e->ignore(); return;
        }
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        // Space counts only if it was also pressed here. A release whose press went to another
        // control does nothing.
        if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && spaceDown_) {
            spaceDown_ = false;
            WinPostMsg(hwnd_, kClicked, nullptr, nullptr);
            e->accept();
            return;
        }
        e->ignore();
    }
    void focusInEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        // The release may now go elsewhere, so the begun press is dropped.
        spaceDown_ = false;
        update();
        QWidget::focusOutEvent(e);
    }
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::EnabledChange)
            update();
        QWidget::changeEvent(e);
    }

private:
    HWND hwnd_;
    bool radio_ = false;
    bool pressed_ = false;
    bool spaceDown_ = false;
};

}  // namespace

namespace qxp {

bool isCheckStyle(ULONG style)
{
    const ULONG kind = style & BS_PRIMARYSTYLES;
    // A range test, which relies on the check and radio styles having neighbouring values.
    return kind >= BS_CHECKBOX && kind <= BS_AUTORADIOBUTTON;
}

QWidget *createCheckWidget(HWND hwnd, QWidget *parent) { return new CheckWidget(hwnd, parent); }

// True means the message is answered with *result. False lets the button class go on with it, even
// where something was done here, as for WM_CREATE.
bool checkMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT *result)
{
    *result = nullptr;
    switch (msg) {
    case WM_CREATE: {
        std::lock_guard<std::mutex> guard(gLock);
        gChecks[hwnd] = 0;
        return false;
    }
    case WM_DESTROY: {
        std::lock_guard<std::mutex> guard(gLock);
        gChecks.erase(hwnd);
        return false;
    }
    case BM_QUERYCHECK: *result = MRFROMLONG(static_cast<ULONG>(checkOf(hwnd))); return true;
    case BM_SETCHECK: {
        // Any value other than zero counts as checked. The owner gets no BN_CLICKED for a change
        // made this way.
        const int check = LONGFROMMP(mp1) ? 1 : 0;
        // An auto radio button checked by the program still leaves one
        // checked in its group.
        if (check && kindOf(hwnd) == BS_AUTORADIOBUTTON) {
            // Read before checkOnly, which changes the state and returns nothing.
            const int old = checkOf(hwnd);
            checkOnly(hwnd);
            *result = MRFROMLONG(static_cast<ULONG>(old));
        } else {
            *result = MRFROMLONG(static_cast<ULONG>(setCheck(hwnd, check)));
        }
        return true;
    }
    case BM_QUERYCHECKINDEX: {
        // Counts from zero among the group's radio buttons: the third one checked gives 2, and
        // none checked gives -1.
        LONG index = -1, i = 0;
        for (HWND c : radiosOf(hwnd)) {
            if (checkOf(c)) {
                index = i;
                break;
            }
            ++i;
        }
        *result = MRFROMLONG(static_cast<ULONG>(index));
        return true;
    }
    case BM_CLICK:
    case kClicked: click(hwnd); return true;
    // The -1 was posted as an unsigned value; the cast to LONG brings its sign back.
    case kArrow: arrow(hwnd, static_cast<LONG>(LONGFROMMP(mp1)) < 0 ? -1 : 1); return true;
    case WM_ENABLE: repaint(hwnd); return false;
    default: return false;
    }
}

}  // namespace qxp
