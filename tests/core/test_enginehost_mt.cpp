// The engine in its host process, seen through the queue commands: a host
// that is killed or stops answering mid-song costs that song only, leaves no
// process behind, and the queue goes on; a thousand song changes leave
// nothing behind either.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "enginehost.h"
#include "spine_fixture.h"
#include "wire.h"

using namespace spine;
namespace fs = std::filesystem;

namespace {

struct Child {
    int pid;
    char state;
    std::string comm;
    long rssKb;
};

// This process's children, from /proc.
std::vector<Child> Children()
{
    std::vector<Child> out;
    for (auto &e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream st(e.path() / "stat");
        std::string line;
        if (!std::getline(st, line))
            continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = '?';
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid != getpid())
            continue;
        long rss = 0;
        std::ifstream status(e.path() / "status");
        for (std::string l; std::getline(status, l);)
            if (l.rfind("VmRSS:", 0) == 0)
                rss = std::stol(l.substr(6));
        out.push_back({std::stoi(name), state, line.substr(open + 1, close - open - 1), rss});
    }
    return out;
}

std::vector<Child> Hosts()
{
    std::vector<Child> h;
    for (const Child &c : Children())
        if (c.comm == "quavix-engine")
            h.push_back(c);
    return h;
}

char StateOf(int pid)
{
    for (const Child &c : Children())
        if (c.pid == pid)
            return c.state;
    return '?';
}

bool NoZombies()
{
    for (const Child &c : Children())
        if (c.state == 'Z')
            return false;
    return true;
}

class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseDriver("nosound");
        Reset();
        rec.clear();
        first = MakeModule("first.xm", "First", 120);
        second = MakeModule("second.xm", "Second", 120);
    }
    void TearDown() override { Reset(); }
    std::string first, second;
};

void ExpectLostBox(const std::string &file)
{
    ASSERT_TRUE(RunUntil([] { return !rec.boxes.empty(); }));
    EXPECT_EQ(rec.boxes.back().title, "Quavix: Error!");
    EXPECT_EQ(rec.boxes.back().text, "The module engine stopped while playing\n(" + file + ")");
    EXPECT_TRUE(rec.boxes.back().nonModal);
}

std::string ProcText(int pid, const char *file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(Host, HostsRunConfined)
{
    Cmd(QC_ADDFILE, StoredName(first));
    ASSERT_TRUE(RunUntil([] { return Player_Active(); }));
    const std::vector<Child> hosts = Hosts();
    ASSERT_FALSE(hosts.empty());
    for (const Child &h : hosts) {
        SCOPED_TRACE(h.pid);
        const std::string status = ProcText(h.pid, "status");
        EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos);
        EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos) << "no system call filter";
        EXPECT_EQ(getpgid(h.pid), h.pid) << "not in a process group of its own";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_NE(ProcText(h.pid, "limits").find("Max address space         1610612736"), std::string::npos);
#endif
        // Standard streams lead nowhere; the channel and shared state are 3 and 4.
        for (int fd : {0, 1, 2}) {
            const fs::path link = "/proc/" + std::to_string(h.pid) + "/fd/" + std::to_string(fd);
            EXPECT_EQ(fs::read_symlink(link).string(), "/dev/null") << fd;
        }
        EXPECT_TRUE(fs::read_symlink("/proc/" + std::to_string(h.pid) + "/fd/3").string().rfind("socket:", 0) == 0);
    }
    // A host that plays nothing has opened nothing else.
    bool sawIdle = false;
    for (const Child &h : hosts) {
        if (h.pid == QXEngineHostPid())
            continue;
        int n = 0;
        for ([[maybe_unused]] auto &e : fs::directory_iterator("/proc/" + std::to_string(h.pid) + "/fd"))
            ++n;
        EXPECT_EQ(n, 5) << "descriptors of an idle host";
        sawIdle = true;
    }
    EXPECT_TRUE(sawIdle) << "no spare host";
}

TEST_F(Host, ATitleThatKillsItsHostIsNullAndPlaybackGoesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the file kills the engine only under the host's address-space limit, "
                    "which sanitizer builds leave out";
#endif
    Cmd(QC_ADDFILE, StoredName(first));
    ASSERT_TRUE(RunUntil([] { return Player_Active(); }));
    const int playing = QXEngineHostPid();
    EXPECT_EQ(Player_LoadTitle((std::string(QX_HOSTILE_DIR) + "/med-title-name-alloc.med").c_str()), nullptr);
    CHAR *title = Player_LoadTitle(second.c_str());
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Second");
    MikMod_free(title);
    EXPECT_TRUE(Player_Active());
    EXPECT_EQ(QXEngineHostPid(), playing);
    EXPECT_TRUE(rec.boxes.empty());
    ASSERT_TRUE(RunUntil(NoZombies));
}

TEST_F(Host, AHostOutlivesTheThreadThatNeededIt)
{
    // No host from earlier: the title host is the reading thread's own.
    for (const Child &c : Hosts())
        kill(c.pid, SIGKILL);
    ASSERT_TRUE(RunUntil([] { return Hosts().empty(); }));
    // The queue view's title reader ends when it has nothing to read; the
    // title host it started serves the next reader.
    std::thread([&] {
        CHAR *t = Player_LoadTitle(first.c_str());
        EXPECT_STREQ(t, "First");
        MikMod_free(t);
    }).join();
    const std::vector<Child> started = Hosts();
    ASSERT_EQ(started.size(), 1u);
    CHAR *t = Player_LoadTitle(second.c_str());
    EXPECT_STREQ(t, "Second");
    MikMod_free(t);
    const std::vector<Child> after = Hosts();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].pid, started[0].pid) << "the title host did not live on";
    EXPECT_NE(after[0].state, 'Z');
}

TEST_F(Host, ATitleReadThatWaitsHoldsUpNoPlaybackCall)
{
    // A title read of a pipe waits until the pipe's writer lets go; the
    // queue view reads titles on a thread of its own meanwhile.
    const std::string fifo = (fs::path(first).parent_path() / "waiting.xm").string();
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> fRead{false};
    CHAR *pszTitle = nullptr;
    std::thread reader([&] {
        pszTitle = Player_LoadTitle(fifo.c_str());
        fRead = true;
    });
    // The writer's open succeeds once the title host has the pipe open:
    // from then on the read waits for us.
    int fd = -1;
    ASSERT_TRUE(RunUntil([&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    Cmd(QC_ADDFILE, StoredName(first));
    ASSERT_TRUE(RunUntil([] { return Player_Active(); }));
    EXPECT_FALSE(fRead) << "the song started only once the title read had ended";
    close(fd);
    reader.join();
    EXPECT_EQ(pszTitle, nullptr);
    EXPECT_TRUE(Player_Active());
    fs::remove(fifo);
}

TEST_F(Host, AHostKilledMidSongCostsThatSongAndTheNextPlays)
{
    Cmd(QC_ADDFILE, StoredName(first));
    Cmd(QC_ADDFILE, StoredName(second));
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 1 && Player_Active(); }));
    const int pid = QXEngineHostPid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    ExpectLostBox("first.xm");
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 2 && Player_Active(); }));
    EXPECT_EQ(rec.started.back(), "Second");
    EXPECT_EQ(usSongNum, 2);
    ASSERT_TRUE(RunUntil(NoZombies));
    // The song plays on in a new host: its time goes on.
    const ULONG t0 = Player_GetModule() ? Player_GetModule()->sngtime : 0;
    ASSERT_TRUE(RunUntil([t0] { return Player_GetModule() && Player_GetModule()->sngtime > t0 + 1024; }));
}

// The file dialog moves the current directory; the wave writer's file stays
// in the folder the engine started in, also for a host started after the move.
TEST_F(Host, AFreshHostWritesTheWaveFileWhereTheFirstDid)
{
    UseDriver("os2gus");
    const std::string song = MakeModule("short.xm", "Short", 0.5);
    const fs::path wav = fs::path(TestDir()) / "music.wav";
    const fs::path elsewhere = fs::path(TestDir()) / "elsewhere";
    fs::remove(wav);
    fs::create_directories(elsewhere);
    fs::remove(elsewhere / "music.wav");
    const std::vector<Child> before = Hosts();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    // Every host goes, the spare too: the song needs one started in the new folder.
    for (const Child &h : before)
        kill(h.pid, SIGKILL);
    ASSERT_TRUE(RunUntil([&] {
        for (const Child &h : Hosts())
            for (const Child &old : before)
                if (h.pid == old.pid && h.state != 'Z')
                    return false;
        return QXEngineHostPid() == 0;
    }));
    Cmd(QC_ADDFILE, StoredName(song));
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 1; }));
    const int pid = QXEngineHostPid();
    for (const Child &old : before)
        EXPECT_NE(pid, old.pid);
    ASSERT_TRUE(RunUntil([] { return rec.ends == 1 && tid.load() == 0; }));
    EXPECT_GT(fs::exists(wav) ? fs::file_size(wav) : 0, 44u) << "no wave file in the start folder";
    EXPECT_FALSE(fs::exists(elsewhere / "music.wav"));
    EXPECT_EQ(chdir(TestDir().c_str()), 0);
}

TEST_F(Host, AHostThatStopsAnsweringIsKilledAndNotWaitedFor)
{
    Cmd(QC_ADDFILE, StoredName(first));
    Cmd(QC_ADDFILE, StoredName(second));
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 1 && Player_Active(); }));
    // Stopped, not dead: only its silence tells.
    const int pid = QXEngineHostPid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGSTOP);
    ExpectLostBox("first.xm");
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 2 && Player_Active(); }));
    EXPECT_NE(QXEngineHostPid(), pid);
    ASSERT_TRUE(RunUntil(NoZombies));
}

// The host goes away after the song's module was loaded and before the song
// starts (the player thread is sending its title): the song is lost with the
// box as midway, and the queue goes on.
TEST_F(Host, AHostLostBeforeTheStartCostsThatSongAndTheNextPlays)
{
    int killed = 0;
    rec.onTitle = [&killed](const std::string &title) {
        if (title != "First" || killed)
            return;
        killed = QXEngineHostPid();
        ASSERT_GT(killed, 0);
        kill(killed, SIGKILL);
        // Gone for certain (dead or reaped) before the start is asked of it.
        for (int i = 0; i < 5000 && StateOf(killed) != 'Z' && StateOf(killed) != '?'; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Cmd(QC_ADDFILE, StoredName(first));
    Cmd(QC_ADDFILE, StoredName(second));
    ExpectLostBox("first.xm");
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 2 && Player_Active(); }));
    EXPECT_EQ(rec.started.back(), "Second");
    EXPECT_EQ(rec.boxes.size(), 1u);
    EXPECT_NE(QXEngineHostPid(), killed);
    ASSERT_TRUE(RunUntil(NoZombies));
}

TEST_F(Host, AThousandSongChangesLeaveNoProcessAndNoMemoryBehind)
{
    GenOptions.AutoPlay = 0;
    Cmd(QC_ADDFILE, StoredName(first));
    Cmd(QC_ADDFILE, StoredName(second));
    long rssAfter100 = 0;
    for (int i = 0; i < 1000; ++i) {
        Cmd(QC_PLAYINDEX, MPFROMLONG(i % 2));
        const size_t want = size_t(i) + 1;
        ASSERT_TRUE(RunUntil([want] { return rec.started.size() == want && Player_Active(); }))
            << "change " << i << ": " << rec.started.size() << " started, " << rec.ends << " ended, "
            << rec.boxes.size() << " boxes" << (rec.boxes.empty() ? "" : ", last: " + rec.boxes.back().text);
        if (i == 100)
            for (const Child &c : Hosts())
                rssAfter100 = std::max(rssAfter100, c.rssKb);
    }
    Cmd(QC_STOP);
    Settle();
    long rssEnd = 0;
    for (const Child &c : Hosts())
        rssEnd = std::max(rssEnd, c.rssKb);
    EXPECT_EQ(rec.started.size(), 1000u);
    // A playing host and a spare at most; none of them dead and unreaped.
    EXPECT_LE(Hosts().size(), 3u);
    EXPECT_TRUE(NoZombies());
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer holds freed memory back on purpose.)
    EXPECT_LT(rssEnd, rssAfter100 + 4096) << "the host grows with every song";
#endif
}

// The state a host publishes, reached as another process would reach it.
class HostState {
public:
    explicit HostState(int pid)
    {
        const int fd = open(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(qxwire::kStateFd)).c_str(),
                            O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        void *p = mmap(nullptr, sizeof(qxwire::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p != MAP_FAILED)
            s_ = static_cast<qxwire::Shared *>(p);
    }
    ~HostState()
    {
        if (s_)
            munmap(s_, sizeof(qxwire::Shared));
    }
    qxwire::Shared *operator->() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    qxwire::Shared *s_ = nullptr;
};

// A host whose engine went wrong (a module damaged its memory, say) goes on
// looping but publishes what nobody asked of it: a pause, or another song.
// Frozen, with its state written by the test and its heartbeat kept going, it
// is killed for the disagreement alone, and the song ends as for a lost host.
TEST_F(Host, AHostThatPlaysWhatItWasNotAskedEndsTheSong)
{
    const struct {
        const char *what;
        void (*tamper)(qxwire::Shared *);
    } cases[] = {
        {"paused by itself", [](qxwire::Shared *s) { s->paused = 1; }},
        {"another song", [](qxwire::Shared *s) { s->song = s->song + 1000; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Cmd(QC_ADDFILE, StoredName(first));
        Cmd(QC_ADDFILE, StoredName(second));
        ASSERT_TRUE(RunUntil([] { return rec.started.size() == 1 && Player_Active(); }));
        const int pid = QXEngineHostPid();
        ASSERT_GT(pid, 0);
        HostState state(pid);
        ASSERT_TRUE(state);
        kill(pid, SIGSTOP);
        // Stopped for certain before the state is written: a last publish would undo it.
        ASSERT_TRUE(RunUntil([pid] { return StateOf(pid) == 'T'; }));
        c.tamper(state.operator->());
        std::atomic<bool> done{false};
        std::thread beat([&] {
            while (!done) {
                state->heartbeat++;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        ExpectLostBox("first.xm");
        EXPECT_TRUE(RunUntil([] { return rec.started.size() == 2 && Player_Active(); }));
        done = true;
        beat.join();
        EXPECT_NE(QXEngineHostPid(), pid);
        EXPECT_TRUE(RunUntil(NoZombies));
    }
}

// The same watch leaves alone what was asked: a pause the user made stays.
TEST_F(Host, APauseThatWasAskedForStays)
{
    Cmd(QC_ADDFILE, StoredName(first));
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 1 && Player_Active(); }));
    const int pid = QXEngineHostPid();
    Cmd(QC_PLAYPAUSE);
    ASSERT_TRUE(Player_Paused());
    // Longer than two of the watch's checks.
    RunUntil([] { return !rec.boxes.empty(); }, 1500);
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_TRUE(Player_Active());
    EXPECT_TRUE(Player_Paused());
    EXPECT_EQ(QXEngineHostPid(), pid);
    Cmd(QC_PLAYPAUSE);
    EXPECT_FALSE(Player_Paused());
    EXPECT_TRUE(Player_Active());
}

// A loader that lets more channels through than the engine's per-channel
// tables hold has written past them: the file is refused with the reason,
// its host is not used again, and the next file plays.
TEST_F(Host, AModuleWithMoreChannelsThanTheEngineHoldsIsRefused)
{
    ASSERT_EQ(MikMod_Init(szDrvCmds), 0);
    const int before = QXEngineHostPid();
    ASSERT_GT(before, 0);
    EXPECT_EQ(Player_Load((std::string(QX_HOSTILE_DIR) + "/dsm-too-many-channels.dsm").c_str(), 128, 0), nullptr);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (Under a sanitizer's allocator the loader's overread ends the host first.)
    EXPECT_STREQ(MikMod_strerror(MikMod_errno), "The module has 254 channels; the engine plays at most 64.");
#endif
    MikMod_Exit();
    Cmd(QC_ADDFILE, StoredName(first));
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 1 && Player_Active(); }));
    EXPECT_NE(QXEngineHostPid(), before);
    EXPECT_TRUE(rec.boxes.empty());
}

// Files that crash or hang the engine (tests/fixtures/hostile, each with its
// reason): each costs its own song only, with a box that names it, and the
// queue goes on to the good module after them.
TEST_F(Host, EveryHostileFileCostsOnlyItsOwnSong)
{
    std::vector<std::string> hostile;
    for (const auto &e : fs::directory_iterator(QX_HOSTILE_DIR))
        if (e.path().filename() != "reasons.txt")
            hostile.push_back(e.path().string());
    std::sort(hostile.begin(), hostile.end());
    ASSERT_FALSE(hostile.empty());
    const std::string good = MakeModule("good.xm", "Good", 60);
    GenOptions.AutoPlay = 0;
    for (const std::string &h : hostile)
        Cmd(QC_ADDFILE, StoredName(h));
    Cmd(QC_ADDFILE, StoredName(good));
    GenOptions.AutoPlay = 1;
    Cmd(QC_PLAYINDEX, MPFROMLONG(0));
    ASSERT_TRUE(RunUntil([] { return !rec.started.empty() && rec.started.back() == "Good" && Player_Active(); }, 90000))
        << rec.boxes.size() << " boxes, last: " << (rec.boxes.empty() ? "" : rec.boxes.back().text);
    EXPECT_EQ(usSongNum, hostile.size() + 1);
    // One box for each: a load error, or a song the engine did not live through.
    std::string texts;
    for (const auto &b : rec.boxes)
        texts += b.text + "\n";
    EXPECT_EQ(rec.boxes.size(), hostile.size()) << texts;
    for (const auto &b : rec.boxes)
        EXPECT_EQ(b.title, "Quavix: Error!");
    ASSERT_FALSE(rec.boxes.empty());
    EXPECT_EQ(rec.boxes[0].text, "Error Loading Module.\n(dsm-too-many-channels.dsm)");
    ASSERT_TRUE(RunUntil(NoZombies));
}

}  // namespace
