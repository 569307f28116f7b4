// Driver numbers and aliases after the program's registration, and the engine's own
// drivers beside ours.
#include "drivers.h"
#include "engine_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace enginetest;

namespace {

std::string DriverList()
{
    CHAR *list = MikMod_InfoDriver();
    std::string text = list ? list : "";
    MikMod_free(list);
    return text;
}

TEST(DriverRegistration, OursComeFirstThenTheEngines)
{
    RegisterAll();
    EXPECT_EQ(MikMod_DriverFromAlias("dart"), 1);
    EXPECT_EQ(MikMod_DriverFromAlias("os2"), 2);
    EXPECT_EQ(MikMod_DriverFromAlias("os2gus"), 3);
    EXPECT_EQ(MikMod_DriverByOrdinal(1), &qx_drv_pulse);
    EXPECT_EQ(MikMod_DriverByOrdinal(2), &qx_drv_alsa);
    EXPECT_EQ(MikMod_DriverByOrdinal(3), &qx_drv_wave);
    for (const char *own : {"pulseaudio", "alsa", "nosound", "wav"}) {
        SCOPED_TRACE(own);
        EXPECT_GE(MikMod_DriverFromAlias(own), 4);
    }
    EXPECT_EQ(MikMod_DriverFromAlias("no-such-driver"), 0);
    // Aliases are matched without regard to case, as the engine does for its own.
    EXPECT_EQ(MikMod_DriverFromAlias("DART"), 1);
}

TEST(DriverRegistration, RegisteringAgainChangesNothing)
{
    RegisterAll();
    std::string before = DriverList();
    int wav = MikMod_DriverFromAlias("wav");
    qxdrv::RegisterAllDrivers();
    qxdrv::RegisterAllDrivers();
    qxdrv::RegisterOurDrivers();
    EXPECT_EQ(DriverList(), before);
    EXPECT_EQ(MikMod_DriverFromAlias("dart"), 1);
    EXPECT_EQ(MikMod_DriverFromAlias("os2gus"), 3);
    EXPECT_EQ(MikMod_DriverFromAlias("wav"), wav);
}

TEST(DriverRegistration, ListSurvivesEngineShutdown)
{
    std::string before = (RegisterAll(), DriverList());
    ASSERT_EQ(OpenEngine("nosound", ""), 0) << qxdrv::StrError(MikMod_errno);
    MikMod_Exit();
    EXPECT_EQ(DriverList(), before);
}

// The engine's own silent and wave drivers still play, after ours were put in front.
TEST(EngineOwnDrivers, NosoundPlaysToTheEnd)
{
    std::string song = FixtureFile(modgen::Format::XM, 0.5, "nosound");
    ASSERT_EQ(OpenEngine("nosound", "device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
    MODULE *m = LoadModule(song);
    ASSERT_NE(m, nullptr) << qxdrv::StrError(MikMod_errno);
    EXPECT_GT(PlayToEnd(m, false, 100000), 0);
    qxdrv::Free(m);
    MikMod_Exit();
}

TEST(EngineOwnDrivers, WaveWriterRendersSound)
{
    std::string dir = TempDir("own-wav");
    fs::current_path(dir);
    fs::remove(dir + "/music.wav");
    std::string song = FixtureFile(modgen::Format::S3M, 0.5, "ownwav");
    ASSERT_EQ(OpenEngine("wav", ""), 0) << qxdrv::StrError(MikMod_errno);
    MODULE *m = LoadModule(song);
    ASSERT_NE(m, nullptr) << qxdrv::StrError(MikMod_errno);
    EXPECT_GT(PlayToEnd(m, false, 100000), 0);
    qxdrv::Free(m);
    MikMod_Exit();
    WaveFile w = ReadWave(dir + "/music.wav");
    ASSERT_TRUE(w.riff);
    std::vector<int16_t> s = w.samples16();
    int16_t peak = 0;
    for (int16_t v : s)
        peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
    EXPECT_GT(peak, 1000);
}

// With md_device 0 the engine searches for a driver itself; our wave writer must never
// be its choice (it would silently write files), and MikMod_Init must leave md_device
// at the driver it took.
TEST(EngineOwnDrivers, SearchNeverPicksTheWaveWriter)
{
    std::string dir = TempDir("search");
    fs::current_path(dir);
    fs::remove(dir + "/music.wav");
    RegisterAll();
    setenv("PULSE_SERVER", "unix:/nonexistent/quavix-test/native", 1);  // no server for either PulseAudio driver
    md_device = 0;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    int rc = qxdrv::Init("");
    if (rc == 0) {
        EXPECT_NE(md_device, 0);
        EXPECT_NE(md_device, 3);
        MikMod_Exit();
    }
    EXPECT_FALSE(fs::exists(dir + "/music.wav"));
    unsetenv("PULSE_SERVER");
}

TEST(EngineOwnDrivers, NumberBeyondTheListFailsWithTheEnginesText)
{
    RegisterAll();
    md_device = 200;
    EXPECT_NE(qxdrv::Init("device=0,share=N,buffer=13"), 0);
    EXPECT_EQ(MikMod_errno, MMERR_INVALID_DEVICE);
    EXPECT_STREQ(qxdrv::StrError(MikMod_errno), "Device number out of range");
}

}  // namespace
