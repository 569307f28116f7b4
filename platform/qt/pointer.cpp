// Pointers loaded from the registered RT_POINTER images, the system's own
// pointers, and window icons.
#include "pointer.h"

#include "lasterror.h"
#include "resource.h"
#include "wininternal.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <map>
#include <mutex>
#include <set>

namespace {

constexpr int kPointerSize = 32;

struct Pointers {
    std::mutex lock;
    std::map<HPOINTER, QImage> images;
    std::map<LONG, HPOINTER> system;  // by SPTR_ id; never destroyed
    std::set<HPOINTER> systemHandles;
    HPOINTER next = 0x50000001u;
};

Pointers &pointers()
{
    static Pointers p;
    return p;
}

QImage blank()
{
    QImage img(kPointerSize, kPointerSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A sheet with a folded corner, for a style that has no file icon.
QImage drawnFile()
{
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    sheet.moveTo(7, 2);
    sheet.lineTo(19, 2);
    sheet.lineTo(26, 9);
    sheet.lineTo(26, 29);
    sheet.lineTo(7, 29);
    sheet.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({QPointF(19, 2), QPointF(19, 9), QPointF(26, 9)}));
    for (int y = 13; y <= 25; y += 4)
        p.drawLine(10, y, 23, y);
    return img;
}

QImage drawnArrow()
{
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF arrow({QPointF(1, 1), QPointF(1, 22), QPointF(6, 17), QPointF(10, 26), QPointF(13, 25),
                           QPointF(9, 16), QPointF(16, 16)});
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    return img;
}

// The picture of a system pointer; a null image for an id we do not have.
QImage systemImage(LONG id)
{
    switch (id) {
    case SPTR_ARROW: return drawnArrow();
    case SPTR_FILE: {
        // The style's own file icon, as the desktop's file manager shows it.
        if (qxp::toolkitThread() && QApplication::style()) {
            const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
            const QImage img =
                icon.pixmap(kPointerSize, kPointerSize).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (!img.isNull())
                return img;
        }
        return drawnFile();
    }
    default: return QImage();
    }
}

}  // namespace

namespace qxp {

QImage pointerImage(HPOINTER hptr)
{
    Pointers &p = pointers();
    std::lock_guard<std::mutex> guard(p.lock);
    auto it = p.images.find(hptr);
    return it == p.images.end() ? QImage() : it->second;
}

}  // namespace qxp

HPOINTER WinQuerySysPointer(HWND, LONG lId, BOOL fCopy)
{
    Pointers &p = pointers();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        auto it = p.system.find(lId);
        if (it != p.system.end() && !fCopy)
            return it->second;
    }
    // Drawn outside the lock: the style may want the toolkit's own locks.
    QImage image = systemImage(lId);
    if (image.isNull()) {
        qxp::setLastError(PMERR_INV_PARAMETER);
        return NULLHANDLE;
    }
    std::lock_guard<std::mutex> guard(p.lock);
    if (!fCopy) {
        auto it = p.system.find(lId);
        if (it != p.system.end())
            return it->second;  // another thread was first
    }
    const HPOINTER h = p.next++;
    p.images[h] = std::move(image);
    if (!fCopy) {
        p.system[lId] = h;
        p.systemHandles.insert(h);
    }
    return h;
}

HPOINTER WinLoadPointer(HWND, HMODULE hmod, ULONG idPointer)
{
    if (hmod != NULLHANDLE) {
        qxp::setLastError(PMERR_RESOURCE_NOT_FOUND);
        return NULLHANDLE;
    }
    QImage image = qxp::resourceImage(RT_POINTER, idPointer);
    if (image.isNull())
        return NULLHANDLE;
    Pointers &p = pointers();
    std::lock_guard<std::mutex> guard(p.lock);
    const HPOINTER h = p.next++;
    p.images[h] = std::move(image);
    return h;
}

BOOL WinDestroyPointer(HPOINTER hptr)
{
    Pointers &p = pointers();
    std::lock_guard<std::mutex> guard(p.lock);
    // The system's pointers are the system's: a copy is the caller's to destroy.
    if (p.systemHandles.count(hptr) || p.images.erase(hptr) == 0) {
        qxp::setLastError(PMERR_INV_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// WM_SETICON's default handling: a top-level window shows the pointer as its
// icon; 0 clears it. The icon keeps its own copy of the image.
MRESULT qxpSetWindowIcon(HWND hwnd, HPOINTER hptr)
{
    using namespace qxp;
    if (auto r = callOnOwner(hwnd, [&] { return qxpSetWindowIcon(hwnd, hptr); }))
        return *r;
    QImage image;
    if (hptr) {
        image = pointerImage(hptr);
        if (image.isNull()) {
            setLastError(PMERR_INV_PARAMETER);
            return MRFROMLONG(FALSE);
        }
    }
    QWidget *widget = toolkitThread() ? windowWidget(hwnd) : nullptr;
    if (!widget || !widget->isWindow())
        return MRFROMLONG(FALSE);
    widget->setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    return MRFROMLONG(TRUE);
}
