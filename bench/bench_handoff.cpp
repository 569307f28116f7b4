// How long a second copy takes to hand its file to the running copy, with
// nobody else connected and behind clients that connect and say nothing.
#include "benchsupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace bench;
using Clock = std::chrono::steady_clock;

namespace {

// Odd, so that the sorted runs have a true middle: runs[1] of three.
constexpr int kRuns = 3;

// Returns a connected socket that the caller must close, or -1 when the connection failed.
int ConnectSilent(const std::string &folder)
{
    // A socket address has room for only about a hundred characters. Going through the descriptor
    // of the folder keeps the path short however deep the folder lies, and so dirFd must stay open
    // until connect has returned.
    int dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::snprintf(sa.sun_path, sizeof sa.sun_path, "/proc/self/fd/%d/QX_HWND.sock", dirFd);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        fd = -1;
    }
    close(dirFd);
    return fd;
}

// Milliseconds of one hand-off behind silent clients; negative when the file
// did not get through.
double HandOffMs(const Place &place, int silent)
{
    Child first = Child::spawn(QX_INST_PEER, {"first"}, place, "first");
    // Waits for the first copy to report itself ready, but 20 s at most; after that the run goes
    // on regardless.
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (first.out().find("ready") == std::string::npos && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<int> fds;
    // Connected before the clock starts and held open until the second copy has ended, so they are
    // there for the whole hand-off.
    for (int i = 0; i < silent; ++i)
        fds.push_back(ConnectSilent(place.xdg + "/quavix"));
    // The time includes starting the second process and its exit, not just the exchange of
    // messages.
    const auto start = Clock::now();
    Child second = Child::spawn(QX_INST_PEER, {"second", "/bench.xm"}, place, "second");
    second.wait(60);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const bool through = second.out().find(" sent 0") == std::string::npos;
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
    // Ends the first copy by the same route, after the silent clients are closed so that it need
    // not get past them.
    Child quit = Child::spawn(QX_INST_PEER, {"second", "quit"}, place, "quit");
    quit.wait(30);
    first.wait(10);
    // The sign carries the loss and the size still carries the time.
    return through ? ms : -ms;
}

}  // namespace

int main()
{
    const std::string base = std::filesystem::temp_directory_path() / ("qx-bench-handoff-" + std::to_string(getpid()));
    for (int silent : {0, 10, 100}) {
        std::vector<double> runs;
        int lost = 0;
        for (int i = 0; i < kRuns; ++i) {
            Place place = Place::make(base);
            double ms = HandOffMs(place, silent);
            // A lost run is counted, yet its time stays in the median.
            lost += ms < 0;
            runs.push_back(ms < 0 ? -ms : ms);
        }
        std::sort(runs.begin(), runs.end());
        std::printf("hand-off behind %d silent clients: %.1f ms (median of %d, %d lost)\n", silent, runs[kRuns / 2],
                    kRuns, lost);
    }
    std::filesystem::remove_all(base);
    return 0;
}
