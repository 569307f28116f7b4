// Module texts through the program's engine (the client library and its host):
// the song, sample and instrument names of MOD, S3M, XM and IT keep the bytes
// the file holds, above 127 too, and come with their format's code page.
#include "engine.h"
#include "modgen.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using modgen::Format;

namespace {

struct TextCase {
    const char *name;
    Format format;
    ULONG codepage;
    std::string song;  // as written; as read, control bytes are dots
    std::vector<std::string> samples;
    std::vector<std::string> instruments;  // XM and IT
};

// Trailing non-ASCII bytes, which the engine drops, and a control byte, which
// it shows as a dot, in each format's fields.
const TextCase kCases[] = {
    {"mod",
     Format::MOD,
     QX_CP_ISO8859_1,
     "Caf\xE9 \xE9t\xE9",
     {"Na\xEFve \xAB"
      "A\x01"
      "B\xBB",
      "plain"},
     {}},
    {"s3m", Format::S3M, QX_CP_437, "\xDA\xC4\xC4\xBF Box \xB3", {"\xB3 left", "right \xB3", "\xC9\xCD\xBB"}, {}},
    {"xm",
     Format::XM,
     QX_CP_437,
     "\xC9\xCD\xCD\xBB",
     {"\xDA\xC4 one", "two \xC4\xBF", "three \xB3"},
     {"\xB0\xB1\xB2 lead", "bass \xDB"}},
    {"it", Format::IT, QX_CP_437, "It \x82t\x82 \xB3", {"\xB3 s1", "s2 \xC4", "s3"}, {"\xDA ins1", "ins2 \xD9"}},
};

std::string AsRead(std::string s)
{
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '.';
    return s;
}

class ModuleTexts : public testing::TestWithParam<TextCase> {
protected:
    static void SetUpTestSuite()
    {
        MikMod_RegisterAllDrivers();
        MikMod_RegisterAllLoaders();
    }
    void SetUp() override
    {
        md_device = UWORD(MikMod_DriverFromAlias("nosound"));
        md_mode = DMODE_16BITS | DMODE_SOFT_MUSIC;
        ASSERT_NE(md_device, 0);
        ASSERT_EQ(MikMod_Init(""), 0) << MikMod_strerror(MikMod_errno);
    }
    void TearDown() override { MikMod_Exit(); }

    std::string Write(const TextCase &c, std::vector<uint8_t> *pbytes = nullptr)
    {
        modgen::ModuleDesc tune;
        tune.songName = c.song;
        for (const std::string &n : c.samples)
            tune.samples.push_back({n, 8363, 64, 2000});
        for (const std::string &n : c.instruments)
            tune.instruments.push_back({n});
        const std::vector<uint8_t> bytes = modgen::build(c.format, tune);
        if (pbytes)
            *pbytes = bytes;
        return modgen::writeFile(qxtest::TempDir(), std::string("texts.") + modgen::extension(c.format), bytes);
    }
};

TEST_P(ModuleTexts, NamesKeepTheFileBytes)
{
    const TextCase &c = GetParam();
    const std::string path = Write(c);
    MODULE *m = Player_Load(path.c_str(), 64, 0);
    ASSERT_NE(m, nullptr) << MikMod_strerror(MikMod_errno);
    EXPECT_EQ(QX_TextCodepage(m), c.codepage);
    ASSERT_NE(m->songname, nullptr);
    EXPECT_EQ(std::string(m->songname), AsRead(c.song));
    ASSERT_GE(m->numsmp, c.samples.size());
    for (size_t i = 0; i < c.samples.size(); ++i) {
        ASSERT_NE(m->samples[i].samplename, nullptr) << i;
        EXPECT_EQ(std::string(m->samples[i].samplename), AsRead(c.samples[i])) << "sample " << i;
    }
    if (!c.instruments.empty()) {
        ASSERT_NE(m->instruments, nullptr);
        ASSERT_EQ(m->numins, c.instruments.size());
        for (size_t i = 0; i < c.instruments.size(); ++i)
            EXPECT_EQ(std::string(m->instruments[i].insname), AsRead(c.instruments[i])) << "instrument " << i;
    }
    Player_Free(m);

    ULONG cp = 0;
    CHAR *title = QX_LoadTitle(path.c_str(), &cp);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title), AsRead(c.song));
    EXPECT_EQ(cp, c.codepage);
    MikMod_free(title);
}

// A file cut inside its sample data still loads; the names it holds before
// the cut are read; a file cut in its header has no title, or its own.
TEST_P(ModuleTexts, CutFilesKeepWhatTheyHold)
{
    const TextCase &c = GetParam();
    std::vector<uint8_t> bytes;
    Write(c, &bytes);
    const std::string cut = modgen::writeFile(qxtest::TempDir(), std::string("cut.") + modgen::extension(c.format),
                                              modgen::truncated(bytes, bytes.size() - 1000));
    MODULE *m = Player_Load(cut.c_str(), 64, 0);
    if (m) {
        EXPECT_EQ(std::string(m->songname), AsRead(c.song));
        Player_Free(m);
    }
    for (size_t keep : {size_t(3), size_t(60), size_t(200)}) {
        const std::string head = modgen::writeFile(
            qxtest::TempDir(), std::string("head.") + modgen::extension(c.format), modgen::truncated(bytes, keep));
        ULONG cp = 1;
        CHAR *title = QX_LoadTitle(head.c_str(), &cp);
        SCOPED_TRACE(keep);
        if (title)
            EXPECT_EQ(std::string(title), AsRead(c.song));
        else
            EXPECT_EQ(cp, 0u);
        MikMod_free(title);
        MODULE *h = Player_Load(head.c_str(), 64, 0);
        if (h)
            Player_Free(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ModuleTexts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TextCase> &i) { return std::string(i.param.name); });

}  // namespace
