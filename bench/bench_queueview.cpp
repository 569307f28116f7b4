// The queue view on 10 000 entries: how soon it is shown, how soon every
// title is in, what one more entry costs, and how quickly the window answers
// while the titles are read.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "modgen.h"
#include "queuewindow.h"
#include "msgbox_hook.h"
#include "player.h"
#include "queue.h"
#include "queueview.h"
#include "resid.h"
#include "resources.h"
#include "storedname.h"
#include "titles.h"
#include "winloop.h"

// Fills a queue with 10 000 entries made from 100 generated modules, opens the queue view and
// prints timings. The main thread owns the windows and pumps messages, while a second thread
// repeatedly sends a null message to the view to sample how fast it answers. That thread is
// stopped before the last part, which times 200 further appends with the view still open.
HAB hab = 0;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Walks the container's records with one query message per step, and the comparison adds 1 for
// each record whose pszIcon is set. An empty container returns null at once, giving 0.
ULONG TitledRows()
{
    ULONG n = 0;
    auto *p =
        static_cast<PMINIRECORDCORE>(PVOIDFROMMR(WinSendMsg(hwndQueView, CM_QUERYRECORD, MPVOID, MPFROMP(CMA_FIRST))));
    while (p) {
        n += p->pszIcon != nullptr;
        p = static_cast<PMINIRECORDCORE>(
            PVOIDFROMMR(WinSendMsg(hwndQueView, CM_QUERYRECORD, MPFROMP(p), MPFROMP(CMA_NEXT))));
    }
    return n;
}

}  // namespace

int main()
{
    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    RegisterResources();
    HWND hwnd = benchqueue::MakeMainWindow(hab, 100, 400, 326, 110);
    SetDefaultOptions();
    GenOptions.AutoPlay = 0;
    GenOptions.NewAction = 1;
    qxt::answerMessageBoxes([](const qxt::BoxSeen &) { return ULONG(MBID_OK); });
    MikMod_InitThreads();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();

    char dir[] = "/tmp/qx-bench-XXXXXX";
    // mkdtemp writes the final name over the X's, so dir has to be a writable array.
    if (!mkdtemp(dir))
        return 1;
    // A hundred real modules, each queued a hundred times: every entry is
    // one title read.
    std::vector<std::string> files;
    for (int i = 0; i < 100; i++)
        files.push_back(modgen::writeSong(dir, "m" + std::to_string(i) + ".xm", "Song " + std::to_string(i), 10));
    const int n = 10000;
    for (int i = 0; i < n; i++) {
        std::string stored = StoredName(files[i % files.size()]);
        HandleCmd(hwnd, MPFROMP(stored.c_str()), i == 0 ? QC_ADDFILE : QC_APPENDFILE);
    }

    // Round trips of a message sent from another thread while the view
    // fills in its titles.
    std::atomic<bool> fDone{false}, fProberEnded{false};
    // Needs no lock: only the prober appends to it, and this thread reads it after the join.
    std::vector<double> trips;
    std::thread prober([&] {
        // A thread needs its own message queue before it can send window messages.
        HAB habProbe = WinInitialize(0);
        HMQ hmqProbe = WinCreateMsgQueue(habProbe, 0);
        while (!fDone) {
            // One copy of the handle serves both the test and the send, so they can't see
            // different values.
            const HWND h = hwndQueView;
            if (h) {
                auto t0 = Clock::now();
                WinSendMsg(h, WM_NULL, MPVOID, MPVOID);
                trips.push_back(Ms(t0, Clock::now()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        WinDestroyMsgQueue(hmqProbe);
        fProberEnded = true;
    });

    // Both opening figures count from here, so the all-titles time includes the time to show the
    // view.
    auto t0 = Clock::now();
    WinSendMsg(hwnd, WM_NULL, MPVOID, MPVOID);
    OpenQueueView(hwnd);
    qxt::pumpIdle();
    auto t1 = Clock::now();
    printf("queueview.open_10k_shown: %.1f ms\n", Ms(t0, t1));
    // The literal must match n. Each check walks all the records, and that cost is part of the
    // measured time.
    qxt::pumpUntil([] { return TitledRows() == 10000; }, 60000);
    auto t2 = Clock::now();
    printf("queueview.open_10k_all_titles: %.1f ms (%u of %d titled)\n", Ms(t0, t2), TitledRows(), n);
    // Its last send waits for this thread's loop.
    fDone = true;
    qxt::pumpUntil([&] { return fProberEnded.load(); });
    prober.join();
    std::sort(trips.begin(), trips.end());
    if (!trips.empty())
        printf("queueview.send_roundtrip_while_titles: median %.2f ms, max %.2f ms (%zu sends)\n",
               trips[trips.size() / 2], trips.back(), trips.size());

    std::vector<double> adds;
    // No messages are pumped between appends, and StoredName stays outside the timed span.
    for (int i = 0; i < 200; i++) {
        std::string stored = StoredName(files[i % files.size()]);
        auto a = Clock::now();
        HandleCmd(hwnd, MPFROMP(stored.c_str()), QC_APPENDFILE);
        adds.push_back(Ms(a, Clock::now()));
    }
    // Sorting puts the median at index 100 of 200, the upper of the two middle values, and the
    // maximum last.
    std::sort(adds.begin(), adds.end());
    printf("queueview.add_one_to_10k: median %.3f ms, max %.3f ms\n", adds[adds.size() / 2], adds.back());

    WinSendMsg(hwndQueView, WM_CLOSE, MPVOID, MPVOID);
    TitlesEnd();
    HandleCmd(hwnd, MPVOID, QC_STOP);
    EngineExit();
    std::filesystem::remove_all(dir);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
