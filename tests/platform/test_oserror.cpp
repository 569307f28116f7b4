// One errno map for every call: the same failure of the system gives the same
// error number whether a file is deleted or a profile opened, and it is the
// map's number for that errno.
#include "oserror.h"
#include "pm.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The errno the system gives for opening path to create it.
int createErrno(const fs::path &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        close(fd);
        unlink(path.c_str());
        return 0;
    }
    return errno;
}

TEST(OsErrors, DeletingAndOpeningAProfileAgreeOnEachFailure)
{
    const char *tmp = std::getenv("QX_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    const fs::path dir = fs::path(tmp) / "OsErrors";
    fs::remove_all(dir);
    fs::create_directories(dir / "locked");
    {
        std::FILE *f = std::fopen((dir / "file").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    struct Case {
        const char *what;
        fs::path path;
        int err;
        ULONG code;
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"a file as folder", dir / "file" / "x.ini", ENOTDIR, ERROR_PATH_NOT_FOUND, false},
        {"a loop of links", dir / "loop1" / "x.ini", ELOOP, ERROR_PATH_NOT_FOUND, false},
        {"a name too long", dir / std::string(300, 'n'), ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, false},
        {"a folder without write access", dir / "locked" / "x.ini", EACCES, ERROR_ACCESS_DENIED, true},
    };
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    for (const Case &c : cases) {
        if (c.needsNonRoot && geteuid() == 0)
            continue;
        ASSERT_EQ(createErrno(c.path), c.err) << c.what;
        EXPECT_EQ(qxp::errorFromErrno(c.err), c.code) << c.what;
        // DosDelete meets the same errno on a file that is there when it can be.
        if (c.err == EACCES) {
            fs::permissions(dir / "locked", fs::perms::owner_all);
            std::FILE *f = std::fopen(c.path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        }
        EXPECT_EQ(DosDelete(c.path.c_str()), c.code) << c.what;
        WinGetLastError(0);
        EXPECT_EQ(PrfOpenProfile(0, c.path.c_str()), NULLHANDLE) << c.what;
        EXPECT_EQ(WinGetLastError(0) & 0xFFFF, c.code) << c.what;
    }
    fs::permissions(dir / "locked", fs::perms::owner_all);
    fs::remove_all(dir);
}

// A missing entry is a missing file to DosDelete; where the profile is being
// made, it can only be a missing folder.
TEST(OsErrors, AMissingEntryIsAFileOrAFolderByWhatTheCallWasDoing)
{
    const char *tmp = std::getenv("QX_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    const fs::path dir = fs::path(tmp) / "OsErrorsMissing";
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(qxp::errorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosDelete((dir / "gone.xm").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(PrfOpenProfile(0, (dir / "no" / "Quavix.ini").c_str()), NULLHANDLE);
    EXPECT_EQ(WinGetLastError(0) & 0xFFFF, ERROR_PATH_NOT_FOUND);
    fs::remove_all(dir);
}

}  // namespace
