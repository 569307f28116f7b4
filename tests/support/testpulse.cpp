// Private PulseAudio server and monitor recorder for tests.
#include "testpulse.h"
#include "testdir.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a throwaway pulseaudio process and captures what its sinks play. Server::start() writes a
// startup script, has launch() fork the program and poll until a client can connect, and only then
// points PULSE_SERVER at the new socket; stop() undoes this in reverse. Recorder::start() names no
// server, so it reaches the one PULSE_SERVER selects and should follow a successful
// Server::start(). Its thread appends blocks to a sample buffer under a mutex until stop() joins
// it, and rms() turns such samples into a level. Failures come back as null or false with a text
// in *error, which must point to a string.
extern char **environ;

namespace testpulse {
namespace {

namespace fs = std::filesystem;

constexpr int kStartTimeoutMs = 15000;

// Milliseconds on the monotonic clock, so setting the system time cannot stretch or cut short the
// deadlines built on it. Only differences between two calls mean anything.
int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Returns the first executable match in PATH order, or an empty string. An empty PATH entry stands
// for the current folder, as in a shell.
std::string FindProgram(const char *name)
{
    const char *path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// True once a client can talk to the server at address.
bool Answers(const std::string &address)
{
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *ctx = pa_context_new(pa_mainloop_get_api(loop), "quavix-test-probe");
    bool ready = false;
    // NOAUTOSPAWN keeps the client library from starting a server of its own, which would make the
    // probe succeed for the wrong process.
    if (pa_context_connect(ctx, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        int64_t deadline = NowMs() + 1000;
        while (NowMs() < deadline) {
            pa_context_state_t s = pa_context_get_state(ctx);
            if (s == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(s))
                break;
            // The poll waits at most 50000 microseconds, so the loop gets back to its one-second
            // deadline even when the server sends nothing.
            if (pa_mainloop_prepare(loop, 50000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    pa_mainloop_free(loop);
    return ready;
}

// Polls every 10 ms until the child is collected or waitMs has passed. ECHILD also counts as gone,
// since then there is nothing left to wait for. The status is checked before the deadline, so even
// a wait of 0 looks once.
bool Reap(int pid, int waitMs)
{
    int64_t deadline = NowMs() + waitMs;
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (NowMs() >= deadline)
            return false;
        usleep(10000);
    }
}

}  // namespace

std::string Server::sinkName(int index) { return "qx_sink" + std::to_string(index); }

// Each early return drops the unique_ptr, whose destructor runs stop(); the fields are therefore
// filled in as soon as they hold something to undo.
std::unique_ptr<Server> Server::start(const std::string &baseDir, int sinks, std::string *error, bool keepAwake)
{
    std::unique_ptr<Server> server(new Server);
    std::error_code ec;
    std::string dir = baseDir + "/pulse";
    // A socket path must fit sockaddr_un; deep build trees get a folder in /tmp.
    if (dir.size() + sizeof "/native" > 100) {
        char tmpl[] = "/tmp/qx-pulse-XXXXXX";
        if (!mkdtemp(tmpl)) {
            *error = std::string("cannot create a folder for the PulseAudio server: ") + strerror(errno);
            return nullptr;
        }
        dir = tmpl;
    } else {
        // Clears what an earlier run left here, above all an old socket, whose presence launch()
        // would take as a sign of the new server.
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        if (ec) {
            *error = "cannot create " + dir + ": " + ec.message();
            return nullptr;
        }
    }
    chmod(dir.c_str(), 0700);
    server->dir_ = dir;
    server->address_ = "unix:" + dir + "/native";

    std::string script = dir + "/server.pa";
    {
        // The inner block closes the stream, so the script is completely written before launch()
        // starts the program that reads it.
        std::ofstream out(script);
        for (int i = 0; i < sinks; i++)
            out << "load-module module-null-sink sink_name=" << sinkName(i) << " rate=" << kRate
                << " channels=2 format=s16le\n";
        // An idle null sink sleeps in long blocks, so a stream's first data would wait
        // for seconds; a silent loopback into each keeps it awake at a short latency.
        if (sinks > 0 && keepAwake)
            out << "load-module module-null-source source_name=qx_quiet rate=" << kRate << " channels=2\n";
        for (int i = 0; keepAwake && i < sinks; i++)
            out << "load-module module-loopback source=qx_quiet sink=" << sinkName(i)
                << " latency_msec=20 source_dont_move=true sink_dont_move=true\n";
        if (sinks > 0)
            out << "set-default-sink " << sinkName(0) << "\n";
        // Comes last because the script runs in order: once the socket exists, the sinks and
        // loopbacks have already been loaded.
        out << "load-module module-native-protocol-unix socket=" << dir << "/native auth-anonymous=1\n";
    }
    server->sinks_ = sinks;
    if (!server->launch(error))
        return nullptr;  // the destructor ends what started

    // Keeps a copy of the old value, because the setenv below may invalidate the pointer from
    // getenv. The variable changes only after launch() succeeded, so a failed start leaves it as
    // it was.
    if (const char *old = getenv("PULSE_SERVER")) {
        server->hadOldServer_ = true;
        server->oldServer_ = old;
    }
    setenv("PULSE_SERVER", server->address_.c_str(), 1);
    server->envSet_ = true;
    return server;
}

// Used by both start() and restart(), and relies on dir_, address_, sinks_ and the script being in
// place. False can leave pid_ set with the server still running; stop() or kill() then has to end
// it.
bool Server::launch(std::string *error)
{
    const std::string &dir = dir_;
    const std::string script = dir + "/server.pa";
    const std::string program = FindProgram("pulseaudio");
    if (program.empty()) {
        *error = "the pulseaudio program is not installed (scripts/setup installs it)";
        return false;
    }
    std::string log = dir + "/server.log";

    // Everything the child needs is built before fork: after it only exec-safe calls.
    std::vector<std::string> env;
    // Drops the variables that would tie the server to the user's own session or settings; four of
    // them are set again below to point into dir.
    for (char **e = environ; *e; e++) {
        std::string kv(*e);
        std::string key = kv.substr(0, kv.find('='));
        if (key == "PULSE_SERVER" || key == "XDG_RUNTIME_DIR" || key == "PULSE_RUNTIME_PATH" ||
            key == "PULSE_STATE_PATH" || key == "HOME" || key == "DBUS_SESSION_BUS_ADDRESS" || key == "DISPLAY" ||
            key == "PULSE_COOKIE")
            continue;
        env.push_back(kv);
    }
    env.push_back("XDG_RUNTIME_DIR=" + dir);
    env.push_back("PULSE_RUNTIME_PATH=" + dir);
    env.push_back("PULSE_STATE_PATH=" + dir + "/state");
    env.push_back("HOME=" + dir);
    std::vector<std::string> args = {program,
                                     "-n",
                                     "--daemonize=no",
                                     "--system=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--realtime=no",
                                     "--high-priority=no",
                                     "--no-cpu-limit",
                                     "--log-target=stderr",
                                     "-F",
                                     script};
    // These arrays point into the strings of args and env, so neither vector may change between
    // here and execve.
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork failed: ") + strerror(errno);
        return false;
    }
    if (pid == 0) {
        // The server dies with the thread that started it, even if that crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        execve(argv[0], argv.data(), envp.data());
        // Leaves without running the parent's exit handlers or flushing its copied stdio buffers.
        // The parent's wait loop reports this as exit code 127.
        _exit(127);
    }
    pid_ = pid;

    int64_t deadline = NowMs() + kStartTimeoutMs;
    for (;;) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // waitpid has already collected the child, so its number may be reused; clearing pid_
            // keeps stop() from signalling another process.
            pid_ = -1;
            *error = "pulseaudio ended while starting (" +
                     (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status))) +
                     "); its log:\n" + qxtest::ReadFile(log);
            return false;
        }
        // The cheap file check comes first and saves a connection attempt while there is no
        // socket; the file alone does not prove that the server answers.
        if (access((dir + "/native").c_str(), F_OK) == 0 && Answers(address_))
            break;
        if (NowMs() >= deadline) {
            *error = "pulseaudio does not answer on " + address_ + " after " + std::to_string(kStartTimeoutMs / 1000) +
                     " s; its log:\n" + qxtest::ReadFile(log);
            return false;  // the destructor ends it
        }
        usleep(20000);
    }

    // A new null sink renders its first block only after about two seconds; play a
    // moment of silence into each, so that a test's sound is not held back.
    for (int i = 0; i < sinks_; i++) {
        pa_sample_spec desc{PA_SAMPLE_S16LE, kRate, 2};
        int err = 0;
        // Gives the address explicitly, since on a first start PULSE_SERVER does not name this
        // server yet.
        pa_simple *s = pa_simple_new(address_.c_str(), "quavix-test-warmup", PA_STREAM_PLAYBACK, sinkName(i).c_str(),
                                     "warm-up", &desc, nullptr, nullptr, &err);
        if (!s) {
            *error = "cannot play into " + sinkName(i) + ": " + pa_strerror(err) + "; the server's log:\n" +
                     qxtest::ReadFile(log);
            return false;
        }
        // 44100 / 50 is 882 frames, times 2 channels makes 1764 samples, or 20 ms.
        std::vector<int16_t> quiet(kRate / 50 * 2, 0);
        pa_simple_write(s, quiet.data(), quiet.size() * sizeof(int16_t), &err);
        pa_simple_drain(s, &err);
        pa_simple_free(s);
    }
    return true;
}

// Can be called repeatedly: pid_ and envSet_ are cleared once handled. SIGTERM gets five seconds
// before SIGKILL follows, and the process is ended before its folder is removed.
void Server::stop()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!Reap(pid_, 5000)) {
            ::kill(pid_, SIGKILL);
            Reap(pid_, 5000);
        }
        pid_ = -1;
    }
    if (envSet_) {
        envSet_ = false;
        if (hadOldServer_)
            setenv("PULSE_SERVER", oldServer_.c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }
    // Matches the folder pattern mkdtemp filled in; a folder elsewhere under baseDir stays, with
    // the server's log in it.
    if (dir_.rfind("/tmp/qx-pulse-", 0) == 0) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

void Server::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    Reap(pid_, 5000);
    pid_ = -1;
}

bool Server::restart(std::string *error)
{
    if (pid_ > 0) {
        *error = "the server still runs";
        return false;
    }
    // Left in place, it would pass launch()'s file check before the new server has created its
    // own.
    unlink((dir_ + "/native").c_str());  // the dead server's socket
    return launch(error);
}

Server::~Server() { stop(); }

std::unique_ptr<Recorder> Recorder::start(const std::string &sinkName, std::string *error)
{
    pa_sample_spec desc;
    desc.format = PA_SAMPLE_S16LE;
    desc.rate = Server::kRate;
    desc.channels = 2;
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = 4096;  // about 23 ms, so stop() returns soon
    int err = 0;
    std::string monitor = sinkName + ".monitor";
    pa_simple *s = pa_simple_new(nullptr, "quavix-test", PA_STREAM_RECORD, monitor.c_str(), "monitor", &desc, nullptr,
                                 &attr, &err);
    if (!s) {
        *error = "cannot record " + monitor + ": " + pa_strerror(err);
        return nullptr;
    }
    std::unique_ptr<Recorder> rec(new Recorder);
    rec->simple_ = s;
    // The thread holds a plain pointer to the heap object, which stays valid when the unique_ptr
    // moves; the destructor joins the thread before the members go.
    rec->thread_ = std::thread([r = rec.get()] { r->run(); });
    return rec;
}

void Recorder::run()
{
    // 2048 samples are 1024 stereo frames, about 23 ms. The read blocks until the chunk is full,
    // so the stop flag is noticed only between chunks; the lock is taken after the read, not
    // during it.
    std::vector<int16_t> chunk(2048);
    while (!stopping_.load()) {
        int err;
        if (pa_simple_read(static_cast<pa_simple *>(simple_), chunk.data(), chunk.size() * sizeof(int16_t), &err) < 0)
            break;
        std::lock_guard<std::mutex> hold(lock_);
        samples_.insert(samples_.end(), chunk.begin(), chunk.end());
    }
}

// The join must precede the free, as run() may still be reading from the stream. A further call
// returns the same samples again.
std::vector<int16_t> Recorder::stop()
{
    stopping_.store(true);
    if (thread_.joinable())
        thread_.join();
    if (simple_) {
        pa_simple_free(static_cast<pa_simple *>(simple_));
        simple_ = nullptr;
    }
    std::lock_guard<std::mutex> hold(lock_);
    return samples_;
}

Recorder::~Recorder() { stop(); }

double rms(const std::vector<int16_t> &samples)
{
    if (samples.empty())
        return 0.0;
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * double(s);
    // Dividing by 32768 maps the 16-bit range to 0..1: samples all at 16384 or -16384 give 0.5.
    return std::sqrt(sum / double(samples.size())) / 32768.0;
}

}  // namespace testpulse
