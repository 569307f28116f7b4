// The start-up cases that show a modal box, as real processes on an X display
// of the test's own: the box is answered with a key press, as a user would.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pm.h"
#include "proc.h"
#include "testdir.h"
#include "xvfbsuite.h"

namespace fs = std::filesystem;
using namespace proctest;

namespace {

const std::string kProgram = QX_PROGRAM;
const std::string kSend = QX_SEND;

std::string Base(const std::string &name) { return qxtest::TempDir() + "/" + name; }

// How many connections of process pid the server had open after each of
// its logged connects and disconnects, in order.
std::vector<int> OpenConnections(const std::string &log, pid_t pid)
{
    std::vector<int> counts;
    std::map<std::string, pid_t> owner;  // client number -> pid
    int open = 0;
    std::string last;
    auto take = [&](const std::string &line) {
        const size_t at = line.find("client ");
        if (at == std::string::npos)
            return;
        const std::string client = line.substr(at + 7, line.find(' ', at + 7) - at - 7);
        const size_t p = line.find("pid=");
        if (line.find(" connected from ") != std::string::npos && p != std::string::npos) {
            owner[client] = std::atoi(line.c_str() + p + 4);
            if (owner[client] == pid)
                counts.push_back(++open);
        } else if (line.find(" disconnected") != std::string::npos && owner.count(client)) {
            if (owner[client] == pid)
                counts.push_back(--open);
            owner.erase(client);
        }
    };
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // The server writes a line said again at once only as a count.
        const size_t r = line.find("last message repeated ");
        if (r != std::string::npos) {
            for (int n = std::atoi(line.c_str() + r + 22); n > 0; --n)
                take(last);
            continue;
        }
        take(line);
        last = line;
    }
    return counts;
}

// An X server for the test's processes, and a way to press Return in a window.
class Display : public XvfbSuite {
protected:
    static bool Run(const std::string &cmd) { return system(("export DISPLAY=" + display + "; " + cmd).c_str()) == 0; }

    // Presses Return in the window titled title until what the answer leads
    // to has happened (a key sent before the box takes input is lost, and its
    // window may come and go while the toolkit sets it up); false when the box
    // never showed or its answer never took effect.
    static bool Answer(const std::string &title, const std::function<bool()> &answered)
    {
        bool seen = false;
        for (int i = 0; i < 300; i++) {
            if (seen && answered())
                return true;
            if (Run("xdotool search --name '" + title + "' >/dev/null 2>&1")) {
                seen = true;
                Run("for w in $(xdotool search --name '" + title +
                    "' 2>/dev/null); do "
                    "xdotool key --window \"$w\" Return; done");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    Child Start(const std::vector<std::string> &args, const Place &place, const std::string &tag,
                const std::string &program = kProgram)
    {
        return Child::spawn(program, args, place, tag,
                            {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"});
    }
};

TEST_F(Display, TwoArgumentsShowTheInternalErrorWithTheLookupCode)
{
    // No copy runs: the lookup said "not found", 2.
    Place alone = Place::make(Base("alone"));
    Child c = Start({"a.xm", "b.xm"}, alone, "two");
    ASSERT_TRUE(Answer("Quavix: Error!", [&] { return !c.running(); }));
    EXPECT_EQ(c.wait(20), 0);
    EXPECT_EQ(c.out(), "Internal API error! RC = 2\n");
    EXPECT_FALSE(fs::exists(alone.profile()));  // it never started

    // A copy runs: the lookup found it, 0; the first copy is left alone.
    Place shared = Place::make(Base("shared"));
    Child first = Start({}, shared, "first");
    ASSERT_TRUE(WaitReady(kSend, first, shared));
    Child second = Start({"a.xm", "b.xm"}, shared, "second");
    ASSERT_TRUE(Answer("Quavix: Error!", [&] { return !second.running(); }));
    EXPECT_EQ(second.wait(20), 0);
    EXPECT_EQ(second.out(), "Internal API error! RC = 0\n");
    EXPECT_TRUE(first.running());
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(20), 0);
}

TEST_F(Display, UnreadableProfileShowsItsBoxAndTheProgramRunsWithoutWriting)
{
    Place place = Place::make(Base("unreadable"));
    fs::create_directory(place.profile());  // a folder where the profile should be
    Child c = Start({}, place, "unreadable");
    ASSERT_TRUE(Answer("Quavix: Error!", [&] { return fs::exists(place.socket()); }));
    ASSERT_TRUE(WaitReady(kSend, c, place));
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait(20), 0);
    EXPECT_TRUE(fs::is_directory(place.profile()));
    EXPECT_TRUE(fs::is_empty(place.profile()));  // nothing was written for the whole run
}

// Started with a module where no audio server answers: the engine, started
// before the window, fails as it would have after it, and the box saying so
// comes once the window is up; the player then runs on.
TEST_F(Display, AFirstCopyWithAModuleAndNoAudioServerSaysSoInItsBoxAndRunsOn)
{
    Place place = Place::make(Base("noaudio"));
    const std::string song = place.cwd + "/song.xm";
    {
        std::ofstream(song) << "never loaded: the engine does not start";
    }
    Child c = Child::spawn(kProgram, {song}, place, "noaudio",
                           {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0",
                            "PULSE_SERVER=unix:" + place.cwd + "/no-server"});
    const auto boxUp = [&] { return Run("xdotool search --name 'Quavix: Error!' >/dev/null 2>&1"); };
    ASSERT_TRUE(Answer("Quavix: Error!", [&] { return !boxUp(); })) << c.err();
    ASSERT_TRUE(WaitReady(kSend, c, place)) << c.err();
    EXPECT_FALSE(boxUp()) << "a second box";
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait(20), 0) << c.err();
}

// The program checks for a display before its toolkit connects. A server
// whose last client leaves resets and drops a connection that arrives
// meanwhile, so the check's connection stays until the toolkit's is up.
TEST_F(Display, TheProgramKeepsAConnectionFromItsFirstOnward)
{
    Place place = Place::make(Base("connections"));
    Child c = Start({}, place, "connections");
    ASSERT_TRUE(WaitReady(kSend, c, place)) << c.err();
    const std::vector<int> open = OpenConnections(ReadFile(serverLog), c.pid());
    ASSERT_GE(open.size(), 3u) << "the check's connection and the toolkit's, then the check's close";
    for (size_t i = 0; i < open.size(); ++i)
        EXPECT_GT(open[i], 0) << "after change " << i << " of the program's connections";
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait(20), 0);
}

// The player copied away from its engine host, to a prefix without one: it
// says where it looked, in its box and on standard error, and ends with 1
// before it reads or writes a profile.
TEST_F(Display, APlayerWithoutItsEngineHostSaysWhereItLooked)
{
    Place place = Place::make(Base("nohost"));
    const fs::path prefix = fs::canonical(Base("nohost")) / "prefix";
    fs::create_directories(prefix / "bin");
    fs::copy_file(kProgram, prefix / "bin" / "quavix");
    fs::copy_file(QX_PLAYER, prefix / "bin" / "quavix-player");
    Child c = Start({}, place, "nohost", (prefix / "bin" / "quavix").string());
    // How the copy ended (128 + signal for a killed one) tells a box it
    // never showed from one that was not found.
    ASSERT_TRUE(Answer("Quavix: Error!", [&] { return !c.running(); })) << "the copy's status: " << c.wait(0) << "\n"
                                                                        << c.err();
    EXPECT_EQ(c.wait(20), 1);
    EXPECT_EQ(c.err().rfind("quavix: The module engine (quavix-engine) was not found. Looked for:\n", 0), 0u)
        << c.err();
    EXPECT_NE(c.err().find((prefix / "bin" / "quavix-engine").string() + "\n"), std::string::npos) << c.err();
    EXPECT_NE(c.err().find((prefix / "libexec" / "quavix" / "quavix-engine").string() + "\n"), std::string::npos)
        << c.err();
    EXPECT_FALSE(fs::exists(place.profile()));
}

// The front copied away from the player: it names the places it looked on
// standard error and ends with 1, starting nothing.
TEST_F(Display, AFrontWithoutItsPlayerSaysWhereItLooked)
{
    Place place = Place::make(Base("noplayer"));
    const fs::path prefix = fs::canonical(Base("noplayer")) / "prefix";
    fs::create_directories(prefix / "bin");
    fs::copy_file(kProgram, prefix / "bin" / "quavix");
    Child c = Start({}, place, "noplayer", (prefix / "bin" / "quavix").string());
    EXPECT_EQ(c.wait(20), 1);
    EXPECT_EQ(c.err(), "quavix: The player (quavix-player) was not found. Looked for:\n" +
                           (prefix / "bin" / "quavix-player").string() + "\n" +
                           (prefix / "libexec" / "quavix" / "quavix-player").string() + "\n");
    EXPECT_FALSE(fs::exists(place.profile()));
}

}  // namespace
