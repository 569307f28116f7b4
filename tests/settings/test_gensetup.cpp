// The settings notebook and its General page on the real main window: what
// the page shows, what acts at once, what it commits when it is left or the
// notebook closes, and the profile the close writes.
#include "notebook_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "filedlg_hook.h"
#include "keyboard.h"
#include "mouse.h"
#include "msglog.h"
#include "testdir.h"
#include "winloop.h"

namespace {

using nb::kGeneral;
using nb::kPlayer;
using nb::Notebook;

// The field owns a heap string, so the old one is freed and the new one copied. A null stays null,
// which the tests keep apart from an empty string.
void SetMixer(PSZ *ppsz, const char *pszText)
{
    free(*ppsz);
    *ppsz = pszText ? strdup(pszText) : nullptr;
}

// Tells whether a file was replaced by a new one, even one with the same bytes; 0 when the file
// cannot be read by stat.
ino_t Inode(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Saves a set of chosen settings, then opens the notebook and closes it with OK. Every page's
// commit must hand back the values that it was shown, or the file would differ.
TEST_F(Notebook, OkWithoutChangesRewritesTheSameProfile)
{
    SetMixer(&GenOptions.ExtMixer, "/usr/bin/mixer");
    SetMixer(&GenOptions.ExtMixerTask, "Volume Control");
    GenOptions.NewAction = 2;
    GenOptions.QueueLooping = 1;
    GenOptions.AutoPlay = 0;
    GenOptions.RandomizeQue = 1;
    md_mode = DMODE_16BITS | DMODE_SOFT_MUSIC | DMODE_INTERP | DMODE_REVERSE;
    md_device = 2;
    md_mixfreq = 22050;
    md_pansep = 64;
    md_reverb = 5;
    GenOptions.BuffSize = 17;
    GenOptions.ShareDevice = 1;
    GenOptions.UseTimeCritical = 1;
    Open();
    // Saved after Open, so the text to compare with includes whatever opening the main window
    // changed.
    SaveINI();
    const std::string before = qxtest::ReadFile(ProfilePath());
    const ino_t inoBefore = Inode(ProfilePath());
    // Guards the comparison below: two files that both lack the settings would be equal as well.
    ASSERT_NE(before.find("ExtMixerTask=\"Volume Control\""), std::string::npos) << before;
    RunSettings([&] {
        EXPECT_EQ(Text(kGeneral, IDC_GEN_MIXER), "/usr/bin/mixer");
        EXPECT_EQ(Text(kGeneral, IDC_GEN_TASK), "Volume Control");
        ClickOk();
    });
    // The store leaves a file alone that the save would not change.
    EXPECT_EQ(qxtest::ReadFile(ProfilePath()), before);
    // Equal text alone would also pass if the same content had been written to a new file and
    // moved into place.
    EXPECT_EQ(Inode(ProfilePath()), inoBefore);
    // The driver string follows the fields set above: ShareDevice 1 gives share=Y and BuffSize 17
    // gives buffer=17.
    EXPECT_STREQ(szDrvCmds, "device=0,share=Y,buffer=17");
}

// The General page as it opens, for the settings that it shows.
TEST_F(Notebook, GeneralPageShowsTheSettings)
{
    struct Case {
        LONG newAction, flags;
        const char *mixer;
    };
    // NewAction 7 belongs to none of the three radio buttons, so none may be checked. A null mixer
    // and an empty one must both show as an empty field.
    const Case cases[] = {{0, 1, nullptr}, {1, 0, "/opt/mix"}, {2, 1, ""}, {7, 0, nullptr}};
    const ULONG aidFlags[] = {IDC_GEN_AUTOPLAY,  IDC_GEN_CONFIRMDEL, IDC_GEN_BACKGROUND, IDC_GEN_LOOP,
                              IDC_GEN_AUTOCLEAR, IDC_GEN_MINIMIZED,  IDC_GEN_RANDOM,     IDC_GEN_SCROLL};
    Open();
    // The main window stays open throughout; each case changes the fields and opens the notebook
    // afresh, which must read them again.
    for (const Case &c : cases) {
        SCOPED_TRACE("NewAction " + std::to_string(c.newAction) + " flags " + std::to_string(c.flags));
        GenOptions.NewAction = c.newAction;
        GenOptions.AutoPlay = GenOptions.ConfirmDel = GenOptions.BMP_BackGround = GenOptions.QueueLooping =
            GenOptions.AutoClearQueue = GenOptions.Minimized = GenOptions.RandomizeQue = GenOptions.ScrollingText =
                c.flags;
        SetMixer(&GenOptions.ExtMixer, c.mixer);
        RunSettings([&] {
            EXPECT_EQ(Checked(kGeneral, IDC_GEN_NOQUEUE), c.newAction == 0);
            EXPECT_EQ(Checked(kGeneral, IDC_GEN_APPEND), c.newAction == 1);
            EXPECT_EQ(Checked(kGeneral, IDC_GEN_INSERT), c.newAction == 2);
            for (ULONG id : aidFlags)
                EXPECT_EQ(Checked(kGeneral, id), c.flags == 1) << id;
            // No case sets MiniView, so its box is the one that must stay clear even when all the
            // other flags are 1.
            EXPECT_FALSE(Checked(kGeneral, IDC_GEN_MINIVIEW));
            EXPECT_EQ(Text(kGeneral, IDC_GEN_MIXER), c.mixer ? c.mixer : "");
            ClickOk();
        });
        // With no radio button checked the setting stays as it was.
        EXPECT_EQ(GenOptions.NewAction, c.newAction);
    }
}

// The main window is 110 high in the normal view and 74 in mini view. Three clicks take it from
// 110 to 74, back to 110 and to 74 again, so the notebook closes with mini view on.
TEST_F(Notebook, MiniViewClickedTwiceSwitchesTheMainWindowAndBack)
{
    Open();
    ASSERT_EQ(Pos(hwnd).cy, 110);
    RunSettings([&] {
        Click(Ctl(kGeneral, IDC_GEN_MINIVIEW));
        EXPECT_EQ(Pos(hwnd).cy, 74);
        EXPECT_EQ(GenOptions.MiniView, 1);
        EXPECT_EQ(ProfileValue("MiniView"), "u32:1");  // the main window saved it
        Click(Ctl(kGeneral, IDC_GEN_MINIVIEW));
        EXPECT_EQ(Pos(hwnd).cy, 110);
        EXPECT_EQ(GenOptions.MiniView, 0);
        Click(Ctl(kGeneral, IDC_GEN_MINIVIEW));
        EXPECT_EQ(Pos(hwnd).cy, 74);
        ClickOk();
    });
    // The box acted at each click, so the commit on OK must not switch the view once more.
    EXPECT_EQ(GenOptions.MiniView, 1);
    EXPECT_EQ(ProfileValue("MiniView"), "u32:1");
    EXPECT_FALSE(Visible(ID_SETTINGS));  // still in mini view after the commit
    EXPECT_FALSE(Visible(ID_MIXER));
}

// Records what reaches the info zone while the box is clicked three times. The setting starts at
// 1, so the clicks give 0, 1, 0.
TEST_F(Notebook, ScrollingTextActsAtOnce)
{
    Open();
    qxt::MsgLog log;
    qxt::recordWindow(Item(ID_INFOZONE), log);
    RunSettings([&] {
        Click(Ctl(kGeneral, IDC_GEN_SCROLL));
        EXPECT_EQ(GenOptions.ScrollingText, 0);
        Click(Ctl(kGeneral, IDC_GEN_SCROLL));
        EXPECT_EQ(GenOptions.ScrollingText, 1);
        Click(Ctl(kGeneral, IDC_GEN_SCROLL));
        EXPECT_EQ(GenOptions.ScrollingText, 0);
        ClickOk();
    });
    // Stopped after the notebook has closed, so that a message sent by the commit on OK would be
    // in the log too.
    qxt::stopRecording(Item(ID_INFOZONE));
    const std::vector<qxt::MsgRecord> got = log.only({IZM_SETSCROLL});
    // Exactly one message for each click: the commit adds none, although it handles the same page.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(LONGFROMMP(got[0].mp1), 0u);
    EXPECT_EQ(LONGFROMMP(got[1].mp1), 1u);
    EXPECT_EQ(LONGFROMMP(got[2].mp1), 0u);
    EXPECT_EQ(ProfileValue("ScrollingText"), "u32:0");
}

TEST_F(Notebook, ClearingTheMixerHidesItsButtonAndStoresAnEmptyPath)
{
    SetMixer(&GenOptions.ExtMixer, "/usr/bin/pavucontrol");
    Open();
    ASSERT_TRUE(Visible(ID_MIXER));
    RunSettings([&] {
        // Set without the pointer or keyboard; the new text takes effect through the commit on OK.
        WinSetDlgItemText(Page(kGeneral), IDC_GEN_MIXER, "");
        ClickOk();
    });
    EXPECT_FALSE(Visible(ID_MIXER));
    ASSERT_TRUE(GenOptions.ExtMixer);
    // The field is an empty string here, not null, and the profile keeps it as a pair of quotes.
    EXPECT_STREQ(GenOptions.ExtMixer, "");
    EXPECT_EQ(ProfileValue("ExtMixer"), "\"\"");
    // The next start reads it as no mixer.
    Close();
    // The profile is closed and its handle zeroed before LoadINI, so that the settings come from
    // the file as they would at a new start.
    PrfCloseProfile(hINIFile);
    hINIFile = 0;
    LoadINI();
    // Either form counts as no mixer; the button below must be hidden for both.
    EXPECT_TRUE(GenOptions.ExtMixer == nullptr || GenOptions.ExtMixer[0] == 0);
    Open();
    EXPECT_FALSE(Visible(ID_MIXER));
}

TEST_F(Notebook, TypedMixerShowsItsButtonOutsideMiniViewOnly)
{
    // Both settings are made before Open, because the main window takes its layout from them; each
    // round closes it again for the next.
    for (LONG lMini : {0, 1}) {
        SCOPED_TRACE("MiniView " + std::to_string(lMini));
        SetMixer(&GenOptions.ExtMixer, nullptr);
        GenOptions.MiniView = lMini;
        Open();
        ASSERT_FALSE(Visible(ID_MIXER));
        RunSettings([&] {
            WinSetDlgItemText(Page(kGeneral), IDC_GEN_MIXER, "/usr/bin/alsamixer");
            WinSetDlgItemText(Page(kGeneral), IDC_GEN_TASK, "AlsaMixer");
            ClickOk();
        });
        // The text is stored and saved in both views, but mini view has no room for the button, so
        // it appears for MiniView 0 alone.
        EXPECT_EQ(Visible(ID_MIXER), lMini == 0);
        EXPECT_STREQ(GenOptions.ExtMixer, "/usr/bin/alsamixer");
        EXPECT_STREQ(GenOptions.ExtMixerTask, "AlsaMixer");
        EXPECT_EQ(ProfileValue("ExtMixer"), "\"/usr/bin/alsamixer\"");
        EXPECT_EQ(ProfileValue("ExtMixerTask"), "\"AlsaMixer\"");
        Close();
    }
}

// The Find button writes the chosen path to the field and to GenOptions in one step, unlike typed
// text, which waits for the commit.
TEST_F(Notebook, FindSetsTheFieldAtOnceAndCancelLeavesIt)
{
    const std::string dir = qxtest::TestCaseDir();
    const std::string program = dir + "/mixer program";
    ASSERT_TRUE(qxtest::WriteFile(program, "#!/bin/sh\n"));
    SetMixer(&GenOptions.ExtMixer, "/old/mixer");
    Open();
    qxt::FileDialogScript files;
    // Answers are used in order: the first click on Find gets the program, the second gets Cancel.
    files.pick({program});
    files.cancel();
    RunSettings([&] {
        Click(Ctl(kGeneral, IDC_GEN_FIND));
        EXPECT_EQ(Text(kGeneral, IDC_GEN_MIXER), program);
        ASSERT_TRUE(GenOptions.ExtMixer);
        EXPECT_EQ(std::string(GenOptions.ExtMixer), program);  // before any commit
        Click(Ctl(kGeneral, IDC_GEN_FIND));
        // After Cancel the path is the one picked before, neither emptied nor set back to
        // "/old/mixer".
        EXPECT_EQ(Text(kGeneral, IDC_GEN_MIXER), program);
        EXPECT_EQ(std::string(GenOptions.ExtMixer), program);
        ClickOk();
    });
    // Both clicks opened a dialog, so the unchanged text above comes from the cancel and not from
    // a click that did nothing.
    ASSERT_EQ(files.seen.size(), 2u);
    for (const qxt::FileDlgSeen &s : files.seen) {
        EXPECT_EQ(s.title, "Select the Mixers EXE file");
        EXPECT_EQ(s.flags, FDS_CENTER | FDS_OPEN_DIALOG);
        EXPECT_EQ(s.fullFile, "*");  // programs have no extension here
        EXPECT_NE(s.owner, 0u);
    }
    EXPECT_EQ(ProfileValue("ExtMixer"), "\"" + program + "\"");
}

// The two long folder names and "/mixer" alone make 1 + 250 + 1 + 250 + 6 = 508 characters, past
// the limit of 499 named in the message. Two folders are used because file systems commonly limit
// a single name to 255 bytes.
TEST_F(Notebook, FindRefusesAPathTheProfileCannotHold)
{
    const std::string dir = qxtest::TestCaseDir() + "/" + std::string(250, 'd') + "/" + std::string(250, 'e');
    std::filesystem::create_directories(dir);
    const std::string program = dir + "/mixer";
    ASSERT_TRUE(qxtest::WriteFile(program, "#!/bin/sh\n"));
    SetMixer(&GenOptions.ExtMixer, "/old/mixer");
    Open();
    qxt::FileDialogScript files;
    files.pick({program});
    RunSettings([&] {
        Click(Ctl(kGeneral, IDC_GEN_FIND));
        // The refused path reaches neither the field nor, as checked after the close, GenOptions.
        EXPECT_EQ(Text(kGeneral, IDC_GEN_MIXER), "/old/mixer");
        ClickOk();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Quavix: Error!");
    EXPECT_NE(boxes[0].text.find("499"), std::string::npos) << boxes[0].text;
    EXPECT_STREQ(GenOptions.ExtMixer, "/old/mixer");
}

// The click moves the check mark at once, while the stored value follows at OK. The second opening
// shows that the page is filled from that value.
TEST_F(Notebook, AppendToQueueIsStoredAndCheckedAtTheNextOpening)
{
    GenOptions.NewAction = 0;
    Open();
    RunSettings([&] {
        EXPECT_TRUE(Checked(kGeneral, IDC_GEN_NOQUEUE));
        Click(Ctl(kGeneral, IDC_GEN_APPEND));
        EXPECT_FALSE(Checked(kGeneral, IDC_GEN_NOQUEUE));
        EXPECT_EQ(GenOptions.NewAction, 0);  // not before the commit
        ClickOk();
    });
    EXPECT_EQ(GenOptions.NewAction, 1);
    EXPECT_EQ(ProfileValue("NewAction"), "u32:1");
    RunSettings([&] {
        EXPECT_TRUE(Checked(kGeneral, IDC_GEN_APPEND));
        EXPECT_FALSE(Checked(kGeneral, IDC_GEN_NOQUEUE));
        EXPECT_FALSE(Checked(kGeneral, IDC_GEN_INSERT));
        ClickOk();
    });
}

// The program's own top-level window with this title, from the window list.
HWND OwnWindow(const std::string &title)
{
    // A null buffer of size 0 asks for the number of entries alone; the second call fills a block
    // sized from it.
    const ULONG c = WinQuerySwitchList(hab, nullptr, 0);
    std::vector<char> block(sizeof(SWBLOCK) + c * sizeof(SWENTRY));
    PSWBLOCK pswb = reinterpret_cast<PSWBLOCK>(block.data());
    const ULONG n = WinQuerySwitchList(hab, pswb, static_cast<ULONG>(block.size()));
    for (ULONG i = 0; i < n; ++i)
        if (pswb->aswentry[i].swctl.szSwtitle == title)
            return pswb->aswentry[i].swctl.hwnd;
    // Also the answer while the window has not opened yet, so the callers can use it as a
    // condition to wait for.
    return 0;
}

// The window-list picker fills the title field; cancelled, the field shows
// the title as it stands.
TEST_F(Notebook, TasksPicksTheMixerWindowTitle)
{
    // The three titles differ in source: "Old Title" is stored, "typed" stands in the field, and
    // the picked one comes from the list. The checks can thus tell which of them won.
    SetMixer(&GenOptions.ExtMixerTask, "Old Title");
    Open();
    // Filled by the script that runs inside the picker, read after the click that opened the
    // picker returns.
    std::string picked;
    RunSettings([&] {
        WinSetDlgItemText(Page(kGeneral), IDC_GEN_TASK, "typed");
        // Queued before the click, because the picker runs its own modal loop inside it. That loop
        // dispatches the script, which presses Select and so lets the click return.
        Later(
            [&] {
                const HWND hwndDlg = OwnWindow("Window List");
                ASSERT_TRUE(hwndDlg) << "the picker did not open";
                const HWND hwndList = WinWindowFromID(hwndDlg, IDC_TASK_LIST);
                ASSERT_GT(LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 0u);
                char szItem[100] = "";
                WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof szItem), MPFROMP(szItem));
                // The first item is read before Select, as the expected title; it is taken to be
                // the selected one because nothing here moves the selection.
                picked = szItem;
                Click(WinWindowFromID(hwndDlg, IDC_TASK_SELECT));
            },
            [] { return OwnWindow("Window List") != 0; });
        Click(Ctl(kGeneral, IDC_GEN_TASKS));
        // Fails here if the inner script stopped early, where an empty title could otherwise match
        // an empty field.
        ASSERT_FALSE(picked.empty());
        EXPECT_EQ(Text(kGeneral, IDC_GEN_TASK), picked);
        EXPECT_EQ(std::string(GenOptions.ExtMixerTask), picked);
        // Cancelled: the field shows the title picked, over what was typed.
        WinSetDlgItemText(Page(kGeneral), IDC_GEN_TASK, "typed again");
        // Escape goes to the list, not to the dialog, and must still cancel the picker.
        Later([&] { Key(WinWindowFromID(OwnWindow("Window List"), IDC_TASK_LIST), Qt::Key_Escape); },
              [] { return OwnWindow("Window List") != 0; });
        Click(Ctl(kGeneral, IDC_GEN_TASKS));
        EXPECT_EQ(Text(kGeneral, IDC_GEN_TASK), picked);
        ClickOk();
    });
    EXPECT_EQ(ProfileValue("ExtMixerTask"), "\"" + picked + "\"");
}

// Every box of the page reaches its field and the profile.
TEST_F(Notebook, CheckBoxesCommitToTheirFields)
{
    // Ties a button to the field that it commits to and to that field's name in the profile. The
    // boxes for mini view and scrolling text are left to their own tests, as they act at the
    // click.
    struct Box {
        ULONG id;
        LONG *plField;
        const char *key;
    };
    const Box boxList[] = {
        {IDC_GEN_AUTOPLAY, &GenOptions.AutoPlay, "AutoPlay"},
        {IDC_GEN_CONFIRMDEL, &GenOptions.ConfirmDel, "ConfirmDel"},
        {IDC_GEN_BACKGROUND, &GenOptions.BMP_BackGround, "BMP_BackGround"},
        {IDC_GEN_LOOP, &GenOptions.QueueLooping, "QueueLooping"},
        {IDC_GEN_AUTOCLEAR, &GenOptions.AutoClearQueue, "AutoClearQueue"},
        {IDC_GEN_MINIMIZED, &GenOptions.Minimized, "Minimized"},
        {IDC_GEN_RANDOM, &GenOptions.RandomizeQue, "RandomizeQue"},
    };
    Open();
    for (const Box &b : boxList) {
        SCOPED_TRACE(b.key);
        // The starting values differ from box to box, so the expected result is the opposite of
        // what was there: 0 becomes 1, anything else 0.
        const LONG lBefore = *b.plField;
        RunSettings([&] {
            Click(Ctl(kGeneral, b.id));
            ClickOk();
        });
        EXPECT_EQ(*b.plField, lBefore ? 0 : 1);
        // This field is saved as a 16-bit number, the others as 32-bit ones, and the prefix in the
        // file shows it.
        const std::string prefix = b.plField == &GenOptions.RandomizeQue ? "u16:" : "u32:";
        EXPECT_EQ(ProfileValue(b.key), prefix + std::to_string(*b.plField));
    }
}

// Follows one page through two commits: the first when another page is turned to, which changes
// GenOptions but not the file, the second at the close, followed by the save.
TEST_F(Notebook, LeavingTheGeneralPageCommitsIt)
{
    GenOptions.NewAction = 1;
    GenOptions.QueueLooping = 0;
    Open();
    RunSettings([&] {
        Click(Ctl(kGeneral, IDC_GEN_INSERT));
        Click(Ctl(kGeneral, IDC_GEN_LOOP));
        EXPECT_EQ(GenOptions.NewAction, 1);
        qxt::pumpIdle();
        // Turned without a pump between: the commit leaves the whole main
        // window to be painted again, for a background that changed.
        RECTL rclUpdate{};
        // The pump above has painted everything outstanding, so an update region found after the
        // turn must come from the commit.
        EXPECT_FALSE(WinQueryUpdateRect(hwnd, &rclUpdate));
        // Finds the Player page as the one before the last. TurnTo would not do here: it pumps
        // messages afterwards, and the painting would clear the region that is to be measured.
        ULONG ulPlayer = LONGFROMMR(WinSendMsg(Book(), BKM_QUERYPAGEID, MPVOID, MPFROM2SHORT(BKA_LAST, 0)));
        ulPlayer = LONGFROMMR(WinSendMsg(Book(), BKM_QUERYPAGEID, MPFROMLONG(ulPlayer), MPFROM2SHORT(BKA_PREV, 0)));
        WinSendMsg(Book(), BKM_TURNTOPAGE, MPFROMLONG(ulPlayer), MPVOID);
        EXPECT_TRUE(WinQueryUpdateRect(hwnd, &rclUpdate));
        // 326 by 110 is the whole main window in its normal view, so a commit that invalidated
        // just a part of it would fail.
        EXPECT_EQ(rclUpdate.xRight - rclUpdate.xLeft, 326);
        EXPECT_EQ(rclUpdate.yTop - rclUpdate.yBottom, 110);
        qxt::pumpIdle();
        EXPECT_EQ(GenOptions.NewAction, 2);
        EXPECT_EQ(GenOptions.QueueLooping, 1);
        EXPECT_EQ(ProfileValue("NewAction"), "u32:1");  // saved only at the close
        // Changed again and left by the close: committed before the save.
        TurnTo(kGeneral);
        Click(Ctl(kGeneral, IDC_GEN_NOQUEUE));
        ClickOk();
    });
    EXPECT_EQ(GenOptions.NewAction, 0);
    EXPECT_EQ(ProfileValue("NewAction"), "u32:0");
    // Committed when the page was left the first time; the second commit must carry it along
    // unchanged.
    EXPECT_EQ(ProfileValue("QueueLooping"), "u32:1");
}

// The tabs are the user's way between the pages: no page may cover them.
TEST_F(Notebook, EveryTabShowsAboveThePagesAndTurnsToItsPage)
{
    Open();
    RunSettings([&] {
        RECTL rclBook{};
        WinQueryWindowRect(Book(), &rclBook);
        // About comes before Player, so each click after the first has to turn away from another
        // page, once skipping over a tab and once going back.
        for (int page : {kGeneral, nb::kAbout, kPlayer}) {
            SWP swp{};
            WinQueryWindowPos(Page(page), &swp);
            // Positions count from the bottom, so y + cy is the page's upper edge. It has to stay
            // below the strip of 30 pixels that holds the tabs.
            EXPECT_LE(swp.y + swp.cy, rclBook.yTop - 30) << "page " << page << " covers the tabs";
            // The major tabs are 110 pixels wide, side by side from the left.
            qxt::Mouse mouse;
            // The middle of the tab: x is 55, 165 or 275 for pages 0, 1 and 2, and y lies halfway
            // down the strip.
            EXPECT_TRUE(mouse.click(Book(), 110 * page + 55, rclBook.yTop - 15));
            qxt::pumpIdle();
            // Asks the notebook which page is on top and compares its window, so the click is
            // judged by its effect.
            const ULONG ulTop = LONGFROMMR(WinSendMsg(Book(), BKM_QUERYPAGEID, MPVOID, MPFROM2SHORT(BKA_TOP, 0)));
            EXPECT_EQ(
                static_cast<HWND>(LONGFROMMR(WinSendMsg(Book(), BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(ulTop), MPVOID))),
                Page(page));
        }
        ClickOk();
    });
}

}  // namespace
