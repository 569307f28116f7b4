// The wave file that cannot grow (a full disk alike): this program and the
// engine's hosts it starts run under a file-size limit.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "spine_fixture.h"

using namespace spine;

namespace {

constexpr rlim_t kLimit = 1000000;  // bytes: a few seconds of sound

void LimitFiles()
{
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    rlimit r{};
    if (getrlimit(RLIMIT_FSIZE, &r) == 0) {
        r.rlim_cur = kLimit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
}
[[maybe_unused]] const bool hooked = (pfnBeforeEngine = LimitFiles, true);

class WaveFull : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseDriver("os2gus");
        Reset();
    }
    void TearDown() override { Reset(); }
};

// The song ends with the box naming the file and why, the queue goes on with
// the next entry (which fits), and the file stays within the limit.
TEST_F(WaveFull, TheSongEndsWithTheBoxNamingTheFile)
{
    const std::string longSong = MakeModule("long.xm", "Long", 3600);
    const std::string shortSong = MakeModule("short.xm", "Short", 0.4);
    GenOptions.AutoClearQueue = 0;
    Cmd(QC_ADDFILE, StoredName(longSong));
    Cmd(QC_ADDFILE, StoredName(shortSong));
    ASSERT_TRUE(RunUntil([] { return rec.ends == 2 && tid.load() == 0 && playState == PS_STOPPED; }, 30000))
        << rec.ends << " ends, " << rec.boxes.size() << " boxes";
    Settle();
    EXPECT_EQ(rec.started, (std::vector<std::string>{"Long", "Short"}));
    ASSERT_EQ(rec.boxes.size(), 1u);
    const std::string said =
        "The audio device went away while playing\n(long.xm)\nReason: Wave writer (os2gus): cannot "
        "write music.wav in " +
        TestDir() + ": File too large";
    EXPECT_EQ(rec.boxes[0].text, said);
    EXPECT_LE(std::filesystem::file_size(TestDir() + "/music.wav"), kLimit);
}

}  // namespace
