// The external mixer: the mixer button brings the window whose window-list
// title is ExtMixerTask forward, or starts ExtMixer as a detached session
// with no arguments, or says why it could not; and the window-list picker.
#include "pm.h"

#include "genoptions.h"
#include "msgboxdouble.h"
#include "player.h"
#include "resid.h"
#include "sessionrecord.h"
#include "settings.h"
#include "templates.h"
#include "testdir.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// LeakSanitizer calls this function by its name, hence the C linkage. Leaks whose call stack
// passes through libfontconfig.so are then not reported.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using qxtest::SessionRecord;

// Calls HandleMixer without the real main window: plain frames stand in for it and for the other
// programs, and GenOptions is filled directly. The outcome is read from the active window, the
// recorded boxes or the session records.
class Mixer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qxt::testHab();
        qxt::testQueue();
        WinRegisterGraphicButton();  // the standard classes
        RegisterTemplates();
    }
    void SetUp() override
    {
        dir = qxtest::TestCaseDir();
        records = dir + "/records";
        std::filesystem::create_directories(records);
        // Set before a test starts anything, so that a started program can inherit it and leave
        // its record where the test looks.
        setenv("QX_RECORD_DIR", records.c_str(), 1);
        // Created before any other frame, so that it is the first entry of the window list, which
        // both the search and the picker pass over.
        hwndMain = frame("Quavix");
        aulShared[0] = hwndMain;
        // Points into this fixture, so TearDown has to reset it before the array goes.
        SharedHwnd = aulShared;
        qxtest::boxes.clear();
        setStrings(QX_SESSION_RECORDER, "");
    }
    void TearDown() override
    {
        // Newest first; some tests have already destroyed frames of their own, hence the check.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (WinIsWindow(0, *it))
                WinDestroyWindow(*it);
        qxt::pumpIdle();
        SharedHwnd = nullptr;
        setStrings(nullptr, nullptr);
    }
    // The fields own heap strings, so the old ones are freed and the new ones copied. Null and ""
    // are different cases for the tests and stay apart.
    static void setStrings(const char *mixer, const char *task)
    {
        free(GenOptions.ExtMixer);
        free(GenOptions.ExtMixerTask);
        GenOptions.ExtMixer = mixer ? strdup(mixer) : nullptr;
        GenOptions.ExtMixerTask = task ? strdup(task) : nullptr;
    }
    HWND frame(const char *title, bool visible = true)
    {
        // FCF_TASKLIST gives the frame its entry in the window list; without it no title could be
        // found there.
        FRAMECDATA fc{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SYSMENU | FCF_TASKLIST, 0, 0};
        const HWND h = WinCreateWindow(HWND_DESKTOP, WC_FRAME, title, 0, 0, 0, 0, 0, 0, HWND_TOP, 0, &fc, nullptr);
        WinSetWindowPos(h, HWND_TOP, 100, 200, 300, 200, SWP_MOVE | SWP_SIZE | (visible ? SWP_SHOW : 0));
        made.push_back(h);
        return h;
    }
    // The full text expected in the error box; a return code of 2 ends it with "returned 2".
    static std::string box(APIRET rc)
    {
        return "Error starting Mixer process!\nDosStartSession returned " + std::to_string(rc);
    }
    std::string missing() const { return dir + "/no-such-mixer"; }

    ULONG aulShared[256] = {};
    HWND hwndMain = 0;
    std::vector<HWND> made;
    std::string dir, records;
};

// The first press has an empty title, from SetUp, and the second a null one; both must go straight
// to starting the program.
TEST_F(Mixer, WithoutATitleEveryPressStartsTheProgramDetachedWithoutArguments)
{
    HandleMixer();
    setStrings(QX_SESSION_RECORDER, nullptr);
    HandleMixer();
    const std::vector<SessionRecord> got = qxtest::AwaitSessionRecords(records, 2);
    ASSERT_EQ(got.size(), 2u);
    for (const SessionRecord &r : got) {
        // argc counts the program's own name, so 1 means no arguments.
        EXPECT_EQ(r["argc"], "1");
        EXPECT_EQ(r["argv0"], QX_SESSION_RECORDER);
        // Detached means neither a child of this process nor a member of its session, with its
        // output going to /dev/null.
        EXPECT_NE(r.number("ppid"), static_cast<long>(getpid()));
        EXPECT_NE(r.number("sid"), static_cast<long>(getsid(0)));
        EXPECT_EQ(r["fd1"], "/dev/null");
    }
    EXPECT_TRUE(qxtest::boxes.empty());
}

TEST_F(Mixer, RunningMixerWithTheExactTitleIsFocusedAndNothingStarts)
{
    // Were anything started, the missing program would say so in a box.
    const HWND hwndMixer = frame("Mixer");
    const HWND hwndOther = frame("Queue View");
    // Another window has to be active first, or the mixer, if active already, would pass without
    // being brought forward.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, hwndOther));
    ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryActiveWindow(HWND_DESKTOP) == hwndOther; }));
    setStrings(missing().c_str(), "Mixer");
    HandleMixer();
    EXPECT_TRUE(qxt::pumpUntil([&] { return WinQueryActiveWindow(HWND_DESKTOP) == hwndMixer; }));
    EXPECT_TRUE(qxtest::boxes.empty());
}

TEST_F(Mixer, OfTwoEqualTitlesTheLastListedIsFocused)
{
    const HWND hwndEarlier = frame("Mixer");
    const HWND hwndLater = frame("Mixer");
    // Starts from the earlier of the two: choosing it would change nothing and the wait below
    // would run out.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, hwndEarlier));
    ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryActiveWindow(HWND_DESKTOP) == hwndEarlier; }));
    setStrings(missing().c_str(), "Mixer");
    HandleMixer();
    EXPECT_TRUE(qxt::pumpUntil([&] { return WinQueryActiveWindow(HWND_DESKTOP) == hwndLater; }));
    EXPECT_TRUE(qxtest::boxes.empty());
}

TEST_F(Mixer, TitleThatIsNotExactlyListedStartsTheProgram)
{
    frame("Mixer");
    // "Quavix" is the first entry, the program's own main window, never a mixer.
    for (const char *task : {"mixer", "MIXER", "Mixer ", "Mixe", "Quavix"}) {
        qxtest::boxes.clear();
        setStrings(missing().c_str(), task);
        HandleMixer();
        ASSERT_EQ(qxtest::boxes.size(), 1u) << task;
        EXPECT_EQ(qxtest::boxes[0].text, box(ERROR_FILE_NOT_FOUND)) << task;
    }
    // And the program really runs.
    setStrings(QX_SESSION_RECORDER, "mixer");
    HandleMixer();
    const std::vector<SessionRecord> got = qxtest::AwaitSessionRecords(records, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["argc"], "1");
}

TEST_F(Mixer, ProgramThatCannotStartShowsTheCodeEveryPress)
{
    const std::string folder = dir + "/folder";
    std::filesystem::create_directories(folder);
    const std::string text = dir + "/notes";
    ASSERT_TRUE(qxtest::WriteFile(text, "not a program\n"));
    // Made executable, so that the start fails over the content of the file and not over its
    // permissions.
    chmod(text.c_str(), 0755);
    const struct {
        std::string program;
        APIRET rc;
    } cases[] = {{missing(), 2}, {dir + "/no-folder/mixer", 3}, {folder, 5}, {text, 193}};
    for (const auto &c : cases) {
        qxtest::boxes.clear();
        setStrings(c.program.c_str(), "");
        HandleMixer();
        // A second press must try again and report again, so each case leaves two equal boxes.
        HandleMixer();
        ASSERT_EQ(qxtest::boxes.size(), 2u) << c.program;
        for (const qxtest::Box &b : qxtest::boxes) {
            EXPECT_EQ(b.text, box(c.rc)) << c.program;
            EXPECT_EQ(b.caption, "Quavix: Error!");
            EXPECT_EQ(b.owner, hwndMain);
            EXPECT_EQ(b.style, MB_OK | MB_MOVEABLE);
        }
    }
    EXPECT_TRUE(qxtest::SessionRecords(records).empty());
    EXPECT_STREQ(GenOptions.ExtMixer, text.c_str());  // the settings stay as they were
}

// The picker, loaded modeless so that the test can work it.
class TaskList : public Mixer {
protected:
    void TearDown() override
    {
        // The dialog goes before its owner, the main frame, which the base class destroys. A
        // dismissed dialog is hidden but still exists, so it needs this too.
        if (hwndDlg && WinIsWindow(0, hwndDlg))
            WinDestroyWindow(hwndDlg);
        Mixer::TearDown();
    }
    void open()
    {
        // Returns at once, without a modal loop, so the test itself sends the dialog its messages.
        hwndDlg = WinLoadDlg(HWND_DESKTOP, hwndMain, fnTaskList, 0, IDD_TASKLIST, nullptr);
        ASSERT_NE(hwndDlg, 0u);
    }
    std::vector<std::string> items() const
    {
        std::vector<std::string> out;
        const LONG n = LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDC_TASK_LIST, LM_QUERYITEMCOUNT, 0, 0));
        for (LONG i = 0; i < n; ++i) {
            char text[80] = "";
            WinSendDlgItemMsg(hwndDlg, IDC_TASK_LIST, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof text), MPFROMP(text));
            out.push_back(text);
        }
        return out;
    }
    LONG selected() const
    {
        return static_cast<LONG>(
            LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDC_TASK_LIST, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0)));
    }
    void press(USHORT id) { WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)); }
    // Alongside two ordinary titles, one frame is hidden and one has no title, and neither may be
    // offered. The last title ends in a character of two bytes in UTF-8.
    void fill()
    {
        frame("Alpha");
        frame("Hidden", false);
        frame("");
        frame("Beta \xc3\x9c");
    }
    HWND hwndDlg = 0;
};

TEST_F(TaskList, OffersTheVisibleTitlesLastFirstWithoutTheFirstEntry)
{
    fill();
    open();
    EXPECT_EQ(items(), (std::vector<std::string>{"Beta \xc3\x9c", "Alpha"}));
    // The top item is selected from the start, so Select works without a choice being made first.
    EXPECT_EQ(selected(), 0);
}

TEST_F(TaskList, SelectStoresTheSelectedTitleExactly)
{
    fill();
    setStrings(QX_SESSION_RECORDER, "old");
    open();
    press(IDC_TASK_SELECT);
    EXPECT_STREQ(GenOptions.ExtMixerTask, "Beta \xc3\x9c");
    // "Beta " is 5 bytes and the last character 2, so 7 shows that nothing was cut off or added.
    EXPECT_EQ(std::strlen(GenOptions.ExtMixerTask), 7u);
    EXPECT_FALSE(WinIsWindowVisible(hwndDlg));  // dismissed
}

TEST_F(TaskList, EnterOnTheListStoresTheSelectedTitle)
{
    fill();
    open();
    // The newest frame is listed first, so index 1 is "Alpha". Moving off the preselected item
    // shows that the selection decides what is stored.
    WinSendDlgItemMsg(hwndDlg, IDC_TASK_LIST, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
    // The notification that a list box gives its owner for Enter or a double click, sent here by
    // hand.
    WinSendMsg(hwndDlg, WM_CONTROL, MPFROM2SHORT(IDC_TASK_LIST, LN_ENTER),
               MPFROMHWND(WinWindowFromID(hwndDlg, IDC_TASK_LIST)));
    EXPECT_STREQ(GenOptions.ExtMixerTask, "Alpha");
    EXPECT_FALSE(WinIsWindowVisible(hwndDlg));
}

TEST_F(TaskList, CancelAndAnEmptyListLeaveTheTitleAlone)
{
    fill();
    setStrings(QX_SESSION_RECORDER, "old");
    open();
    press(IDC_TASK_CANCEL);
    EXPECT_STREQ(GenOptions.ExtMixerTask, "old");
    EXPECT_FALSE(WinIsWindowVisible(hwndDlg));
    // Destroyed here because open() overwrites the handle, and TearDown would then miss this
    // dialog.
    WinDestroyWindow(hwndDlg);

    // Nothing but the main window: nothing to offer, and Select changes nothing.
    for (size_t i = 1; i < made.size(); ++i)
        WinDestroyWindow(made[i]);
    open();
    EXPECT_TRUE(items().empty());
    // The same button that stores a title when the list has one; with no selection it must just
    // dismiss the dialog.
    press(IDC_TASK_SELECT);
    EXPECT_STREQ(GenOptions.ExtMixerTask, "old");
    EXPECT_FALSE(WinIsWindowVisible(hwndDlg));
}

}  // namespace
