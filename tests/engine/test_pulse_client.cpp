// The PulseAudio output as the program drives it, through its engine host: the
// volume set while a song plays and the pause act on what is heard at the
// sink's monitor, and the song goes on where it was.
#include "engine.h"
#include "modgen.h"
#include "testdir.h"
#include "testpulse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr double kSilence = 0.002;
constexpr double kSound = 0.02;

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class PulseClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server.start(qxtest::TempDir("pulse-server"), 1); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.why();
        md_volume = 128;
        md_device = UWORD(MikMod_DriverFromAlias("dart"));
        ASSERT_NE(md_device, 0);
        ASSERT_EQ(MikMod_Init("device=0,buffer=13"), 0) << MikMod_strerror(MikMod_errno);
        const std::string song = modgen::writeSong(qxtest::TempDir("modules"), "steady.xm", "Steady", 20);
        mod = Player_Load(song.c_str(), 128, 0);
        ASSERT_NE(mod, nullptr) << MikMod_strerror(MikMod_errno);
        mod->loop = 0;
        Player_Start(mod);
        ASSERT_TRUE(Player_Active());
    }

    void TearDown() override
    {
        if (mod) {
            Player_Stop();
            Player_Free(mod);
        }
        MikMod_Exit();
        md_volume = 128;
    }

    // The sink's level over the next `seconds`.
    static double Listen(double seconds)
    {
        std::string error;
        auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
        EXPECT_NE(rec, nullptr) << error;
        if (!rec)
            return -1;
        Wait(seconds);
        return testpulse::rms(rec->stop());
    }

    static testpulse::SuiteServer server;
    MODULE *mod = nullptr;
};

testpulse::SuiteServer PulseClient::server;

// Half the volume halves the level: the stream's own volume takes the place of
// the engine's, never both at once.
TEST_F(PulseClient, TheVolumeActsOnTheSoundOnce)
{
    Wait(0.5);
    const double full = Listen(0.6);
    ASSERT_GT(full, kSound);
    md_volume = 64;
    QX_EngineVolumeChanged();
    Wait(0.4);
    const double half = Listen(0.6);
    EXPECT_NEAR(half / full, 0.5, 0.12) << "full " << full << ", half " << half;
    md_volume = 0;
    QX_EngineVolumeChanged();
    Wait(0.4);
    EXPECT_LT(Listen(0.4), kSilence);
    EXPECT_TRUE(Player_Active());
}

// Paused, nothing is heard and the song's time stands; resumed, it sounds
// again from where it stood.
TEST_F(PulseClient, APauseIsSilentAndTheSongGoesOn)
{
    Wait(0.5);
    ASSERT_GT(Listen(0.4), kSound);
    Player_TogglePause();
    ASSERT_TRUE(Player_Paused());
    Wait(0.3);
    const ULONG pausedAt = Player_GetModule()->sngtime;
    EXPECT_LT(Listen(0.5), kSilence);
    EXPECT_EQ(Player_GetModule()->sngtime, pausedAt);
    Player_TogglePause();
    ASSERT_FALSE(Player_Paused());
    Wait(0.3);
    EXPECT_GT(Listen(0.4), kSound);
    EXPECT_GT(Player_GetModule()->sngtime, pausedAt);
}

// A song stopped while paused leaves the stream free: the next one is heard.
TEST_F(PulseClient, ASongStartedAfterAPausedStopIsHeard)
{
    Wait(0.3);
    Player_TogglePause();
    ASSERT_TRUE(Player_Paused());
    Wait(0.2);
    Player_Stop();
    EXPECT_FALSE(Player_Active());
    Wait(0.3);
    EXPECT_LT(Listen(0.3), kSilence);
    Player_Start(mod);
    ASSERT_TRUE(Player_Active());
    EXPECT_FALSE(Player_Paused());
    Wait(0.3);
    EXPECT_GT(Listen(0.4), kSound);
}

}  // namespace
