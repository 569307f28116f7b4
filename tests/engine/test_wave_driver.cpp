// Driver "os2gus": fixture modules rendered into music.wav, checked as wave files.
#include "drivers.h"
#include "engine_util.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace enginetest;

namespace {

constexpr long kMaxUpdates = 200000;

// Renders the module in a folder of its own with the driver of this alias; returns
// the folder's music.wav.
WaveFile Render(const char *alias, const std::string &song, const std::string &folder,
                UWORD mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC, UWORD rate = 44100, bool loop = false)
{
    std::string dir = TempDir(folder);
    fs::current_path(dir);
    fs::remove(dir + "/music.wav");
    int rc = OpenEngine(alias, "device=0,share=N,buffer=13", mode, rate);
    EXPECT_EQ(rc, 0) << qxdrv::StrError(MikMod_errno);
    if (rc != 0)
        return {};
    EXPECT_TRUE(md_mode & DMODE_SOFT_MUSIC);
    MODULE *m = LoadModule(song);
    EXPECT_NE(m, nullptr) << qxdrv::StrError(MikMod_errno);
    if (m) {
        m->loop = loop ? 1 : 0;
        EXPECT_GT(PlayToEnd(m, false, kMaxUpdates), 0) << "the song did not end";
        qxdrv::Free(m);
    }
    MikMod_Exit();
    return ReadWave(dir + "/music.wav");
}

double Rms16(const std::vector<int16_t> &s)
{
    double sum = 0;
    for (int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size())) / 32768.0;
}

void ExpectConsistentHeader(const WaveFile &w)
{
    EXPECT_TRUE(w.riff);
    EXPECT_EQ(w.riffSize, w.fileSize - 8);
    EXPECT_EQ(w.dataSize, w.fileSize - 44);
    EXPECT_EQ(w.blockAlign, w.channels * w.bits / 8);
    EXPECT_EQ(w.byteRate, w.rate * w.blockAlign);
    if (w.blockAlign) {
        EXPECT_EQ(w.dataSize % w.blockAlign, 0u);
    }
}

class WaveDriverFormats : public ::testing::TestWithParam<modgen::Format> {};

TEST_P(WaveDriverFormats, RendersTheWholeSongAudibly)
{
    const double seconds = 1.0;
    std::string song = FixtureFile(GetParam(), seconds, "render");
    WaveFile w = Render("os2gus", song, "render-ours");
    ExpectConsistentHeader(w);
    EXPECT_EQ(w.formatTag, 1);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.bits, 16);
    double played = double(w.dataSize) / w.blockAlign / 44100.0;
    EXPECT_NEAR(played, seconds, 0.15 * seconds + 4096.0 / 44100);
    std::vector<int16_t> ours = w.samples16();
    EXPECT_GT(Rms16(ours), 0.02);

    // The engine's own writer renders the same song to the same samples, but goes on
    // to the end of its last chunk of 8192 frames, while ours stops at the song's end.
    WaveFile theirs = Render("wav", song, "render-theirs");
    ASSERT_TRUE(theirs.riff);
    std::vector<int16_t> ref = theirs.samples16();
    EXPECT_LE(ours.size(), ref.size());
    EXPECT_LE(ref.size() - ours.size(), 2 * 8192u);
    size_t common = std::min(ours.size(), ref.size());
    ASSERT_GT(common, 0u);
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + long(common), ref.begin()))
        << "our file differs from the engine's own rendering";
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveDriverFormats,
                         ::testing::Values(modgen::Format::MOD, modgen::Format::S3M, modgen::Format::XM,
                                           modgen::Format::IT),
                         [](const auto &p) { return std::string(modgen::extension(p.param)); });

struct ModeCase {
    const char *name;
    UWORD mode;
    UWORD rate;
    uint16_t tag, channels, bits;
};

class WaveDriverModes : public ::testing::TestWithParam<ModeCase> {};

// The file follows md_mode and md_mixfreq, and mixing stays on even when the caller
// cleared DMODE_SOFT_MUSIC (as start-up does for driver 3).
TEST_P(WaveDriverModes, WritesWhatTheModeAsks)
{
    const ModeCase &c = GetParam();
    std::string song = FixtureFile(modgen::Format::MOD, 0.5, "modes");
    WaveFile w = Render("os2gus", song, std::string("mode-") + c.name, c.mode, c.rate);
    ExpectConsistentHeader(w);
    EXPECT_EQ(w.formatTag, c.tag);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(w.bits, c.bits);
    EXPECT_EQ(w.rate, c.rate);
    double played = double(w.dataSize) / w.blockAlign / c.rate;
    EXPECT_NEAR(played, 0.5, 0.1 + 4096.0 / c.rate);

    // Not silent: 8-bit is unsigned around 128, float is centred on 0.
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i + w.bits / 8 <= w.data.size(); i += w.bits / 8, n++) {
        double v;
        if (w.bits == 8) {
            v = (w.data[i] - 128) / 128.0;
        } else if (w.bits == 16) {
            v = int16_t(w.data[i] | w.data[i + 1] << 8) / 32768.0;
        } else {
            float f;
            std::memcpy(&f, &w.data[i], 4);
            v = f;
        }
        sum += v * v;
    }
    ASSERT_GT(n, 0u);
    EXPECT_GT(std::sqrt(sum / double(n)), 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WaveDriverModes,
    ::testing::Values(ModeCase{"stereo16", DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC, 44100, 1, 2, 16},
                      ModeCase{"mono16", DMODE_16BITS | DMODE_SOFT_MUSIC, 44100, 1, 1, 16},
                      ModeCase{"mono8", DMODE_SOFT_MUSIC, 22050, 1, 1, 8},
                      ModeCase{"stereo8", DMODE_STEREO | DMODE_SOFT_MUSIC, 11025, 1, 2, 8},
                      ModeCase{"float", DMODE_FLOAT | DMODE_STEREO | DMODE_SOFT_MUSIC, 48000, 3, 2, 32},
                      ModeCase{"nosoftmusic", DMODE_16BITS | DMODE_STEREO, 44100, 1, 2, 16},
                      ModeCase{"hq", DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_HQMIXER | DMODE_INTERP,
                               44100, 1, 2, 16}),
    [](const auto &p) { return std::string(p.param.name); });

// The header is true after every update, so a reader never sees a broken file.
TEST(WaveDriver, FileIsValidWhileItGrows)
{
    std::string dir = TempDir("growing");
    fs::current_path(dir);
    std::string song = FixtureFile(modgen::Format::XM, 1.0, "growing");
    ASSERT_EQ(OpenEngine("os2gus", "device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
    MODULE *m = LoadModule(song);
    ASSERT_NE(m, nullptr);
    WaveFile empty = ReadWave(dir + "/music.wav");
    ExpectConsistentHeader(empty);
    EXPECT_EQ(empty.dataSize, 0u);
    qxdrv::Start(m);
    uint32_t last = 0;
    for (int i = 0; i < 5 && Player_Active(); i++) {
        MikMod_Update();
        WaveFile w = ReadWave(dir + "/music.wav");
        SCOPED_TRACE(i);
        ExpectConsistentHeader(w);
        EXPECT_GT(w.dataSize, last);
        last = w.dataSize;
    }
    // Paused, the engine asks nothing of the driver: nothing is written.
    Player_TogglePause();
    ASSERT_TRUE(Player_Paused());
    for (int i = 0; i < 3; i++)
        MikMod_Update();
    EXPECT_EQ(ReadWave(dir + "/music.wav").dataSize, last);
    Player_TogglePause();
    Player_Stop();
    qxdrv::Free(m);
    MikMod_Exit();
    ExpectConsistentHeader(ReadWave(dir + "/music.wav"));
}

// A folder where music.wav cannot be created: MikMod_Init fails and the reason names
// the file, the folder and the cause; a later start elsewhere works and the engine's
// texts are its own again.
TEST(WaveDriver, UncreatableFileFailsInitWithTheReason)
{
    std::string dir = TempDir("blocked");
    fs::current_path(dir);
    fs::remove_all(dir + "/music.wav");
    fs::create_directory(dir + "/music.wav");  // a folder in the file's place
    EXPECT_NE(OpenEngine("os2gus", "device=0,share=N,buffer=13"), 0);
    EXPECT_EQ(MikMod_errno, MMERR_OPENING_AUDIO);
    std::string why = qxdrv::StrError(MikMod_errno);
    EXPECT_NE(why.find("music.wav"), std::string::npos) << why;
    EXPECT_NE(why.find(dir), std::string::npos) << why;
    EXPECT_NE(why.find("Is a directory"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_directory(dir + "/music.wav"));
    // An Init failure shuts the engine down: nothing plays, a load is refused cleanly.
    EXPECT_FALSE(Player_Active());

    fs::current_path(TempDir("unblocked"));
    ASSERT_EQ(OpenEngine("os2gus", "device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
    EXPECT_STREQ(qxdrv::StrError(MMERR_OPENING_AUDIO), "Could not open sound device");
    MikMod_Exit();
}

// Init and Exit in a row, and MikMod_Reset, leave one file per Init and no harm.
TEST(WaveDriver, RepeatedStartsAndReset)
{
    std::string dir = TempDir("repeat");
    fs::current_path(dir);
    std::string song = FixtureFile(modgen::Format::IT, 0.3, "repeat");
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(OpenEngine("os2gus", "device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
        md_mixfreq = 22050;
        ASSERT_EQ(qxdrv::Reset("device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
        MODULE *m = LoadModule(song);
        ASSERT_NE(m, nullptr);
        EXPECT_GT(PlayToEnd(m, false, kMaxUpdates), 0);
        qxdrv::Free(m);
        MikMod_Exit();
        WaveFile w = ReadWave(dir + "/music.wav");
        ExpectConsistentHeader(w);
        EXPECT_EQ(w.rate, 22050u);
        EXPECT_GT(w.dataSize, 0u);
    }
}

// Songs that jump back in their order list: orders of `rows`-row patterns, each
// pattern sounding, the last row of the last order jumping to `jumpTo`.
struct LoopCase {
    const char *name;
    modgen::Format format;
    std::vector<uint8_t> orders;
    uint8_t jumpTo;
    int passRows;  // the rows of one pass through the order list
};

constexpr int kLoopRows = 8;

std::string LoopingSong(const LoopCase &c)
{
    modgen::Song song;
    song.name = c.name;
    modgen::Sample s;
    s.name = "sine";
    for (int f = 0; f < 512; ++f)
        s.pcm.push_back(int16_t(std::lround(20000 * std::sin(2 * M_PI * f / 64))));
    s.loopLength = uint32_t(s.pcm.size());
    song.samples.push_back(std::move(s));
    uint8_t patterns = 0;
    for (uint8_t o : c.orders)
        patterns = std::max<uint8_t>(patterns, uint8_t(o + 1));
    for (uint8_t i = 0; i < patterns; ++i) {
        modgen::Pattern p(kLoopRows, song.channels);
        p.at(0, 0).note = modgen::note(4, i % 12);
        p.at(0, 0).instrument = 1;
        song.patterns.push_back(p);
    }
    modgen::Pattern &last = song.patterns[c.orders.back()];
    last.at(kLoopRows - 1, 3).effect = modgen::Effect::Jump;
    last.at(kLoopRows - 1, 3).param = c.jumpTo;
    song.orders = c.orders;
    return modgen::writeFile(TempDir("modules"), std::string(c.name) + "." + modgen::extension(c.format),
                             modgen::write(c.format, song));
}

class WaveDriverLoops : public ::testing::TestWithParam<LoopCase> {};

// A song allowed to loop ends after one pass through its order list, as a song
// with loops disabled does, instead of writing until the disk is full.
TEST_P(WaveDriverLoops, OnePassThroughTheOrderList)
{
    const LoopCase &c = GetParam();
    std::string song = LoopingSong(c);
    WaveFile looped = Render("os2gus", song, std::string("loop-") + c.name,
                             DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC, 44100, true);
    ExpectConsistentHeader(looped);
    ASSERT_GT(looped.blockAlign, 0);
    // Speed 6, tempo 125: a row lasts 0.12 s; the end is found within a row.
    double played = double(looped.dataSize) / looped.blockAlign / 44100.0;
    EXPECT_NEAR(played, c.passRows * 0.12, 0.12 + 512.0 / 44100) << c.name;
    WaveFile straight = Render("os2gus", song, std::string("noloop-") + c.name);
    EXPECT_EQ(looped.dataSize, straight.dataSize);
}

INSTANTIATE_TEST_SUITE_P(Loops, WaveDriverLoops,
                         ::testing::Values(LoopCase{"ToTheStart", modgen::Format::MOD, {0, 1, 2}, 0, 3 * kLoopRows},
                                           LoopCase{"ToTheMiddle", modgen::Format::XM, {0, 1, 2}, 1, 3 * kLoopRows},
                                           LoopCase{"ToItself", modgen::Format::S3M, {0}, 0, kLoopRows},
                                           LoopCase{
                                               "RepeatedPattern", modgen::Format::IT, {0, 0, 1}, 0, 3 * kLoopRows}),
                         [](const auto &p) { return std::string(p.param.name); });

// A file-size limit (a full disk alike): the write fails, the driver says it lost
// its output naming the file and its folder, and the file stays a valid wave file.
TEST(WaveDriver, WriteErrorEndsTheSongNamingTheFile)
{
    std::string dir = TempDir("full");
    fs::current_path(dir);
    fs::remove(dir + "/music.wav");
    std::string song = FixtureFile(modgen::Format::XM, 3.0, "full");
    ASSERT_EQ(OpenEngine("os2gus", "device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
    MODULE *m = LoadModule(song);
    ASSERT_NE(m, nullptr);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100000;
    auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    qxdrv::Start(m);
    long updates = 0;
    while (Player_Active() && !qxdrv::DeviceLost() && updates++ < kMaxUpdates)
        MikMod_Update();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);
    const char *lost = qxdrv::DeviceLost();
    ASSERT_NE(lost, nullptr) << "the song went on past the failed write";
    std::string why = lost;
    EXPECT_NE(why.find("music.wav"), std::string::npos) << why;
    EXPECT_NE(why.find(dir), std::string::npos) << why;
    EXPECT_NE(why.find("File too large"), std::string::npos) << why;
    Player_Stop();
    qxdrv::Free(m);
    MikMod_Exit();
    WaveFile w = ReadWave(dir + "/music.wav");
    EXPECT_TRUE(w.riff);
    EXPECT_GT(w.dataSize, 0u);
    EXPECT_LE(w.fileSize, 100000u);
}

}  // namespace
