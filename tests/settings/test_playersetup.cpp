// The Player page of the settings notebook on the real main window and
// engine: what it shows, how its controls react, and what it commits when
// the notebook closes.
#include "notebook_fixture.h"

#include "keyboard.h"
#include "mouse.h"
#include "testdir.h"
#include "testpulse.h"
#include "winloop.h"

namespace {

using nb::kGeneral;
using nb::kPlayer;
using nb::Notebook;

// Opens the main window before each test, so a test body sets md_device, md_mode and the like
// after that and before OnPlayerPage. The page takes its contents from those globals as the
// notebook opens, and ClickOk at the end of a script commits them back.
class PlayerPage : public Notebook {
protected:
    void SetUp() override
    {
        Notebook::SetUp();
        Open();
    }
    // Opens the notebook on the Player page; script runs there.
    void OnPlayerPage(const std::function<void()> &script)
    {
        // The script runs while the notebook is open. Checks on what was committed belong after
        // this call returns, and checks on the controls belong inside the script.
        RunSettings([&] {
            TurnTo(kPlayer);
            script();
        });
    }
    // Picks driver list entry index as the user does, with the keys.
    void PickDriver(LONG index)
    {
        // index counts list entries from 0, not driver numbers. Entry 0 is driver 1.
        const HWND hwndList = Ctl(kPlayer, IDC_PLAY_DRIVER);
        // With no entry selected the value is LIT_NONE, which is below 0, and neither loop below
        // would start. One Down gives them a selection to move from.
        if (Selected(kPlayer, IDC_PLAY_DRIVER) < 0)
            Key(hwndList, Qt::Key_Down);
        while (Selected(kPlayer, IDC_PLAY_DRIVER) > index)
            Key(hwndList, Qt::Key_Up);
        while (Selected(kPlayer, IDC_PLAY_DRIVER) < index && Selected(kPlayer, IDC_PLAY_DRIVER) >= 0) {
            // A Down that leaves the selection where it was has met the end of the list. Without
            // this check an index past the last entry would loop for good; with it the loop ends
            // and the expectation after it fails.
            const LONG before = Selected(kPlayer, IDC_PLAY_DRIVER);
            Key(hwndList, Qt::Key_Down);
            if (Selected(kPlayer, IDC_PLAY_DRIVER) == before)
                break;
        }
        EXPECT_EQ(Selected(kPlayer, IDC_PLAY_DRIVER), index);
    }
    // Moves down only, with at most ten key presses, so index must not lie above the entry
    // selected at the start. A target that is not reached fails at the last line instead of
    // hanging.
    void PickDevice(LONG index)
    {
        const HWND hwndList = Ctl(kPlayer, IDC_PLAY_DEVICE);
        for (int i = 0; i < 10 && Selected(kPlayer, IDC_PLAY_DEVICE) < index; ++i)
            Key(hwndList, Qt::Key_Down);
        EXPECT_EQ(Selected(kPlayer, IDC_PLAY_DEVICE), index);
    }
};

TEST_F(PlayerPage, ListsAndLimitsAsItOpens)
{
    OnPlayerPage([&] {
        // A failed ASSERT returns from this lambda only, not from the test body. It keeps the text
        // checks below from asking for entries that are not there.
        ASSERT_EQ(ItemCount(kPlayer, IDC_PLAY_DRIVER), 3);
        EXPECT_EQ(ItemText(kPlayer, IDC_PLAY_DRIVER, 0), "Dart");
        EXPECT_EQ(ItemText(kPlayer, IDC_PLAY_DRIVER, 1), "MMPM/2");
        EXPECT_EQ(ItemText(kPlayer, IDC_PLAY_DRIVER, 2), "Wave File Writer");
        EXPECT_EQ(Selected(kPlayer, IDC_PLAY_DRIVER), 0);  // md_device 1
        // The suite's server has one sink: the default device and that one.
        ASSERT_EQ(ItemCount(kPlayer, IDC_PLAY_DEVICE), 2);
        EXPECT_EQ(ItemText(kPlayer, IDC_PLAY_DEVICE, 0), "Device 0");
        EXPECT_EQ(ItemText(kPlayer, IDC_PLAY_DEVICE, 1), "Device 1");
        EXPECT_EQ(Selected(kPlayer, IDC_PLAY_DEVICE), 0);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_FREQ), 44100);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_PANSEP), md_pansep);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_REVERB), 0);
        // A position in the buffer list is BuffSize less 12, and the size is two to the power of
        // BuffSize bytes: 13 gives position 1 and 8192 bytes.
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_BUFFER), 1);  // "8 kb", BuffSize 13
        // The limits: the reverb goes no further than 15 and wraps to 0.
        for (int i = 0; i < 15; ++i)
            Key(Ctl(kPlayer, IDC_PLAY_REVERB), Qt::Key_Up);
        // From 0, fifteen steps up reach 15, the sixteenth wraps to 0, and one step down wraps
        // back to 15. That last value is the one OK commits.
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_REVERB), 15);
        Key(Ctl(kPlayer, IDC_PLAY_REVERB), Qt::Key_Up);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_REVERB), 0);
        Key(Ctl(kPlayer, IDC_PLAY_REVERB), Qt::Key_Down);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_REVERB), 15);
        ClickOk();
    });
    EXPECT_EQ(md_reverb, 15);
    EXPECT_EQ(ProfileValue("Reverb"), "u8:15");
}

// The device list counts the audio server's sinks as the page opens.
TEST_F(PlayerPage, TwoDevicesGiveThreeEntries)
{
    std::string error;
    // Started after the main window is open but before the notebook is. The server has to live
    // through the first OnPlayerPage, because the page counts the sinks as it opens.
    std::unique_ptr<testpulse::Server> two = testpulse::Server::start(qxtest::TestCaseDir(), 2, &error);
    ASSERT_TRUE(two) << error;
    // Entry 0 is the default device and entries 1 and 2 are the two sinks, so 2 selects the last
    // entry.
    GenOptions.OS2Device = 2;
    OnPlayerPage([&] {
        ASSERT_EQ(ItemCount(kPlayer, IDC_PLAY_DEVICE), 3);
        for (LONG i = 0; i < 3; ++i)
            EXPECT_EQ(ItemText(kPlayer, IDC_PLAY_DEVICE, i), "Device " + std::to_string(i));
        EXPECT_EQ(Selected(kPlayer, IDC_PLAY_DEVICE), 2);
        ClickOk();
    });
    EXPECT_STREQ(szDrvCmds, "device=2,share=N,buffer=13");
    two.reset();
    // Back on the suite's one sink, a stored third device is gone: the
    // first entry stands.
    OnPlayerPage([&] {
        EXPECT_EQ(ItemCount(kPlayer, IDC_PLAY_DEVICE), 2);
        EXPECT_EQ(Selected(kPlayer, IDC_PLAY_DEVICE), 0);
        ClickOk();
    });
    // The commit stores the entry the page showed, so the 2 left by the first round is replaced
    // although nobody touched the list.
    EXPECT_EQ(GenOptions.OS2Device, 0);
}

TEST_F(PlayerPage, CheckBoxesShowTheModeBits)
{
    // b8 and mono are the reverse of their bits: the box is checked when DMODE_16BITS or
    // DMODE_STEREO is missing. The other fields follow their bits directly.
    struct Case {
        UWORD mode;
        bool b8, hq, interp, mono, surround, reverse;
    };
    // The second mode has the high quality mixer without DMODE_INTERP, so the interpolation box is
    // disabled yet unchecked, and the commit must not add that bit. The third lacks
    // DMODE_SOFT_MUSIC, which the commit adds.
    const Case cases[] = {
        {DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC, false, false, false, false, false, false},
        {DMODE_SOFT_MUSIC | DMODE_HQMIXER | DMODE_SURROUND, true, true, false, true, true, false},
        {DMODE_16BITS | DMODE_INTERP | DMODE_REVERSE, false, false, true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("md_mode " + std::to_string(c.mode));
        md_mode = c.mode;
        OnPlayerPage([&] {
            EXPECT_EQ(Checked(kPlayer, IDC_PLAY_8BIT), c.b8);
            EXPECT_EQ(Checked(kPlayer, IDC_PLAY_HQMIXER), c.hq);
            EXPECT_EQ(Checked(kPlayer, IDC_PLAY_INTERP), c.interp);
            EXPECT_EQ(Enabled(kPlayer, IDC_PLAY_INTERP), !c.hq);
            EXPECT_EQ(Checked(kPlayer, IDC_PLAY_MONO), c.mono);
            EXPECT_EQ(Checked(kPlayer, IDC_PLAY_SURROUND), c.surround);
            EXPECT_EQ(Checked(kPlayer, IDC_PLAY_REVERSE), c.reverse);
            EXPECT_TRUE(Enabled(kPlayer, IDC_PLAY_HQMIXER));
            ClickOk();
        });
        // Every bit comes back as shown, the software mixing bit set.
        EXPECT_EQ(md_mode, c.mode | DMODE_SOFT_MUSIC);
    }
}

TEST_F(PlayerPage, BufferSizesFollowTheDriver)
{
    // Set before the page opens, as the sizes offered at first depend on the driver in effect.
    md_device = 1;
    OnPlayerPage([&] {
        EXPECT_EQ(CycleLength(kPlayer, IDC_PLAY_BUFFER), 4);
        PickDriver(1);  // "MMPM/2"
        EXPECT_EQ(CycleLength(kPlayer, IDC_PLAY_BUFFER), 8);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_BUFFER), 1);  // "8 kb" stays
        // Five steps from position 1 lead to 6, which is BuffSize 18. A list of five sizes has no
        // such position.
        for (int i = 0; i < 5; ++i)
            Key(Ctl(kPlayer, IDC_PLAY_BUFFER), Qt::Key_Up);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_BUFFER), 6);  // "256 kb"
        PickDriver(0);                                      // "Dart"
        EXPECT_TRUE(Enabled(kPlayer, IDC_PLAY_BUFFER));
        // Picked by hand, this driver offers five sizes, where the page opened with four for it.
        // Position 6 no longer exists, so the last one, 4, is shown.
        EXPECT_EQ(CycleLength(kPlayer, IDC_PLAY_BUFFER), 5);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_BUFFER), 4);  // the largest left, "64 kb"
        PickDriver(2);                                      // the wave file writer
        // An empty list leaves no position to carry over to the next driver. The pick after it
        // therefore starts from GenOptions.BuffSize, still 13 because nothing is committed before
        // OK, and not from the "64 kb" shown earlier.
        EXPECT_EQ(CycleLength(kPlayer, IDC_PLAY_BUFFER), 0);
        EXPECT_FALSE(Enabled(kPlayer, IDC_PLAY_BUFFER));
        PickDriver(1);
        EXPECT_TRUE(Enabled(kPlayer, IDC_PLAY_BUFFER));
        EXPECT_EQ(CycleLength(kPlayer, IDC_PLAY_BUFFER), 8);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_BUFFER), 1);  // back to the stored "8 kb"
        ClickOk();
    });
    EXPECT_EQ(md_device, MikMod_DriverFromAlias("os2"));
    // List entry 1 is driver number 2, since driver numbers start at 1.
    EXPECT_EQ(md_device, 2);
    EXPECT_EQ(GenOptions.BuffSize, 13);
}

TEST_F(PlayerPage, BufferSizesAsTheDriverInEffectOpensThePage)
{
    // sizes is the length of the buffer list, and shown the position selected in it, or -1 when
    // the list is empty.
    struct Case {
        UWORD device;
        SHORT buffSize;
        int sizes;
        LONG shown;
    };
    // A size beyond what the driver offers shows as its largest; one outside
    // 12 to 19 as "16 kb".
    const Case cases[] = {{1, 13, 4, 1}, {1, 17, 4, 3}, {2, 19, 8, 7}, {2, 40, 8, 2}, {5, 12, 8, 0}, {3, 13, 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE("md_device " + std::to_string(c.device) + " BuffSize " + std::to_string(c.buffSize));
        md_device = c.device;
        GenOptions.BuffSize = c.buffSize;
        OnPlayerPage([&] {
            EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_BUFFER), c.shown);
            EXPECT_EQ(Enabled(kPlayer, IDC_PLAY_BUFFER), c.sizes != 0);
            // Driver 5 is not among the three entries, so none is selected, although its buffer
            // list has eight sizes.
            EXPECT_EQ(Selected(kPlayer, IDC_PLAY_DRIVER), c.device <= 3 ? c.device - 1 : LIT_NONE);
            EXPECT_EQ(CycleLength(kPlayer, IDC_PLAY_BUFFER), c.sizes);
            ClickOk();
        });
        // The commit stores the size shown, not the one loaded: 17 under driver 1 shows position 3
        // and becomes 15, and 40 under driver 2 shows position 2 and becomes 14. With an empty
        // list the old value stays.
        EXPECT_EQ(GenOptions.BuffSize, c.shown >= 0 ? 12 + c.shown : c.buffSize);
        EXPECT_EQ(md_device, c.device);
    }
}

TEST_F(PlayerPage, FrequencyStepsBy1955AndWraps)
{
    md_mixfreq = 44100;
    OnPlayerPage([&] {
        const HWND hwndFreq = Ctl(kPlayer, IDC_PLAY_FREQ);
        // 44100 is the top of the range, so one step up wraps to the bottom, and a step down from
        // there wraps back.
        Key(hwndFreq, Qt::Key_Up);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_FREQ), 5000);
        Key(hwndFreq, Qt::Key_Down);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_FREQ), 44100);
        // Down through every value to 5000, then up once more.
        std::vector<LONG> seen{44100};
        // Twenty steps of 1955 make 39100, exactly the distance from 44100 to 5000, so the last
        // step lands on the lower limit without wrapping.
        for (int i = 0; i < 20; ++i) {
            Key(hwndFreq, Qt::Key_Down);
            seen.push_back(SpinValue(kPlayer, IDC_PLAY_FREQ));
        }
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], 44100 - 1955 * static_cast<LONG>(i)) << i;
        EXPECT_EQ(seen.back(), 5000);
        Key(hwndFreq, Qt::Key_Up);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_FREQ), 6955);
        ClickOk();
    });
    EXPECT_EQ(md_mixfreq, 6955);
    EXPECT_EQ(ProfileValue("Frequency"), "u16:6955");
}

TEST_F(PlayerPage, FrequencyArrowsClickedWithThePointer)
{
    md_mixfreq = 5000;
    OnPlayerPage([&] {
        const HWND hwndFreq = Ctl(kPlayer, IDC_PLAY_FREQ);
        RECTL rcl{};
        WinQueryWindowRect(hwndFreq, &rcl);
        qxt::Mouse mouse;
        // The arrows sit at the right end, up over down.
        const LONG x = rcl.xRight - 4;
        // Window coordinates count upwards from the bottom edge, so three quarters of yTop hits
        // the upper arrow and one quarter the lower one.
        EXPECT_TRUE(mouse.click(hwndFreq, x, rcl.yTop * 3 / 4));
        // The click reaches the control through the message queue, so the queue is run empty
        // before the value is read.
        qxt::pumpIdle();
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_FREQ), 6955);
        EXPECT_TRUE(mouse.click(hwndFreq, x, rcl.yTop / 4));
        qxt::pumpIdle();
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_FREQ), 5000);
        // The value is at the lower limit here, so this click wraps to the top.
        EXPECT_TRUE(mouse.click(hwndFreq, x, rcl.yTop / 4));
        qxt::pumpIdle();
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_FREQ), 44100);
        ClickOk();
    });
    EXPECT_EQ(md_mixfreq, 44100);
}

TEST_F(PlayerPage, StoredFrequencyOutsideTheRangeShowsTheNearestOne)
{
    // One value above the range, one below it and one inside. 22050 does not lie on the steps of
    // 1955 from 5000 (20640 and 22595 are its neighbours) and still has to come back unrounded.
    for (UWORD freq : {UWORD(48000), UWORD(0), UWORD(22050)}) {
        SCOPED_TRACE(freq);
        md_mixfreq = freq;
        // Nothing is changed on the page: opening it and pressing OK is enough to store the
        // limited value.
        OnPlayerPage([&] { ClickOk(); });
        EXPECT_EQ(md_mixfreq, freq == 48000 ? 44100 : freq == 0 ? 5000 : 22050);
    }
}

TEST_F(PlayerPage, HighQualityMixerTakesTheInterpolationAlong)
{
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    OnPlayerPage([&] {
        EXPECT_FALSE(Checked(kPlayer, IDC_PLAY_INTERP));
        // Checking the mixer checks the interpolation box and locks it. Unchecking only unlocks it
        // and leaves the check mark, so the third click ends with both set for the commit.
        Click(Ctl(kPlayer, IDC_PLAY_HQMIXER));
        EXPECT_TRUE(Checked(kPlayer, IDC_PLAY_INTERP));
        EXPECT_FALSE(Enabled(kPlayer, IDC_PLAY_INTERP));
        Click(Ctl(kPlayer, IDC_PLAY_HQMIXER));
        EXPECT_TRUE(Enabled(kPlayer, IDC_PLAY_INTERP));
        EXPECT_TRUE(Checked(kPlayer, IDC_PLAY_INTERP));
        Click(Ctl(kPlayer, IDC_PLAY_HQMIXER));
        ClickOk();
    });
    EXPECT_EQ(md_mode & (DMODE_HQMIXER | DMODE_INTERP), DMODE_HQMIXER | DMODE_INTERP);
    EXPECT_EQ(ProfileValue("MikMod_Mode"), "u16:" + std::to_string(md_mode));
    // Unchecked again: the filter stays on as its box shows.
    OnPlayerPage([&] {
        EXPECT_FALSE(Enabled(kPlayer, IDC_PLAY_INTERP));
        Click(Ctl(kPlayer, IDC_PLAY_HQMIXER));
        ClickOk();
    });
    EXPECT_EQ(md_mode & (DMODE_HQMIXER | DMODE_INTERP), DMODE_INTERP);
}

TEST_F(PlayerPage, ShareDeviceAndBufferMakeTheDriverText)
{
    md_device = 1;
    OnPlayerPage([&] {
        Click(Ctl(kPlayer, IDC_PLAY_SHARE));
        // The suite's server has one sink, which is entry 1.
        PickDevice(1);
        // "8 kb" up twice: "32 kb".
        Key(Ctl(kPlayer, IDC_PLAY_BUFFER), Qt::Key_Up);
        Key(Ctl(kPlayer, IDC_PLAY_BUFFER), Qt::Key_Up);
        EXPECT_EQ(SpinValue(kPlayer, IDC_PLAY_BUFFER), 3);
        ClickOk();
    });
    // Two steps up from 13 give 15, and the text is built from the same three values that go into
    // GenOptions.
    EXPECT_STREQ(szDrvCmds, "device=1,share=Y,buffer=15");
    EXPECT_EQ(GenOptions.ShareDevice, 1);
    EXPECT_EQ(GenOptions.OS2Device, 1);
    EXPECT_EQ(GenOptions.BuffSize, 15);
    EXPECT_EQ(ProfileValue("ShareDevice"), "u32:1");
    EXPECT_EQ(ProfileValue("OS/2-Device"), "u16:1");
    EXPECT_EQ(ProfileValue("BuffSize"), "u16:15");
}

TEST_F(PlayerPage, OptionsAndEffectsCommit)
{
    OnPlayerPage([&] {
        Click(Ctl(kPlayer, IDC_PLAY_NOLOOPS));
        Click(Ctl(kPlayer, IDC_PLAY_TIMECRITICAL));
        Click(Ctl(kPlayer, IDC_PLAY_SURROUND));
        Click(Ctl(kPlayer, IDC_PLAY_MONO));
        Key(Ctl(kPlayer, IDC_PLAY_PANSEP), Qt::Key_Down);
        Key(Ctl(kPlayer, IDC_PLAY_REVERB), Qt::Key_Up);
        ClickOk();
    });
    EXPECT_EQ(GenOptions.DisIntLoops, 1);
    EXPECT_EQ(GenOptions.UseTimeCritical, 1);
    // Checking mono takes DMODE_STEREO out of the mode, while surround adds its bit.
    EXPECT_EQ(md_mode, DMODE_16BITS | DMODE_SOFT_MUSIC | DMODE_SURROUND);
    EXPECT_EQ(md_pansep, 127);
    EXPECT_EQ(md_reverb, 1);
    EXPECT_EQ(ProfileValue("DisIntLoops"), "u32:1");
    EXPECT_EQ(ProfileValue("UseTimeCritical"), "u32:1");
    EXPECT_EQ(ProfileValue("PanningSep"), "u8:127");
}

// Our drivers all mix in software: the bit stays set whichever is picked,
// also when the wave file writer was in effect as the page opened.
TEST_F(PlayerPage, SoftwareMixingStaysOnForEveryDriver)
{
    for (UWORD device : {UWORD(1), UWORD(2), UWORD(3)}) {
        for (LONG pick : {0L, 1L, 2L}) {
            SCOPED_TRACE("in effect " + std::to_string(device) + ", picked " + std::to_string(pick));
            md_device = device;
            // Left without DMODE_SOFT_MUSIC, so the bit found after OK can only come from the
            // commit.
            md_mode = DMODE_16BITS | DMODE_STEREO;
            OnPlayerPage([&] {
                PickDriver(pick);
                ClickOk();
            });
            EXPECT_EQ(md_device, pick + 1);
            EXPECT_TRUE(md_mode & DMODE_SOFT_MUSIC);
        }
    }
}

TEST_F(PlayerPage, NoDriverShowsTheMissingDriverBoxAndStoresZero)
{
    md_device = 0;
    OnPlayerPage([&] {
        // Driver 0 matches no entry. With nothing picked, OK brings up the box and leaves the
        // driver at 0.
        EXPECT_EQ(Selected(kPlayer, IDC_PLAY_DRIVER), LIT_NONE);
        ClickOk();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Selected Driver does not exist in your version of mikmod2.dll.");
    EXPECT_EQ(boxes[0].title, "Quavix Error!");
    EXPECT_EQ(boxes[0].style, MB_OK | MB_MOVEABLE);
    EXPECT_NE(boxes[0].owner, 0u);
    EXPECT_EQ(md_device, 0);
    EXPECT_EQ(ProfileValue("QXDriver"), "u16:0");
    // A driver picked afterwards is found again, without a box.
    boxes.clear();
    OnPlayerPage([&] {
        // Starts without a selection, the case for which PickDriver presses Down first.
        PickDriver(2);
        ClickOk();
    });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(md_device, 3);
    EXPECT_EQ(ProfileValue("QXDriver"), "u16:3");
}

TEST_F(PlayerPage, ChangesStayInThePageUntilTheClose)
{
    OnPlayerPage([&] {
        Click(Ctl(kPlayer, IDC_PLAY_8BIT));
        Click(Ctl(kPlayer, IDC_PLAY_SHARE));
        // Turning the page is not a commit: the globals checked next still hold the values from
        // before the two clicks.
        TurnTo(kGeneral);
        EXPECT_TRUE(md_mode & DMODE_16BITS);
        EXPECT_EQ(GenOptions.ShareDevice, 0);
        ClickOk();
    });
    EXPECT_FALSE(md_mode & DMODE_16BITS);
    EXPECT_EQ(GenOptions.ShareDevice, 1);
    EXPECT_EQ(ProfileValue("MikMod_Mode"), "u16:" + std::to_string(md_mode));
}

}  // namespace
