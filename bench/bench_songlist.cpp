// Song lists of 100 000 lines on the real main window: loading one through
// the queue commands (with the info zone showing every count) and saving it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filedlg_hook.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "player.h"
#include "profile.h"
#include "queue.h"
#include "resid.h"
#include "resources.h"
#include "songlist.h"
#include "storedname.h"
#include "ui.h"
#include "winloop.h"

// Times loading and saving a song list of 100 000 entries through the main window's own code. The
// main function sets up the window, writes the list to a scratch directory, then runs five rounds
// of emptying the queue, loading the list and saving it again. Only the LoadLST and SaveLST calls
// lie between clock readings, and the medians are printed once the last saved file matches the
// source in size.
HAB hab = 0;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty; five
// runs give index 2, the third smallest.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Empty(HWND hwnd)
{
    HandleCmd(hwnd, MPVOID, QC_STOP);
    HandleCmd(hwnd, MPVOID, QC_STOP);
}

}  // namespace

int main()
{
    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    RegisterResources();
    WinRegisterClass(hab, "QXInfoZone", fnInfoZone, CS_SYNCPAINT, 0);
    WinRegisterClass(hab, "QXVolumeCtrl", fnVolumeCtrl, CS_SYNCPAINT, 0);
    char dir[] = "/tmp/qx-bench-list-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        return 1;
    LoadINI();
    GenOptions.AutoPlay = 0;  // the listed files need not exist
    HWND hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, fnMainWnd, 0, IDD_MAINWND, nullptr);
    // Static because SharedHwnd keeps pointing into it after this statement.
    static ULONG aulShared[256];
    aulShared[0] = hwnd;
    SharedHwnd = aulShared;
    qxt::pumpIdle();

    const int n = 100000;
    const std::string list = std::string(dir) + "/big.lst";
    {
        // The stream closes at the end of this block, so the whole list is on disk before it is
        // loaded.
        std::ofstream out(list, std::ios::binary);
        for (int i = 0; i < n; i++)
            out << "/home/user/music/modules/collection/entry" << i << ".xm\r\n";
    }
    const std::string stored = StoredName(list);

    std::vector<double> load, save;
    for (int run = 0; run < 5; run++) {
        // Entries left from the round before would push usSongCount past n and fail the check
        // below.
        Empty(hwnd);
        qxt::pumpIdle();
        auto t0 = Clock::now();
        LoadLST(hwnd, stored.c_str(), QC_ADDFILE);
        auto t1 = Clock::now();
        load.push_back(Ms(t0, t1));
        if (usSongCount != ULONG(n) || !SLLast()) {
            std::fprintf(stderr, "bench_songlist: the list was not queued\n");
            return 1;
        }
        // Pumped after t1 and before the next t0, so this work counts in neither figure.
        qxt::pumpIdle();

        qxt::FileDialogScript dialogs;
        dialogs.pick({std::string(dir) + "/saved.lst"});
        t0 = Clock::now();
        SaveLST(hwnd, rootSong);
        t1 = Clock::now();
        save.push_back(Ms(t0, t1));
    }
    // Each round saves under the same name, so this checks the last round's file.
    if (std::filesystem::file_size(std::string(dir) + "/saved.lst") != std::filesystem::file_size(list)) {
        std::fprintf(stderr, "bench_songlist: the saved list differs in size\n");
        return 1;
    }
    std::printf("songlist.load_100k_lines: %.1f ms\n", Median(load));
    std::printf("songlist.save_100k_entries: %.1f ms\n", Median(save));

    Empty(hwnd);
    WinDestroyWindow(hwnd);
    PrfCloseProfile(hINIFile);
    std::filesystem::remove_all(dir);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
