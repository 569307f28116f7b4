// A decorated dialog from a template under a window manager (openbox): what
// lies inside its decorations is the template's size, also for the first
// decorated window of the program, whose decorations are not known until the
// manager has shown it.
#include "pm.h"

#include "xdesktop.h"

#include <gtest/gtest.h>

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libQt6XcbQpa.so\nleak:libxcb\nleak:libX11\n";
}

namespace {

constexpr ULONG kDlg = 7100;
constexpr ULONG kTop = 7101;     // a text along the template's top edge
constexpr ULONG kBottom = 7102;  // and one along its bottom edge

const DLGTITEM kItems[] = {
    {WC_STATIC, kTop, "top", 0, 72, 100, 8, WS_VISIBLE | SS_TEXT, nullptr},
    {WC_STATIC, kBottom, "bottom", 0, 0, 100, 8, WS_VISIBLE | SS_TEXT, nullptr},
};
const DLGTEMPLATE kTemplate = {
    kDlg, 20, 20, 100, 80, WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR | FCF_SYSMENU, "Decorated", nullptr, 850, 2, kItems};

TEST(ManagedDialog, TheFirstDecoratedDialogKeepsItsTemplateInsideAndItsItemsInView)
{
    xdesk::StartManagedDesktop("wmdialog");
    ASSERT_TRUE(WinRegisterDlgTemplate(kDlg, &kTemplate));
    const HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, 0, kDlg, nullptr);
    ASSERT_TRUE(dlg);
    // The manager decorates the window once it maps it.
    RECTL inner{};
    ASSERT_TRUE(qxt::pumpUntil(
        [&] {
            WinQueryWindowRect(dlg, &inner);
            RECTL outer = inner;
            WinCalcFrameRect(dlg, &inner, TRUE);
            return inner.yTop < outer.yTop;
        },
        10000));
    LONG cx = 100, cy = 80;
    ASSERT_TRUE(WinDlgUnitsToPixels(kDlg, &cx, &cy));
    EXPECT_EQ(inner.xRight - inner.xLeft, cx);
    EXPECT_EQ(inner.yTop - inner.yBottom, cy);
    // Both items lie inside the decorations, where the template put them.
    for (ULONG id : {kTop, kBottom}) {
        SWP swp{};
        ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(dlg, id), &swp));
        EXPECT_GE(swp.y, inner.yBottom) << id;
        EXPECT_LE(swp.y + swp.cy, inner.yTop) << id;
    }
    WinDestroyWindow(dlg);
}

}  // namespace
