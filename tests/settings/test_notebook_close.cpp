// The program closing while the settings notebook is open: both pages commit
// and the profile is written before the main window closes it. Closing is
// once per process, so each case runs as a test of its own (CMakeLists.txt).
#include "notebook_fixture.h"

#include "winloop.h"

namespace {

using nb::kGeneral;
using nb::kPlayer;
using nb::Notebook;

// Closed as a signal's handler or the window list would: WM_CLOSE posted to
// the main window, which the notebook's modal loop dispatches.
void CloseProgramWhileOpen(Notebook *, HWND hwndMain)
{
    WinPostMsg(hwndMain, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_TRUE(qxt::pumpUntil([] { return hwndNoteBook == 0; })) << "the notebook stayed open";
}

TEST_F(Notebook, CloseOnGeneralKeepsBothPages)
{
    Open();
    RunSettings([&] {
        TurnTo(kPlayer);
        Click(Ctl(kPlayer, IDC_PLAY_SHARE));
        Click(Ctl(kPlayer, IDC_PLAY_8BIT));
        TurnTo(kGeneral);
        Click(Ctl(kGeneral, IDC_GEN_LOOP));
        Click(Ctl(kGeneral, IDC_GEN_INSERT));
        WinSetDlgItemText(Page(kGeneral), IDC_GEN_MIXER, "/usr/bin/pavucontrol");
        CloseProgramWhileOpen(this, hwnd);
    });
    EXPECT_EQ(hINIFile, 0u);  // the main window closed the profile after the save
    EXPECT_EQ(ProfileValue("QueueLooping"), "u32:1");
    EXPECT_EQ(ProfileValue("NewAction"), "u32:2");
    EXPECT_EQ(ProfileValue("ExtMixer"), "\"/usr/bin/pavucontrol\"");
    EXPECT_EQ(ProfileValue("ShareDevice"), "u32:1");
    EXPECT_EQ(ProfileValue("MikMod_Mode"), "u16:" + std::to_string(DMODE_STEREO | DMODE_SOFT_MUSIC));
    EXPECT_NE(ProfileValue("WinPos"), "(none)");
}

TEST_F(Notebook, CloseOnPlayerKeepsBothPages)
{
    Open();
    RunSettings([&] {
        Click(Ctl(kGeneral, IDC_GEN_CONFIRMDEL));
        TurnTo(kPlayer);
        Click(Ctl(kPlayer, IDC_PLAY_NOLOOPS));
        CloseProgramWhileOpen(this, hwnd);
    });
    EXPECT_EQ(hINIFile, 0u);
    EXPECT_EQ(ProfileValue("ConfirmDel"), "u32:0");
    EXPECT_EQ(ProfileValue("DisIntLoops"), "u32:1");
}

}  // namespace
