// The window list where there is no X display (the offscreen platform): the
// program's own top-level windows with a title, its oldest window first.
#include "pm.h"

#include "xdesktop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using xdesk::Frame;
using xdesk::SwitchList;

class OwnSwitchList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xdesk::StartToolkitOffscreen(); }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (WinIsWindow(0, *it))
                WinDestroyWindow(*it);
        qxt::pumpIdle();
    }
    HWND frame(const char *title, bool visible = true)
    {
        made.push_back(Frame(title, visible));
        return made.back();
    }
    std::vector<HWND> made;
};

TEST_F(OwnSwitchList, OldestWindowFirstThenTheTitledOnesInTheOrderMade)
{
    const HWND main = frame("");  // the main window has no title bar: it comes first all the same
    const HWND alpha = frame("Alpha");
    frame("");
    const HWND hidden = frame("Hidden", false);
    const HWND beta = frame("Beta");
    WinSetWindowPos(alpha, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);  // the stacking order does not count

    const std::vector<SWCNTRL> list = SwitchList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(WinQuerySwitchList(0, nullptr, 0), 4u);
    const struct {
        HWND hwnd;
        const char *title;
        ULONG visibility;
    } want[] = {{main, "", SWL_VISIBLE},
                {alpha, "Alpha", SWL_VISIBLE},
                {hidden, "Hidden", SWL_INVISIBLE},
                {beta, "Beta", SWL_VISIBLE}};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].hwnd, want[i].hwnd) << i;
        EXPECT_STREQ(list[i].szSwtitle, want[i].title) << i;
        EXPECT_EQ(list[i].uchVisibility, want[i].visibility) << i;
        EXPECT_EQ(list[i].idProcess, static_cast<PID>(getpid())) << i;
    }

    // The next oldest takes the first place once the oldest is gone.
    WinDestroyWindow(main);
    const std::vector<SWCNTRL> after = SwitchList();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].hwnd, alpha);
    EXPECT_EQ(after[2].hwnd, beta);
}

TEST_F(OwnSwitchList, ShortBlockTakesWhatFits)
{
    frame("Quavix");
    frame("One");
    frame("Two");
    std::vector<unsigned char> block(sizeof(HSWITCH) + 2 * sizeof(SWENTRY) + sizeof(SWENTRY) / 2);
    auto *swb = reinterpret_cast<PSWBLOCK>(block.data());
    EXPECT_EQ(WinQuerySwitchList(0, swb, static_cast<ULONG>(block.size())), 2u);
    EXPECT_EQ(swb->cswentry, 2u);
    EXPECT_STREQ(swb->aswentry[0].swctl.szSwtitle, "Quavix");
    swb->cswentry = 77;
    EXPECT_EQ(WinQuerySwitchList(0, swb, sizeof(HSWITCH)), 0u);  // room for the count alone
    EXPECT_EQ(swb->cswentry, 0u);
    EXPECT_EQ(WinQuerySwitchList(0, swb, 2), 0u);
}

TEST_F(OwnSwitchList, LongTitlesAreCutBetweenCharacters)
{
    frame("Quavix");
    const std::string utf8 = std::string(62, 'a') + "\xc3\xa9" + "tail";    // 'é' would straddle byte 63
    const std::string latin1 = std::string(62, 'b') + "\xe9\xe9" + "tail";  // not UTF-8: every byte a character
    frame(utf8.c_str());
    frame(latin1.c_str());
    const std::vector<SWCNTRL> list = SwitchList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::string(list[1].szSwtitle), std::string(62, 'a'));
    EXPECT_EQ(std::string(list[2].szSwtitle), latin1.substr(0, MAXNAMEL + 3));
}

TEST_F(OwnSwitchList, UnknownHandlesOfTheDesktopRangeTakeNoFocus)
{
    const HWND own = frame("Quavix");
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, 0xC0000001u));
    EXPECT_FALSE(WinIsWindow(0, 0xC0000001u));
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, own));
}

}  // namespace
