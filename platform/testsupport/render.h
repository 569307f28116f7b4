// Test support for drawing: windows rendered as the user sees them, saved as
// PNG, and pixel reads and comparisons in window-system coordinates.
#pragma once

#include "pm.h"

#include <QImage>

#include <string>

namespace qxt {

// hwnd with its visible children as they appear on the screen; a null image
// for a stale handle.
QImage renderWindow(HWND hwnd);
// What the screen shows of the window now: the last content the window
// system was asked to repaint, without repainting anything. A null image
// for a stale handle or a window not on the screen.
QImage screenPixels(HWND hwnd);

// renderWindow saved as a PNG file; false when either step fails.
bool renderWindowToPng(HWND hwnd, const std::string &path);

// Copies of the pixels behind a window's backing image and a bitmap handle;
// null images for stale handles or a window without an image.
QImage windowPixels(HWND hwnd);
QImage bitmapPixels(HBITMAP hbm);

// The colour (without alpha) of pixel (x, y) counted from the lower left;
// 0xFFFFFFFF outside the image.
QRgb pixelAt(const QImage &img, LONG x, LONG y);

// Result of a comparison: how many pixels differ, and the first of them.
struct Mismatch {
    long count = 0;
    POINTL at{0, 0};  // in the compared image
    QRgb got = 0;
    QRgb want = 0;
    std::string describe() const;
};

// Compares the rectangle rc of img (lower-left coordinates, exclusive upper
// right) with the same-sized part of want whose lower left is wantLowerLeft.
// Pixels outside either image count as differing.
Mismatch compareRect(const QImage &img, const RECTL &rc, const QImage &want, POINTL wantLowerLeft);
// The same for a window's image and a bitmap handle.
Mismatch compareWindowWithBitmap(HWND hwnd, const RECTL &rc, HBITMAP hbm, POINTL bitmapLowerLeft);

// Registers img, encoded as PNG, as bitmap resource id; the encoded bytes
// live to the end of the process, as embedded data does.
bool registerBitmap(ULONG id, const QImage &img);

}  // namespace qxt
