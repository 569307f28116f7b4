// Runs the built program as real processes for tests and benchmarks: each run in
// its own current folder and runtime folder, output kept in files, and the
// helper that reaches the running copy's window.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testdir.h"

extern char **environ;

namespace proctest {

using qxtest::ReadFile;

// In a copy's extra environment: it takes WM_COMMAND from the helper too, for
// the tests that press its buttons (a close needs none: SIGTERM does it).
inline const std::string kTestCommands = "QX_TEST_COMMANDS=1";

// Where one program's copies meet: a current folder holding the profile and a
// private runtime folder for the rendezvous.
struct Place {
    std::string cwd;
    std::string xdg;

    static Place make(const std::string &base)
    {
        Place p{base + "/cwd", base + "/xdg"};
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(p.cwd);
        std::filesystem::create_directories(p.xdg);
        chmod(p.xdg.c_str(), 0700);
        return p;
    }
    std::string profile() const { return cwd + "/Quavix.ini"; }
    std::string socket() const { return xdg + "/quavix/QX_HWND.sock"; }
};

class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    Child(Child &&o) noexcept { *this = std::move(o); }
    Child &operator=(Child &&o) noexcept
    {
        std::swap(pid_, o.pid_);
        std::swap(status_, o.status_);
        out_ = o.out_;
        err_ = o.err_;
        return *this;
    }
    // Ends a copy the test left running, so no process outlives the test.
    ~Child()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts program with args in place; stdout and stderr go to files named
    // after tag. extraEnv entries ("NAME=value") override the inherited ones.
    static Child spawn(const std::string &program, const std::vector<std::string> &args, const Place &place,
                       const std::string &tag, const std::vector<std::string> &extraEnv = {})
    {
        Child c;
        c.out_ = place.cwd + "/../" + tag + ".out";
        c.err_ = place.cwd + "/../" + tag + ".err";
        std::map<std::string, std::string> env;
        for (char **e = environ; *e; ++e) {
            std::string s = *e;
            env[s.substr(0, s.find('='))] = s;
        }
        env["XDG_RUNTIME_DIR"] = "XDG_RUNTIME_DIR=" + place.xdg;
        // A copy takes commands from the helper only when a test asks for it.
        env.erase("QX_TEST_COMMANDS");
        for (const std::string &s : extraEnv)
            env[s.substr(0, s.find('='))] = s;
        std::vector<std::string> envStrings;
        for (auto &kv : env)
            envStrings.push_back(kv.second);
        std::vector<char *> envp;
        for (auto &s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, c.out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, c.err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&fa, place.cwd.c_str());
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        c.pid_ = pid;
        return c;
    }

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // Still running (not reaped)?
    bool running()
    {
        if (pid_ <= 0 || status_ >= 0)
            return false;
        int st;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = decode(st);
            return false;
        }
        return r == 0;
    }

    // The exit code (128 + signal for a killed copy), or -1 when it still runs
    // after seconds.
    int wait(double seconds)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running()) {
            if (std::chrono::steady_clock::now() > until)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_;
    }

    // Sends signo to the copy; false when it is not running.
    bool signal(int signo) { return pid_ > 0 && status_ < 0 && ::kill(pid_, signo) == 0; }

    // Asks the copy to end (SIGTERM), then kills it when it still runs after
    // seconds. Only a copy not yet reaped is signalled: once reaped, its pid
    // may already belong to another test's process.
    void end(double seconds)
    {
        if (signal(SIGTERM) && wait(seconds) == -1)
            killHard();
    }

    void killHard()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
            status_ = decode(st);
        }
    }

    std::string out() const { return ReadFile(out_); }
    std::string err() const { return ReadFile(err_); }

private:
    static int decode(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }
    pid_t pid_ = -1;
    int status_ = -1;
    std::string out_, err_;
};

// An Xvfb screen on a display number the server picks itself and writes
// (-displayfd) once it takes clients, so two tests never race for a number and
// nobody polls for readiness. Returns ":n", or "" with the reason in *error.
// A server that resets when its last client leaves drops the connections that
// arrive meanwhile, and a test's clients come and go one at a time: it never
// resets. Its log (tag.err) lists each client's connection with its pid.
inline std::string StartXvfb(Child *server, const Place &place, const std::string &tag, std::string *error,
                             const std::string &program = "/usr/bin/Xvfb")
{
    *server = Child::spawn(
        program, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", "-audit", "4"},
        place, tag);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string out;
    while (server->running() && (out = server->out()).find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (out.find('\n') == std::string::npos) {
        *error = "Xvfb did not start: " + server->err();
        return "";
    }
    return ":" + out.substr(0, out.find('\n'));
}

// openbox managing display, with a home of its own in place so that no
// user's configuration takes part; the caller waits for what it needs of it.
inline Child StartOpenbox(const Place &place, const std::string &display)
{
    const std::string home = place.cwd + "/home";
    std::filesystem::create_directories(home);
    return Child::spawn("/usr/bin/openbox", {"--sm-disable"}, place, "openbox",
                        {"DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"});
}

// One run of the helper to completion: its exit code and stdout.
struct HelperResult {
    int code = -1;
    std::string out;
};

inline HelperResult RunHelper(const std::string &helper, const std::vector<std::string> &args, const Place &place,
                              const std::string &tag)
{
    Child c = Child::spawn(helper, args, place, tag);
    HelperResult r;
    r.code = c.wait(20);
    r.out = c.out();
    return r;
}

// Waits until the copy in place publishes its window, answering for pid;
// false when the copy ended or did not come up within seconds.
inline bool WaitReady(const std::string &helper, Child &copy, const Place &place, double seconds = 20)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Probe only once the copy holds the name, so a probe never takes it first.
    while (!std::filesystem::exists(place.socket())) {
        if (!copy.running() || std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (copy.running() && std::chrono::steady_clock::now() < until) {
        HelperResult r = RunHelper(helper, {"pid"}, place, "probe");
        if (r.code == 0 && std::atoi(r.out.c_str()) == copy.pid())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The keys and values of the profile's [Quavix] application, as written.
inline std::map<std::string, std::string> ProfileKeys(const std::string &path)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadFile(path));
    std::string line;
    bool inApp = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inApp = line == "[Quavix]";
            continue;
        }
        size_t eq = line.find('=');
        if (inApp && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

}  // namespace proctest
