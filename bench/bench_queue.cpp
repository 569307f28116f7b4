// Queue command costs on a 100 000-entry queue, and the player side's CPU
// cost per second of playback.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "modgen.h"
#include "queuewindow.h"
#include "msgbox_hook.h"
#include "winloop.h"
#include "testpulse.h"
#include "player.h"
#include "queue.h"
#include "resid.h"
#include "storedname.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main()
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwnd = benchqueue::MakeMainWindow(hab, 0, 0, 10, 10);
    SetDefaultOptions();
    GenOptions.AutoPlay = 0;
    // The queued names are not real files: their load-failure boxes are answered unseen.
    qxt::answerMessageBoxes([](const qxt::BoxSeen &) { return ULONG(MBID_OK); });

    MikMod_InitThreads();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();
    md_device = static_cast<UWORD>(MikMod_DriverFromAlias("nosound"));

    const int n = 100000;
    std::vector<std::string> names;
    names.reserve(n);
    for (int i = 0; i < n; i++)
        names.push_back(StoredName("/music/queue/entry" + std::to_string(i) + ".xm"));

    auto t0 = Clock::now();
    for (int i = 0; i < n; i++)
        HandleCmd(hwnd, MPFROMP(names[i].c_str()), i == 0 ? QC_ADDFILE : QC_APPENDFILE);
    auto t1 = Clock::now();
    printf("queue.append_100k: %.1f ms\n", Ms(t0, t1));

    // The entries are not real files: a play by index loads, fails and posts
    // its recovery; only the command itself is timed.
    t0 = Clock::now();
    HandleCmd(hwnd, MPFROMLONG(n - 1), QC_PLAYINDEX);
    t1 = Clock::now();
    printf("queue.playindex_last_of_100k: %.3f ms\n", Ms(t0, t1));
    HandleCmd(hwnd, MPVOID, QC_STOP);
    qxt::pumpFor(50);
    HandleCmd(hwnd, MPVOID, QC_STOP);

    for (int i = 0; i < n; i++)
        HandleCmd(hwnd, MPFROMP(names[i].c_str()), i == 0 ? QC_ADDFILE : QC_APPENDFILE);
    PSONGNODE last = SLLast();
    t0 = Clock::now();
    HandleCmd(hwnd, MPFROMP(last), QC_REMOVE);
    t1 = Clock::now();
    printf("queue.remove_last_of_100k: %.3f ms\n", Ms(t0, t1));

    // One random pick with half of the entries played: a natural end while
    // the first entry plays picks the next one among the unplayed.
    int i = 0;
    for (PSONGNODE p = rootSong; p; p = p->next, i++)
        p->fPlayed = i % 2;
    GenOptions.RandomizeQue = 1;
    HandleCmd(hwnd, MPFROMLONG(0), QC_PLAYINDEX);  // fails to load: playing state, recovery posted
    t0 = Clock::now();
    HandleCmd(hwnd, MPVOID, QC_SONGENDED);
    t1 = Clock::now();
    printf("queue.random_pick_100k_half_played: %.3f ms\n", Ms(t0, t1));
    GenOptions.RandomizeQue = 0;
    HandleCmd(hwnd, MPVOID, QC_STOP);
    qxt::pumpFor(50);
    HandleCmd(hwnd, MPVOID, QC_STOP);
    qxt::pumpFor(50);

    // The player's side of playback (player loop, display reads; the host
    // mixes in its own process): a real module in real time through a
    // private PulseAudio sink, the file in a scratch directory.
    char dir[] = "/tmp/qx-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        return 1;
    std::string path = modgen::writeSong(dir, "bench.xm", "bench", 600);
    // Real time through the PulseAudio driver into a private null sink.
    std::string error;
    auto server = testpulse::Server::start(dir, 1, &error);
    if (!server) {
        fprintf(stderr, "bench_queue: no PulseAudio server: %s\n", error.c_str());
        return 1;
    }
    md_device = static_cast<UWORD>(MikMod_DriverFromAlias("dart"));
    GenOptions.AutoPlay = 1;
    std::string stored = StoredName(path);
    HandleCmd(hwnd, MPFROMP(stored.c_str()), QC_ADDFILE);
    qxt::pumpFor(500);  // past the start
    MODULE *playing = Player_GetModule();
    ULONG t0Song = playing ? playing->sngtime : 0;
    double cpu0 = CpuSeconds();
    qxt::pumpFor(4000);
    double cpu = CpuSeconds() - cpu0;
    playing = Player_GetModule();
    ULONG played = (playing ? playing->sngtime : 0) - t0Song;
    HandleCmd(hwnd, MPVOID, QC_STOP);
    qxt::pumpFor(50);
    server.reset();
    double audioSeconds = played / 1024.0;
    if (audioSeconds > 0) {
        double perSecond = cpu / audioSeconds;
        printf("queue.player_side_cpu_per_audio_s: %.4f s/s (dart, %.1f s of audio)\n", perSecond, audioSeconds);
    }
    unlink("music.wav");
    unlink(path.c_str());
    rmdir(dir);

    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
