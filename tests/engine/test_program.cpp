// The interim program build/quavix as a real process: plays a file to the end into a
// private PulseAudio server, and reports what it cannot play.
#include "engine_util.h"
#include "testpulse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the built program as a child process and judges it from outside, by its exit code, its
// printed text and the sound that reaches a sink. The tests go through RunProgram, which returns
// once the child has ended. The fixture's one sound server is shared by the whole suite, and
// children find it through the environment they inherit, so a test that changes that environment
// has to restore it.
extern char **environ;

using namespace enginetest;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;
};

// Standard output and error share one pipe, so the text keeps the order it was written in. If the
// pipe or the spawn fails, exitCode stays -1, which no child's ending can give.
Outcome RunProgram(const std::vector<std::string> &args)
{
    Outcome run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all = {QX_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of all, so that vector must be complete before they are
    // taken and outlive the spawn.
    std::vector<char *> argv;
    for (auto &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, QX_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds this write end, the read loop below would never see the end of the
    // output.
    close(out[1]);
    if (rc == 0) {
        char buf[4096];
        // Drained before waitpid: a child that filled the pipe would block and never exit.
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
            run.output.append(buf, size_t(n));
        int status;
        waitpid(pid, &status, 0);
        // Death by a signal is told apart from a plain exit: signal 11 gives 139.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(out[0]);
    return run;
}

class Program : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        server = testpulse::Server::start(TempDir("pulse-server"), 1, &error).release();
        if (!server)
            startError = error;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // A fatal failure here skips the test body, so each test reports why the server is absent.
    void SetUp() override { ASSERT_NE(server, nullptr) << "the private PulseAudio server did not start: " << startError; }

    static testpulse::Server *server;
    static std::string startError;
};

testpulse::Server *Program::server = nullptr;
std::string Program::startError;

TEST_F(Program, PlaysTheFileToItsEndAndExits)
{
    std::string song = FixtureFile(modgen::Format::XM, 0.8, "program");
    std::string error;
    // Recording begins before the program does, so the song's start is not missed.
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    Outcome run = RunProgram({song});
    std::vector<int16_t> heard = rec->stop();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Includes standard error, so even a stray warning fails the test.
    EXPECT_EQ(run.output, "");
    EXPECT_GT(testpulse::rms(heard), 0.02);
    // It played the song's length in real time, not a fraction of it.
    EXPECT_GT(double(heard.size()) / 2 / testpulse::Server::kRate, 0.7);
}

TEST_F(Program, FilesThatDoNotLoadEndWithTheEnginesError)
{
    std::vector<uint8_t> good = modgen::build(modgen::Format::S3M, modgen::ModuleSpec{});
    std::string dir = TempDir("unloadable");
    struct Bad {
        std::string path;
        const char *why;
    } bad[] = {
        {dir + "/missing.xm", "does not exist"},
        {modgen::writeFile(dir, "empty.s3m", {}), "is empty"},
        {modgen::writeFile(dir, "cut.s3m", modgen::truncated(good, 40)), "is cut short"},
        {modgen::writeFile(dir, "magic.s3m", modgen::wrongMagic(modgen::Format::S3M, good)), "has no known signature"},
        {dir, "is a folder"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.why);
        Outcome run = RunProgram({b.path});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("cannot load " + b.path + ": "), std::string::npos) << run.output;
    }
}

TEST_F(Program, WithoutAFileSaysSoAndEnds)
{
    Outcome run = RunProgram({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("nothing to play"), std::string::npos) << run.output;
}

TEST_F(Program, WithoutASoundServerEndsWithTheReason)
{
    std::string saved = getenv("PULSE_SERVER");
    // RunProgram hands over environ as it stands at the call, so this must come first.
    setenv("PULSE_SERVER", "unix:/nonexistent/quavix-test/native", 1);
    Outcome run = RunProgram({FixtureFile(modgen::Format::MOD, 0.3, "noserver")});
    setenv("PULSE_SERVER", saved.c_str(), 1);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot start the audio output"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("audio device 0"), std::string::npos) << run.output;
}

}  // namespace
