// Driver "os2": fixture modules played through ALSA's default device, which an ALSA
// configuration of the test's own routes to a private PulseAudio server.
#include "engine_util.h"
#include "sink_listen.h"
#include "testpulse.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace enginetest;

namespace {

// Plays short fixture songs through the "os2" driver and judges the result by the sound level
// recorded on two null sinks. The suite first points ALSA's default device at its own PulseAudio
// server, and each test then opens the engine afresh. Besides the audible cases, it covers cards
// that cannot be opened and a server killed in the middle of a song.
constexpr long kMaxUpdates = 4000;
constexpr double kSilence = 0.002;
// Well above kSilence, so a faint level between the two passes neither as sound nor as silence.
constexpr double kSound = 0.02;

int CardCount()
{
    int n = 0;
    // snd_card_next() takes -1 to mean "from the start" and sets card back to -1 after the last
    // one, which ends the loop.
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;)
        n++;
    return n;
}

class AlsaDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Before the first ALSA call of the process: ALSA reads its configuration once.
        std::string conf = TempDir("alsa") + "/asound.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before ALSA reads it.
        std::ofstream(conf) << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
        // The stock configuration comes first and defines the pulse type's surroundings; the
        // test's file follows, so its "!default" entries replace the stock ones.
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf).c_str(), 1);
        server.start(TempDir("pulse-server"), 2);
    }
    static void TearDownTestSuite() { server.stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.why();
        snd_pcm_t *probe = nullptr;
        // Opens the plugin by name, so a machine without it skips the tests instead of failing
        // them.
        int err = snd_pcm_open(&probe, "pulse", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0)
            GTEST_SKIP() << "ALSA has no way to the sound server (its PulseAudio plugin, libasound2-plugins): "
                         << snd_strerror(err);
        snd_pcm_close(probe);
    }

    std::pair<double, double> PlayAndListen(const char *drvCmds, const std::string &song, UWORD mode)
    {
        // The qualification is needed: inside the class the plain name finds this member, which
        // hides the function of the namespace.
        return enginetest::PlayAndListen("os2", drvCmds, song, mode, kMaxUpdates);
    }

    static testpulse::SuiteServer server;
};

testpulse::SuiteServer AlsaDriver::server;

struct PlayCase {
    const char *name;
    const char *drvCmds;
    UWORD mode;
};

class AlsaDriverPlays : public AlsaDriver, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(AlsaDriverPlays, SharedDefaultDeviceIsHeard)
{
    const PlayCase &c = GetParam();
    auto [rms0, rms1] = PlayAndListen(c.drvCmds, FixtureFile(modgen::Format::S3M, 0.6, "alsa"), c.mode);
    EXPECT_GT(rms0, kSound) << "no sound on the default sink";
    // The second sink must stay silent, which shows that the song went to the default sink alone.
    EXPECT_LT(rms1, kSilence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlsaDriverPlays,
    ::testing::Values(PlayCase{"stereo16", "device=0,share=Y,buffer=13",
                               DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC},
                      PlayCase{"smallbuffer", "device=0,share=Y,buffer=12", DMODE_16BITS | DMODE_STEREO},
                      PlayCase{"largebuffer", "device=0,share=Y,buffer=19", DMODE_16BITS | DMODE_STEREO},
                      PlayCase{"mono8", "device=0,share=Y,buffer=13", DMODE_SOFT_MUSIC},
                      PlayCase{"float", "share=Y", DMODE_FLOAT | DMODE_STEREO | DMODE_SOFT_MUSIC}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(AlsaDriver, MissingCardFailsInitAndNamesIt)
{
    // Shared and exclusive mode must both fail with the same kind of message.
    for (const char *cmds : {"device=99,share=Y,buffer=13", "device=99,share=N,buffer=13"}) {
        SCOPED_TRACE(cmds);
        EXPECT_NE(OpenEngine("os2", cmds), 0);
        EXPECT_EQ(MikMod_errno, MMERR_OPENING_AUDIO);
        std::string why = qxdrv::StrError(MikMod_errno);
        EXPECT_NE(why.find("audio device 99"), std::string::npos) << why;
        EXPECT_NE(why.find("sound card"), std::string::npos) << why;
    }
}

TEST_F(AlsaDriver, ExclusiveDefaultWithoutCardFails)
{
    if (CardCount() > 0)
        GTEST_SKIP() << "this machine has a sound card, which device=0,share=N would take";
    EXPECT_NE(OpenEngine("os2", "device=0,share=N,buffer=13"), 0);
    std::string why = qxdrv::StrError(MikMod_errno);
    EXPECT_NE(why.find("audio device 0"), std::string::npos) << why;
    EXPECT_NE(why.find("0 sound cards"), std::string::npos) << why;
}

// The sound server behind ALSA's default device dies while a song plays: the
// driver says it lost the device, naming it, and the song still ends.
TEST_F(AlsaDriver, ALostDeviceIsToldAndTheSongStillEnds)
{
    std::string error;
    // A server of its own, because killing the suite's would break the tests that run after this
    // one.
    auto own = testpulse::Server::start(TempDir("dying-server"), 1, &error);
    ASSERT_NE(own, nullptr) << error;
    ASSERT_EQ(OpenEngine("os2", "device=0,share=Y,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
    MODULE *m = LoadModule(FixtureFile(modgen::Format::MOD, 0.8, "dying"));
    ASSERT_NE(m, nullptr);
    // PlayAndLose() also frees the module, so only the engine is left to shut down.
    const Loss r = PlayAndLose(
        m, [&] { own->kill(); }, kMaxUpdates);
    MikMod_Exit();
    EXPECT_FALSE(r.toldEarly);
    // rfind with position 0 tests for a prefix; the reason after the colon may vary.
    EXPECT_EQ(r.told.rfind("ALSA (os2): lost audio device 0 (ALSA device \"default\"): ", 0), 0u)
        << (r.told.empty() ? "the loss went unnoticed" : r.told);
    EXPECT_TRUE(r.ended) << "the song never ended";
}

}  // namespace
