// Figures of the window system: cross-thread send round trip, post and
// dispatch throughput, how soon a post wakes the sleeping main thread, the
// steadiness of a 40 ms timer, and what an idle message loop costs.
#include "pm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Numbers from WM_USER upwards are free for a program's own messages.
constexpr ULONG kEcho = WM_USER + 1;
constexpr ULONG kCount = WM_USER + 2;
constexpr ULONG kStamp = WM_USER + 3;

// These are filled by BenchProc, which runs on the main thread, the window's owner, even for
// messages sent from another thread. They therefore need no lock.
long gCounted = 0;
std::vector<double> gWakeUs;
std::vector<Clock::time_point> gTicks;

MRESULT BenchProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case kEcho: return MRFROMLONG(LONGFROMMP(mp1) + 1);
    case kCount: ++gCounted; return nullptr;
    case kStamp: {
        // The parameter carries the clock's raw tick count in place of a pointer. A steady clock
        // reads the same in both threads, so the difference is the time from post to handling.
        const auto sent = Clock::time_point(Clock::duration(reinterpret_cast<intptr_t>(mp1)));
        gWakeUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        return nullptr;
    }
    case WM_TIMER: gTicks.push_back(Clock::now()); return nullptr;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the main thread's loop until WM_QUIT.
void loop(HAB hab)
{
    // WinGetMsg answers FALSE for WM_QUIT and takes it off the queue, so the loop can be run again
    // for the next measurement. Each run needs exactly one WM_QUIT posted for it.
    QMSG m;
    while (WinGetMsg(hab, &m, 0, 0, 0))
        WinDispatchMsg(hab, &m);
}

// CPU time of the whole process with all its threads; sleeping adds nothing.
double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main()
{
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "QXBench", BenchProc, 0, 0);
    const HWND hwnd =
        WinCreateWindow(HWND_DESKTOP, "QXBench", "", WS_VISIBLE, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "bench_platform: no window\n");
        return 1;
    }

    // Another thread sends; the main thread sleeps in WinGetMsg between sends.
    std::vector<double> roundTrips;
    std::thread sender([&] {
        // A thread needs a message queue of its own before it may send to a window of another
        // thread.
        const HAB h = WinInitialize(0);
        const HMQ q = WinCreateMsgQueue(h, 0);
        for (int i = 0; i < 2000; ++i) {
            const auto t0 = Clock::now();
            // Returns only once the main thread has run BenchProc, so the time covers the switch
            // there and back.
            WinSendMsg(hwnd, kEcho, MPFROMLONG(static_cast<ULONG>(i)), nullptr);
            roundTrips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        // How soon a post wakes the main thread from its sleep.
        for (int i = 0; i < 200; ++i) {
            // Gives the main thread time to fall asleep again; without the pause the post could
            // find it still awake.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            WinPostMsg(hwnd, kStamp,
                       reinterpret_cast<MPARAM>(static_cast<intptr_t>(Clock::now().time_since_epoch().count())),
                       nullptr);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Ends the loop that the main thread is running meanwhile. The pause before it leaves time
        // for the last stamps to be handled.
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        WinDestroyMsgQueue(q);
    });
    loop(hab);
    // Only after the join may roundTrips be read, since the sender fills it.
    sender.join();
    std::printf("platform.send_roundtrip_median: %.1f us\n", median(roundTrips));
    std::printf("platform.post_wake_median: %.1f us\n", median(gWakeUs));

    // All posts are made before the loop starts, so the queue has to hold 100 000 messages at
    // once, and the figure covers posting as well as dispatching.
    const auto t0 = Clock::now();
    for (int i = 0; i < 100000; ++i)
        WinPostMsg(hwnd, kCount, nullptr, nullptr);
    WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    loop(hab);
    std::printf("platform.post_dispatch_100k: %.1f ms\n",
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Shows whether posts were dropped, in which case the time above stands for less work.
    if (gCounted != 100000)
        std::fprintf(stderr, "bench_platform: %ld of 100000 dispatched\n", gCounted);

    WinStartTimer(hab, hwnd, 1, 40);
    QMSG m;
    // 51 ticks bound 50 intervals, so the delay until the first tick is not judged.
    while (gTicks.size() < 51 && WinGetMsg(hab, &m, 0, 0, 0))
        WinDispatchMsg(hab, &m);
    // Must stop before the idle measurement, or its ticks would keep waking the loop.
    WinStopTimer(hab, hwnd, 1);
    double drift = 0;
    for (std::size_t i = 1; i < gTicks.size(); ++i) {
        // Each interval is judged by itself, early or late: 43.5 ms counts as 3.5 and 38 ms as 2.
        // The figure is the worst of them, not a sum.
        const double ms = std::chrono::duration<double, std::milli>(gTicks[i] - gTicks[i - 1]).count();
        drift = std::max(drift, std::fabs(ms - 40.0));
    }
    std::printf("platform.timer40_drift_max: %.2f ms\n", drift);

    // A second of nothing to do: the loop should sleep, not spin.
    const double c0 = cpuMs();
    // Wakes the loop after a second by posting its WM_QUIT; the thread sleeps until then and so
    // adds next to no CPU time.
    std::thread quitter([hwnd] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    });
    loop(hab);
    quitter.join();
    std::printf("platform.idle_cpu_1s: %.1f ms\n", cpuMs() - c0);

    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
