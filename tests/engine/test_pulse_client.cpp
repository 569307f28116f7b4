// The PulseAudio output as the program drives it, through its engine host: the
// volume set while a song plays and the pause act on what is heard at the
// sink's monitor, and the song goes on where it was; a first song started
// early, before the program's own calls for it, is taken over by them without
// a second start, and undone by calls that ask for something else.
#include "engine.h"
#include "enginehost.h"
#include "heard.h"
#include "modgen.h"
#include "testdir.h"
#include "testpulse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kSilence = 0.002;
constexpr double kSound = 0.02;

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// One server for the whole program: the engine's hosts, started once, keep
// the server address they were started with.
testpulse::SuiteServer server;
class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { server.start(qxtest::TempDir("pulse-server"), 1); }
    void TearDown() override { server.stop(); }
};
const auto *const kServer = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

class PulseClient : public ::testing::Test {
protected:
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

    MODULE *mod = nullptr;
};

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

// The early start of the program's first song, then the program's own calls.
class EarlyStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.why();
        md_device = UWORD(MikMod_DriverFromAlias("dart"));
        ASSERT_NE(md_device, 0);
        dir = qxtest::TempDir("early");
    }
    void TearDown() override
    {
        Player_Stop();
        for (MODULE *m : loaded)
            Player_Free(m);
        MikMod_Exit();
    }
    MODULE *Load(const std::string &path)
    {
        MODULE *m = Player_Load(path.c_str(), 128, 0);
        if (m)
            loaded.push_back(m);
        return m;
    }
    // Waits until the song that plays has been heard up to seconds.
    static bool HeardUpTo(double seconds)
    {
        for (int i = 0; i < 1000; ++i) {
            MODULE *m = Player_GetModule();
            if (m && m->sngtime >= ULONG(seconds * 1024))
                return true;
            Wait(0.01);
        }
        return false;
    }

    static constexpr const char *kParams = "device=0,buffer=13";
    std::string dir;
    std::vector<MODULE *> loaded;
};

// Sound for 0.8 s, then silence: taken over in the silence, the song goes on
// into it. Initialised or loaded again, it would sound a second time from the
// top (the engine's own start goes on from where a playing module is, so a
// second start alone is not heard: the start's take-over saves its round trip).
TEST_F(EarlyStart, TheProgramsCallsForTheSameSongTakeItOverWithoutAStartAgain)
{
    const std::string song = modgen::writeSong(dir, "early.xm", "Early", 2.5, 1.7);
    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    QXEngineStartEarly(kParams, song.c_str(), 1, 0);
    ASSERT_TRUE(HeardUpTo(1.2)) << "the early song did not play into its silence";

    ASSERT_EQ(MikMod_Init(kParams), 0) << MikMod_strerror(MikMod_errno);
    MODULE *mod = Load(song);
    ASSERT_NE(mod, nullptr) << MikMod_strerror(MikMod_errno);
    EXPECT_STREQ(mod->songname, "Early");
    mod->loop = 0;
    Player_Start(mod);
    EXPECT_TRUE(Player_Active());
    EXPECT_EQ(Player_GetModule(), mod);
    EXPECT_GE(Player_GetModule()->sngtime, ULONG(1.2 * 1024)) << "the song's time went back to its start";
    for (int i = 0; i < 500 && Player_Active(); ++i)
        Wait(0.01);
    EXPECT_FALSE(Player_Active()) << "the song did not end";
    Wait(0.3);
    const std::string env = proctest::Envelope(rec->stop());
    EXPECT_EQ(proctest::Bursts(env, 0.3), 1) << env;
}

// Another Init, another file, a file the engine refuses: what was started
// early stops, and each call answers as it would have without it.
TEST_F(EarlyStart, CallsThatAskForSomethingElseUndoItAndRefusalsAreAnsweredAlike)
{
    const std::string song = modgen::writeSong(dir, "long.xm", "Long", 20);
    const std::string other = modgen::writeSong(dir, "other.xm", "Other", 20);
    struct Case {
        const char *what;
        const char *init;  // the program's MikMod_Init text
        const std::string *load;
    };
    const Case cases[] = {{"another Init", "device=0,buffer=14", &song}, {"another file", kParams, &other}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QXEngineStartEarly(kParams, song.c_str(), 1, 0);
        ASSERT_TRUE(HeardUpTo(0.1));
        ASSERT_EQ(MikMod_Init(c.init), 0) << MikMod_strerror(MikMod_errno);
        MODULE *mod = Load(*c.load);
        ASSERT_NE(mod, nullptr) << MikMod_strerror(MikMod_errno);
        EXPECT_FALSE(Player_Active()) << "the early song plays on";
        mod->loop = 0;
        Player_Start(mod);
        ASSERT_TRUE(HeardUpTo(0.1));
        EXPECT_EQ(Player_GetModule(), mod);
        Player_Stop();
        Player_Free(mod);
        loaded.clear();
        MikMod_Exit();
    }

    // A file the engine refuses: first as the program alone would load it,
    // then started early; the answer is the same, and the next file plays.
    const std::string junk = dir + "/junk.xm";
    std::ofstream(junk) << "no module at all";
    ASSERT_EQ(MikMod_Init(kParams), 0) << MikMod_strerror(MikMod_errno);
    ASSERT_EQ(Load(junk), nullptr);
    const int alone = MikMod_errno;
    const std::string aloneText = MikMod_strerror(MikMod_errno);
    EXPECT_NE(alone, 0);
    EXPECT_NE(aloneText, "");
    MikMod_Exit();

    QXEngineStartEarly(kParams, junk.c_str(), 1, 0);
    ASSERT_EQ(MikMod_Init(kParams), 0) << MikMod_strerror(MikMod_errno);
    ASSERT_EQ(Load(junk), nullptr);
    EXPECT_EQ(MikMod_errno, alone);
    EXPECT_EQ(MikMod_strerror(MikMod_errno), aloneText);
    MODULE *next = Load(song);
    ASSERT_NE(next, nullptr) << MikMod_strerror(MikMod_errno);
    next->loop = 0;
    Player_Start(next);
    EXPECT_TRUE(HeardUpTo(0.1)) << "the file after the refused one does not play";
}

}  // namespace
