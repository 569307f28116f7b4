// The program as real processes: first start and the profile it writes, clean
// close, hand-off to the running copy, a copy killed on the way, clients that
// talk nonsense to the rendezvous, many copies started at once, and the engine
// that a first copy starts before its window: only there, and as its profile
// says.
#include "heard.h"
#include "modgen.h"
#include "proc.h"
#include "resid.h"
#include "testpulse.h"
#include "profilekeys.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

#include "hostspawn.h"
#include "instance.h"
#include "wire.h"

using namespace proctest;

namespace {

constexpr unsigned kWmCommand = 0x0110;  // WM_COMMAND
const char kHandedOver[] = "Message Send to existing session.\n";

std::string TempBase(const std::string &sub) { return qxtest::TempDir(sub); }

std::string Module(const std::string &dir, const std::string &name, double seconds, double silence = 0)
{
    return modgen::writeSong(dir, name + ".xm", name, seconds, silence);
}

// The start folder's default, the home folder, as the profile writes it.
std::string HomePath()
{
    const char *home = std::getenv("HOME");
    return std::string("\"") + (home ? home : "") + "\"";
}

class Program : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server.start(TempBase("pulse-server"), 1); }
    static void TearDownTestSuite() { server.stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.why();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = TempBase(name);
        place = Place::make(base + "/place");
    }

    Child Start(const std::vector<std::string> &args, const std::string &tag)
    {
        return Child::spawn(QX_PROGRAM, args, place, tag, ChildEnv());
    }
    // Under AddressSanitizer the program's own leaks are checked by its unit
    // tests; fontconfig, under Qt's fonts, keeps blocks to the end of the process.
    static std::vector<std::string> ChildEnv(const std::vector<std::string> &more = {})
    {
        std::vector<std::string> env = more;
#if defined(__SANITIZE_ADDRESS__)
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
        return env;
    }
    // Starts the first copy and waits until its window answers.
    Child StartFirst(const std::vector<std::string> &args = {})
    {
        Child c = Start(args, "first");
        EXPECT_TRUE(WaitReady(QX_SEND, c, place)) << "the first copy did not come up\n" << c.out() << c.err();
        return c;
    }
    // Closed as a user's kill closes it; the copy's exit code.
    int CloseCleanly(Child &copy)
    {
        EXPECT_TRUE(copy.signal(SIGTERM));
        int code = copy.wait(20);
        EXPECT_NE(code, -1) << "the copy did not end after SIGTERM";
        return code;
    }
    // A second copy with args, to its end: exit code and stdout.
    HelperResult Second(const std::vector<std::string> &args, const std::string &tag = "second")
    {
        Child c = Start(args, tag);
        HelperResult r;
        r.code = c.wait(30);
        r.out = c.out();
        if (r.code != 0)
            r.out += c.err();
        return r;
    }
    // Hands a short module to the running copy and hears it play.
    void HandOffPlays(Child &first, const std::string &tag)
    {
        std::string error;
        auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
        ASSERT_NE(rec, nullptr) << error;
        HelperResult r = Second({Module(base, tag, 0.8)}, tag);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out, kHandedOver);
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        std::vector<int16_t> heard = rec->stop();
        EXPECT_GT(SoundSeconds(heard), 0.5) << "the handed file was not played";
        EXPECT_TRUE(first.running()) << first.err();
    }

    static testpulse::SuiteServer server;
    std::string base;
    Place place;
};

testpulse::SuiteServer Program::server;

TEST_F(Program, FirstStartWritesTheDefaultsAndACleanCloseAddsPositionAndVolume)
{
    Child first = StartFirst();
    auto keys = ProfileKeys(place.profile());
    // Every key of the settings; the two mixer texts are unset and so absent,
    // the window position comes only at close.
    for (const char *key : {"WinPos", "ExtMixer", "ExtMixerTask"})
        EXPECT_EQ(keys.count(key), 0u) << key;
    const char *home = std::getenv("HOME");
    const auto defaults = qxtest::DefaultProfileKeys(home ? home : "");
    for (const auto &[key, value] : defaults)
        EXPECT_EQ(keys[key], value) << key;
    EXPECT_EQ(keys.size(), defaults.size()) << ReadFile(place.profile());

    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
    EXPECT_EQ(first.out(), "");
    keys = ProfileKeys(place.profile());
    EXPECT_EQ(keys["Volume"], "u8:128");
    ASSERT_EQ(keys["WinPos"].rfind("hex:", 0), 0u) << keys["WinPos"];
    EXPECT_EQ(keys["WinPos"].size(), 4u + 2 * 36);
    // The rendezvous is gone with the copy: the next start is a first copy again.
    Child again = StartFirst();
    EXPECT_EQ(CloseCleanly(again), 0) << again.err();
}

// A kill, Ctrl-C and the end of a session close the program as Exit does:
// the song stops (a close that waited for its end would wait a minute), the
// window's place and the volume are saved and the copy ends with 0. A
// session's end may send more than one: the close still runs once, whole.
// The one replacement of the profile a first start makes, seen as it lands:
// one rename into the folder; and a copy killed at any moment of its start
// leaves the empty profile it opened or every default, never a part.
TEST_F(Program, AFirstStartWritesItsProfileInOneReplacementThatAKillNeverCuts)
{
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, place.cwd.c_str(), IN_MOVED_TO), 0);
    Child first = StartFirst();
    int replaced = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
        for (char *at = buf; at < buf + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(at)->len)
            replaced += std::string(reinterpret_cast<inotify_event *>(at)->name) == "Quavix.ini";
    close(watch);
    EXPECT_EQ(replaced, 1);
    const char *home = std::getenv("HOME");
    const auto defaults = qxtest::DefaultProfileKeys(home ? home : "");
    EXPECT_EQ(ProfileKeys(place.profile()).size(), defaults.size()) << ReadFile(place.profile());
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();

    // The last kill comes once the window is up, after the write.
    int whole = 0;
    for (int ms = 0; ms <= 155; ms += 5) {
        SCOPED_TRACE(ms <= 150 ? "killed after " + std::to_string(ms) + " ms" : "killed with its window up");
        std::filesystem::remove(place.profile());
        Child copy = Start({}, "killed");
        if (ms <= 150)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        else
            EXPECT_TRUE(WaitReady(QX_SEND, copy, place)) << copy.err();
        copy.killHard();
        const std::string text = std::filesystem::exists(place.profile()) ? ReadFile(place.profile()) : "";
        if (text.empty())
            continue;
        auto keys = ProfileKeys(place.profile());
        for (const auto &[key, value] : defaults)
            EXPECT_EQ(keys[key], value) << key << "\n" << text;
        EXPECT_EQ(keys.size(), defaults.size()) << text;
        ++whole;
    }
    EXPECT_GT(whole, 0);
}

TEST_F(Program, EndSignalsCloseTheProgramAsExitDoes)
{
    const std::vector<std::vector<int>> cases = {{SIGTERM}, {SIGINT}, {SIGHUP}, {SIGTERM, SIGHUP, SIGINT}};
    for (const auto &signals : cases) {
        std::string names;
        for (int signo : signals)
            names += std::string(names.empty() ? "" : "+") + sigabbrev_np(signo);
        SCOPED_TRACE(names);
        place = Place::make(base + "/" + names);
        {
            // The volume in a form the program never writes: the close's own
            // write shows.
            std::ofstream ini(place.profile(), std::ios::binary);
            ini << "[Quavix]\nVolume=hex:4d\n";
        }
        std::string error;
        auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
        ASSERT_NE(rec, nullptr) << error;
        Child first = StartFirst({Module(base, "minute-" + names, 60)});
        double heard = 0;
        for (int i = 0; i < 60 && heard < 0.2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            heard = SoundSeconds(rec->stop());
            rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
            ASSERT_NE(rec, nullptr) << error;
        }
        ASSERT_GE(heard, 0.2) << "the song did not play";
        EXPECT_FALSE(ProfileKeys(place.profile()).count("WinPos"));

        for (int signo : signals)
            EXPECT_TRUE(first.signal(signo));
        EXPECT_EQ(first.wait(20), 0) << first.err();
        auto keys = ProfileKeys(place.profile());
        EXPECT_EQ(keys["Volume"], "u8:77") << ReadFile(place.profile());
        EXPECT_EQ(keys["WinPos"].size(), 4u + 2 * 36) << ReadFile(place.profile());
    }
}

TEST_F(Program, HandWrittenProfilesAreReadAndUnreadableLinesKeepTheirDefaults)
{
    static const char kBinary[] =
        "[Quavix]\nScrollingText=u32:0\n\x01\xff\xfe\x00\x80garbage\n\xc3\x28=\x00u8:3\nBuffSize=u1";
    struct Case {
        const char *why;
        std::string text;
        std::map<std::string, std::string> expect;  // after the start and a clean close
    } cases[] = {
        {"valid lines",
         "[Quavix]\nVolume=u8:77\nRandomizeQue=u16:1\nNewAction=u32:2\nBuffSize=u16:17\nPanningSep=u8:64\n"
         "Reverb=u8:5\nDefaultPath=\"/home/user/mods\"\nExtMixer=\"mixer \\\"x\\\"\"\n",
         {{"Volume", "u8:77"},
          {"RandomizeQue", "u16:1"},
          {"NewAction", "u32:2"},
          {"BuffSize", "u16:17"},
          {"PanningSep", "u8:64"},
          {"Reverb", "u8:5"},
          {"DefaultPath", "\"/home/user/mods\""},
          {"ExtMixer", "\"mixer \\\"x\\\"\""}}},
        {"garbage between good lines",
         "junk before any application\n[Quavix]\nNewAction=u32:99999999999\nAutoPlay=bogus:0\nVolume=hex:abc\n"
         "=u8:1\nDefaultPath=\"unclosed\nReverb=u8:5\nno equals sign here\nQXDriver=u16:-1\n",
         {{"NewAction", "u32:1"},
          {"AutoPlay", "u32:1"},
          {"Volume", "u8:128"},
          {"DefaultPath", HomePath()},
          {"Reverb", "u8:5"},
          {"QXDriver", "u16:1"}}},
        {"binary bytes and a cut last line",
         std::string(kBinary, sizeof kBinary - 1),
         {{"ScrollingText", "u32:0"}, {"BuffSize", "u16:13"}, {"Volume", "u8:128"}}},
        {"keys under another application are not ours",
         "[Other]\nVolume=u8:5\nNewAction=u32:0\n[Quavix]\nAutoClearQueue=u32:0\n",
         {{"Volume", "u8:128"}, {"NewAction", "u32:1"}, {"AutoClearQueue", "u32:0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        place = Place::make(base + "/" + std::to_string(&c - cases));
        {
            std::ofstream out(place.profile(), std::ios::binary);
            out << c.text;
        }
        Child first = StartFirst();
        EXPECT_EQ(CloseCleanly(first), 0) << first.err();
        auto keys = ProfileKeys(place.profile());
        for (const auto &[key, value] : c.expect)
            EXPECT_EQ(keys[key], value) << key << "\n" << ReadFile(place.profile());
        EXPECT_EQ(keys["WinPos"].size(), 4u + 2 * 36);
    }
}

TEST_F(Program, ASecondCopyHandsItsFileOverOrSaysThereIsNothingToHandOver)
{
    Child first = StartFirst();
    HandOffPlays(first, "handed");

    HelperResult alone = Second({}, "alone");
    EXPECT_EQ(alone.code, 1);
    EXPECT_EQ(alone.out, "Error... No other session.\n");
    EXPECT_TRUE(first.running());
    // The first copy still serves hand-offs, and closes as usual.
    HandOffPlays(first, "handed-again");
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
}

// A second copy started in another folder with a name relative to it: the
// running copy plays that file, not one of its own folder.
TEST_F(Program, ASecondCopyElsewhereHandsOverItsRelativeName)
{
    Child first = StartFirst();
    Place other{base + "/other", place.xdg};
    std::filesystem::create_directories(other.cwd);
    Module(other.cwd, "relative", 0.8);
    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    Child second = Child::spawn(QX_PROGRAM, {"relative.xm"}, other, "second", ChildEnv());
    EXPECT_EQ(second.wait(30), 0) << second.err();
    EXPECT_EQ(second.out(), kHandedOver);
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    EXPECT_GT(SoundSeconds(rec->stop()), 0.5) << "the handed file was not played";
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
}

// Started with no X server to show its window on: one line on standard
// error, code 1, and nothing written.
TEST_F(Program, WithoutADisplayItSaysSoInOneLineAndEndsWithCode1)
{
    struct Case {
        const char *what;
        std::vector<std::string> env;
        const char *named;
    };
    const Case cases[] = {
        {"no DISPLAY", {"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY="}, "(DISPLAY is not set)"},
        {"a DISPLAY nobody serves", {"DISPLAY=:987", "QT_QPA_PLATFORM=xcb"}, "\":987\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Child copy = Child::spawn(QX_PROGRAM, {}, place, "nodisplay", ChildEnv(c.env));
        EXPECT_EQ(copy.wait(20), 1) << copy.err();
        const std::string err = copy.err();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("quavix: cannot open the display ", 0), 0u) << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_NE(err.find("set DISPLAY"), std::string::npos) << err;
        EXPECT_EQ(copy.out(), "");
        EXPECT_FALSE(std::filesystem::exists(place.profile()));
    }
}

TEST_F(Program, AFirstCopyStartedWithAFilePlaysIt)
{
    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    Child first = StartFirst({Module(base, "cmdline", 0.8)});
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    EXPECT_GT(SoundSeconds(rec->stop()), 0.5);
    EXPECT_TRUE(first.running()) << "the end of the song does not end the program";
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
}

// The engine a first copy starts with its command-line file, before its window
// exists, plays as the profile says: the driver and the mixing it names, and
// not at all when the file is only to be queued.
TEST_F(Program, AFirstCopyPlaysItsFileAsItsProfileSays)
{
    struct Case {
        const char *what;
        const char *profile;
        bool heard;   // at the sink
        int wavRate;  // the wave file writer's music.wav: its rate, 0 none
        int wavChannels;
    };
    const Case cases[] = {
        {"no profile: PulseAudio", nullptr, true, 0, 0},
        {"the wave file writer at 22050 Hz, mono", "[Quavix]\nQXDriver=u16:3\nFrequency=u16:22050\nMikMod_Mode=u16:9\n",
         false, 22050, 1},
        {"the wave file writer at 44100 Hz, stereo", "[Quavix]\nQXDriver=u16:3\nMikMod_Mode=u16:11\n", false, 44100, 2},
        {"AutoPlay off", "[Quavix]\nAutoPlay=u32:0\n", false, 0, 0},
    };
    const std::string song = Module(base, "profiled", 1.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(place.profile());
        std::filesystem::remove(place.cwd + "/music.wav");
        if (c.profile) {
            std::ofstream ini(place.profile(), std::ios::binary);
            ini << c.profile;
        }
        std::string error;
        auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
        ASSERT_NE(rec, nullptr) << error;
        Child first = StartFirst({song});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double heard = SoundSeconds(rec->stop());
        EXPECT_EQ(CloseCleanly(first), 0) << first.err();
        if (c.heard)
            EXPECT_GT(heard, 0.5);
        else
            EXPECT_EQ(heard, 0.0);
        const std::string wav =
            std::filesystem::exists(place.cwd + "/music.wav") ? ReadFile(place.cwd + "/music.wav") : "";
        if (c.wavRate == 0) {
            EXPECT_EQ(wav, "");
            continue;
        }
        ASSERT_GT(wav.size(), 44u + 4410u) << "no music was written";
        auto u16 = [&](size_t at) { return int(uint8_t(wav[at])) | int(uint8_t(wav[at + 1])) << 8; };
        EXPECT_EQ(u16(22), c.wavChannels);
        EXPECT_EQ(u16(24) | u16(26) << 16, c.wavRate);
        // Sound, not silence: the song itself was written.
        size_t loud = 0;
        for (size_t at = 44; at + 1 < wav.size(); at += 2)
            loud += std::abs(int16_t(u16(at))) > 300;
        EXPECT_GT(loud, 1000u);
    }
}

// The engine hosts a copy runs, each with whether the copy's main thread
// spawned it (the front did, before it became the player) or another thread
// (the player's own spawner).
struct HostOf {
    pid_t pid;
    bool byFront;
};

std::vector<HostOf> HostsOf(pid_t copy)
{
    std::vector<HostOf> hosts;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(copy) + "/task")) {
        const bool main = task.path().filename() == std::to_string(copy);
        std::istringstream children(ReadFile((task.path() / "children").string()));
        for (pid_t pid; children >> pid;)
            if (ReadFile("/proc/" + std::to_string(pid) + "/comm") == "quavix-engine\n")
                hosts.push_back({pid, main});
    }
    return hosts;
}

// The processes that play into the private server's sinks, as the server names them.
std::vector<pid_t> StreamingPids()
{
    FILE *f = popen("pactl list sink-inputs 2>&1", "r");
    std::vector<pid_t> pids;
    if (!f)
        return pids;
    char line[512];
    while (fgets(line, sizeof line, f))
        if (const char *at = strstr(line, "application.process.id = \""))
            pids.push_back(std::atoi(at + strlen("application.process.id = \"")));
    pclose(f);
    return pids;
}

// Gone, or dead and waiting for whoever reaps it.
bool Ended(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return kill(pid, 0) != 0 || (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0);
}

bool EnvironHas(pid_t pid, const std::string &name)
{
    std::string env = ReadFile("/proc/" + std::to_string(pid) + "/environ");
    std::replace(env.begin(), env.end(), '\0', '\n');
    return ("\n" + env).find("\n" + name + "=") != std::string::npos;
}

// Started as users start it, the front starts the engine host before it runs
// the player, and the player plays its first song through that host: one
// host spawned by the copy's main thread, the one whose stream is heard; no
// host inherits the variable that handed it over, and all end with the copy.
TEST_F(Program, TheFirstSongPlaysThroughTheHostTheFrontStarted)
{
    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    Child first = StartFirst({Module(base, "fronted", 4.0)});
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(first.pid()) + "/exe"),
              std::filesystem::canonical(QX_PLAYER));
    std::vector<pid_t> streams;
    for (int i = 0; i < 300 && (streams = StreamingPids()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<HostOf> hosts = HostsOf(first.pid());
    std::vector<pid_t> fronted;
    for (const HostOf &h : hosts) {
        if (h.byFront)
            fronted.push_back(h.pid);
        EXPECT_FALSE(EnvironHas(h.pid, qxspawn::kGivenVar)) << "host " << h.pid << " inherited the hand-over";
    }
    ASSERT_EQ(fronted.size(), 1u) << "hosts of the copy: " << hosts.size();
    EXPECT_EQ(streams, std::vector<pid_t>{fronted[0]}) << "the song is not played by the front's host";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_GT(SoundSeconds(rec->stop()), 0.5) << first.err();
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
    for (const HostOf &h : hosts)
        EXPECT_TRUE(Ended(h.pid)) << "host " << h.pid << " outlived the copy";
}

// A hand-over the player cannot use (not its child, not a host's descriptors,
// not the variable's form) is ignored: the player spawns its own host and
// plays, closes descriptors given that look like a host's, and hands the
// variable to none of its hosts.
TEST_F(Program, APlayerGivenAHostThatIsNotItsOwnIgnoresItAndPlays)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    const int mem = memfd_create(qxspawn::kStateName, MFD_CLOEXEC);
    ASSERT_GE(mem, 0);
    ASSERT_EQ(ftruncate(mem, sizeof(qxwire::Shared)), 0);
    const std::string mine = std::to_string(getpid());
    struct Case {
        const char *name;
        std::string given;
        bool closesOurs;
    };
    const Case cases[] = {
        {"words", "a host", false},
        {"standard-streams", "1 0 1", false},
        {"not-its-child", mine + " " + std::to_string(sv[0]) + " " + std::to_string(mem), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Place own = Place::make(base + "/" + c.name);
        std::string error;
        auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
        ASSERT_NE(rec, nullptr) << error;
        // Only the player is given the pair's end and the state; then only it holds them.
        if (c.closesOurs) {
            fcntl(sv[0], F_SETFD, 0);
            fcntl(mem, F_SETFD, 0);
        }
        Child copy = Child::spawn(QX_PLAYER, {Module(base, c.name, 4.0)}, own, c.name,
                                  ChildEnv({std::string(qxspawn::kGivenVar) + "=" + c.given}));
        if (c.closesOurs) {
            close(sv[0]);
            close(mem);
        }
        ASSERT_TRUE(WaitReady(QX_SEND, copy, own)) << copy.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        EXPECT_GT(SoundSeconds(rec->stop()), 0.5) << copy.err();
        const std::vector<HostOf> hosts = HostsOf(copy.pid());
        EXPECT_FALSE(hosts.empty());
        for (const HostOf &h : hosts)
            EXPECT_FALSE(EnvironHas(h.pid, qxspawn::kGivenVar)) << "host " << h.pid << " inherited the hand-over";
        if (c.closesOurs) {
            // Our end of the pair hangs up once the player closed its end.
            pollfd pfd{sv[1], 0, 0};
            EXPECT_EQ(poll(&pfd, 1, 0), 1);
            EXPECT_TRUE(pfd.revents & POLLHUP);
        }
        EXPECT_EQ(CloseCleanly(copy), 0) << copy.err();
    }
    close(sv[1]);
}

// A copy that hands its file to the running one starts no engine host and
// plays nothing itself: with AutoPlay off in the running copy, the sink stays
// silent. Hosts are counted by a host beside the program that notes who
// started it before it becomes the real one.
TEST_F(Program, ACopyThatHandsItsFileOverStartsNoEngineHostAndMakesNoSound)
{
    const std::string bin = base + "/bin";
    std::filesystem::remove_all(bin);
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(QX_PROGRAM, bin + "/quavix");
    std::filesystem::copy_file(QX_PLAYER, bin + "/quavix-player");
    const std::string real = std::filesystem::path(QX_PROGRAM).parent_path().string() + "/quavix-engine";
    const std::string log = base + "/hosts.log";
    std::filesystem::remove(log);
    {
        std::ofstream host(bin + "/quavix-engine");
        host << "#!/bin/sh\necho \"$PPID\" >> '" << log << "'\nexec '" << real << "' \"$@\"\n";
    }
    std::filesystem::permissions(bin + "/quavix-engine", std::filesystem::perms::owner_all);
    {
        std::ofstream ini(place.profile(), std::ios::binary);
        ini << "[Quavix]\nAutoPlay=u32:0\n";
    }
    Child first = Child::spawn(bin + "/quavix", {}, place, "first", ChildEnv());
    ASSERT_TRUE(WaitReady(QX_SEND, first, place)) << first.err();
    ASSERT_NE(ReadFile(log).find(std::to_string(first.pid()) + "\n"), std::string::npos)
        << "the counting host did not run: " << ReadFile(log);

    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    Child second = Child::spawn(bin + "/quavix", {Module(base, "handed", 1.0)}, place, "second", ChildEnv());
    const pid_t secondPid = second.pid();
    EXPECT_EQ(second.wait(30), 0) << second.err();
    EXPECT_EQ(second.out(), kHandedOver);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(SoundSeconds(rec->stop()), 0.0);
    std::istringstream hosts(ReadFile(log));
    for (std::string line; std::getline(hosts, line);)
        EXPECT_NE(line, std::to_string(secondPid)) << "the handing copy started an engine host";
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
}

TEST_F(Program, ACopyKilledOnTheSpotLeavesNothingThatBlocksTheNextStart)
{
    Child dead = StartFirst({Module(base, "playing", 5)});
    const std::vector<HostOf> hosts = HostsOf(dead.pid());
    EXPECT_EQ(std::count_if(hosts.begin(), hosts.end(), [](const HostOf &h) { return h.byFront; }), 1);
    dead.killHard();
    EXPECT_TRUE(std::filesystem::exists(place.socket())) << "the killed copy's socket file stays behind";
    // Its hosts, the one its front spawned too, end with it.
    for (const HostOf &h : hosts) {
        for (int i = 0; i < 1000 && !Ended(h.pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(Ended(h.pid)) << "host " << h.pid << " outlived the killed copy";
    }

    Child next = StartFirst();
    HandOffPlays(next, "after-kill");
    EXPECT_EQ(CloseCleanly(next), 0) << next.err();
}

// A raw connection to the copy's socket; through the folder's descriptor, as
// the test folders' paths are longer than a socket address holds.
int ConnectTo(const std::string &path)
{
    std::filesystem::path p(path);
    int dirFd = open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    std::string viaFd = "/proc/self/fd/" + std::to_string(dirFd) + "/" + p.filename().string();
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, viaFd.c_str(), sizeof sa.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        fd = -1;
    }
    close(dirFd);
    return fd;
}

// True when the peer closed the connection within seconds.
bool DroppedWithin(int fd, double seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buf[256];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
        }
    }
    return false;
}

TEST_F(Program, ClientsThatSendGarbageOrNothingAreDroppedAndTheCopyGoesOn)
{
    Child first = StartFirst();
    std::vector<std::string> junk = {
        std::string(64, 'x'),
        std::string(4096, '\xff'),
        std::string("\0\0\0\0\0\0\0\0", 8),
    };
    for (const std::string &bytes : junk) {
        SCOPED_TRACE(bytes.size());
        int fd = ConnectTo(place.socket());
        ASSERT_GE(fd, 0) << std::strerror(errno);
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(DroppedWithin(fd, 10));
        close(fd);
    }
    int silent = ConnectTo(place.socket());
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(DroppedWithin(silent, 10)) << "a silent client holds its connection";
    close(silent);
    // A client that hangs up halfway through its message.
    int half = ConnectTo(place.socket());
    ASSERT_GE(half, 0);
    send(half, "\x51\x58", 2, MSG_NOSIGNAL);
    close(half);

    // Well-formed, but not a hand-off: the queue command with a number where
    // its text goes, and a quit.
    // Nor is the exit command without the test switch.
    const std::vector<std::vector<std::string>> notHandOffs = {
        {"4097", "16", "0"}, {"42", "16", "0"}, {std::to_string(kWmCommand), std::to_string(ID_CLOSE), "0"}};
    for (const auto &msg : notHandOffs) {
        HelperResult r = RunHelper(QX_SEND, msg, place, "not-a-hand-off");
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out, "0\n");
        EXPECT_TRUE(first.running()) << msg[0];
    }

    int idle = ConnectTo(place.socket());  // stays silent during the hand-off
    ASSERT_GE(idle, 0);
    HandOffPlays(first, "after-garbage");
    close(idle);
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
}

// Holds the rendezvous as a running copy does, answers queries as ready and
// answers the one hand-off as told; records the hand-off it got.
class FakeFirst {
public:
    enum class Answer { Refused, NotTaken, HangUp };

    FakeFirst(const Place &place, Answer answer) : answer_(answer)
    {
        const std::string folder = place.xdg + "/quavix";
        mkdir(folder.c_str(), 0700);
        lock_ = open((folder + "/QX_HWND.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ < 0 || flock(lock_, LOCK_EX | LOCK_NB) != 0)
            return;
        dir_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::snprintf(sa.sun_path, sizeof sa.sun_path, "/proc/self/fd/%d/QX_HWND.sock", dir_);
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        unlinkat(dir_, "QX_HWND.sock", 0);  // the previous case's
        if (bind(listen_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(listen_, 8) != 0)
            return;
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeFirst()
    {
        if (thread_.joinable())
            thread_.join();
        for (int fd : {listen_, dir_, lock_})
            if (fd >= 0)
                close(fd);
    }
    bool ok() const { return thread_.joinable(); }
    // "msg mp2 text" of the hand-off, once the server has ended.
    std::string got()
    {
        if (thread_.joinable())
            thread_.join();
        return got_;
    }

private:
    void Serve()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::vector<unsigned char> buf;
            qxp::InstanceRequest req;
            qxp::InstanceFrame f = qxp::InstanceFrame::NeedMore;
            while (f == qxp::InstanceFrame::NeedMore) {
                pollfd q{fd, POLLIN, 0};
                unsigned char chunk[4096];
                ssize_t n = poll(&q, 1, 5000) > 0 ? read(fd, chunk, sizeof chunk) : -1;
                if (n <= 0)
                    break;
                buf.insert(buf.end(), chunk, chunk + n);
                f = qxp::parseInstanceFrame(buf.data(), buf.size(), &req);
            }
            bool handOff = f == qxp::InstanceFrame::Whole && req.kind == qxp::InstanceKind::Send;
            if (f == qxp::InstanceFrame::Whole && req.kind == qxp::InstanceKind::Query)
                Reply(fd, qxp::InstanceStatus::Done);
            if (handOff) {
                got_ = std::to_string(req.msg) + " " + std::to_string(req.mp2) + " " +
                       (req.mp1IsText ? reinterpret_cast<const char *>(buf.data()) + qxp::kInstanceHeaderSize : "#");
                if (answer_ == Answer::Refused)
                    Reply(fd, qxp::InstanceStatus::Refused);
                else if (answer_ == Answer::NotTaken)
                    Reply(fd, qxp::InstanceStatus::Done);
            }
            close(fd);
            if (handOff)
                return;
        }
    }
    static void Reply(int fd, qxp::InstanceStatus status)
    {
        auto rep = qxp::encodeInstanceReply(status, 0, static_cast<std::uint32_t>(getpid()));
        send(fd, rep.data(), rep.size(), MSG_NOSIGNAL);
    }

    Answer answer_;
    int lock_ = -1, dir_ = -1, listen_ = -1;
    std::thread thread_;
    std::string got_;
};

// A hand-off the running copy did not take is reported as such: on standard
// error, with a code that says it failed, and nothing on standard output.
TEST_F(Program, AHandOffThatWasNotTakenIsReportedAsAFailure)
{
    const std::string song = Module(base, "refused", 0.5);
    struct Case {
        const char *name;
        FakeFirst::Answer answer;
    } cases[] = {
        {"refused", FakeFirst::Answer::Refused},
        {"answered but not queued", FakeFirst::Answer::NotTaken},
        {"hung up without an answer", FakeFirst::Answer::HangUp},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirst fake(place, c.answer);
        ASSERT_TRUE(fake.ok());
        Child second = Start({song}, "second");
        EXPECT_EQ(second.wait(30), 1);
        EXPECT_EQ(second.out(), "");
        EXPECT_EQ(second.err(), "Error... The file was not handed over to the existing session.\n");
        EXPECT_EQ(fake.got(), "4097 0 \"" + song);
    }
}

TEST_F(Program, TwentyCopiesStartedAtOnceLeaveOneThatPlaysEveryFile)
{
    // Each song sounds for its first half and is silent for the second, so the
    // recording shows one burst a song.
    constexpr double kSong = 0.48;
    constexpr int kCopies = 20;
    std::string error;

    std::vector<std::string> files;
    for (int i = 0; i < kCopies; ++i)
        files.push_back(Module(base, "song" + std::to_string(i), kSong, kSong / 2));
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    std::vector<Child> copies;
    for (int i = 0; i < kCopies; ++i)
        copies.push_back(Start({files[size_t(i)]}, "copy" + std::to_string(i)));
    // All but one end; the one left is the first copy.
    std::vector<int> codes(kCopies, -1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int ended = 0;
    while (ended < kCopies - 1 && std::chrono::steady_clock::now() < until) {
        ended = 0;
        for (int i = 0; i < kCopies; ++i)
            ended += !copies[size_t(i)].running();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<Child *> left;
    int handedOver = 0;
    for (int i = 0; i < kCopies; ++i) {
        Child &c = copies[size_t(i)];
        if (c.running()) {
            left.push_back(&c);
            continue;
        }
        EXPECT_EQ(c.wait(0), 0) << "copy " << i << ": " << c.out() << c.err();
        EXPECT_EQ(c.out(), kHandedOver) << "copy " << i;
        handedOver += c.out() == kHandedOver;
    }
    ASSERT_EQ(left.size(), 1u) << "copies still running";
    EXPECT_EQ(handedOver, kCopies - 1);
    Child &first = *left[0];
    ASSERT_TRUE(WaitReady(QX_SEND, first, place));
    // Every file plays once, one after another.
    std::this_thread::sleep_for(std::chrono::duration<double>(kCopies * kSong + 2.0));
    std::string env = Envelope(rec->stop());
    EXPECT_EQ(Bursts(env, kSong / 4), kCopies) << env;
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
}

// Files that crash or hang the module engine, each with its reason in
// reasons.txt: queued one after another, each costs only its own song (a load
// error or a song cut short) and the queue goes on to a good module.
TEST_F(Program, HostileModulesCostTheirSongOnlyAndTheQueueGoesOnToAGoodOne)
{
    std::vector<std::string> hostile;
    for (const auto &e : std::filesystem::directory_iterator(QX_HOSTILE_DIR))
        if (e.path().filename() != "reasons.txt")
            hostile.push_back(e.path().string());
    std::sort(hostile.begin(), hostile.end());
    ASSERT_FALSE(hostile.empty()) << "no hostile fixtures in " << QX_HOSTILE_DIR;
    const std::string reasons = ReadFile(std::string(QX_HOSTILE_DIR) + "/reasons.txt");
    for (const std::string &h : hostile)
        EXPECT_NE(reasons.find(std::filesystem::path(h).filename().string() + ":"), std::string::npos)
            << h << " has no reason";

    // Queued first, played after: a song that ends with nothing after it
    // would stop the queue before the next file arrives.
    {
        std::ofstream ini(place.profile(), std::ios::binary);
        ini << "[Quavix]\nAutoPlay=u32:0\n";
    }
    // The play button through the helper.
    Child first = Child::spawn(QX_PROGRAM, {}, place, "first", ChildEnv({kTestCommands}));
    ASSERT_TRUE(WaitReady(QX_SEND, first, place)) << first.err();
    for (size_t i = 0; i < hostile.size(); ++i) {
        HelperResult r = Second({hostile[i]}, "hostile" + std::to_string(i));
        ASSERT_EQ(r.code, 0) << hostile[i] << ": " << r.out;
    }
    HelperResult good = Second({Module(base, "good", 3)}, "good");
    ASSERT_EQ(good.code, 0) << good.out;
    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    HelperResult play = RunHelper(QX_SEND, {std::to_string(kWmCommand), std::to_string(ID_PLAY), "0"}, place, "play");
    ASSERT_EQ(play.code, 0) << play.out;
    // Every hostile file has its turn first; a hanging one waits for its limit.
    double heard = 0;
    for (int i = 0; i < 60 && heard < 1.0; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(first.running()) << "the player died\n" << first.err();
        heard = SoundSeconds(rec->stop());
        if (heard < 1.0) {
            rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
            ASSERT_NE(rec, nullptr) << error;
        }
    }
    EXPECT_GE(heard, 1.0) << "the good module after the hostile ones was not heard";
    EXPECT_EQ(CloseCleanly(first), 0) << first.err();
}

}  // namespace
