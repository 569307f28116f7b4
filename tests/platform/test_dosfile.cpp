// The current directory calls and the whole-file replacement on real folders.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pm.h"
#include "testdir.h"

namespace fs = std::filesystem;
using qxtest::ListDir;
using qxtest::ReadFile;
using qxtest::WriteFile;

namespace {

// The current directory belongs to the whole process and DosSetCurrentDir really changes it, so
// SetUp records it and TearDown puts it back; otherwise one test's folder would become the
// starting point of the next. Tests build everything below dir.
class DosFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = qxtest::TestCaseDir();
        oldCwd = fs::current_path();
    }
    void TearDown() override
    {
        std::error_code ec;
        // Leaving comes first, since a test may still stand inside dir or in a folder it deleted.
        // The error_code overloads keep a failure here from throwing.
        fs::current_path(oldCwd, ec);
        // FailedReplaceKeepsTheOldFile takes write permission off dir; adding the owner's rights
        // lets the folder be cleared even when a test stopped halfway.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    std::string Cwd()
    {
        char buf[CCHMAXPATH];
        // In and out: the buffer's size on the way in, and on ERROR_BUFFER_OVERFLOW the size
        // needed on the way out.
        ULONG cb = sizeof buf;
        EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), NO_ERROR);
        return buf;
    }
    fs::path dir, oldCwd;
};

TEST_F(DosFile, CurrentDirFollowsSetCurrentDir)
{
    fs::create_directories(dir / "a" / "b");
    ASSERT_EQ(DosSetCurrentDir((dir / "a").c_str()), NO_ERROR);
    // The system reports the current directory with links resolved, so the expected path is made
    // canonical too, in case dir itself is reached through a link.
    EXPECT_EQ(Cwd(), fs::canonical(dir / "a").string());
    ASSERT_EQ(DosSetCurrentDir("b"), NO_ERROR);  // relative to the current one
    EXPECT_EQ(Cwd(), fs::canonical(dir / "a" / "b").string());
    EXPECT_EQ(fs::current_path(), fs::canonical(dir / "a" / "b"));

    // Failures leave the current directory where it was.
    WriteFile((dir / "file").string(), "x");
    struct Case {
        std::string path;
        APIRET rc;
    };
    std::vector<Case> cases = {
        {(dir / "missing").string(), ERROR_PATH_NOT_FOUND},
        {(dir / "file").string(), ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
    };
    // Root passes permission checks, so the closed folder can only be refused to an ordinary user.
    if (geteuid() != 0) {
        fs::create_directory(dir / "closed");
        fs::permissions(dir / "closed", fs::perms::none);
        cases.push_back({(dir / "closed").string(), ERROR_ACCESS_DENIED});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DosSetCurrentDir(c.path.c_str()), c.rc);
        EXPECT_EQ(Cwd(), fs::canonical(dir / "a" / "b").string());
    }
    EXPECT_EQ(DosSetCurrentDir(nullptr), ERROR_PATH_NOT_FOUND);
    std::error_code ec;
    // Gives the rights back so the folder can be removed. Under root it was never made, and ec
    // absorbs that error.
    fs::permissions(dir / "closed", fs::perms::owner_all, ec);
}

TEST_F(DosFile, QueryCurrentDirSaysHowMuchRoomItNeeds)
{
    ASSERT_EQ(DosSetCurrentDir(dir.c_str()), NO_ERROR);
    const std::string want = fs::canonical(dir).string();
    char buf[8];
    ULONG cb = sizeof buf;
    EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), ERROR_BUFFER_OVERFLOW);
    // The size asked for counts the terminating zero: a path of 20 characters needs 21.
    EXPECT_EQ(cb, want.size() + 1);
    // The filler shows a missing terminator: the path takes cb - 1 bytes, and a leftover 0x7f in
    // the last one would make the comparison fail.
    std::string room(cb, '\x7f');
    EXPECT_EQ(DosQueryCurrentDir(0, room.data(), &cb), NO_ERROR);
    EXPECT_EQ(std::string(room.c_str()), want);
    EXPECT_EQ(DosQueryCurrentDir(3, room.data(), &cb), ERROR_INVALID_PARAMETER);
}

// A folder that was deleted while it was the current one has no path.
TEST_F(DosFile, QueryCurrentDirOfADeletedFolder)
{
    fs::create_directory(dir / "gone");
    ASSERT_EQ(DosSetCurrentDir((dir / "gone").c_str()), NO_ERROR);
    // Linux lets a process's current directory be removed; the process stays in it, but its path
    // can no longer be looked up.
    fs::remove(dir / "gone");
    char buf[CCHMAXPATH];
    ULONG cb = sizeof buf;
    EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), ERROR_PATH_NOT_FOUND);
}

TEST_F(DosFile, FullNameOfARelativeOrAbsolutePath)
{
    ASSERT_EQ(DosSetCurrentDir(dir.c_str()), NO_ERROR);
    const std::string cwd = fs::canonical(dir).string();
    struct Case {
        const char *path;
        std::string full;
    };
    // The test makes none of these files: the full name is worked out from the text and the
    // current directory. Repeated slashes and "." parts drop out, while ".." parts stay.
    const Case cases[] = {
        {"song.xm", cwd + "/song.xm"},
        {"./mods//a b.xm", cwd + "/mods/a b.xm"},
        {"../x/../y.mod", cwd + "/../x/../y.mod"},  // links make ".." a matter for the system
        {"/abs/./path//z.it", "/abs/path/z.it"},
        {"/", "/"},
        {".", cwd},
    };
    for (const Case &c : cases) {
        char buf[CCHMAXPATH];
        EXPECT_EQ(DosQueryPathInfo(c.path, FIL_QUERYFULLNAME, buf, sizeof buf), NO_ERROR) << c.path;
        EXPECT_EQ(std::string(buf), c.full) << c.path;
    }
    char small[4];
    EXPECT_EQ(DosQueryPathInfo("song.xm", FIL_QUERYFULLNAME, small, sizeof small), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryPathInfo("", FIL_QUERYFULLNAME, small, sizeof small), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryPathInfo("a", 7, small, sizeof small), ERROR_INVALID_PARAMETER);
}

TEST_F(DosFile, ReplaceMakesOrReplacesTheWholeFile)
{
    const fs::path f = dir / "list.lst";
    // With the mask 027 the offered 0666 becomes 0640: the group loses write and others lose
    // everything. The mask is process-wide, so it is restored right after the call.
    mode_t old = umask(027);
    ASSERT_EQ(DosReplaceFile(f.c_str(), "new\r\n", 5, 0666), NO_ERROR);
    umask(old);
    EXPECT_EQ(ReadFile(f.string()), "new\r\n");
    EXPECT_EQ(fs::status(f).permissions(), fs::perms(0640));

    // An existing file keeps its own mode, whatever the caller offers.
    fs::permissions(f, fs::perms(0600));
    ASSERT_EQ(DosReplaceFile(f.c_str(), "second", 6, 0666), NO_ERROR);
    EXPECT_EQ(ReadFile(f.string()), "second");
    EXPECT_EQ(fs::status(f).permissions(), fs::perms(0600));

    // A null pointer is accepted with length 0 and empties the file; with length 3, below, it is
    // refused.
    ASSERT_EQ(DosReplaceFile(f.c_str(), nullptr, 0, 0666), NO_ERROR);
    EXPECT_EQ(fs::file_size(f), 0u);
    // The folder holds the list alone, so no helper file is left behind by the three replacements.
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"list.lst"});
    EXPECT_EQ(DosReplaceFile(f.c_str(), nullptr, 3, 0666), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosReplaceFile("", "x", 1, 0666), ERROR_INVALID_PARAMETER);
}

// Links are followed and stay links, also one whose target is still to be
// made and one given relative to its own folder.
TEST_F(DosFile, ReplaceWritesThroughLinks)
{
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    WriteFile((dir / "real" / "old.lst").string(), "old");
    // The link's text counts from links, not from the current directory; resolving it against the
    // latter would miss real.
    fs::create_symlink("../real/old.lst", dir / "links" / "to-old.lst");
    fs::create_symlink("../real/new.lst", dir / "links" / "to-new.lst");
    fs::create_symlink("to-old.lst", dir / "links" / "chain.lst");

    struct Case {
        const char *link;
        const char *target;
    };
    // old.lst is written twice, directly and through the two-step chain, so each round checks its
    // own text before the next overwrites it.
    for (const Case &c : {Case{"to-old.lst", "old.lst"}, Case{"to-new.lst", "new.lst"}, Case{"chain.lst", "old.lst"}}) {
        SCOPED_TRACE(c.link);
        const fs::path link = dir / "links" / c.link;
        const std::string text = std::string("through ") + c.link;
        ASSERT_EQ(DosReplaceFile(link.c_str(), text.data(), static_cast<ULONG>(text.size()), 0644), NO_ERROR);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadFile((dir / "real" / c.target).string()), text);
    }
    EXPECT_EQ(ListDir(dir / "real"), (std::vector<std::string>{"new.lst", "old.lst"}));
    EXPECT_EQ(ListDir(dir / "links"), (std::vector<std::string>{"chain.lst", "to-new.lst", "to-old.lst"}));

    // Two links that point at each other never reach a file, so following them has to end in an
    // error rather than go on forever.
    fs::create_symlink("loop-b", dir / "links" / "loop-a");
    fs::create_symlink("loop-a", dir / "links" / "loop-b");
    EXPECT_EQ(DosReplaceFile((dir / "links" / "loop-a").c_str(), "x", 1, 0644), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "loop-a"));
}

// A write that cannot complete leaves the old file and nothing beside it.
TEST_F(DosFile, FailedReplaceKeepsTheOldFile)
{
    const fs::path f = dir / "list.lst";
    WriteFile(f.string(), "old contents");
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with an error that the call can report.
    signal(SIGXFSZ, SIG_IGN);
    const std::string big(4096, 'x');

    rlimit small = oldLimit;
    // Only the soft limit drops, so the old value can be restored without privileges. At 64 bytes
    // the 4096-byte text cannot be written whole. The limit covers every file the process writes,
    // hence the restore straight after the call.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_EQ(DosReplaceFile(f.c_str(), big.data(), static_cast<ULONG>(big.size()), 0644), ERROR_DISK_FULL);
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    EXPECT_EQ(ReadFile(f.string()), "old contents");
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"list.lst"});

    EXPECT_EQ(DosReplaceFile((dir / "no" / "such.lst").c_str(), "x", 1, 0644), ERROR_PATH_NOT_FOUND);
    if (geteuid() != 0) {
        // Without write permission on the folder no entry can be added or renamed in it, so the
        // replacement is refused because of the folder, not the file's own mode.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(DosReplaceFile(f.c_str(), "x", 1, 0644), ERROR_ACCESS_DENIED);
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(ReadFile(f.string()), "old contents");
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"list.lst"});
    }
}

}  // namespace
