// Dialogs from templates: the template registry, dialog units, the dialog
// frame, modal runs and the default dialog procedure.
#include "pm.h"

#include "controls.h"
#include "gpifont.h"
#include "lasterror.h"
#include "wininternal.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qxp {
// The control classes, registered once with the frame (btn.cpp, dlgstatic.cpp).
void registerButtonClass();
void registerStaticClass();
void registerContainerClass();
void registerListBoxClass();
void registerNotebookClass();
void registerEntryFieldClass();
void registerSpinButtonClass();
void registerComboBoxClass();
}  // namespace qxp

namespace {

const char kDefaultFont[] = "8.Helv";

struct Item {
    std::string cls, text, font;
    bool hasText = false;
    ULONG id = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    ULONG style = 0;
    LONG background = -1;
    LONG foreground = -1;
};

struct Template {
    ULONG id = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    ULONG style = 0, fcf = 0;
    std::string text, font;
    std::vector<Item> items;
};

struct Dialog {
    ULONG fcf = 0;
    bool dismissed = false;
    ULONG result = DID_ERROR;
    int running = 0;  // WinProcessDlg runs it (nested runs count)
};

std::mutex gLock;
std::map<ULONG, Template> gTemplates;
std::map<HWND, Dialog> gDialogs;
thread_local ULONG tCreateFlags = 0;  // frame creation flags of the frame being made

// Pixels per 4 dialog units across and per 8 up: the font's average
// character width and height.
struct Units {
    LONG cw = 6, ch = 13;
};

Units unitsOf(const std::string &font)
{
    static std::mutex lock;
    static std::map<std::string, Units> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(font);
    if (it != cache.end())
        return it->second;
    Units u;
    QFont f;
    // Measuring needs the toolkit; without it the figures of "8.Helv" stand.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && qxp::fontFromPresParam(font.c_str(), &f)) {
        const QFontMetrics fm(f);
        u.cw = fm.averageCharWidth() > 0 ? fm.averageCharWidth() : u.cw;
        u.ch = fm.height() > 0 ? fm.height() : u.ch;
    }
    cache[font] = u;
    return u;
}

// One axis: the far edge is converted too, so that neighbours that touch in
// dialog units touch in pixels.
void toPixels(LONG pos, LONG size, LONG unit, LONG per, LONG *ppos, LONG *psize)
{
    *ppos = pos * unit / per;
    *psize = (pos + size) * unit / per - *ppos;
}

class FrameWidget : public QWidget {
public:
    FrameWidget(HWND hwnd, QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd_(hwnd)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setProperty(qxp::kKeyInputProperty, true);
        qxp::markControl(this, qxp::ControlKind::Frame);
    }

protected:
    // Tab from a control inside: the dialog's own order of tab stops.
    bool focusNextPrevChild(bool next) override
    {
        if (!isWindow())
            return QWidget::focusNextPrevChild(next);
        qxp::tabFocus(hwnd_, next);
        return true;
    }
    void paintEvent(QPaintEvent *e) override
    {
        const QImage *img = qxp::windowImage(hwnd_);
        if (!img || img->isNull())
            return;
        // The image is the whole frame; the widget shows what lies inside
        // the desktop's decorations.
        RECTL rc{0, 0, img->width(), img->height()};
        WinCalcFrameRect(hwnd_, &rc, TRUE);
        QPainter p(this);
        p.drawImage(e->rect().topLeft(), *img, e->rect().translated(rc.xLeft, img->height() - rc.yTop));
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent *e) override { e->accept(); }

private:
    HWND hwnd_;
};

bool isDialog(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(gLock);
    return gDialogs.count(hwnd) != 0;
}

void line(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1)
{
    const POINTL a{x0, y0}, b{x1, y1};
    GpiMove(hps, &a);
    GpiLine(hps, &b);
}

void paintBorder(HWND hwnd, HPS hps)
{
    LONG cx = 0, cy = 0;
    qxp::windowSize(hwnd, &cx, &cy);
    const ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
    if ((style & FS_DLGBORDER) && cx > 6 && cy > 6) {
        // Raised: a dark outline, then light at the top and left.
        GpiSetColor(hps, CLR_DARKGRAY);
        line(hps, 0, 0, cx - 1, 0);
        line(hps, cx - 1, 0, cx - 1, cy - 1);
        line(hps, cx - 1, cy - 1, 0, cy - 1);
        line(hps, 0, cy - 1, 0, 0);
        for (LONG i = 1; i <= 2; ++i) {
            GpiSetColor(hps, CLR_WHITE);
            line(hps, i, i, i, cy - 1 - i);
            line(hps, i, cy - 1 - i, cx - 1 - i, cy - 1 - i);
            GpiSetColor(hps, CLR_DARKGRAY);
            line(hps, i + 1, i, cx - 1 - i, i);
            line(hps, cx - 1 - i, i, cx - 1 - i, cy - 2 - i);
        }
    } else if ((style & FS_BORDER) && cx > 1 && cy > 1) {
        GpiSetColor(hps, CLR_BLACK);
        line(hps, 0, 0, cx - 1, 0);
        line(hps, cx - 1, 0, cx - 1, cy - 1);
        line(hps, cx - 1, cy - 1, 0, cy - 1);
        line(hps, 0, cy - 1, 0, 0);
    }
}

void paintFrame(HWND hwnd)
{
    RECTL rc;
    const HPS hps = WinBeginPaint(hwnd, 0, &rc);
    if (!hps)
        return;
    WinFillRect(hps, &rc, CLR_PALEGRAY);
    paintBorder(hwnd, hps);
    WinEndPaint(hps);
}

// The creation flags that name parts the desktop draws.
const ULONG kFrameParts = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;

// The window flags of a frame made with FRAMECDATA or from a template with
// creation flags: the desktop draws the parts the flags name.
Qt::WindowFlags frameFlags(ULONG fcf)
{
    Qt::WindowFlags f = (fcf & FCF_TASKLIST) ? Qt::Window : Qt::Tool;
    if (!(fcf & kFrameParts))
        return f | Qt::FramelessWindowHint;
    f |= Qt::CustomizeWindowHint;
    if (fcf & FCF_TITLEBAR)
        f |= Qt::WindowTitleHint;
    if (fcf & FCF_SYSMENU)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (fcf & FCF_MINBUTTON)
        f |= Qt::WindowMinimizeButtonHint;
    if (fcf & FCF_MAXBUTTON)
        f |= Qt::WindowMaximizeButtonHint;
    return f;
}

// The creation flags of FRAMECDATA, if the window is being made with one.
bool frameData(ULONG *pfcf)
{
    const void *data = qxp::creationControlData();
    if (!data)
        return false;
    USHORT cb = 0;
    std::memcpy(&cb, data, sizeof cb);
    if (cb < offsetof(FRAMECDATA, hmodResources))
        return false;
    std::memcpy(pfcf, static_cast<const char *>(data) + offsetof(FRAMECDATA, flCreateFlags), sizeof *pfcf);
    return true;
}

QWidget *createFrameWidget(HWND hwnd, QWidget *parent)
{
    if (parent)
        return new FrameWidget(hwnd, parent, Qt::Widget);
    ULONG fcf = 0;
    if (!frameData(&fcf)) {
        // Dialogs from templates: those without parts for the desktop to draw
        // have no decorations; only those with a task-list entry are ordinary
        // windows for the desktop.
        if (!(tCreateFlags & kFrameParts))
            return new FrameWidget(hwnd, nullptr,
                                   ((tCreateFlags & FCF_TASKLIST) ? Qt::Window : Qt::Tool) | Qt::FramelessWindowHint);
        fcf = tCreateFlags;
    }
    auto *w = new FrameWidget(hwnd, nullptr, frameFlags(fcf));
    w->setProperty(qxp::kSizableProperty, (fcf & FCF_SIZEBORDER) != 0);
    // A template's size is what lies inside the decorations.
    w->setProperty(qxp::kKeepInsideProperty, tCreateFlags != 0);
    w->setProperty(qxp::kFrameProperty, true);
    // The native window now, so that its decorations are known as early as
    // the platform can tell them.
    w->winId();
    // A tool window belongs to its owner's: the desktop keeps it above that
    // one and minimises it with it. Ordinary windows keep an independent
    // place (a transient window has no task-list entry on most desktops).
    if (!(fcf & FCF_TASKLIST))
        if (QWidget *owner = qxp::windowWidget(WinQueryWindow(hwnd, QW_OWNER)))
            if (QWindow *ownerWindow = owner->window()->windowHandle())
                w->windowHandle()->setTransientParent(ownerWindow);
    return w;
}

// The client fills the frame inside its decorations, is shown with it
// (clients are made without WS_VISIBLE), and takes the keyboard focus given
// to the frame.
void layoutFrame(HWND hwnd)
{
    const HWND client = WinWindowFromID(hwnd, FID_CLIENT);
    if (!client)
        return;
    RECTL rc;
    WinQueryWindowRect(hwnd, &rc);
    WinCalcFrameRect(hwnd, &rc, TRUE);
    WinSetWindowPos(client, 0, rc.xLeft, rc.yBottom, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom,
                    SWP_MOVE | SWP_SIZE | SWP_SHOW);
    QWidget *frame = qxp::windowWidget(hwnd);
    QWidget *inner = qxp::windowWidget(client);
    if (frame && inner && frame->focusProxy() != inner)
        frame->setFocusProxy(inner);
}

// The frame class's procedure: what a dialog does by default.
MRESULT fnDlgFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: paintFrame(hwnd); return nullptr;
    // An activated frame draws its border again: a dialog that paints its own
    // inside leaves the border to this.
    case WM_ACTIVATE:
        if (LONGFROMMP(mp1)) {
            const HPS hps = WinGetPS(hwnd);
            if (hps) {
                paintBorder(hwnd, hps);
                WinReleasePS(hps);
            }
        }
        return nullptr;
    case WM_INITDLG: return MRFROMLONG(FALSE);
    // A dialog going from the screen (dismissed, hidden, destroyed) tells
    // the top pages of its notebooks first.
    case WM_SHOW:
        if (qxp::topLevelOf(hwnd) == hwnd)
            qxp::notebooksFollow(hwnd, LONGFROMMP(mp1) != 0);
        return nullptr;
    case WM_CHAR: {
        const USHORT fs = SHORT1FROMMP(mp1);
        if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && qxp::dialogKey(hwnd, SHORT2FROMMP(mp2)))
            return MRFROMLONG(TRUE);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_COMMAND:
        if (isDialog(hwnd))
            WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CLOSE:
        // A frame with a client leaves closing to it.
        if (const HWND client = WinWindowFromID(hwnd, FID_CLIENT))
            return WinSendMsg(client, WM_CLOSE, mp1, mp2);
        if (isDialog(hwnd))
            WinDismissDlg(hwnd, DID_CANCEL);
        return nullptr;
    case WM_DESTROY: {
        std::lock_guard<std::mutex> guard(gLock);
        gDialogs.erase(hwnd);
        return nullptr;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void registerClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qxp::WindowClassHooks hooks;
        hooks.image = true;
        hooks.createWidget = createFrameWidget;
        hooks.layout = layoutFrame;
        qxp::registerWidgetClass(WC_FRAME, fnDlgFrame, 0, 0, hooks);
        qxp::registerButtonClass();
        qxp::registerStaticClass();
        qxp::registerContainerClass();
        qxp::registerListBoxClass();
        qxp::registerNotebookClass();
        qxp::registerEntryFieldClass();
        qxp::registerSpinButtonClass();
        qxp::registerComboBoxClass();
    });
}

bool findTemplate(ULONG idDlg, Template *out)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gTemplates.find(idDlg);
    if (it == gTemplates.end())
        return false;
    *out = it->second;
    return true;
}

}  // namespace

namespace qxp {

bool inModalDialog(HWND hwnd)
{
    const HWND top = topLevelOf(hwnd);
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gDialogs.find(top);
    return it != gDialogs.end() && it->second.running > 0 && !it->second.dismissed;
}

}  // namespace qxp

// The classes exist as soon as the library is linked in: every program that
// links it asks for this symbol (platform/CMakeLists.txt), so this file is
// always part of it, whether or not the program loads a dialog.
extern "C" {
extern const bool qx_standard_classes;
const bool qx_standard_classes = (registerClasses(), true);
}

BOOL WinRegisterDlgTemplate(ULONG idDlg, const DLGTEMPLATE *pdlgt)
{
    if (!pdlgt || (pdlgt->cItems && !pdlgt->pItems)) {
        qxp::setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return FALSE;
    }
    Template t;
    t.id = pdlgt->id;
    t.x = pdlgt->x;
    t.y = pdlgt->y;
    t.cx = pdlgt->cx;
    t.cy = pdlgt->cy;
    t.style = pdlgt->flStyle;
    t.fcf = pdlgt->flCreateFlags;
    t.text = pdlgt->pszText ? pdlgt->pszText : "";
    t.font = pdlgt->pszFont && *pdlgt->pszFont ? pdlgt->pszFont : kDefaultFont;
    for (ULONG i = 0; i < pdlgt->cItems; ++i) {
        const DLGTITEM &d = pdlgt->pItems[i];
        Item it;
        it.cls = d.pszClass ? d.pszClass : "";
        it.hasText = d.pszText != nullptr;
        it.text = d.pszText ? d.pszText : "";
        it.font = d.pszFont ? d.pszFont : "";
        it.id = d.id;
        it.x = d.x;
        it.y = d.y;
        it.cx = d.cx;
        it.cy = d.cy;
        it.style = d.flStyle;
        it.background = d.lBackground;
        it.foreground = d.lForeground;
        t.items.push_back(std::move(it));
    }
    std::lock_guard<std::mutex> guard(gLock);
    gTemplates[idDlg] = std::move(t);
    return TRUE;
}

BOOL WinDlgUnitsToPixels(ULONG idDlg, LONG *pcx, LONG *pcy)
{
    Template t;
    if (!findTemplate(idDlg, &t)) {
        qxp::setLastError(PMERR_RESOURCE_NOT_FOUND);
        return FALSE;
    }
    const Units u = unitsOf(t.font);
    LONG pos = 0;
    if (pcx)
        toPixels(0, *pcx, u.cw, 4, &pos, pcx);
    if (pcy)
        toPixels(0, *pcy, u.ch, 8, &pos, pcy);
    return TRUE;
}

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams)
{
    registerClasses();
    Template t;
    if (hmod != NULLHANDLE || !findTemplate(idDlg, &t)) {
        qxp::setLastError(PMERR_RESOURCE_NOT_FOUND);
        return 0;
    }
    const Units u = unitsOf(t.font);
    LONG x, y, cx, cy;
    toPixels(t.x, t.cx, u.cw, 4, &x, &cx);
    toPixels(t.y, t.cy, u.ch, 8, &y, &cy);
    if (!hwndParent)
        hwndParent = HWND_DESKTOP;
    const bool parentIsDesktop = hwndParent == HWND_DESKTOP;
    tCreateFlags = t.fcf;
    const HWND frame = WinCreateWindow(hwndParent, WC_FRAME, t.text.c_str(), t.style & ~WS_VISIBLE, x, y, cx, cy,
                                       hwndOwner, HWND_TOP, t.id, nullptr, nullptr);
    tCreateFlags = 0;
    if (!frame)
        return 0;
    {
        std::lock_guard<std::mutex> guard(gLock);
        gDialogs[frame] = Dialog{t.fcf, false, DID_ERROR};
    }
    WinSetPresParam(frame, PP_FONTNAMESIZE, static_cast<ULONG>(t.font.size() + 1), const_cast<char *>(t.font.c_str()));
    // A decorated dialog's template size is what lies inside its
    // decorations: the frame grows by them, and the items keep their places
    // from the inner corner.
    LONG dx = 0, dy = 0;
    if (parentIsDesktop && (t.fcf & kFrameParts)) {
        RECTL rc{0, 0, cx, cy};
        WinCalcFrameRect(frame, &rc, FALSE);
        dx = -rc.xLeft;
        dy = -rc.yBottom;
        WinSetWindowPos(frame, 0, x, y, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom, SWP_SIZE);
    }
    for (const Item &it : t.items) {
        LONG ix, iy, icx, icy;
        toPixels(it.x, it.cx, u.cw, 4, &ix, &icx);
        toPixels(it.y, it.cy, u.ch, 8, &iy, &icy);
        // Each item goes below those before it: the first is on top.
        const HWND item = WinCreateWindow(frame, it.cls.c_str(), it.hasText ? it.text.c_str() : nullptr, it.style,
                                          ix + dx, iy + dy, icx, icy, frame, HWND_BOTTOM, it.id, nullptr, nullptr);
        if (item && !it.font.empty())
            WinSetPresParam(item, PP_FONTNAMESIZE, static_cast<ULONG>(it.font.size() + 1),
                            const_cast<char *>(it.font.c_str()));
        if (item && it.background >= 0) {
            ULONG rgb = static_cast<ULONG>(it.background);
            WinSetPresParam(item, PP_BACKGROUNDCOLOR, sizeof rgb, &rgb);
        }
        if (item && it.foreground >= 0) {
            ULONG rgb = static_cast<ULONG>(it.foreground);
            WinSetPresParam(item, PP_FOREGROUNDCOLOR, sizeof rgb, &rgb);
        }
    }
    if (pfnDlgProc)
        WinSubclassWindow(frame, pfnDlgProc);
    WinSendMsg(frame, WM_INITDLG, nullptr, MPFROMP(pCreateParams));
    if (!WinIsWindow(0, frame))
        return 0;
    bool dismissed = false;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto d = gDialogs.find(frame);
        dismissed = d != gDialogs.end() && d->second.dismissed;
    }
    if ((t.style & WS_VISIBLE) && !dismissed)
        WinShowWindow(frame, TRUE);
    return frame;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG ulResult)
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gDialogs.find(hwndDlg);
        if (it == gDialogs.end()) {
            qxp::setLastError(PMERR_INVALID_HWND);
            return FALSE;
        }
        it->second.dismissed = true;
        it->second.result = ulResult;
    }
    WinShowWindow(hwndDlg, FALSE);
    return TRUE;
}

ULONG WinProcessDlg(HWND hwndDlg)
{
    if (!WinIsWindow(0, hwndDlg) || !isDialog(hwndDlg)) {
        qxp::setLastError(PMERR_INVALID_HWND);
        return DID_ERROR;
    }
    auto state = [hwndDlg](ULONG *result) {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gDialogs.find(hwndDlg);
        if (it == gDialogs.end())
            return true;
        if (result)
            *result = it->second.result;
        return it->second.dismissed;
    };
    {
        // A dialog run again after a dismissal runs until the next one.
        std::lock_guard<std::mutex> guard(gLock);
        gDialogs[hwndDlg].dismissed = false;
        gDialogs[hwndDlg].result = DID_ERROR;
        ++gDialogs[hwndDlg].running;
    }
    // The owner waits; a system-modal dialog holds every other window of the
    // program. Only windows enabled now are enabled again afterwards.
    std::vector<HWND> held;
    const HWND owner = WinQueryWindow(hwndDlg, QW_OWNER);
    if (owner && WinIsWindow(0, owner) && WinIsWindowEnabled(owner))
        held.push_back(owner);
    if (WinQueryWindowULong(hwndDlg, QWL_STYLE) & FS_SYSMODAL)
        for (HWND top : qxp::topLevelWindows())
            if (top != hwndDlg && top != owner && WinIsWindowEnabled(top))
                held.push_back(top);
    for (HWND h : held)
        WinEnableWindow(h, FALSE);
    if (!WinIsWindowVisible(hwndDlg))
        WinShowWindow(hwndDlg, TRUE);
    // The keyboard starts at the first tab stop unless the dialog placed it
    // (the toolkit keeps a focus given to a window not yet active).
    const QWidget *dlgWidget = qxp::windowWidget(hwndDlg);
    if (dlgWidget && !dlgWidget->focusWidget() && qxp::topLevelOf(WinQueryFocus(HWND_DESKTOP)) != hwndDlg)
        qxp::tabFocus(hwndDlg, true);
    const bool ended = qxp::runNestedLoop([&] { return !WinIsWindow(0, hwndDlg) || state(nullptr); });
    for (HWND h : held)
        if (WinIsWindow(0, h))
            WinEnableWindow(h, TRUE);
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gDialogs.find(hwndDlg);
        if (it != gDialogs.end() && it->second.running > 0)
            --it->second.running;
    }
    ULONG result = DID_ERROR;
    if (!ended || !WinIsWindow(0, hwndDlg) || !state(&result))
        return DID_ERROR;
    return result;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams)
{
    const HWND dlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (!dlg)
        return DID_ERROR;
    ULONG result = DID_ERROR;
    bool dismissed = false;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gDialogs.find(dlg);
        if (it != gDialogs.end() && it->second.dismissed) {
            dismissed = true;  // dismissed during WM_INITDLG
            result = it->second.result;
        }
    }
    if (!dismissed)
        result = WinProcessDlg(dlg);
    WinDestroyWindow(dlg);
    return result;
}

MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const PFNWP pfn = qxp::classProcedure(hwnd);
    if (!pfn) {
        qxp::setLastError(PMERR_INVALID_HWND);
        return nullptr;
    }
    // A dialog, or a subclassed window whose class keeps its behaviour; a
    // class registered with this very procedure gets the plain default.
    if (pfn == WinDefDlgProc)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    return pfn(hwnd, msg, mp1, mp2);
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer)
{
    const HWND item = WinWindowFromID(hwndDlg, idItem);
    if (!item) {
        if (pchBuffer && cchBufferMax > 0)
            pchBuffer[0] = 0;
        return 0;
    }
    return static_cast<ULONG>(WinQueryWindowText(item, cchBufferMax, pchBuffer));
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText)
{
    const HWND item = WinWindowFromID(hwndDlg, idItem);
    return item ? WinSetWindowText(item, pszText) : FALSE;
}

BOOL WinRegisterGraphicButton(void)
{
    registerClasses();
    return TRUE;
}
