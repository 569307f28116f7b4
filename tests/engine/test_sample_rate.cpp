// Each sample's rate at middle C (QX_SampleRateHz) on fixture modules loaded through
// the program's engine, the client library and its host process: against rates worked
// out from the formats, and against the pitch the engine plays.
#include "engine.h"
#include "engine_session.h"
#include "modgen.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using modgen::Format;
using modgen::Periods;
using modgen::Tune;

namespace {

struct SampleCase {
    uint32_t rate;             // what the file says where it holds a rate (S3M, IT)
    std::optional<Tune> tune;  // XM: relative note and finetune; MOD: finetune
    ULONG hz;                  // the rate at middle C
    ULONG within = 0;          // how far the engine may keep it from hz
};

struct ModuleCase {
    const char *name;
    Format format;
    Periods periods;
    std::vector<SampleCase> samples;
    // 0: one instrument per sample; else this many, and the samples past them sit
    // unplayed in the last one (XM) or in none (IT).
    size_t instruments = 0;
};

// XM-style rates are 8363 * 2^((relative note * 128 + finetune) / 1536), rounded; an
// Amiga table takes the finetune down to a multiple of 16 (from 128 below it). IT's
// linear slides keep the C-5 speed to the nearest 1/768 octave (0.045 % either way);
// its Amiga slides halve it, rounding down.
const ModuleCase kModules[] = {
    // MOD's finetune -8..7 in eighths of a semitone, played as Scream Tracker's table.
    {"mod",
     Format::MOD,
     Periods::Usual,
     {{0, Tune{0, 0}, 8363}, {0, Tune{0, -8}, 7895}, {0, Tune{0, 7}, 8757}, {0, Tune{0, -1}, 8280}, {8500, {}, 8529}}},
    {"s3m", Format::S3M, Periods::Usual, {{8363, {}, 8363}, {22050, {}, 22050}, {44100, {}, 44100}, {7900, {}, 7900}}},
    {"xm_linear",
     Format::XM,
     Periods::Linear,
     {{0, Tune{0, 0}, 8363},
      {0, Tune{12, 0}, 16726},
      {0, Tune{24, 0}, 33452},
      {0, Tune{-12, 0}, 4182},  // 4181.5
      {0, Tune{0, 64}, 8608},   // half a semitone up
      {0, Tune{0, 127}, 8856},
      {0, Tune{0, -1}, 8359},
      {0, Tune{1, -128}, 8363},  // a semitone up and down again
      {0, Tune{-3, -64}, 6832},
      {0, Tune{7, -100}, 11977},
      {0, Tune{-48, 0}, 523},
      {44100, {}, 44092}}},  // the nearest XM can say: 29 semitones up, -28/128
    {"xm_amiga",
     Format::XM,
     Periods::Amiga,
     {{0, Tune{0, 0}, 8363},
      {0, Tune{0, 64}, 8608},
      {0, Tune{0, 60}, 8546},  // as 48
      {0, Tune{0, -1}, 8303},  // as -16
      {0, Tune{0, -128}, 7894},
      {0, Tune{5, -70}, 10767},  // as -80
      {0, Tune{12, 0}, 16726}}},
    {"it_amiga",
     Format::IT,
     Periods::Amiga,
     {{22050, {}, 22050}, {44100, {}, 44100}, {8363, {}, 8362}, {100000, {}, 100000}, {1, {}, 0}}},
    {"it_linear",
     Format::IT,
     Periods::Linear,
     {{8363, {}, 8363, 4},
      {22050, {}, 22050, 10},
      {44100, {}, 44100, 20},
      {16726, {}, 16726, 8},
      {11025, {}, 11025, 5},
      {100000, {}, 100000, 45}}},
    // A sample that no note of any instrument plays has no rate in XM-style periods.
    {"xm_unplayed", Format::XM, Periods::Linear, {{0, Tune{12, 0}, 16726}, {0, Tune{5, 0}, 0}}, 1},
    {"it_linear_unplayed", Format::IT, Periods::Linear, {{22050, {}, 22050, 10}, {8363, {}, 0}}, 1},
    // With Amiga slides IT keeps the rate in the sample, played or not.
    {"it_amiga_unplayed", Format::IT, Periods::Amiga, {{22050, {}, 22050}, {8000, {}, 8000}}, 1},
};

void PrintTo(const ModuleCase &c, std::ostream *os) { *os << c.name; }

std::string CaseName(const testing::TestParamInfo<ModuleCase> &info) { return info.param.name; }

// A sine of this many frames a period, looped, so that middle C sounds at rate / kPeriod.
constexpr int kPeriod = 64;

modgen::Song SongOf(const ModuleCase &c, int rowsPerNote)
{
    modgen::Song song;
    song.name = c.name;
    song.periods = c.periods;
    for (size_t i = 0; i < c.samples.size(); ++i) {
        modgen::Sample s;
        s.name = "s" + std::to_string(i);
        s.rate = c.samples[i].rate;
        s.tune = c.samples[i].tune;
        for (int f = 0; f < kPeriod * 8; ++f)
            s.pcm.push_back(int16_t(std::lround(20000 * std::sin(2 * M_PI * f / kPeriod))));
        s.loopLength = uint32_t(s.pcm.size());
        song.samples.push_back(std::move(s));
    }
    for (size_t i = 0; i < c.instruments; ++i)
        song.instruments.push_back({"i" + std::to_string(i), int(i), 0, {}});
    modgen::Pattern p(int(c.samples.size()) * rowsPerNote, song.channels);
    for (size_t i = 0; i < c.samples.size(); ++i) {
        modgen::Cell &cell = p.at(int(i) * rowsPerNote, 0);
        cell.note = modgen::note(4, 0);
        // Without instruments of its own a sample is played through the first one.
        cell.instrument = uint8_t(c.instruments == 0 || i < c.instruments ? i + 1 : 1);
    }
    song.patterns.push_back(p);
    song.orders = {0};
    return song;
}

// The engine of the program, started once for the test program on the wave writer,
// which writes music.wav where the program stands.
class SampleRate : public testing::TestWithParam<ModuleCase> {
protected:
    static void SetUpTestSuite()
    {
        // The engine writes music.wav in the folder it was first reached
        // from, whatever folder the program stands in later.
        if (chdir(qxtest::TempDir().c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << qxtest::TempDir();
        MikMod_RegisterAllDrivers();
        MikMod_RegisterAllLoaders();
    }

    void SetUp() override
    {
        dir_ = qxtest::TempDir();
        std::filesystem::remove(dir_ + "/music.wav");
        md_device = UWORD(MikMod_DriverFromAlias("os2gus"));
        md_mode = DMODE_16BITS | DMODE_SOFT_MUSIC;
        md_mixfreq = 44100;
        ASSERT_NE(md_device, 0);
        ASSERT_EQ(MikMod_Init(""), 0) << MikMod_strerror(MikMod_errno);
    }
    void TearDown() override { MikMod_Exit(); }

    MODULE *Load(const modgen::Song &song)
    {
        const ModuleCase &c = GetParam();
        const std::string path = modgen::writeFile(dir_, std::string(c.name) + "." + modgen::extension(c.format),
                                                   modgen::write(c.format, song));
        MODULE *m = Player_Load(path.c_str(), 128, 0);
        EXPECT_NE(m, nullptr) << MikMod_strerror(MikMod_errno);
        return m;
    }

    std::string dir_;
};

TEST_P(SampleRate, IsTheRateAtMiddleC)
{
    const ModuleCase &c = GetParam();
    MODULE *m = Load(SongOf(c, 4));
    ASSERT_NE(m, nullptr);
    ASSERT_GE(m->numsmp, c.samples.size());
    for (size_t i = 0; i < c.samples.size(); ++i) {
        const SampleCase &s = c.samples[i];
        const ULONG hz = QX_SampleRateHz(m, int(i));
        SCOPED_TRACE("sample " + std::to_string(i));
        if (s.within == 0) {
            EXPECT_EQ(hz, s.hz);
        } else {
            EXPECT_NEAR(double(hz), double(s.hz), double(s.within));
        }
    }
    // Outside the module's samples there is no rate.
    EXPECT_EQ(QX_SampleRateHz(m, -1), 0u);
    EXPECT_EQ(QX_SampleRateHz(m, m->numsmp), 0u);
    Player_Free(m);
}

// The engine's pitch: each sample played at middle C in turn, its sine measured in the
// rendering. The mixer's fixed-point step (0.25 % at 8 kHz), whole-number Amiga periods
// and the engine's Amiga table for XM (which interpolates by the finetune past its own
// step) put the sound up to half a percent off the rate: far below the 5.9 % of a
// semitone, and the difference of an octave or a relative note.
TEST_P(SampleRate, IsThePitchTheEnginePlays)
{
    const ModuleCase &c = GetParam();
    const int rowsPerNote = 4;
    MODULE *m = Load(SongOf(c, rowsPerNote));
    ASSERT_NE(m, nullptr);
    m->loop = 0;
    std::vector<ULONG> rates;
    for (size_t i = 0; i < c.samples.size(); ++i)
        rates.push_back(QX_SampleRateHz(m, int(i)));
    Player_Start(m);
    for (int i = 0; i < 200000 && Player_Active(); ++i) {
        MikMod_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(Player_Active()) << "the song did not end";
    Player_Stop();
    Player_Free(m);
    MikMod_Exit();

    const enginetest::Wav w = enginetest::readWav(dir_ + "/music.wav");
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.channels, 1u);
    // Speed 6 at tempo 125: 0.12 s a row.
    const double noteSeconds = rowsPerNote * 6 * 2.5 / 125;
    for (size_t i = 0; i < rates.size(); ++i) {
        // Only what the song plays through a sample's own instrument, at a pitch a
        // short note at 44.1 kHz shows well.
        if ((c.instruments != 0 && i >= c.instruments) || rates[i] < 2000 || rates[i] > 200000)
            continue;
        SCOPED_TRACE("sample " + std::to_string(i));
        const size_t from = size_t((i * noteSeconds + 0.1) * w.rate);
        const size_t to = size_t(((i + 1) * noteSeconds - 0.05) * w.rate);
        ASSERT_LT(to, w.samples.size());
        // Rising zero crossings, placed between frames.
        std::vector<double> rises;
        for (size_t f = from; f < to; ++f)
            if (w.samples[f] < 0 && w.samples[f + 1] >= 0)
                rises.push_back(double(f) + double(-w.samples[f]) / double(w.samples[f + 1] - w.samples[f]));
        ASSERT_GE(rises.size(), 10u);
        const double heard = (rises.size() - 1) * double(w.rate) / (rises.back() - rises.front()) * kPeriod;
        EXPECT_NEAR(heard, double(rates[i]), rates[i] * 0.008);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, SampleRate, testing::ValuesIn(kModules), CaseName);

}  // namespace
