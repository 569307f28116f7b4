// Starting a program as a session of its own: the program runs with no
// arguments, detached (not our child, a new session, nothing of ours open),
// and a program that cannot start gives the platform's code.
#include "pm.h"

#include "sessionrecord.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using qxtest::SessionRecord;

struct Start {
    APIRET rc;
    ULONG session;
    PID pid;
    std::string object;
};

Start StartSession(const char *program, const char *inputs = "")
{
    CHAR achObject[100] = "untouched";
    STARTDATA sd{};
    sd.Length = sizeof sd;
    sd.Related = SSF_RELATED_INDEPENDENT;
    sd.FgBg = SSF_FGBG_BACK;
    sd.PgmTitle = const_cast<PSZ>("Quavix Mixer");
    sd.PgmName = const_cast<PSZ>(program);
    sd.PgmInputs = reinterpret_cast<PBYTE>(const_cast<char *>(inputs));
    sd.InheritOpt = SSF_INHERTOPT_PARENT;
    sd.ObjectBuffer = achObject;
    sd.ObjectBuffLen = sizeof achObject;
    Start s{};
    s.rc = DosStartSession(&sd, &s.session, &s.pid);
    s.object = achObject;
    return s;
}

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = qxtest::TestCaseDir();
        records = dir + "/records";
        std::filesystem::create_directories(records);
        setenv("QX_RECORD_DIR", records.c_str(), 1);
    }
    SessionRecord startRecorder(const char *name)
    {
        const Start s = StartSession(name);
        EXPECT_EQ(s.rc, NO_ERROR) << s.object;
        const auto got = qxtest::AwaitSessionRecords(records, 1);
        EXPECT_EQ(got.size(), 1u);
        if (got.size() != 1)
            return {};
        EXPECT_EQ(got[0].number("pid"), static_cast<long>(s.pid));
        EXPECT_EQ(got[0].number("sid"), static_cast<long>(s.session));
        return got[0];
    }
    std::string dir, records;
};

TEST_F(Session, RunsWithoutArgumentsDetachedAndWithNothingOfOurs)
{
    // A descriptor that would be inherited without care, and signal settings
    // that would carry over an exec.
    const int leak = open("/dev/zero", O_RDONLY);
    ASSERT_GE(leak, 3);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    struct sigaction ign {
    }, oldAction{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGUSR2, &ign, &oldAction);

    const SessionRecord r = startRecorder(QX_SESSION_RECORDER);

    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGUSR2, &oldAction, nullptr);
    close(leak);
    EXPECT_EQ(r["argc"], "1");
    EXPECT_EQ(r["argv0"], QX_SESSION_RECORDER);
    EXPECT_NE(r.number("ppid"), static_cast<long>(getpid()));
    EXPECT_NE(r.number("sid"), static_cast<long>(getsid(0)));
    EXPECT_NE(r.number("sid"), r.number("pid"));  // in the session, not its leader: no terminal to take
    EXPECT_EQ(r.fds(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(r["fd0"], "/dev/null");
    EXPECT_EQ(r["fd1"], "/dev/null");
    EXPECT_EQ(r["fd2"], "/dev/null");
    EXPECT_EQ(r["sigblk"], "0000000000000000");
    EXPECT_EQ(r["sigign"], "0000000000000000");
    // Nothing is left for us to reap: the program was never our child.
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Session, NameWithoutFolderIsLookedUpInPath)
{
    const std::string bin = dir + "/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(QX_SESSION_RECORDER, bin + "/qxrecorder");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + "/missing:" + bin + ":/usr/bin").c_str(), 1);
    const SessionRecord r = startRecorder("qxrecorder");
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(r["argc"], "1");
    EXPECT_EQ(r["argv0"], "qxrecorder");
}

TEST_F(Session, ProgramThatCannotStartGivesItsCode)
{
    const std::string plain = dir + "/plain.txt";  // no execute right
    const std::string text = dir + "/text";        // execute right, but neither a script nor a binary
    const std::string noInterp = dir + "/script";  // a script whose interpreter is missing
    const std::string folder = dir + "/folder";
    ASSERT_TRUE(qxtest::WriteFile(plain, "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(qxtest::WriteFile(text, "just some words\n"));
    ASSERT_TRUE(qxtest::WriteFile(noInterp, "#!" + dir + "/nosuch/interpreter\n"));
    chmod(text.c_str(), 0755);
    chmod(noInterp.c_str(), 0755);
    std::filesystem::create_directories(folder);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", folder.c_str(), 1);
    struct Case {
        std::string program;
        APIRET rc;
    } cases[] = {
        {dir + "/missing", ERROR_FILE_NOT_FOUND},
        {"qx-no-such-program", ERROR_FILE_NOT_FOUND},
        {dir + "/nofolder/mixer", ERROR_PATH_NOT_FOUND},
        {plain + "/mixer", ERROR_PATH_NOT_FOUND},
        {folder, ERROR_ACCESS_DENIED},
        {plain, ERROR_ACCESS_DENIED},
        {text, ERROR_BAD_EXE_FORMAT},
        {noInterp, ERROR_BAD_EXE_FORMAT},
    };
    for (const Case &c : cases) {
        const Start s = StartSession(c.program.c_str());
        EXPECT_EQ(s.rc, c.rc) << c.program;
        EXPECT_NE(s.object, "untouched") << c.program;
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(StartSession(text.c_str()).object, text.substr(0, 99));  // names what failed, cut to the buffer
    // Nothing was started and nothing is left to reap.
    EXPECT_TRUE(qxtest::SessionRecords(records).empty());
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

TEST_F(Session, ArgumentsAndMissingNamesAreRefused)
{
    EXPECT_EQ(StartSession(QX_SESSION_RECORDER, "-x").rc, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(StartSession("").rc, ERROR_INVALID_PARAMETER);
    STARTDATA sd{};
    sd.Length = sizeof sd;
    EXPECT_EQ(DosStartSession(&sd, nullptr, nullptr), ERROR_INVALID_PARAMETER);  // no program
    EXPECT_EQ(DosStartSession(nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    sd.PgmName = const_cast<PSZ>(QX_SESSION_RECORDER);
    sd.Length = 8;  // does not reach the program's name
    EXPECT_EQ(DosStartSession(&sd, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(qxtest::SessionRecords(records).empty());
}

}  // namespace
