// Push buttons: a raised grey face with a bitmap or a text, WM_COMMAND to the
// owner on a click. The behaviour lives in the widget, so a subclass that
// never calls the class procedure still gets a working button. Check boxes
// and radio buttons, the class's other styles, are check.cpp's.
#include "pm.h"

#include "bitmap.h"
#include "controls.h"
#include "lasterror.h"
#include "text.h"
#include "wininternal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// One entry per button window, kept outside the widget so that the window procedure and the
// painting can both reach it by handle. WM_CREATE makes it and WM_DESTROY removes it. Check boxes
// and radio buttons get one too, because checkMessage lets both messages through.
struct Button {
    HBITMAP face = 0;
    bool ownFace = false;  // loaded from the "#n" text: the button frees it
    bool down = false;     // drawn pressed
};

// Guards gButtons. The mutex is not recursive, so it is held just for the map access and released
// before any call that loads, deletes or repaints.
std::mutex gLock;
std::map<HWND, Button> gButtons;

const QColor kFace(204, 204, 204);
const QColor kLight(255, 255, 255);
const QColor kDark(128, 128, 128);

// Copies the face and the pressed state out under one lock, so the painting works from a matching
// pair. For a window without an entry *down is left as it was, so the caller must set it first.
HBITMAP faceOf(HWND hwnd, bool *down)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gButtons.find(hwnd);
    if (it == gButtons.end())
        return 0;
    *down = it->second.down;
    return it->second.face;
}

void setDown(HWND hwnd, bool down)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gButtons.find(hwnd);
    if (it != gButtons.end())
        it->second.down = down;
}

// "#n" names bitmap resource n; 0 for anything else.
ULONG bitmapId(PCSZ text)
{
    // "#12" gives 12, while "#12a", "#" and "# 12" give 0. The digit test is needed because
    // strtoul by itself would accept leading blanks or a sign. "#0" also gives 0 and so counts as
    // ordinary text.
    if (!text || text[0] != '#' || text[1] < '0' || text[1] > '9')
        return 0;
    char *end = nullptr;
    const unsigned long n = std::strtoul(text + 1, &end, 10);
    return (*end == 0 && n <= 0xFFFFFFFFul) ? static_cast<ULONG>(n) : 0;
}

// Sends the command to the owner, or to the parent when there is no owner. The pointer flag tells
// the receiver how the button was pressed: true for the mouse and for pressButton, false for the
// keyboard.
void postCommand(HWND hwnd, bool pointer)
{
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    if (!owner)
        owner = WinQueryWindow(hwnd, QW_PARENT);
    // Posted, like the mouse messages before it, so the owner sees it after
    // the button has had its down, up and click.
    WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(WinQueryWindowUShort(hwnd, QWS_ID)),
               MPFROM2SHORT(CMDSRC_PUSHBUTTON, pointer ? TRUE : FALSE));
}

class ButtonWidget : public QWidget {
public:
    ButtonWidget(HWND hwnd, QWidget *parent) : QWidget(parent), hwnd_(hwnd)
    {
        // Screen readers ask what the widget is as soon as it exists.
        setProperty(qxp::kPushButtonProperty, true);
        qxp::markControl(this, qxp::ControlKind::PushButton);
        const ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
        // With BS_NOPOINTERFOCUS the button can still be reached with Tab, but a click leaves the
        // focus where it was.
        setFocusPolicy((style & BS_NOPOINTERFOCUS) ? Qt::TabFocus : Qt::StrongFocus);
        // Tells Qt not to clear the background first. That holds only as long as paintEvent covers
        // the whole widget, which its first fillRect does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        bool down = false;
        const HBITMAP face = faceOf(hwnd_, &down);
        QPainter p(this);
        const int w = width(), h = height();
        p.fillRect(rect(), kFace);
        // Light above and left with dark below and right looks raised; swapping the two pens makes
        // it look pressed. The second pair of lines is drawn over the first, so it owns the
        // corners they share.
        if (w >= 2 && h >= 2) {
            p.setPen(down ? kDark : kLight);
            p.drawLine(0, 0, w - 1, 0);
            p.drawLine(0, 0, 0, h - 1);
            p.setPen(down ? kLight : kDark);
            p.drawLine(0, h - 1, w - 1, h - 1);
            p.drawLine(w - 1, 0, w - 1, h - 1);
        }
        const int shift = down ? 1 : 0;  // a pressed face sinks by a pixel
        if (face) {
            const QImage img = qxp::bitmapImage(face);
            if (!img.isNull()) {
                p.setClipRect(1, 1, w - 2, h - 2);
                // Centred; a face larger than the button loses as much on
                // each side, the odd pixel at the top and left.
                const auto centre = [](int room, int size) {
                    // Room 10 and size 13 give d = -3 and an offset of -2: two pixels are lost at
                    // the left and one at the right. A plain d / 2 would round towards zero and
                    // give -1. The clip above keeps a large face off the one-pixel edge.
                    const int d = room - size;
                    return d >= 0 ? d / 2 : -((1 - d) / 2);
                };
                p.drawImage(centre(w, img.width()) + shift, centre(h, img.height()) + shift, img);
            }
            // A face fills the button: the focus goes round it, just inside the edge.
            if (hasFocus() && w > 4 && h > 4) {
                p.setClipping(false);
                QPen dots(Qt::black);
                dots.setStyle(Qt::DotLine);
                p.setPen(dots);
                // drawRect outlines one pixel more than the width it is given, so at w = 20 the
                // dots run from 1 to 18, next to the edge at 0 and 19.
                p.drawRect(1, 1, w - 3, h - 3);
            }
            return;
        }
        char text[256] = {};
        WinQueryWindowText(hwnd_, sizeof text, text);
        // Text of the form "#12" names a resource and is not drawn, even when no bitmap came of
        // it; the button then shows a bare face.
        if (text[0] && !bitmapId(text)) {
            p.setFont(qxp::windowFont(hwnd_));
            p.setPen(Qt::black);
            p.drawText(rect().translated(shift, shift), Qt::AlignCenter, qxp::textFromBytes(text));
            if (hasFocus() && w > 6 && h > 6) {
                QPen dots(Qt::black);
                dots.setStyle(Qt::DotLine);
                p.setPen(dots);
                p.drawRect(3, 3, w - 7, h - 7);
            }
        }
    }
    void focusInEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusOutEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton) {
            pressed_ = true;
            show(true);
        }
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Dragging out of the button raises it and dragging back in presses it again. pressed_
        // stays true throughout, which is why it is kept apart from the drawn state in gButtons.
        if (pressed_)
            show(rect().contains(e->position().toPoint()));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && pressed_) {
            pressed_ = false;
            show(false);
            // Only a release inside the button counts as a click, so the user can cancel by
            // dragging away first.
            if (rect().contains(e->position().toPoint()))
                postCommand(hwnd_, true);
        }
        e->accept();
    }
    // Qt reports the second press of a quick pair as a double click. Treating it as a press lets
    // two fast clicks give two commands.
    void mouseDoubleClickEvent(QMouseEvent *e) override { mousePressEvent(e); }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Space presses the button now and sends the command on release. Enter sends it at once
        // and never shows the button pressed.
        if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
            show(true);
        } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            postCommand(hwnd_, false);
        } else {
            QWidget::keyPressEvent(e);
            return;
        }
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
            show(false);
            postCommand(hwnd_, false);
            e->accept();
            return;
        }
        QWidget::keyReleaseEvent(e);
    }

private:
    // Hides QWidget::show() inside this class: it sets the pressed look, not the visibility. The
    // state goes into gButtons, where paintEvent and queryParams read it.
    void show(bool down)
    {
        setDown(hwnd_, down);
        update();
    }
    HWND hwnd_;
    bool pressed_ = false;
};

void repaint(HWND hwnd)
{
    if (QWidget *w = qxp::windowWidget(hwnd))
        w->update();
}

// Gives 0 when there is no presentation space or the load fails. The space is needed only for the
// load and is released either way.
HBITMAP loadFace(HWND hwnd, ULONG id)
{
    const HPS hps = WinGetPS(hwnd);
    const HBITMAP hbm = hps ? GpiLoadBitmap(hps, 0, id, 0, 0) : 0;
    if (hps)
        WinReleasePS(hps);
    return hbm;
}

// Takes the state under the lock and lets go before asking for the window text. A window without
// an entry reports no face and not pressed, and the answer is still TRUE.
MRESULT queryParams(HWND hwnd, WNDPARAMS *wp)
{
    if (!wp)
        return MRFROMLONG(FALSE);
    HBITMAP face = 0;
    USHORT hilite = 0;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gButtons.find(hwnd);
        if (it != gButtons.end()) {
            face = it->second.face;
            hilite = it->second.down ? 1 : 0;
        }
    }
    if (wp->fsStatus & WPM_CBCTLDATA)
        wp->cbCtlData = sizeof(BTNCDATA);
    if ((wp->fsStatus & WPM_CTLDATA) && wp->pCtlData) {
        BTNCDATA bd{};
        bd.cb = sizeof bd;
        bd.fsHiliteState = hilite;
        bd.hImage = face;
        // When only WPM_CTLDATA is asked for, the caller's cbCtlData limits the copy, so a short
        // buffer receives just the leading bytes.
        std::memcpy(wp->pCtlData, &bd, std::min<ULONG>(wp->cbCtlData, sizeof bd));
    }
    if (wp->fsStatus & WPM_CCHTEXT)
        wp->cchText = static_cast<ULONG>(WinQueryWindowTextLength(hwnd));
    if ((wp->fsStatus & WPM_TEXT) && wp->pszText && wp->cchText > 0)
        WinQueryWindowText(hwnd, static_cast<LONG>(wp->cchText), wp->pszText);
    return MRFROMLONG(TRUE);
}

MRESULT setParams(HWND hwnd, const WNDPARAMS *wp)
{
    if (!wp)
        return MRFROMLONG(FALSE);
    if (wp->fsStatus & WPM_CTLDATA) {
        // Incomplete control data is refused before anything changes, so a text sent in the same
        // call is not set either.
        if (!wp->pCtlData || wp->cbCtlData < sizeof(BTNCDATA))
            return MRFROMLONG(FALSE);
        BTNCDATA bd;
        std::memcpy(&bd, wp->pCtlData, sizeof bd);
        // Remembered here and deleted after the lock is released. By then the entry holds the new
        // face, so a repaint cannot pick up the deleted one.
        HBITMAP old = 0;
        {
            std::lock_guard<std::mutex> guard(gLock);
            Button &b = gButtons[hwnd];
            if (b.ownFace && b.face != bd.hImage)
                old = b.face;
            b.face = bd.hImage;
            // A face passed in stays the caller's, so WM_DESTROY must not delete it. Of the
            // structure only hImage is used.
            b.ownFace = false;
        }
        if (old)
            GpiDeleteBitmap(old);
        repaint(hwnd);
    }
    if ((wp->fsStatus & WPM_TEXT) && wp->pszText) {
        WinSetWindowText(hwnd, wp->pszText);
        repaint(hwnd);
    }
    return MRFROMLONG(TRUE);
}

MRESULT fnButton(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Check boxes and radio buttons share this class, so their handler looks first. What it does
    // not claim, WM_CREATE and WM_DESTROY included, goes on to the switch below.
    if (qxp::isCheckStyle(WinQueryWindowULong(hwnd, QWL_STYLE))) {
        MRESULT r = nullptr;
        if (qxp::checkMessage(hwnd, msg, mp1, mp2, &r))
            return r;
    }
    switch (msg) {
    case WM_CREATE: {
        const auto *cs = static_cast<const CREATESTRUCT *>(PVOIDFROMMP(mp2));
        HBITMAP face = 0;
        // The face is loaded before the lock is taken. Only creation loads one from the text; a
        // later change of text just repaints.
        if (cs && (cs->flStyle & BS_BITMAP))
            if (const ULONG id = bitmapId(cs->pszText))
                face = loadFace(hwnd, id);
        std::lock_guard<std::mutex> guard(gLock);
        gButtons[hwnd] = Button{face, face != 0, false};
        return MRFROMLONG(FALSE);
    }
    case WM_DESTROY: {
        Button b;
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gButtons.find(hwnd);
            if (it == gButtons.end())
                return nullptr;
            // The entry is copied and erased under the lock and the bitmap deleted after it, so no
            // lookup can return a handle that is already gone.
            b = it->second;
            gButtons.erase(it);
        }
        if (b.ownFace)
            GpiDeleteBitmap(b.face);
        return nullptr;
    }
    case WM_QUERYWINDOWPARAMS: return queryParams(hwnd, static_cast<WNDPARAMS *>(PVOIDFROMMP(mp1)));
    case WM_SETWINDOWPARAMS: return setParams(hwnd, static_cast<const WNDPARAMS *>(PVOIDFROMMP(mp1)));
    case BM_CLICK: qxp::pressButton(hwnd); return nullptr;
    // The press is the widget's; the clicks are not handed on to the parent.
    case WM_BUTTON1DOWN:
    // pressButton's posted messages end here as well. They make no command of their own, which is
    // why pressButton posts WM_COMMAND itself.
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK: return MRFROMLONG(TRUE);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

namespace qxp {

const char *const kPushButtonProperty = "qxPushButton";

// The messages a click makes, in their order, so that a subclass sees a
// press from a screen reader as it sees one from the mouse.
void pressButton(HWND hwnd)
{
    LONG cx = 0, cy = 0;
    if (!windowSize(hwnd, &cx, &cy) || !WinIsWindowEnabled(hwnd))
        return;
    // The middle of the window, as if the mouse were there: a button of 80 by 24 gives (40, 12).
    const MPARAM mp1 = MPFROM2SHORT(static_cast<USHORT>(cx / 2), static_cast<USHORT>(cy / 2));
    WinPostMsg(hwnd, WM_BUTTON1DOWN, mp1, MPVOID);
    WinPostMsg(hwnd, WM_BUTTON1UP, mp1, MPVOID);
    WinPostMsg(hwnd, WM_BUTTON1CLICK, mp1, MPVOID);
    postCommand(hwnd, true);
}

void registerButtonClass()
{
    WindowClassHooks hooks;
    // The style decides the widget once, when the window is created.
    hooks.createWidget = [](HWND hwnd, QWidget *parent) -> QWidget * {
        if (isCheckStyle(WinQueryWindowULong(hwnd, QWL_STYLE)))
            return createCheckWidget(hwnd, parent);
        return new ButtonWidget(hwnd, parent);
    };
    // The new text is ignored here because the widgets read the window text each time they paint.
    hooks.setText = [](HWND hwnd, const std::string &) { repaint(hwnd); };
    registerWidgetClass(WC_BUTTON, fnButton, 0, 0, hooks);
}

}  // namespace qxp
