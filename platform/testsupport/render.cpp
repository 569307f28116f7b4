// Renders windows to images and compares pixels for tests.
#include "render.h"

#include "qt/bitmap.h"
#include "qt/wininternal.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <deque>
#include <mutex>

namespace qxt {

// Takes pixels from windows and bitmap handles as QImage values and compares them in lower-left
// coordinates. A picture comes from fresh painting, from the screen or from a window's backing
// image. compareRect reads both of its images through pixelAt, so the flip of y and the bounds
// check sit in one place. A failed lookup gives a null image, whose every pixel counts as outside,
// so comparing a stale window reports the whole rectangle as differing.
QImage renderWindow(HWND hwnd)
{
    QWidget *w = qxp::windowWidget(hwnd);
    if (!w)
        return QImage();
    // grab() runs the widgets' own paint code, children included, so the
    // result is what the screen shows, standard controls too.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage screenPixels(HWND hwnd)
{
    QWidget *w = qxp::windowWidget(hwnd);
    if (!w || !w->isVisible() || !QGuiApplication::primaryScreen())
        return QImage();
    QWidget *top = w->window();
    // The grab goes through the top-level window, so the widget's own corner must first be
    // expressed in that window's coordinates.
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool renderWindowToPng(HWND hwnd, const std::string &path)
{
    const QImage img = renderWindow(hwnd);
    return !img.isNull() && img.save(QString::fromStdString(path), "PNG");
}

QImage windowPixels(HWND hwnd)
{
    const QImage *img = qxp::windowImage(hwnd);
    return img ? img->copy() : QImage();
}

QImage bitmapPixels(HBITMAP hbm) { return qxp::bitmapImage(hbm); }

QRgb pixelAt(const QImage &img, LONG x, LONG y)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return 0xFFFFFFFFu;
    // QImage counts rows from the top: in an image 10 high, y = 0 reads row 9. Without alpha white
    // is 0x00FFFFFF, so no real colour equals the outside value.
    return img.pixel(x, img.height() - 1 - y) & 0x00FFFFFFu;
}

std::string Mismatch::describe() const
{
    if (count == 0)
        return "no differing pixels";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%ld differing pixels, first at (%d, %d): got #%06x, want #%06x", count, at.x, at.y,
                  got & 0xFFFFFFu, want & 0xFFFFFFu);
    return buf;
}

Mismatch compareRect(const QImage &img, const RECTL &rc, const QImage &want, POINTL wantLowerLeft)
{
    Mismatch m;
    for (LONG y = rc.yBottom; y < rc.yTop; ++y) {
        for (LONG x = rc.xLeft; x < rc.xRight; ++x) {
            const QRgb got = pixelAt(img, x, y);
            const QRgb exp = pixelAt(want, wantLowerLeft.x + (x - rc.xLeft), wantLowerLeft.y + (y - rc.yBottom));
            // Outside both images the two values are equal, so the second test is needed to count
            // such a pixel.
            if (got != exp || got == 0xFFFFFFFFu) {
                if (m.count++ == 0) {
                    m.at = POINTL{x, y};
                    m.got = got;
                    m.want = exp;
                }
            }
        }
    }
    return m;
}

Mismatch compareWindowWithBitmap(HWND hwnd, const RECTL &rc, HBITMAP hbm, POINTL bitmapLowerLeft)
{
    return compareRect(windowPixels(hwnd), rc, bitmapPixels(hbm), bitmapLowerLeft);
}

bool registerBitmap(ULONG id, const QImage &img)
{
    static std::mutex lock;
    static std::deque<QByteArray> kept;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG"))
        return false;
    // Held through the registration, so kept.back() is still this call's image when its address is
    // passed on.
    std::lock_guard<std::mutex> guard(lock);
    kept.push_back(bytes);
    return WinRegisterResource(RT_BITMAP, id, reinterpret_cast<const BYTE *>(kept.back().constData()),
                               static_cast<ULONG>(kept.back().size()));
}

}  // namespace qxt
