// Runs one input in a child process under CPU, wall-clock and memory limits and sorts out how it ended.
#include "child.h"

#include <mikmod.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qxfuzz {

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Played: return "played";
    case Outcome::Refused: return "refused";
    case Outcome::Crashed: return "crashed";
    case Outcome::Hung: return "hung";
    case Outcome::Broken: return "broken";
    }
    return "?";
}

namespace {

std::string hex(uint64_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string site(const RunReport &r)
{
    if (r.pcWhere == 1)
        return "pc+" + hex(r.pc);
    if (r.pcWhere == 2)
        return r.callerInEngine ? "libc-from+" + hex(r.caller) : "libc";
    return r.callerInEngine ? "wild-jump-from+" + hex(r.caller) : "wild-jump";
}

// Limits every child gets before it touches the engine.
void confine(const Limits &limits)
{
    const auto cpu = static_cast<rlim_t>(limits.cpuSeconds + 2);
    rlimit cpuLimit{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpuLimit);
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(limits.cpuSeconds);
    timer.it_value.tv_usec = static_cast<suseconds_t>((limits.cpuSeconds - double(timer.it_value.tv_sec)) * 1e6);
    setitimer(ITIMER_PROF, &timer, nullptr);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer's shadow memory needs far more address space than any cap.)
    if (limits.memoryCap) {
        rlimit as{rlim_t(limits.memoryCap), rlim_t(limits.memoryCap)};
        setrlimit(RLIMIT_AS, &as);
    }
#endif
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        close(devnull);
    }
}

}  // namespace

std::string Result::key() const
{
    switch (outcome) {
    case Outcome::Crashed:
        return std::string(sigabbrev_np(termSignal) ? sigabbrev_np(termSignal) : "SIG?") + "-" +
               phaseName(report.phase) + "-" + site(report);
    case Outcome::Hung: return std::string("hang-") + phaseName(report.phase);
    default: return outcomeName(outcome);
    }
}

std::string Result::describe() const
{
    std::string text = outcomeName(outcome);
    if (outcome == Outcome::Crashed)
        text +=
            std::string(" SIG") + (sigabbrev_np(termSignal) ? sigabbrev_np(termSignal) : "?") + " at " + site(report);
    if (outcome == Outcome::Crashed || outcome == Outcome::Hung) {
        text += std::string(" while ") + phaseName(report.phase);
        if (report.phase == Phase::Play)
            text += " (update " + std::to_string(report.updates) + ")";
    }
    if (outcome == Outcome::Refused)
        text += std::string(": ") + MikMod_strerror(report.loadError);
    if (report.modtype[0])
        text += std::string(" [") + report.modtype + "]";
    return text;
}

RunReport *mapReports(size_t count)
{
    void *p = mmap(nullptr, sizeof(RunReport) * count, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("qxfuzz: mmap");
        std::exit(1);
    }
    return static_cast<RunReport *>(p);
}

int spawnForked(const std::string &file, const RunOptions &options, const Limits &limits, RunReport *report)
{
    std::memset(static_cast<void *>(report), 0, sizeof *report);
    const pid_t pid = fork();
    if (pid == 0) {
        confine(limits);
        runAndExit(nullptr, 0, file.c_str(), options, report);
    }
    return pid;
}

Result classify(int status, bool killedForTime, const RunReport &report)
{
    Result r;
    r.report = report;
    if (killedForTime) {
        r.outcome = Outcome::Hung;
    } else if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        r.outcome = code == kExitPlayed ? Outcome::Played : code == kExitRefused ? Outcome::Refused : Outcome::Broken;
    } else if (WIFSIGNALED(status)) {
        r.termSignal = WTERMSIG(status);
        if (r.termSignal == SIGPROF || r.termSignal == SIGXCPU || r.termSignal == SIGKILL)
            r.outcome = Outcome::Hung;
        else
            r.outcome = Outcome::Crashed;
    }
    return r;
}

namespace {

// Waits for pid, killing it past the wall-clock limit.
bool waitLimited(pid_t pid, const Limits &limits, int *status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.wallSeconds);
    bool killed = false;
    for (;;) {
        const pid_t got = waitpid(pid, status, WNOHANG);
        if (got == pid)
            return killed;
        if (got < 0 && errno != EINTR)
            return killed;
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace

Result runForked(const std::string &file, const std::vector<uint8_t> &bytes, const RunOptions &options,
                 const Limits &limits)
{
    static RunReport *report = mapReports(1);
    FILE *out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        if (out)
            std::fclose(out);
        return {};
    }
    std::fclose(out);
    const int pid = spawnForked(file, options, limits, report);
    if (pid < 0)
        return {};
    int status = 0;
    const bool killed = waitLimited(pid, limits, &status);
    return classify(status, killed, *report);
}

FreshPlayer::FreshPlayer()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        player_ = std::string(self);
        player_ = player_.substr(0, player_.rfind('/') + 1) + "qxplay";
    }
    FILE *page = std::tmpfile();
    if (page && ftruncate(fileno(page), sizeof(RunReport)) == 0) {
        pageFd_ = dup(fileno(page));
        void *p = mmap(nullptr, sizeof(RunReport), PROT_READ | PROT_WRITE, MAP_SHARED, pageFd_, 0);
        if (p != MAP_FAILED)
            report_ = static_cast<RunReport *>(p);
    }
    if (page)
        std::fclose(page);
}

Result FreshPlayer::run(const std::string &file, const RunOptions &options, const Limits &limits)
{
    if (!report_ || player_.empty())
        return {};
    std::memset(static_cast<void *>(report_), 0, sizeof *report_);
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        confine(limits);
        // The fresh process finds its report page through this descriptor.
        const std::string fd = std::to_string(pageFd_);
        setenv("QXFUZZ_REPORT_FD", fd.c_str(), 1);
        const std::string shift = std::to_string(options.heapShift);
        std::vector<const char *> argv{player_.c_str()};
        if (options.loop)
            argv.push_back("--loop");
        if (options.hq)
            argv.push_back("--hq");
        if (options.seek)
            argv.push_back("--seek");
        if (!options.title)
            argv.push_back("--no-title");
        if (options.heapShift) {
            argv.push_back("--heap");
            argv.push_back(shift.c_str());
        }
        argv.push_back(file.c_str());
        argv.push_back(nullptr);
        execv(player_.c_str(), const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    int status = 0;
    const bool killed = waitLimited(pid, limits, &status);
    return classify(status, killed, *report_);
}

}  // namespace qxfuzz
