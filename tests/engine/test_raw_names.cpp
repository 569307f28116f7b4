// The engine host's reading of names from the files (rawnames.h) against the
// real engine's module: a name is the file's only where the engine's agrees.
#include "engine_session.h"
#include "modgen.h"
#include "rawnames.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using modgen::Format;

namespace {

void Rename(CHAR **name, const char *to)
{
    MikMod_free(*name);
    *name = static_cast<CHAR *>(MikMod_malloc(strlen(to) + 1));
    strcpy(*name, to);
}

class RawNames : public testing::TestWithParam<Format> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(enginetest::engineOpen("nosound"), 0);
        modgen::ModuleDesc tune;
        tune.songName = "Song \xE9\xB3";
        tune.samples = {{"one \xC4"}, {"two \xC4"}, {"three \xC4"}};
        tune.instruments = {{"ins \xDA"}, {"ins2 \xDA"}};
        bytes_ = modgen::build(GetParam(), tune);
        path_ = modgen::writeFile(qxtest::TempDir(), std::string("raw.") + modgen::extension(GetParam()), bytes_);
        m_ = Player_Load(path_.c_str(), 64, 0);
        ASSERT_NE(m_, nullptr) << MikMod_strerror(MikMod_errno);
    }
    void TearDown() override
    {
        if (m_)
            Player_Free(m_);
        enginetest::engineClose();
    }

    std::vector<uint8_t> bytes_;
    std::string path_;
    MODULE *m_ = nullptr;
};

TEST_P(RawNames, NamesThatAgreeAreTheFilesOwn)
{
    const qxraw::Names n = qxraw::Read(path_.c_str(), m_);
    EXPECT_EQ(n.codepage, GetParam() == Format::MOD ? QX_CP_ISO8859_1 : QX_CP_437);
    EXPECT_EQ(n.song, "Song \xE9\xB3");
    ASSERT_EQ(n.samples.size(), size_t(m_->numsmp));
    EXPECT_EQ(n.samples[2], "three \xC4");
    if (m_->instruments) {
        ASSERT_EQ(n.instruments.size(), size_t(m_->numins));
        EXPECT_EQ(n.instruments[1], "ins2 \xDA");
    }
}

// Where the engine read something else, or counts other than the file's,
// its own texts stand.
TEST_P(RawNames, TheEnginesTextsStandWhereTheyDisagree)
{
    Rename(&m_->songname, "Other song");
    Rename(&m_->samples[1].samplename, "two x");
    qxraw::Names n = qxraw::Read(path_.c_str(), m_);
    EXPECT_EQ(n.song, "Other song");
    ASSERT_EQ(n.samples.size(), size_t(m_->numsmp));
    EXPECT_EQ(n.samples[0], "one \xC4");
    EXPECT_EQ(n.samples[1], "two x");

    if (GetParam() != Format::MOD) {  // MOD's 31 sample places are fixed
        const UWORD numsmp = m_->numsmp;
        m_->numsmp = UWORD(numsmp - 1);
        n = qxraw::Read(path_.c_str(), m_);
        m_->numsmp = numsmp;
        EXPECT_TRUE(n.samples.empty());
    }
    if (m_->instruments) {
        const UWORD numins = m_->numins;
        m_->numins = UWORD(numins + 1);
        n = qxraw::Read(path_.c_str(), m_);
        m_->numins = numins;
        EXPECT_TRUE(n.instruments.empty());
    }
}

// A file gone, cut in its header, or of no known format: what it does not
// hold is the engine's.
TEST_P(RawNames, UnreadableFilesGiveTheEnginesTexts)
{
    for (size_t keep : {size_t(0), size_t(10), size_t(80)}) {
        SCOPED_TRACE(keep);
        const std::string cut = modgen::writeFile(qxtest::TempDir(), "cut.bin", modgen::truncated(bytes_, keep));
        const qxraw::Names n = qxraw::Read(cut.c_str(), m_);
        // Every format's song name ends before byte 60, its third sample's after
        // byte 80; MOD is known by its tag at byte 1080.
        const bool known = keep >= 60 && GetParam() != Format::MOD;
        EXPECT_EQ(n.codepage == 0 ? std::string(m_->songname) : n.song, known ? "Song \xE9\xB3" : m_->songname);
        EXPECT_TRUE(n.samples.empty() || n.samples[2] == m_->samples[2].samplename);
    }
    const std::string other = modgen::writeFile(qxtest::TempDir(), "other.bin", modgen::wrongMagic(GetParam(), bytes_));
    EXPECT_EQ(qxraw::Read(other.c_str(), m_).codepage, 0u);
    uint32_t cp = 1;
    EXPECT_EQ(qxraw::Title(other.c_str(), "Engine's", &cp), "Engine's");
    EXPECT_EQ(cp, 0u);
    EXPECT_EQ(qxraw::Read((qxtest::TempDir() + "/none").c_str(), m_).codepage, 0u);
    // A pipe, which the engine may have read to its end, is not opened again.
    const std::string fifo = qxtest::TempDir() + "/pipe";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(qxraw::Read(fifo.c_str(), m_).codepage, 0u);
    EXPECT_EQ(qxraw::Title(fifo.c_str(), "Engine's", &cp), "Engine's");
}

INSTANTIATE_TEST_SUITE_P(Formats, RawNames, testing::Values(Format::MOD, Format::S3M, Format::XM, Format::IT),
                         [](const testing::TestParamInfo<Format> &i) {
                             return std::string(modgen::extension(i.param));
                         });

}  // namespace
