// Single instance across real processes: hand-offs reach the first copy once
// and intact, dead copies block nothing, hostile clients are dropped, and of
// many copies started together one runs and every other hands over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "instance.h"
#include "pm.h"
#include "testdir.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
// Bounds that only keep a broken build from hanging the suite.
constexpr auto kHang = std::chrono::seconds(30);

// A peer process with its standard output on a pipe.
class Peer {
public:
    // env: "NAME=value" sets, a bare "NAME" unsets; XDG_RUNTIME_DIR is xdg
    // unless env says otherwise.
    Peer(const std::string &xdg, const std::vector<std::string> &args, const std::vector<std::string> &extraEnv = {})
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        std::map<std::string, std::string> vars;
        for (char **e = environ; *e; ++e) {
            std::string s = *e;
            vars[s.substr(0, s.find('='))] = s;
        }
        vars["XDG_RUNTIME_DIR"] = "XDG_RUNTIME_DIR=" + xdg;
        for (const auto &s : extraEnv) {
            auto eq = s.find('=');
            if (eq == std::string::npos)
                vars.erase(s);
            else
                vars[s.substr(0, eq)] = s;
        }
        std::vector<std::string> env;
        for (auto &kv : vars)
            env.push_back(kv.second);
        std::vector<char *> envp, argv;
        for (auto &s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{QX_INST_PEER};
        all.insert(all.end(), args.begin(), args.end());
        for (auto &s : all)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        if (posix_spawn(&pid_, QX_INST_PEER, &fa, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        out_ = fds[0];
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    ~Peer()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }

    pid_t pid() const { return pid_; }

    // The next line of output; FALSE at its end or after the bound.
    bool next(std::string *l)
    {
        const auto deadline = Clock::now() + kHang;
        for (;;) {
            auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                *l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (eof_ || left <= 0)
                return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char chunk[4096];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0)
                eof_ = true;
            else
                buf_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    std::string line()
    {
        std::string l;
        return next(&l) ? l : "<no line>";
    }

    // Every remaining line, up to the end of output.
    std::vector<std::string> rest()
    {
        std::vector<std::string> lines;
        std::string l;
        while (next(&l))
            lines.push_back(l);
        return lines;
    }

    // Exit code, or -1 when it did not end within the bound (then it is killed).
    int wait()
    {
        const auto deadline = Clock::now() + kHang;
        int status = 0;
        while (Clock::now() < deadline) {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(5000);
        }
        return -1;
    }

    void killHard()
    {
        if (reaped_)
            return;  // its pid may be another process's by now
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buf_;
    bool eof_ = false;
    bool reaped_ = false;
};

class Instance : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Short: the socket's address must fit an address record.
        fs::path dir = qxtest::TempDir(info->name(), true);
        fs::create_directories(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        xdg_ = (dir / "run").string();
    }

    std::unique_ptr<Peer> start(const std::vector<std::string> &args)
    {
        return std::make_unique<Peer>(xdg_, args, env_);
    }

    // Starts a first copy and waits until it has published its window.
    std::unique_ptr<Peer> startFirst(std::string *pid = nullptr)
    {
        auto first = start({"first"});
        EXPECT_EQ(first->line(), "probe 2");
        EXPECT_EQ(first->line(), "allocated");
        std::string ready = first->line();
        EXPECT_EQ(ready, "ready " + std::to_string(first->pid()));
        if (pid)
            *pid = std::to_string(first->pid());
        return first;
    }

    // Hands text over with a second copy; returns its output lines.
    std::vector<std::string> handOver(const std::string &text, int *exitCode = nullptr)
    {
        auto second = start({"second", text});
        auto lines = second->rest();
        int code = second->wait();
        if (exitCode)
            *exitCode = code;
        return lines;
    }

    // Asks the first copy to give the name up and end; returns what it printed.
    std::vector<std::string> quit(Peer &first)
    {
        handOver("quit");
        auto lines = first.rest();
        EXPECT_EQ(first.wait(), 0);
        return lines;
    }

    std::string socketPath() const { return xdg_ + "/quavix/QX_HWND.sock"; }

    std::string xdg_;
    std::vector<std::string> env_;  // for every peer, as Peer takes it
};

std::string sentLine(pid_t pid, const std::string &text)
{
    return "pid " + std::to_string(pid) + " 1 sent " + std::to_string(text.size() + 1000);
}

TEST_F(Instance, HandOffDeliversTheExactTextOnce)
{
    auto first = startFirst();
    const std::vector<std::string> texts = {
        "/music/a b.xm", "relative/ümlaut-名前.s3m",
        "/tmp/" + std::string(4090, 'x') + ".mod",  // a name as long as a path gets
    };
    for (const auto &t : texts) {
        int code = -2;
        auto lines = handOver(t, &code);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "probe 0");
        EXPECT_EQ(lines[1], sentLine(first->pid(), "\"" + t));
        EXPECT_EQ(first->line(), "msg 4097 0 " + std::to_string(t.size() + 1) + " \"" + t);
    }
    auto tail = quit(*first);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], "msg 4097 0 5 \"quit");
    EXPECT_EQ(tail[1], "free 0");
}

TEST_F(Instance, TextBeyondTheMessageLimitIsNotSent)
{
    auto first = startFirst();
    auto lines = handOver(std::string(qxp::kInstanceMaxText, 'y'));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "pid " + std::to_string(first->pid()) + " 1 sent 0");
    auto tail = quit(*first);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail[0], "msg 4097 0 5 \"quit");  // nothing came before it
}

TEST_F(Instance, NoCopyRunningAndTheNameIsFreeAfterACleanEnd)
{
    int code = -2;
    auto lines = handOver("/a.mod", &code);
    EXPECT_EQ(lines, std::vector<std::string>{"probe 2"});
    EXPECT_EQ(code, 2);

    auto first = startFirst();
    quit(*first);
    EXPECT_FALSE(fs::exists(socketPath()));
    lines = handOver("/a.mod", &code);
    EXPECT_EQ(lines, std::vector<std::string>{"probe 2"});
    auto again = startFirst();
    quit(*again);
}

TEST_F(Instance, AKilledFirstCopyBlocksNothing)
{
    auto first = startFirst();
    first->killHard();
    ASSERT_TRUE(fs::exists(socketPath()));  // the dead copy's socket file stays behind

    std::string pid;
    auto next = startFirst(&pid);
    auto lines = handOver("/after.xm");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], sentLine(next->pid(), "\"/after.xm"));
    EXPECT_EQ(next->line(), "msg 4097 0 10 \"/after.xm");
    quit(*next);
}

TEST_F(Instance, ASecondCopyWaitsForTheWindowToBePublished)
{
    auto first = start({"first", "700"});
    EXPECT_EQ(first->line(), "probe 2");
    EXPECT_EQ(first->line(), "allocated");
    auto lines = handOver("/early.it");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], sentLine(first->pid(), "\"/early.it"));
    EXPECT_EQ(first->line(), "ready " + std::to_string(first->pid()));
    EXPECT_EQ(first->line(), "msg 4097 0 10 \"/early.it");
    quit(*first);
}

// Through the folder's descriptor: the test folders' paths may be too long
// for a socket address.
int connectTo(const std::string &folder)
{
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::snprintf(sa.sun_path, sizeof sa.sun_path, "/proc/self/fd/%d/QX_HWND.sock", dfd);
    int rc = connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    close(dfd);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the server answered before closing: a reply's status, "eof" when it
// closed without one, "open" when it kept the connection past the bound.
std::string outcome(int fd)
{
    unsigned char rep[qxp::kInstanceReplySize];
    std::size_t got = 0;
    const auto deadline = Clock::now() + kHang;
    while (got < sizeof rep && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        ssize_t n = read(fd, rep + got, sizeof rep - got);
        if (n <= 0)
            return got ? "short" : "eof";
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof rep)
        return "open";
    qxp::InstanceStatus status;
    std::uint64_t result;
    std::uint32_t pid;
    if (!qxp::parseInstanceReply(rep, &status, &result, &pid))
        return "garbled";
    return status == qxp::InstanceStatus::Refused ? "refused" : "status " + std::to_string(int(status));
}

std::vector<unsigned char> frame(const std::string &text)
{
    qxp::InstanceRequest req;
    req.kind = qxp::InstanceKind::Send;
    req.msg = 4097;
    req.mp1IsText = true;
    req.textLen = static_cast<std::uint32_t>(text.size() + 1);
    return qxp::encodeInstanceRequest(req, text.c_str());
}

TEST_F(Instance, HostileClientsAreDroppedAndTheFirstCopyKeepsWorking)
{
    auto first = startFirst();
    auto withLen = [](std::vector<unsigned char> f, std::uint32_t len) {
        std::memcpy(f.data() + 32, &len, sizeof len);
        return f;
    };
    std::vector<unsigned char> nul = frame("\"/a.xm");
    nul[qxp::kInstanceHeaderSize + 3] = '\0';
    std::vector<unsigned char> unterminated = frame("\"/a.xm");
    unterminated.back() = 'x';
    std::vector<unsigned char> trailing = frame("\"/a.xm");
    trailing.push_back('z');
    std::vector<unsigned char> garbage(200, 0xA5);
    std::vector<unsigned char> shortText = withLen(frame("\"/a.xm"), 100);

    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *expect;
    } cases[] = {
        {"garbage", garbage, "refused"},
        {"huge length", withLen(frame("\"/a.xm"), 0x7fffffffu), "refused"},
        {"embedded zero", nul, "refused"},
        {"no terminator", unterminated, "refused"},
        {"bytes after the frame", trailing, "refused"},
        {"text shorter than its length", shortText, "eof"},
        {"half a header", std::vector<unsigned char>(garbage.begin(), garbage.begin() + 10), "eof"},
        {"nothing at all", {}, "eof"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        int fd = connectTo(xdg_ + "/quavix");
        ASSERT_GE(fd, 0);
        if (!c.bytes.empty()) {
            ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        }
        // The silent ones stay connected while a proper hand-off queues up
        // behind them: it must still get through once they are dropped.
        auto lines = handOver(std::string("/after ") + c.name);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], sentLine(first->pid(), std::string("\"/after ") + c.name));
        EXPECT_EQ(outcome(fd), c.expect);
        close(fd);
        std::string t = std::string("\"/after ") + c.name;
        EXPECT_EQ(first->line(), "msg 4097 0 " + std::to_string(t.size()) + " " + t);
    }
    auto tail = quit(*first);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail[0], "msg 4097 0 5 \"quit");
}

// Well-formed messages other than the hand-off: none reaches the window, and
// the hand-off that follows them is the first thing the window sees.
TEST_F(Instance, OnlyTheHandOffReachesTheWindow)
{
    auto first = startFirst();
    auto request = [](std::uint32_t msg, bool text, std::uint64_t mp1, std::uint64_t mp2) {
        qxp::InstanceRequest req;
        req.kind = qxp::InstanceKind::Send;
        req.msg = msg;
        req.mp1IsText = text;
        req.mp1 = text ? 0 : mp1;
        req.mp2 = mp2;
        const std::string t = "\"/x.xm";
        req.textLen = text ? static_cast<std::uint32_t>(t.size() + 1) : 0;
        return qxp::encodeInstanceRequest(req, t.c_str());
    };
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"the queue command with a number", request(4097, false, 0x10, 0)},
        {"the queue command with a null number", request(4097, false, 0, 0)},
        {"another queue command", request(4097, true, 0, 3)},
        {"another message with a text", request(4098, true, 0, 0)},
        {"another message with a number", request(4098, false, 77, 5)},
        {"a close", request(0x0029, false, 0, 0)},
        {"a quit", request(0x002A, false, 0, 0)},
        {"a command", request(0x0110, false, 1, 0)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        int fd = connectTo(xdg_ + "/quavix");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        EXPECT_EQ(outcome(fd), "refused");
        close(fd);
    }
    // Through the window calls of a real second process too.
    auto n = start({"number", "77"});
    EXPECT_EQ(n->line(), "probe 0");
    EXPECT_EQ(n->line(), "sent 0");
    EXPECT_EQ(n->wait(), 0);

    auto lines = handOver("/after.xm");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], sentLine(first->pid(), "\"/after.xm"));
    EXPECT_EQ(first->line(), "msg 4097 0 10 \"/after.xm");
    auto tail = quit(*first);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail[0], "msg 4097 0 5 \"quit");
}

// Clients that connect and say nothing (or half a header) hold up no
// hand-off: it is answered while they are still connected, long before all
// their deadlines, one after the other, would have passed.
TEST_F(Instance, SilentClientsHoldUpNoHandOff)
{
    auto first = startFirst();
    constexpr int kSilent = 100;  // more than are read at once
    std::vector<int> silent;
    for (int i = 0; i < kSilent; ++i) {
        int fd = connectTo(xdg_ + "/quavix");
        ASSERT_GE(fd, 0);
        if (i % 2) {
            ASSERT_EQ(write(fd, "QXI1", 4), 4);
        }
        silent.push_back(fd);
    }
    auto lines = handOver("/through.xm");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], sentLine(first->pid(), "\"/through.xm"));
    EXPECT_EQ(first->line(), "msg 4097 0 12 \"/through.xm");
    // Each is still dropped at its own deadline.
    for (int fd : silent) {
        EXPECT_EQ(outcome(fd), "eof");
        close(fd);
    }
    quit(*first);
}

// Without a runtime folder the name lives in a private folder of the user's
// cache, so nobody can take it first in a folder everybody may write to.
TEST_F(Instance, WithoutARuntimeFolderTheNameLivesInTheUsersCache)
{
    const fs::path dir = fs::path(xdg_).parent_path();
    const std::string squat = "/tmp/quavix-" + std::to_string(geteuid());
    // Someone else's folder where the name used to be; left alone if the
    // machine has one of its own.
    bool squatted = false;
    if (!fs::exists(squat) && mkdir(squat.c_str(), 0755) == 0) {
        squatted = true;
        if (geteuid() == 0 && chown(squat.c_str(), 65534, 65534) != 0)
            ADD_FAILURE() << "chown";
    }
    struct Case {
        const char *name;
        std::vector<std::string> env;
        fs::path folder;
    } cases[] = {
        {"the cache named",
         {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME=" + (dir / "cache").string()},
         dir / "cache" / "quavix"},
        {"the cache in the home folder",
         {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME=" + (dir / "home").string()},
         dir / "home" / ".cache" / "quavix"},
    };
    fs::create_directories(dir / "home");
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        env_ = c.env;
        auto first = startFirst();
        struct stat st;
        ASSERT_EQ(lstat(c.folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_TRUE(fs::exists(c.folder / "QX_HWND.sock"));
        auto lines = handOver("/cached.xm");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], sentLine(first->pid(), "\"/cached.xm"));
        EXPECT_EQ(first->line(), "msg 4097 0 11 \"/cached.xm");
        quit(*first);
    }
    // A cache folder others may write to is no place for it either.
    fs::create_directories(dir / "open");
    ASSERT_EQ(chmod((dir / "open").c_str(), 0777), 0);
    env_ = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME=" + (dir / "open").string()};
    auto refused = start({"first"});
    EXPECT_EQ(refused->line(), "probe " + std::to_string(ERROR_ACCESS_DENIED));
    EXPECT_EQ(refused->wait(), 3);
    EXPECT_FALSE(fs::exists(dir / "open" / "quavix"));
    if (squatted)
        rmdir(squat.c_str());
}

TEST_F(Instance, AnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    auto first = startFirst();
    // Open the way to the socket, so that only the credential check stands
    // between the other user and the window.
    ASSERT_EQ(chmod((xdg_ + "/quavix").c_str(), 0711), 0);
    ASSERT_EQ(chmod(socketPath().c_str(), 0777), 0);
    auto intruder = start({"intrude", "65534", "/intruder.xm"});
    EXPECT_EQ(intruder->line(), "reply none");  // closed without an answer
    EXPECT_EQ(intruder->wait(), 0);
    ASSERT_EQ(chmod((xdg_ + "/quavix").c_str(), 0700), 0);

    auto lines = handOver("/mine.xm");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(first->line(), "msg 4097 0 9 \"/mine.xm");
    auto tail = quit(*first);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail[0], "msg 4097 0 5 \"quit");
}

TEST_F(Instance, TwentyCopiesAtOnceRunOneAndHandOverTheRest)
{
    constexpr int kCopies = 20;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kCopies; ++i)
        peers.push_back(start({"start", "/songs/" + std::to_string(i) + ".mod"}));

    Peer *first = nullptr;
    std::set<std::string> handed;
    for (int i = 0; i < kCopies; ++i) {
        std::string l = peers[i]->line();
        if (l == "first") {
            EXPECT_EQ(first, nullptr) << "two first copies";
            first = peers[i].get();
            EXPECT_EQ(first->line(), "allocated");
            continue;
        }
        EXPECT_EQ(peers[i]->wait(), 0);
        EXPECT_EQ(l.rfind("pid ", 0), 0u) << l;
        std::string song = "\"/songs/" + std::to_string(i) + ".mod";
        EXPECT_EQ(l.substr(l.find(" sent ")), " sent " + std::to_string(song.size() + 1000)) << l;
        handed.insert(song);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(handed.size(), static_cast<std::size_t>(kCopies - 1));
    // Every line from the first copy until the quit: its ready line and each
    // handed-over song exactly once.
    handOver("quit");
    std::map<std::string, int> got;
    for (const auto &l : first->rest()) {
        if (l.rfind("msg 4097 0 ", 0) != 0)
            continue;
        got[l.substr(l.find(' ', 11) + 1)]++;
    }
    EXPECT_EQ(first->wait(), 0);
    for (const auto &s : handed)
        EXPECT_EQ(got[s], 1) << s;
    EXPECT_EQ(got["\"quit"], 1);
    EXPECT_EQ(got.size(), handed.size() + 1);
}

// ---- In one process ----

class InstanceHere : public Instance {
protected:
    void SetUp() override
    {
        Instance::SetUp();
        setenv("XDG_RUNTIME_DIR", xdg_.c_str(), 1);
    }
};

MRESULT RecordHere(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
std::vector<std::string> gHere;
std::mutex gHereM;
MRESULT RecordHere(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM)
{
    std::lock_guard<std::mutex> lk(gHereM);
    gHere.push_back(std::to_string(hwnd) + " " + std::to_string(msg) + " " + static_cast<const char *>(mp1));
    return MRFROMLONG(42);
}

TEST_F(InstanceHere, TheNamedBlockBelongsToOneHolder)
{
    const char *name = "\\sharemem\\QX_HWND";
    PVOID probe = nullptr, block = nullptr, again = nullptr;
    ASSERT_EQ(DosGetNamedSharedMem(&probe, name, PAG_READ), ERROR_FILE_NOT_FOUND);
    // Still ours until allocated: a second look says the same.
    EXPECT_EQ(DosGetNamedSharedMem(&probe, name, PAG_READ), ERROR_FILE_NOT_FOUND);
    // Another process cannot take it meanwhile.
    auto rival = start({"first"});
    EXPECT_EQ(rival->line(), "probe 0");
    EXPECT_EQ(rival->wait(), 3);

    qxp::setInstanceDelivery(RecordHere);
    qxp::InstanceRule handOff;
    handOff.msg = 4097;
    qxp::acceptInstanceMessage(handOff);
    ASSERT_EQ(DosAllocSharedMem(&block, name, 1024, PAG_COMMIT | PAG_WRITE), NO_ERROR);
    EXPECT_EQ(DosAllocSharedMem(&again, name, 1024, PAG_COMMIT | PAG_WRITE), ERROR_ALREADY_EXISTS);
    ASSERT_EQ(DosGetNamedSharedMem(&again, "\\SHAREMEM\\qx_hwnd", PAG_READ), NO_ERROR);
    EXPECT_EQ(again, block);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(static_cast<unsigned char *>(block)[i], 0) << i;
    *static_cast<HWND *>(block) = 0x777;

    auto lines = handOver("/here.mod");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "pid " + std::to_string(getpid()) + " 1 sent 42");
    {
        std::lock_guard<std::mutex> lk(gHereM);
        EXPECT_EQ(gHere, std::vector<std::string>{std::to_string(0x777) + " 4097 \"/here.mod"});
    }

    EXPECT_EQ(DosFreeMem(block), NO_ERROR);
    EXPECT_EQ(DosFreeMem(block), ERROR_INVALID_ADDRESS);
    EXPECT_FALSE(fs::exists(socketPath()));
    // Given up: another process becomes the first copy now.
    auto next = startFirst();
    quit(*next);
    qxp::setInstanceDelivery(nullptr);
    qxp::clearInstanceRules();
}

TEST_F(InstanceHere, AFolderThatIsNotPrivateIsRefused)
{
    const fs::path folder = fs::path(xdg_) / "quavix";
    PVOID pb = nullptr;
    const char *name = "\\sharemem\\QX_REFUSE";
    struct Case {
        const char *name;
        void (*make)(const fs::path &);
        bool needsRoot;
    } cases[] = {
        {"open to others",
         [](const fs::path &f) {
             fs::create_directory(f);
             chmod(f.c_str(), 0755);
         },
         false},
        {"a link to a private folder",
         [](const fs::path &f) {
             fs::create_directory(f.string() + "-real");
             chmod((f.string() + "-real").c_str(), 0700);
             fs::create_directory_symlink(f.string() + "-real", f);
         },
         false},
        {"a plain file", [](const fs::path &f) { close(open(f.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); },
         false},
        {"owned by another user",
         [](const fs::path &f) {
             fs::create_directory(f);
             chmod(f.c_str(), 0700);
             if (chown(f.c_str(), 12345, 12345) != 0)
                 ADD_FAILURE() << "chown";
         },
         true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        fs::remove_all(folder);
        fs::remove_all(folder.string() + "-real");
        c.make(folder);
        EXPECT_EQ(DosGetNamedSharedMem(&pb, name, PAG_READ), ERROR_ACCESS_DENIED);
        EXPECT_EQ(DosAllocSharedMem(&pb, name, 1024, PAG_COMMIT | PAG_WRITE), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(fs::exists(folder.string() + "-real/QX_REFUSE.lock"));
    }

    // A missing folder is made, private.
    fs::remove_all(folder);
    ASSERT_EQ(DosAllocSharedMem(&pb, name, 1024, PAG_COMMIT | PAG_WRITE), NO_ERROR);
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(DosFreeMem(pb), NO_ERROR);
}

}  // namespace
