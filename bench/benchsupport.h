// Helpers of the whole-program benchmarks: CPU time of a process and of its
// threads from /proc, medians, and an X server and a session bus of their own.
#pragma once

#include "proc.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

using proctest::Child;
using proctest::Place;
using proctest::ReadFile;
using proctest::RunHelper;
using proctest::StartXvfb;

// The fields of /proc/.../stat after the command name, which may hold blanks
// and parentheses itself; fields[0] is the state (field 3 of proc(5)).
inline std::vector<std::string> StatFields(const std::string &path, std::string *name = nullptr)
{
    std::string text = ReadFile(path);
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    if (name)
        *name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;
    std::string f;
    while (rest >> f)
        fields.push_back(f);
    return fields;
}

inline double Ticks(const std::vector<std::string> &fields, size_t procField)
{
    static const double perSecond = double(sysconf(_SC_CLK_TCK));
    size_t i = procField - 3;
    return i < fields.size() ? std::atof(fields[i].c_str()) / perSecond : 0.0;
}

struct ThreadCpu {
    pid_t tid = 0;
    std::string name;
    unsigned long long started = 0;  // clock ticks after boot
    double seconds = 0;              // utime + stime
};

struct CpuSample {
    double self = 0;      // utime + stime of every thread of the process
    double children = 0;  // cutime + cstime of its waited-for children
    std::vector<ThreadCpu> threads;
    double total() const { return self + children; }
    const ThreadCpu *thread(pid_t tid) const
    {
        for (const ThreadCpu &t : threads)
            if (t.tid == tid)
                return &t;
        return nullptr;
    }
};

// False when the process is gone.
inline bool SampleCpu(pid_t pid, CpuSample *out)
{
    std::string dir = "/proc/" + std::to_string(pid);
    std::vector<std::string> f = StatFields(dir + "/stat");
    if (f.size() < 20 || f[0] == "Z")
        return false;
    *out = CpuSample{};
    out->self = Ticks(f, 14) + Ticks(f, 15);
    out->children = Ticks(f, 16) + Ticks(f, 17);
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir + "/task", ec)) {
        ThreadCpu t;
        std::vector<std::string> tf = StatFields(entry.path().string() + "/stat", &t.name);
        if (tf.size() < 20)
            continue;
        t.tid = std::atoi(entry.path().filename().c_str());
        t.started = std::strtoull(tf[22 - 3].c_str(), nullptr, 10);
        t.seconds = Ticks(tf, 14) + Ticks(tf, 15);
        out->threads.push_back(t);
    }
    return true;
}

// The processes below root (the program's engine hosts), found by their parents.
inline std::vector<pid_t> Descendants(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, ppid)
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::vector<std::string> f = StatFields(entry.path().string() + "/stat");
        if (f.size() > 1)
            parents.emplace_back(std::atoi(name.c_str()), std::atoi(f[1].c_str()));
    }
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto &[pid, ppid] : parents)
            if (ppid == found[i])
                found.push_back(pid);
    found.erase(found.begin());
    return found;
}

// A process and the processes below it, each sampled.
struct TreeCpu {
    CpuSample root;
    std::vector<std::pair<pid_t, CpuSample>> below;
};

inline bool SampleTree(pid_t root, TreeCpu *out)
{
    *out = TreeCpu{};
    if (!SampleCpu(root, &out->root))
        return false;
    for (pid_t pid : Descendants(root)) {
        CpuSample s;
        if (SampleCpu(pid, &s))
            out->below.emplace_back(pid, s);
    }
    return true;
}

// CPU seconds the processes below the root spent between two samples; one born
// meanwhile counts whole, one that ended meanwhile shows in the root's children.
inline double BelowDelta(const TreeCpu &before, const TreeCpu &after)
{
    double sum = after.root.children - before.root.children;
    for (const auto &[pid, a] : after.below) {
        double b = 0;
        for (const auto &[pid0, s] : before.below)
            if (pid0 == pid)
                b = s.total();
        sum += a.total() - b;
    }
    return sum;
}

// CPU seconds a thread spent between two samples; a thread born meanwhile counts whole.
inline double ThreadDelta(const CpuSample &before, const CpuSample &after, pid_t tid)
{
    const ThreadCpu *b = before.thread(tid);
    const ThreadCpu *a = after.thread(tid);
    if (!a)
        return 0;
    return a->seconds - (b ? b->seconds : 0);
}

// The process's peak resident set (VmHWM) in kB, or -1.
inline long PeakRssKb(pid_t pid)
{
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The peaks of a process and of the processes below it, added up (an upper
// bound of what they held at once), or -1.
inline long TreePeakRssKb(pid_t root)
{
    long sum = PeakRssKb(root);
    if (sum < 0)
        return -1;
    for (pid_t pid : Descendants(root))
        sum += std::max(0L, PeakRssKb(pid));
    return sum;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline bool WaitUntil(double seconds, const std::function<bool()> &ready)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A helper process that must outlive the measurement and end cleanly after it.
class Service {
public:
    ~Service()
    {
        if (child_.running()) {
            kill(child_.pid(), SIGTERM);
            if (child_.wait(5) == -1)
                child_.killHard();
        }
    }
    // The variable a client needs to find it ("DISPLAY=:n", ...).
    const std::string &env() const { return env_; }

    // An Xvfb screen, so the program's window really maps and draws (through
    // Qt's xcb platform).
    static std::unique_ptr<Service> xServer(const std::string &base, std::string *error)
    {
        std::unique_ptr<Service> s(new Service);
        const std::string display = StartXvfb(&s->child_, Place::make(base + "/xvfb"), "xvfb", error);
        if (display.empty())
            return nullptr;
        s->env_ = "DISPLAY=" + display;
        return s;
    }

    // A session bus, as a desktop has one; without it the toolkit's D-Bus
    // client would launch a bus of its own through X at every start.
    static std::unique_ptr<Service> sessionBus(const std::string &base, std::string *error)
    {
        std::unique_ptr<Service> s(new Service);
        Place p = Place::make(base + "/bus");
        std::string socket = p.cwd + "/socket";
        s->child_ = Child::spawn("/usr/bin/dbus-daemon",
                                 {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}, p, "bus");
        s->env_ = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket;
        if (!WaitUntil(10, [&] { return !s->child_.running() || std::filesystem::exists(socket); }) ||
            !s->child_.running()) {
            *error = "dbus-daemon did not start: " + s->child_.err();
            return nullptr;
        }
        return s;
    }

    pid_t pid() const { return child_.pid(); }

private:
    Service() = default;
    Child child_;
    std::string env_;
};

// Prints "<name>: <value> <unit>"; a negative value stands for "not measured"
// and prints nothing.
inline void Figure(const char *name, double value, const char *unit, const char *format = "%.1f")
{
    if (value < 0)
        return;
    std::printf("%s: ", name);
    std::printf(format, value);
    std::printf(" %s\n", unit);
    std::fflush(stdout);
}

}  // namespace bench
