// Driver "dart": fixture modules played into a private PulseAudio server's null sinks,
// heard on their monitors.
#include "engine_util.h"
#include "sink_listen.h"
#include "testpulse.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

using namespace enginetest;

namespace {

constexpr long kMaxUpdates = 4000;  // 20 s of 5 ms updates: far beyond any fixture here
constexpr double kSilence = 0.002;
constexpr double kSound = 0.02;

class PulseDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server.start(TempDir("pulse-server"), 2); }
    static void TearDownTestSuite() { server.stop(); }
    void SetUp() override { ASSERT_TRUE(server.running()) << server.why(); }

    // Plays the song with these driver options, recording both sinks; returns their RMS.
    std::pair<double, double> PlayAndListen(const char *drvCmds, const std::string &song)
    {
        return enginetest::PlayAndListen("dart", drvCmds, song, DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC,
                                         kMaxUpdates);
    }

    static testpulse::SuiteServer server;
};

testpulse::SuiteServer PulseDriver::server;

struct SinkCase {
    const char *drvCmds;
    int heardOn;  // sink index
};

class PulseDriverDevices : public PulseDriver, public ::testing::WithParamInterface<SinkCase> {};

// device=0 is the server's default sink (our first), device=N the Nth sink listed.
TEST_P(PulseDriverDevices, MusicComesOutOfTheChosenSinkOnly)
{
    const SinkCase &c = GetParam();
    std::string song = FixtureFile(modgen::Format::XM, 0.6, "devices");
    auto [rms0, rms1] = PlayAndListen(c.drvCmds, song);
    double heard = c.heardOn == 0 ? rms0 : rms1;
    double other = c.heardOn == 0 ? rms1 : rms0;
    EXPECT_GT(heard, kSound) << "no sound on sink " << c.heardOn;
    EXPECT_LT(other, kSilence) << "sound on the other sink";
}

INSTANTIATE_TEST_SUITE_P(Devices, PulseDriverDevices,
                         ::testing::Values(SinkCase{"device=0,share=N,buffer=13", 0},
                                           SinkCase{"device=1,share=Y,buffer=13", 0},
                                           SinkCase{"device=2,share=N,buffer=13", 1},
                                           SinkCase{"device=2,share=N,buffer=12", 1},  // smallest buffer
                                           SinkCase{"device=0,share=N,buffer=19", 0},  // largest buffer
                                           SinkCase{"device=0,buffer=99,volume=3", 0}, SinkCase{"", 0}));

TEST_F(PulseDriver, EveryModuleFormatIsHeard)
{
    for (modgen::Format f : {modgen::Format::MOD, modgen::Format::S3M, modgen::Format::IT}) {
        SCOPED_TRACE(modgen::extension(f));
        auto [rms0, rms1] = PlayAndListen("device=0,share=N,buffer=14", FixtureFile(f, 0.4, "formats"));
        EXPECT_GT(rms0, kSound);
        (void)rms1;
    }
}

// MikMod_Exit before Player_Free is left out: libmikmod 3.3.11 itself leaks in that order.
enum class Ending { StopFreeExit, FreeExit };

class PulseDriverEndings : public PulseDriver, public ::testing::WithParamInterface<Ending> {};

// With the largest buffer the first update mixes the whole short song, so all of it is
// still queued when the song ends: however the program winds down, it must be heard.
TEST_P(PulseDriverEndings, QueuedEndOfSongPlaysOut)
{
    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    ASSERT_EQ(OpenEngine("dart", "device=0,share=N,buffer=19"), 0) << qxdrv::StrError(MikMod_errno);
    MODULE *m = LoadModule(FixtureFile(modgen::Format::S3M, 0.5, "ending"));
    ASSERT_NE(m, nullptr);
    qxdrv::Start(m);
    for (long i = 0; Player_Active() && i < kMaxUpdates; i++) {
        MikMod_Update();
        usleep(5000);
    }
    EXPECT_FALSE(Player_Active());
    switch (GetParam()) {
    case Ending::StopFreeExit:
        Player_Stop();
        qxdrv::Free(m);
        MikMod_Exit();
        break;
    case Ending::FreeExit:
        qxdrv::Free(m);
        MikMod_Exit();
        break;
    }
    EXPECT_GT(testpulse::rms(rec->stop()), kSound) << "the end of the song was dropped";
}

INSTANTIATE_TEST_SUITE_P(Endings, PulseDriverEndings, ::testing::Values(Ending::StopFreeExit, Ending::FreeExit));

TEST_F(PulseDriver, MissingDeviceFailsInitAndNamesIt)
{
    EXPECT_NE(OpenEngine("dart", "device=3,share=N,buffer=13"), 0);
    EXPECT_EQ(MikMod_errno, MMERR_OPENING_AUDIO);
    std::string why = qxdrv::StrError(MikMod_errno);
    EXPECT_NE(why.find("audio device 3"), std::string::npos) << why;
    EXPECT_NE(why.find("2 sinks"), std::string::npos) << why;
    // Nothing is left open: the next start on an existing device works.
    ASSERT_EQ(OpenEngine("dart", "device=2,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
    MikMod_Exit();
}

TEST_F(PulseDriver, NoServerFailsInitAndSaysSo)
{
    std::string saved = getenv("PULSE_SERVER");
    setenv("PULSE_SERVER", "unix:/nonexistent/quavix-test/native", 1);
    int rc = OpenEngine("dart", "device=1,share=N,buffer=13");
    std::string why = qxdrv::StrError(MikMod_errno);
    setenv("PULSE_SERVER", saved.c_str(), 1);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(MikMod_errno, MMERR_OPENING_AUDIO);
    EXPECT_NE(why.find("audio device 1"), std::string::npos) << why;
    EXPECT_NE(why.find("no PulseAudio server"), std::string::npos) << why;
}

TEST_F(PulseDriver, UnplayableRateFailsInit)
{
    EXPECT_NE(OpenEngine("dart", "device=0,share=N,buffer=13", DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC, 0), 0);
    std::string why = qxdrv::StrError(MikMod_errno);
    EXPECT_NE(why.find("0 Hz"), std::string::npos) << why;
}

// How the server lets the stream go while a song plays.
struct LossCase {
    const char *what;
    void (*lose)(testpulse::Server &server);
    const char *why;  // what the driver then says, after the device's name
};

// Takes the only sink away (as when a device is unplugged): the server ends
// the streams that played into it.
void RemoveTheSink(testpulse::Server &) { ASSERT_EQ(system("pactl unload-module module-null-sink"), 0); }

const LossCase kLosses[] = {
    {"the server ends", [](testpulse::Server &s) { s.stop(); }, "the PulseAudio server went away"},
    {"the server is killed", [](testpulse::Server &s) { s.kill(); }, "the PulseAudio server went away"},
    {"the sink goes away", RemoveTheSink, "the server ended the stream"},
};

// The stream goes away while a song plays: the driver says that it lost the
// device, naming it, and the song still runs to its end at its own pace
// instead of hanging the player thread. The next Init forgets the loss.
TEST_F(PulseDriver, ALostStreamIsToldAndTheSongStillEnds)
{
    for (const LossCase &c : kLosses) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto own = testpulse::Server::start(TempDir("dying-server"), 1, &error);
        ASSERT_NE(own, nullptr) << error;
        ASSERT_EQ(OpenEngine("dart", "device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
        MODULE *m = LoadModule(FixtureFile(modgen::Format::MOD, 0.8, "dying"));
        ASSERT_NE(m, nullptr);
        const int pid = own->pid();
        const Loss r = PlayAndLose(
            m, [&] { c.lose(*own); }, kMaxUpdates);
        MikMod_Exit();
        EXPECT_FALSE(r.toldEarly);
        EXPECT_EQ(r.told.rfind(std::string("PulseAudio (dart): lost audio device 0 (the server's default sink): ") +
                                   c.why + " (",
                               0),
                  0u)
            << (r.told.empty() ? "the loss went unnoticed" : r.told);
        EXPECT_TRUE(r.ended) << "the song never ended";
        if (own->pid() < 0) {
            EXPECT_NE(kill(pid, 0), 0) << "the stopped server still runs";
        }
        own.reset();
        ASSERT_EQ(OpenEngine("dart", "device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
        EXPECT_EQ(qxdrv::DeviceLost(), nullptr);
        MikMod_Exit();
    }
}

}  // namespace
