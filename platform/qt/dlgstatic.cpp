// Static controls: a text in the window's font, a group box, or a bitmap.
// They are transparent to the pointer, as PM's are: a group box drawn over
// its buttons leaves their clicks to them.
#include "pm.h"

#include "bitmap.h"
#include "controls.h"
#include "gpifont.h"
#include "text.h"
#include "wininternal.h"

#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

// Shows text, group box and bitmap statics through one widget class that picks the kind from the
// low four bits of the window style. The window procedure loads the bitmap at WM_CREATE and
// deletes it at WM_DESTROY; in between, the paint handler finds it through a map keyed by window.
// Style, text, font and colours are read afresh at each paint, so a text change needs no more than
// a repaint.
const QColor kBackground(204, 204, 204);

// Guards gBitmaps. It is let go before any Gpi or image call, so no other lock is taken while it
// is held.
std::mutex gLock;
std::map<HWND, HBITMAP> gBitmaps;  // SS_BITMAP statics and the bitmap they own

QString windowText(HWND hwnd)
{
    const LONG len = WinQueryWindowTextLength(hwnd);
    // One byte more than the length, for the terminator; a negative length counts as 0, so the
    // buffer is never empty.
    std::string s(static_cast<size_t>(len > 0 ? len : 0) + 1, '\0');
    WinQueryWindowText(hwnd, static_cast<LONG>(s.size()), s.data());
    s.resize(std::char_traits<char>::length(s.c_str()));
    return qxp::textFromBytes(s);
}

// The two directions are chosen apart: DT_CENTER wins over DT_RIGHT and DT_VCENTER over DT_BOTTOM,
// with left and top when neither is set. DT_CENTER | DT_BOTTOM gives AlignHCenter | AlignBottom.
Qt::Alignment alignment(ULONG style)
{
    Qt::Alignment a = Qt::AlignLeft;
    if (style & DT_CENTER)
        a = Qt::AlignHCenter;
    else if (style & DT_RIGHT)
        a = Qt::AlignRight;
    if (style & DT_VCENTER)
        a |= Qt::AlignVCenter;
    else if (style & DT_BOTTOM)
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignTop;
    return a;
}

class StaticWidget : public QWidget {
public:
    StaticWidget(HWND hwnd, QWidget *parent) : QWidget(parent), hwnd_(hwnd)
    {
        qxp::markControl(this, qxp::ControlKind::Static);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A group box lies above what it frames and shows it through.
        const bool box = (WinQueryWindowULong(hwnd, QWL_STYLE) & 0x000Fu) == SS_GROUPBOX;
        // Opaque promises Qt that every pixel gets painted. The fill at the start of paintEvent
        // keeps that promise for the other kinds; a group box fills only behind its caption.
        setAttribute(Qt::WA_OpaquePaintEvent, !box);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ULONG style = WinQueryWindowULong(hwnd_, QWL_STYLE);
        QPainter p(this);
        if ((style & 0x000Fu) != SS_GROUPBOX)
            p.fillRect(rect(), qxp::presColor(hwnd_, PP_BACKGROUNDCOLOR, kBackground));
        p.setFont(qxp::windowFont(hwnd_));
        p.setPen(qxp::presColor(hwnd_, PP_FOREGROUNDCOLOR, Qt::black));
        const QString text = windowText(hwnd_);
        switch (style & 0x000Fu) {
        case SS_TEXT: p.drawText(rect(), static_cast<int>(alignment(style)), text); break;
        case SS_GROUPBOX: {
            // The top edge runs through the middle of the caption: a font 16 high puts it at row
            // 8. The height below takes top off again, so the bottom edge stays on the last pixel
            // row.
            const int top = p.fontMetrics().height() / 2;
            p.setPen(QColor(128, 128, 128));
            p.drawRect(0, top, width() - 1, height() - 1 - top);
            if (!text.isEmpty()) {
                // Filled over the frame to break the line behind the caption, with two spare
                // pixels on either side of the text.
                const QRect box(6, 0, p.fontMetrics().horizontalAdvance(text) + 4, p.fontMetrics().height());
                p.fillRect(box, qxp::presColor(hwnd_, PP_BACKGROUNDCOLOR, kBackground));
                p.setPen(qxp::presColor(hwnd_, PP_FOREGROUNDCOLOR, Qt::black));
                p.drawText(box, Qt::AlignCenter, text);
            }
            break;
        }
        case SS_BITMAP: {
            HBITMAP hbm = 0;
            {
                std::lock_guard<std::mutex> guard(gLock);
                auto it = gBitmaps.find(hwnd_);
                if (it != gBitmaps.end())
                    hbm = it->second;
            }
            const QImage img = hbm ? qxp::bitmapImage(hbm) : QImage();
            // Centred; a bitmap larger than the window gets negative offsets and loses about the
            // same on both sides.
            if (!img.isNull())
                p.drawImage((width() - img.width()) / 2, (height() - img.height()) / 2, img);
            break;
        }
        default: break;
        }
    }

private:
    HWND hwnd_;
};

void repaint(HWND hwnd)
{
    if (QWidget *w = qxp::windowWidget(hwnd))
        w->update();
}

MRESULT fnStatic(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: {
        const auto *cs = static_cast<const CREATESTRUCT *>(PVOIDFROMMP(mp2));
        if (cs && (cs->flStyle & 0x000Fu) == SS_BITMAP && cs->pszText && cs->pszText[0] == '#') {
            char *end = nullptr;
            const unsigned long id = std::strtoul(cs->pszText + 1, &end, 10);
            HBITMAP hbm = 0;
            // Digits must fill the rest of the text: "#12" loads 12, while "#" and "#12x" load
            // nothing and the window shows its background alone.
            if (*end == 0 && end != cs->pszText + 1) {
                const HPS hps = WinGetPS(hwnd);
                hbm = hps ? GpiLoadBitmap(hps, 0, static_cast<ULONG>(id), 0, 0) : 0;
                if (hps)
                    WinReleasePS(hps);
            }
            if (hbm) {
                std::lock_guard<std::mutex> guard(gLock);
                gBitmaps[hwnd] = hbm;
            }
        }
        return MRFROMLONG(FALSE);
    }
    case WM_DESTROY: {
        HBITMAP hbm = 0;
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gBitmaps.find(hwnd);
            if (it != gBitmaps.end()) {
                // Taken out of the map before the delete, so a later paint finds no entry instead
                // of a dead handle.
                hbm = it->second;
                gBitmaps.erase(it);
            }
        }
        if (hbm)
            GpiDeleteBitmap(hbm);
        return nullptr;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

namespace qxp {

void registerStaticClass()
{
    WindowClassHooks hooks;
    hooks.createWidget = [](HWND hwnd, QWidget *parent) -> QWidget * { return new StaticWidget(hwnd, parent); };
    hooks.setText = [](HWND hwnd, const std::string &) { repaint(hwnd); };
    registerWidgetClass(WC_STATIC, fnStatic, 0, 0, hooks);
}

}  // namespace qxp
