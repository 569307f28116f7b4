// Pointers loaded from the registered RT_POINTER images, and window icons.
#include "pm.h"

#include "lasterror.h"
#include "resource.h"
#include "wininternal.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <map>
#include <mutex>

namespace {

struct Pointers {
    std::mutex lock;
    std::map<HPOINTER, QImage> images;
    HPOINTER next = 0x50000001u;
};

Pointers &pointers()
{
    static Pointers p;
    return p;
}

}  // namespace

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
    if (p.images.erase(hptr) == 0) {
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
        Pointers &p = pointers();
        std::lock_guard<std::mutex> guard(p.lock);
        auto it = p.images.find(hptr);
        if (it == p.images.end()) {
            setLastError(PMERR_INV_PARAMETER);
            return MRFROMLONG(FALSE);
        }
        image = it->second;
    }
    QWidget *widget = toolkitThread() ? windowWidget(hwnd) : nullptr;
    if (!widget || !widget->isWindow())
        return MRFROMLONG(FALSE);
    widget->setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    return MRFROMLONG(TRUE);
}
