// The mixing settings through the program's engine (the client library and its
// host) on the wave driver: the ones that act on the playing song (panning
// separation, reverb, interpolation, surround, reverse stereo) change the
// samples written after the change, mid-song; the others (mono, the mixing
// rate, the high quality mixer) wait for the next MikMod_Init.
#include "engine.h"
#include "modgen.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char *kDrvCmds = "device=0,share=N,buffer=13";
constexpr UWORD kModeA = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
constexpr size_t kTickFrames = 882;  // one tick at 44100 Hz, tempo 125
constexpr size_t kWindow = 4096;     // frames compared on either side of a change

struct Wave {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    std::vector<int16_t> pcm;  // 16-bit files only
    size_t frames() const { return channels ? pcm.size() / channels : 0; }
};

Wave ReadWave(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wave w;
    if (b.size() < 44 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 36, "data", 4) != 0)
        return w;
    w.channels = uint16_t(b[22] | b[23] << 8);
    w.rate = uint32_t(b[24] | b[25] << 8 | b[26] << 16 | uint32_t(b[27]) << 24);
    w.bits = uint16_t(b[34] | b[35] << 8);
    uint32_t size = uint32_t(b[40] | b[41] << 8 | b[42] << 16 | uint32_t(b[43]) << 24);
    size = std::min<uint32_t>(size, uint32_t(b.size() - 44));
    if (w.bits == 16) {
        w.pcm.resize(size / 2);
        memcpy(w.pcm.data(), b.data() + 44, w.pcm.size() * 2);
    }
    return w;
}

// One channel plays a looping sine of 32 points at 8363 Hz (about five output
// frames a point), hard left or in surround, for two minutes: far longer than
// any render plays it, so that no pause can come too late.
std::string Fixture(bool surround)
{
    modgen::Song song;
    song.name = surround ? "surround" : "left";
    modgen::Sample s;
    s.name = "sine";
    s.sixteenBit = true;
    for (int i = 0; i < 320; ++i)
        s.pcm.push_back(int16_t(std::lround(20000 * std::sin(2 * M_PI * i / 32.0))));
    s.loopStart = 0;
    s.loopLength = 320;
    song.samples.push_back(s);
    modgen::Pattern first(64, 4), rest(64, 4);  // 7.68 s each
    modgen::Cell &c = first.at(0, 0);
    c.note = modgen::note(4, 0);
    c.instrument = 1;
    c.effect = surround ? modgen::Effect::Surround : modgen::Effect::Pan;
    c.param = 0;
    song.patterns = {first, rest};
    song.orders.assign(16, 1);
    song.orders[0] = 0;
    return modgen::writeFile(qxtest::TempDir("modules"), song.name + ".it", modgen::write(modgen::Format::IT, song));
}

std::string MusicFile() { return (fs::current_path() / "music.wav").string(); }

struct Played {
    Wave wave;
    size_t changedAt = 0;  // frames written before the change
    ULONG stoppedAt = 0;   // the song's time when it was stopped, in 1/1024 s
};

// Plays the song on the wave driver with the engine's variables as they stand.
// With a change: pauses the song right after its start, notes how far the file
// got, changes the variables, updates, resumes, and stops a second later. The
// file then holds the old settings' sound up to the change and the new after it.
// Without: stops once the song's time has reached until (1/1024 s).
Played Play(const std::string &song, void (*change)(), ULONG until = 2048)
{
    Played run;
    md_device = UWORD(MikMod_DriverFromAlias("os2gus"));
    EXPECT_EQ(md_device, 3);
    EXPECT_EQ(MikMod_Init(kDrvCmds), 0) << MikMod_strerror(MikMod_errno);
    MODULE *m = Player_Load(song.c_str(), 128, 0);
    EXPECT_NE(m, nullptr) << MikMod_strerror(MikMod_errno);
    if (!m) {
        MikMod_Exit();
        return run;
    }
    m->loop = 0;
    Player_Start(m);
    if (change) {
        Player_TogglePause();
        EXPECT_TRUE(Player_Paused()) << "the song ended before it could be paused";
        const MODULE *pf = Player_GetModule();
        until = (pf ? pf->sngtime : 0) + 1024;
        run.changedAt = ReadWave(MusicFile()).frames();
        change();
        MikMod_Update();
        Player_TogglePause();
    }
    const MODULE *pf = Player_GetModule();
    for (; Player_Active() && pf && pf->sngtime < until; pf = Player_GetModule())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(Player_Active()) << "the song ended early";
    run.stoppedAt = pf ? pf->sngtime : 0;
    Player_Stop();
    Player_Free(m);
    MikMod_Exit();
    run.wave = ReadWave(MusicFile());
    return run;
}

void SetA()
{
    md_mode = kModeA;
    md_mixfreq = 44100;
    md_pansep = 128;
    md_reverb = 0;
}

struct Stats {
    double left = 0, right = 0;  // energy of each channel
    double correlation = 0;      // of the two channels, -1 to 1
    double roughness = 0;        // energy of the left channel's steps over its energy
};

Stats Measure(const Wave &w, size_t from, size_t frames)
{
    Stats st;
    double lr = 0, steps = 0;
    for (size_t f = from; f < from + frames && f < w.frames(); ++f) {
        const double l = w.pcm[2 * f], r = w.pcm[2 * f + 1];
        st.left += l * l;
        st.right += r * r;
        lr += l * r;
        if (f > from) {
            const double d = l - w.pcm[2 * (f - 1)];
            steps += d * d;
        }
    }
    st.correlation = st.left > 0 && st.right > 0 ? lr / std::sqrt(st.left * st.right) : 0;
    st.roughness = st.left > 0 ? steps / st.left : 0;
    return st;
}

// How far the window of b differs from the same window of the reference a,
// relative to a's energy there.
double Difference(const Wave &a, const Wave &b, size_t from, size_t frames)
{
    double diff = 0, energy = 0;
    for (size_t i = 2 * from; i < 2 * (from + frames) && i < a.pcm.size() && i < b.pcm.size(); ++i) {
        const double d = double(b.pcm[i]) - a.pcm[i];
        diff += d * d;
        energy += double(a.pcm[i]) * a.pcm[i];
    }
    return energy > 0 ? diff / energy : 0;
}

class LiveSettings : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The wave driver writes where the program stood when it first reached the engine.
        fs::current_path(qxtest::TempDir("render"));
        MikMod_RegisterAllDrivers();
        MikMod_RegisterAllLoaders();
        left_ = new std::string(Fixture(false));
        surround_ = new std::string(Fixture(true));
        SetA();
        refLeft_ = new Wave(Play(*left_, nullptr).wave);
        refSurround_ = new Wave(Play(*surround_, nullptr).wave);
        SetA();
    }
    static void TearDownTestSuite()
    {
        delete left_;
        delete surround_;
        delete refLeft_;
        delete refSurround_;
    }

    static std::string *left_, *surround_;
    static Wave *refLeft_, *refSurround_;
};
std::string *LiveSettings::left_ = nullptr;
std::string *LiveSettings::surround_ = nullptr;
Wave *LiveSettings::refLeft_ = nullptr;
Wave *LiveSettings::refSurround_ = nullptr;

TEST_F(LiveSettings, TheReferencesSoundAsTheFixturesAsk)
{
    ASSERT_EQ(refLeft_->channels, 2);
    ASSERT_GT(refLeft_->frames(), size_t(2 * 44100));
    const Stats l = Measure(*refLeft_, 44100, 44100);
    EXPECT_GT(l.left, 0);
    EXPECT_LT(l.right, l.left * 1e-4) << "the left fixture is not hard left";
    const Stats s = Measure(*refSurround_, 44100, 44100);
    EXPECT_GT(s.left, 0);
    EXPECT_GT(s.correlation, 0.99) << "without surround, a surround channel plays in the middle";
}

constexpr UWORD kModeHQ = kModeA | DMODE_HQMIXER | DMODE_INTERP;

struct LiveCase {
    const char *name;
    bool surroundSong;
    UWORD mode;  // before the change
    void (*change)();
    // The window before the change and the one after it.
    void (*expect)(const Stats &before, const Stats &after);
};
void PrintTo(const LiveCase &c, std::ostream *os) { *os << c.name; }

const LiveCase kLiveCases[] = {
    {"reverse", false, kModeA, [] { md_mode |= DMODE_REVERSE; },
     [](const Stats &b, const Stats &a) {
         EXPECT_LT(b.right, b.left * 1e-4);
         EXPECT_LT(a.left, a.right * 1e-4) << "the channels did not swap";
         EXPECT_NEAR(a.right / b.left, 1.0, 0.05);
     }},
    {"pansep", false, kModeA, [] { md_pansep = 0; },
     [](const Stats &b, const Stats &a) {
         EXPECT_LT(b.right, b.left * 1e-4);
         EXPECT_NEAR(a.right / a.left, 1.0, 0.05) << "without separation both channels play alike";
     }},
    {"surround", true, kModeA, [] { md_mode |= DMODE_SURROUND; },
     [](const Stats &b, const Stats &a) {
         EXPECT_GT(b.correlation, 0.99);
         EXPECT_LT(a.correlation, -0.99) << "surround plays the channel in opposite phases";
     }},
    {"interp", false, kModeA, [] { md_mode |= DMODE_INTERP; },
     [](const Stats &b, const Stats &a) {
         // Held points step by a fifth of the wave; interpolated ones glide.
         EXPECT_LT(a.roughness, b.roughness / 2) << "before " << b.roughness << ", after " << a.roughness;
     }},
    {"reverb", false, kModeA, [] { md_reverb = 15; },
     [](const Stats &b, const Stats &a) { EXPECT_GT(std::fabs(a.left / b.left - 1), 0.05) << "no echo heard"; }},
    // The high quality mixer takes surround in only at its start, unless our
    // drivers see to it.
    {"surround_hq", true, kModeHQ, [] { md_mode |= DMODE_SURROUND; },
     [](const Stats &b, const Stats &a) {
         EXPECT_GT(b.correlation, 0.99);
         EXPECT_LT(a.correlation, -0.99) << "surround plays the channel in opposite phases";
     }},
    {"surround_off_hq", true, kModeHQ | DMODE_SURROUND, [] { md_mode &= UWORD(~DMODE_SURROUND); },
     [](const Stats &b, const Stats &a) {
         EXPECT_LT(b.correlation, -0.99);
         EXPECT_GT(a.correlation, 0.99) << "without surround, a surround channel plays in the middle";
     }},
    {"reverse_hq", false, kModeHQ, [] { md_mode |= DMODE_REVERSE; },
     [](const Stats &b, const Stats &a) {
         EXPECT_LT(b.right, b.left * 1e-4);
         EXPECT_LT(a.left, a.right * 1e-4) << "the channels did not swap";
     }},
};

class LiveChange : public LiveSettings, public testing::WithParamInterface<LiveCase> {};

// Each change acts on the song that plays, from the next mix on (the panning
// ones from the next tick): what comes before it is the sound of the song
// played without the change, what comes after is changed as the setting says.
TEST_P(LiveChange, ActsOnThePlayingSong)
{
    const LiveCase &c = GetParam();
    const std::string &song = c.surroundSong ? *surround_ : *left_;
    SetA();
    md_mode = c.mode;
    const Played run = Play(song, c.change);
    SetA();
    md_mode = c.mode;
    // The same song without the change, a little further.
    const Wave ref = Play(song, nullptr, run.stoppedAt + 256).wave;
    SetA();
    ASSERT_EQ(run.wave.channels, 2);
    ASSERT_GE(run.changedAt, kWindow) << "the host mixes a chunk before it takes the next request";
    const size_t after = run.changedAt + 2 * kTickFrames;
    ASSERT_GT(run.wave.frames(), after + kWindow);
    ASSERT_GT(ref.frames(), after + kWindow);
    EXPECT_EQ(Difference(ref, run.wave, 0, run.changedAt), 0.0) << "the sound changed before the change";
    EXPECT_GT(Difference(ref, run.wave, after, kWindow), 0.01) << "the sound did not change after it";
    c.expect(Measure(run.wave, run.changedAt - kWindow, kWindow), Measure(run.wave, after, kWindow));
}

INSTANTIATE_TEST_SUITE_P(Settings, LiveChange, testing::ValuesIn(kLiveCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Mono, another mixing rate and the high quality mixer, set mid-song, leave the
// song as it plays; the next MikMod_Init takes them up.
TEST_F(LiveSettings, OthersWaitForTheNextInit)
{
    SetA();
    const Played run = Play(*left_, [] {
        md_mode = UWORD((md_mode & ~DMODE_STEREO) | DMODE_HQMIXER);
        md_mixfreq = 22050;
    });
    EXPECT_EQ(run.wave.channels, 2);
    EXPECT_EQ(run.wave.rate, 44100u);
    const UWORD modeAfter = md_mode;
    SetA();
    const Wave ref = Play(*left_, nullptr, run.stoppedAt + 256).wave;
    const size_t common = std::min(run.wave.frames(), ref.frames());
    ASSERT_GT(common, run.changedAt + kWindow);
    EXPECT_EQ(Difference(ref, run.wave, 0, common), 0.0) << "the song changed";

    // The variables as the change left them.
    md_mode = modeAfter;
    md_mixfreq = 22050;
    const Played next = Play(*left_, nullptr);
    SetA();
    EXPECT_EQ(next.wave.channels, 1);
    EXPECT_EQ(next.wave.rate, 22050u);
    // The sine's pitch in a second of it, now mixed at the new rate: 8363 / 32 Hz.
    ASSERT_GT(next.wave.frames(), size_t(22050));
    int crossings = 0;
    for (size_t f = 1; f < 22050; ++f)
        crossings += (next.wave.pcm[f - 1] < 0) != (next.wave.pcm[f] < 0);
    EXPECT_NEAR(crossings / 2.0, 8363.0 / 32, 8);
}

// The player page clears DMODE_SOFT_MUSIC when it commits with the wave driver
// in effect; the next MikMod_Init in that session must still give music.
TEST_F(LiveSettings, WaveDriverMixesWithoutTheSoftwareMixingBit)
{
    SetA();
    md_mode &= UWORD(~DMODE_SOFT_MUSIC);
    const Played run = Play(*left_, nullptr);
    SetA();
    const size_t common = std::min(run.wave.frames(), refLeft_->frames());
    ASSERT_GT(common, size_t(44100));
    EXPECT_EQ(Difference(*refLeft_, run.wave, 0, common), 0.0) << "not the music the bit plays";
}

}  // namespace
