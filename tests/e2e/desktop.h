// A desktop of a test's own for end-to-end runs of the real program: an X
// server, a D-Bus session bus and the accessibility bus, and the probe that
// reads and works the program's windows over AT-SPI.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proc.h"

namespace e2e {

using proctest::Child;
using proctest::Place;
using proctest::ReadFile;
using proctest::StartXvfb;

inline bool Executable(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

// Polls until ready() or the deadline; false at the deadline.
template <typename F>
bool WaitFor(double seconds, F ready, int everyMs = 50)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    return true;
}

// The tools a desktop runs, found when the build was configured; dragSource
// is our XDND drag source (xdnd_source.cpp).
struct Tools {
    std::string xvfb, dbusDaemon, busLauncher, python, probe, xdotool, dragSource;
};

// What one probe run said: its exit code (3: the program is not on the bus,
// 4: no object so named, 5: no press action) and the key=value lines of "read".
struct Probe {
    int code = -1;
    std::map<std::string, std::string> values;
    std::string out, err;

    bool has(const std::string &key) const { return values.count(key) != 0; }
    std::string operator[](const std::string &key) const
    {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

inline std::string Unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[i + 1] == 'n' ? '\n' : s[i + 1];
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Ends every process left whose parent is this one: what the desktop's
// daemons started on their own (the registry, the accessibility bus) comes
// here once they are gone, because the test process is their subreaper.
inline void EndOrphans()
{
    for (int round = 0; round < 20; ++round) {
        std::vector<pid_t> ours;
        if (DIR *d = opendir("/proc")) {
            while (dirent *e = readdir(d)) {
                pid_t pid = std::atoi(e->d_name);
                if (pid <= 0)
                    continue;
                std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
                size_t paren = stat.rfind(')');
                if (paren == std::string::npos)
                    continue;
                std::istringstream rest(stat.substr(paren + 1));
                std::string state;
                pid_t ppid = 0;
                rest >> state >> ppid;
                if (ppid == getpid())
                    ours.push_back(pid);
            }
            closedir(d);
        }
        if (ours.empty())
            return;
        for (pid_t pid : ours)
            kill(pid, round < 10 ? SIGTERM : SIGKILL);
        for (pid_t pid : ours)
            WaitFor(
                2, [pid] { return waitpid(pid, nullptr, WNOHANG) != 0; }, 10);
    }
}

class Desktop {
public:
    // Starts the X server, the session bus and the accessibility bus in base;
    // null and the reason when one of them does not come up.
    static std::unique_ptr<Desktop> start(const Tools &tools, const std::string &base, std::string *error)
    {
        for (const std::string *tool :
             {&tools.xvfb, &tools.dbusDaemon, &tools.busLauncher, &tools.python, &tools.xdotool, &tools.dragSource}) {
            if (!Executable(*tool)) {
                *error = "missing tool \"" + *tool + "\" (scripts/setup installs it)";
                return nullptr;
            }
        }
        // Whatever the daemons start comes back to this process when they end.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::unique_ptr<Desktop> d(new Desktop(tools, base));
        return d->bringUp(error) ? std::move(d) : nullptr;
    }

    ~Desktop()
    {
        // Newest first: the launcher ends its bus, the session bus goes, then the display.
        for (auto it = procs_.rbegin(); it != procs_.rend(); ++it)
            it->end(10);
        EndOrphans();
    }

    const std::string &display() const { return display_; }
    // What a client of this desktop needs in its environment.
    std::vector<std::string> env() const
    {
        return {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_, "XDG_RUNTIME_DIR=" + place_.xdg};
    }

    // One run of the accessibility probe against the program with pid.
    Probe probe(pid_t pid, const std::vector<std::string> &args) const
    {
        std::vector<std::string> all{tools_.probe, std::to_string(pid)};
        all.insert(all.end(), args.begin(), args.end());
        Child c = Child::spawn(tools_.python, all, place_, "probe", env());
        Probe p;
        p.code = c.wait(60);
        p.out = c.out();
        p.err = c.err();
        std::istringstream in(p.out);
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                p.values[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
        }
        return p;
    }

    // Runs xdotool with args to its end; its exit code and output.
    proctest::HelperResult xdotool(const std::vector<std::string> &args) const
    {
        return run(tools_.xdotool, args, "xdotool", 30);
    }

    // Drags the files from another client onto the shown window titled title
    // and drops them at x, y of the window (pixels from its top left corner);
    // the drag source's exit code (0: taken and finished, 1: refused) and what it said.
    proctest::HelperResult drop(const std::string &title, int x, int y, const std::vector<std::string> &files) const
    {
        std::vector<std::string> args{"--title", title, "--at", std::to_string(x) + "," + std::to_string(y), "--"};
        args.insert(args.end(), files.begin(), files.end());
        return run(tools_.dragSource, args, "drop", 60);
    }

private:
    Desktop(const Tools &tools, const std::string &base) : tools_(tools), place_(Place::make(base))
    {
        procs_.reserve(4);  // spawn's references stay valid
    }

    // One client of the desktop, run to its end (-1 when it still runs after
    // seconds): its exit code and output.
    proctest::HelperResult run(const std::string &program, const std::vector<std::string> &args, const std::string &tag,
                               double seconds) const
    {
        Child c = Child::spawn(program, args, place_, tag, env());
        proctest::HelperResult r;
        r.code = c.wait(seconds);
        r.out = c.out() + c.err();
        return r;
    }

    Child &spawn(const std::string &program, const std::vector<std::string> &args, const std::string &tag,
                 const std::vector<std::string> &extraEnv = {})
    {
        procs_.push_back(Child::spawn(program, args, place_, tag, extraEnv));
        return procs_.back();
    }
    std::string log(const std::string &tag) const { return ReadFile(place_.cwd + "/../" + tag + ".err"); }

    bool bringUp(std::string *error)
    {
        procs_.emplace_back();
        display_ = StartXvfb(&procs_.back(), place_, "xvfb", error, tools_.xvfb);
        if (display_.empty())
            return false;

        const std::string socket = std::filesystem::path(place_.xdg).parent_path().string() + "/bus";
        if (socket.size() > 100) {
            *error = "the test folder's path is too long for a bus socket: " + socket;
            return false;
        }
        // The daemon's environment is what the services it activates get.
        Child &b =
            spawn(tools_.dbusDaemon, {"--session", "--nofork", "--address=unix:path=" + socket, "--print-address=1"},
                  "bus", {"DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + place_.xdg});
        if (!WaitFor(20, [&] { return !b.running() || b.out().find('\n') != std::string::npos; }) || !b.running()) {
            *error = "the session bus did not start: " + log("bus");
            return false;
        }
        bus_ = b.out().substr(0, b.out().find('\n'));

        // Started here rather than activated, so that it is ours to end.
        Child &l = spawn(tools_.busLauncher, {"--launch-immediately"}, "launcher", env());
        // The probe finding no program with pid 0 means the accessibility bus
        // and its registry answer.
        bool answered = WaitFor(
            30, [&] { return !l.running() || probe(0, {"tree"}).code == 3; }, 100);
        if (!answered || !l.running()) {
            Probe last = probe(0, {"tree"});
            *error = "the accessibility bus did not answer: " + log("launcher") + last.err;
            return false;
        }
        return true;
    }

    Tools tools_;
    Place place_;
    std::vector<Child> procs_;
    std::string display_, bus_;
};

}  // namespace e2e
