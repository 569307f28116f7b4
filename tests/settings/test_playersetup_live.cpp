// The Player page opened and committed while a song plays on the real engine:
// the high quality mixer cannot change under it, and the settings that act on
// the running engine reach it from the window thread while the player thread
// mixes.
#include "notebook_fixture.h"

#include "winloop.h"

namespace {

using nb::kPlayer;
using nb::Notebook;

TEST_F(Notebook, PlayerPageWhileASongPlays)
{
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_HQMIXER;
    Open();
    Play(mw::MakeModule("playing.xm", "playing", 60));
    RunSettings([&] {
        TurnTo(kPlayer);
        EXPECT_FALSE(Enabled(kPlayer, IDC_PLAY_HQMIXER));
        EXPECT_TRUE(Checked(kPlayer, IDC_PLAY_HQMIXER));
        Click(Ctl(kPlayer, IDC_PLAY_SURROUND));
        Click(Ctl(kPlayer, IDC_PLAY_REVERSE));
        ClickOk();
    });
    // Still set as shown; the song plays on with what the commit changed.
    EXPECT_EQ(md_mode, DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_HQMIXER | DMODE_SURROUND | DMODE_REVERSE);
    qxt::pumpFor(200);
    EXPECT_TRUE(Player_Active());
    Cmd(QC_STOP);
    ASSERT_TRUE(qxt::pumpUntil([] { return tid.load() == 0; }));
    RunSettings([&] {
        TurnTo(kPlayer);
        EXPECT_TRUE(Enabled(kPlayer, IDC_PLAY_HQMIXER));
        ClickOk();
    });
}

}  // namespace
