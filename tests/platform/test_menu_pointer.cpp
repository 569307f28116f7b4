// Pointers from registered images and window icons set with WM_SETICON.
#include "pm.h"
#include "qt/pointer.h"
#include "qt/wininternal.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QWidget>

namespace {

// A 32 x 32 pointer image: opaque red with a transparent corner.
const QByteArray &pointerPng()
{
    // The initialiser runs on the first call alone, and later calls return the same bytes, so each
    // test registers an identical image.
    static const QByteArray bytes = [] {
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(qRgba(200, 10, 10, 255));
        img.setPixel(0, 0, qRgba(0, 0, 0, 0));
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        // PNG is lossless and keeps the alpha channel, which is what lets the icon test compare
        // exact pixel values after decoding.
        img.save(&buf, "PNG");
        return out;
    }();
    return bytes;
}

// Gives each test a visible top-level window and a child inside it. The window class is registered
// once for the suite, before the first SetUp, because WinCreateWindow finds it by name.
class Pointers : public ::testing::Test {
protected:
    void SetUp() override
    {
        qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        const QByteArray &png = pointerPng();
        // This runs before each test with the same id, so registering 816 again must succeed too.
        ASSERT_TRUE(WinRegisterResource(RT_POINTER, 816, reinterpret_cast<const BYTE *>(png.constData()),
                                        static_cast<ULONG>(png.size())));
        top = WinCreateWindow(HWND_DESKTOP, "QXTestPointerWnd", "", WS_VISIBLE, 10, 10, 100, 80, 0, HWND_TOP, 1,
                              nullptr, nullptr);
        ASSERT_NE(top, NULLHANDLE);
        child =
            WinCreateWindow(top, "QXTestPointerWnd", "", WS_VISIBLE, 1, 1, 10, 10, top, HWND_TOP, 2, nullptr, nullptr);
        qxt::pumpIdle();
    }
    void TearDown() override
    {
        WinDestroyWindow(top);
        qxt::pumpIdle();
    }
    static void SetUpTestSuite()
    {
        qxt::testHab();
        qxt::testQueue();
        WinRegisterClass(0, "QXTestPointerWnd", WinDefWindowProc, 0, 0);
    }
    HWND top = 0, child = 0;
};

TEST_F(Pointers, SetIconShowsThePointerImageOnTheWindow)
{
    const HPOINTER ptr = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 816);
    ASSERT_NE(ptr, NULLHANDLE);
    // The empty icon is the baseline: an icon found later can only have come from the message.
    EXPECT_TRUE(qxp::windowWidget(top)->windowIcon().isNull());
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(top, WM_SETICON, MPFROMLONG(ptr), MPVOID)));
    const QIcon icon = qxp::windowWidget(top)->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // ARGB32 is not premultiplied, so its pixels compare directly with qRgba values. Pixel (10,
    // 10) lies in the red area and (0, 0) is the one transparent pixel; only its alpha is checked,
    // as its colour has no visible meaning.
    const QImage shown = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixel(10, 10), qRgba(200, 10, 10, 255));
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);

    // The icon keeps its image after the pointer goes.
    EXPECT_TRUE(WinDestroyPointer(ptr));
    EXPECT_FALSE(qxp::windowWidget(top)->windowIcon().isNull());
    // 0 clears the icon.
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(top, WM_SETICON, MPVOID, MPVOID)));
    EXPECT_TRUE(qxp::windowWidget(top)->windowIcon().isNull());
}

TEST_F(Pointers, UnknownPointersAndWindowsFailSoftly)
{
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 4242), NULLHANDLE);
    // Id 816 loads from module NULLHANDLE, so the failure here comes from the module handle 9
    // alone.
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 9, 816), NULLHANDLE);
    const HPOINTER a = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 816);
    const HPOINTER b = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 816);
    ASSERT_NE(a, NULLHANDLE);
    // Each load gives a handle of its own, so destroying a must leave b alive until the end of the
    // test.
    EXPECT_NE(a, b);
    EXPECT_TRUE(WinDestroyPointer(a));
    EXPECT_FALSE(WinDestroyPointer(a));
    // A destroyed handle must be refused, and not be taken for 0, which would clear the icon and
    // report success.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(top, WM_SETICON, MPFROMLONG(a), MPVOID)));
    EXPECT_TRUE(qxp::windowWidget(top)->windowIcon().isNull());
    // Only top-level windows have icons.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(child, WM_SETICON, MPFROMLONG(b), MPVOID)));
    EXPECT_TRUE(WinDestroyPointer(b));
}

TEST_F(Pointers, TheSystemFilePointerIsSharedAndNotTheCallersToDestroy)
{
    const HPOINTER file = WinQuerySysPointer(HWND_DESKTOP, SPTR_FILE, FALSE);
    ASSERT_NE(file, NULLHANDLE);
    EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, SPTR_FILE, FALSE), file);
    // A file-sized picture with something on it.
    const QImage img = qxp::pointerImage(file);
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), 16);
    EXPECT_GE(img.height(), 16);
    // Counts the pixels that are not fully transparent. For a 16 x 16 picture of 256 pixels, the
    // count must lie above 32 and below 256.
    int opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            opaque += qAlpha(img.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(opaque, img.width() * img.height() / 8);
    EXPECT_LT(opaque, img.width() * img.height()) << "a file's shape, not a filled square";

    // The shared handle refuses to be destroyed, and its image must still be there for the icon
    // set below.
    EXPECT_FALSE(WinDestroyPointer(file));
    EXPECT_FALSE(qxp::pointerImage(file).isNull());
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(top, WM_SETICON, MPFROMLONG(file), MPVOID)));

    // A copy is the caller's own.
    const HPOINTER copy = WinQuerySysPointer(HWND_DESKTOP, SPTR_FILE, TRUE);
    ASSERT_NE(copy, NULLHANDLE);
    EXPECT_NE(copy, file);
    // QImage compares contents, so this shows equal pictures behind two different handles.
    EXPECT_EQ(qxp::pointerImage(copy), img);
    EXPECT_TRUE(WinDestroyPointer(copy));
    EXPECT_TRUE(qxp::pointerImage(copy).isNull());

    const HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    ASSERT_NE(arrow, NULLHANDLE);
    EXPECT_NE(arrow, file);
    EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, 4242, FALSE), NULLHANDLE);
    // The whole error value is compared here, with no mask for the low 16 bits.
    EXPECT_EQ(WinGetLastError(0), static_cast<ULONG>(PMERR_INV_PARAMETER));
}

}  // namespace
