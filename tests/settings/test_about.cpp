// The About page (IDD_ABOUT with fnAbout) on the offscreen platform: its two
// version lines, and a screenshot of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine.h"
#include "pm.h"
#include "render.h"
#include "resid.h"
#include "resources.h"
#include "settings.h"
#include "testdir.h"
#include "winloop.h"

HAB hab = 0;

namespace {

// The system's libmikmod's version as its package gives it ("3.3.11").
std::string PackageVersion()
{
    FILE *p = popen("pkg-config --modversion libmikmod", "r");
    if (!p)
        return "";
    char buf[64] = "";
    if (!fgets(buf, sizeof buf, p))
        buf[0] = 0;
    pclose(p);
    std::string v(buf);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

std::string ItemText(HWND hwnd, ULONG id)
{
    char buf[100] = "";
    WinQueryDlgItemText(hwnd, id, sizeof buf, buf);
    return buf;
}

class AboutPage : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        RegisterResources();
    }
    static void TearDownTestSuite()
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    static HMQ hmq;
};
HMQ AboutPage::hmq = 0;

TEST_F(AboutPage, ShowsTheProgramsAndTheEnginesVersions)
{
    const std::string package = PackageVersion();
    ASSERT_FALSE(package.empty()) << "pkg-config knows no libmikmod";
    HWND hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, fnAbout, 0, IDD_ABOUT, nullptr);
    ASSERT_NE(hwnd, 0u);
    qxt::pumpIdle();
    EXPECT_EQ(ItemText(hwnd, IDC_ABOUT_VERSION), "Version 1.0");
    // The engine host's libmikmod, which plays the songs.
    EXPECT_EQ(ItemText(hwnd, IDC_ABOUT_ENGINE), "MikMod2.dll Version " + package);
    EXPECT_EQ(ItemText(hwnd, IDC_ABOUT_NAME), "Quavix");
    const std::string png = qxtest::TempDir() + "/about.png";
    EXPECT_TRUE(qxt::renderWindowToPng(hwnd, png)) << png;
    WinDestroyWindow(hwnd);
}

}  // namespace
