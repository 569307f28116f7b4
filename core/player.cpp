// The player thread: starts playback, feeds the engine every 5 ms while the
// module is active, and reports the end to the main window.
#include "player.h"

#include <atomic>
#include <cstdio>

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "resid.h"

PVOID SharedHwnd = nullptr;
std::atomic<HWND> hwndSamples = 0;
std::mutex mtxSongStart;
BOOL fSongCancelled = FALSE;
void SetEngineVolume(BYTE bVolume)
{
    std::atomic_ref<UBYTE>(md_volume).store(bVolume, std::memory_order_relaxed);
    QX_EngineVolumeChanged();
}

void SetEngineMixing(USHORT usMode, BYTE bPanSep, BYTE bReverb)
{
    std::atomic_ref<UWORD>(md_mode).store(usMode, std::memory_order_relaxed);
    std::atomic_ref<UBYTE>(md_pansep).store(bPanSep, std::memory_order_relaxed);
    std::atomic_ref<UBYTE>(md_reverb).store(bReverb, std::memory_order_relaxed);
}

void StopSong(void)
{
    std::lock_guard<std::mutex> lk(mtxSongStart);
    fSongCancelled = TRUE;
    Player_Stop();
}

void NewSong(PVOID pArg)
{
    MODULE *pMod = static_cast<MODULE *>(pArg);
    HAB habThread = WinInitialize(0);
    HMQ hmqThread = WinCreateMsgQueue(habThread, 0);
    HWND hwndMain = MainWindowHandle();

    if (GenOptions.UseTimeCritical == 1 && DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, -31, 0) != NO_ERROR) {
        printf("Error setting Priority.. Priority defaulting to the System Default.\n");
        fflush(stdout);
    }

    // The title is copied while the module is certain to exist; the send
    // waits for the main thread, which may stop the song meanwhile.
    char szTitle[256] = "";
    BOOL fCancelled;
    {
        std::lock_guard<std::mutex> lk(mtxSongStart);
        fCancelled = fSongCancelled;
        if (!fCancelled && pMod->songname)
            WinCpTranslateString(habThread, QX_TextCodepage(pMod), pMod->songname, CP_UTF8, sizeof szTitle, szTitle);
    }
    if (!fCancelled)
        WinSendMsg(WinWindowFromID(hwndMain, ID_INFOZONE), IZM_SETTITLE, MPFROMP(szTitle[0] ? szTitle : "<NONAME>"),
                   MPFROMP("MikMod.dll"));

    // The module information window opens under the same lock: it either
    // found this song started when its pages filled themselves, or it is
    // told now, never both.
    HWND hwndInfo = 0;
    {
        std::lock_guard<std::mutex> lk(mtxSongStart);
        fCancelled = fSongCancelled;
        if (!fCancelled) {
            Player_Start(pMod);
            hwndInfo = hwndSamples;
        }
    }
    if (hwndInfo)
        WinSendMsg(hwndInfo, MIM_UPDATE, MPVOID, MPVOID);
    WinEnableWindow(hwndMain, TRUE);

    while (!fCancelled && Player_Active()) {
        MikMod_Update();
        DosSleep(5);
    }

    if (hwndSamples)
        WinSendMsg(hwndSamples, MIM_CLEAR, MPVOID, MPVOID);

    WinDestroyMsgQueue(hmqThread);
    WinTerminate(habThread);
    // Cleared before the report, so that a thread started in answer to it
    // never has its id overwritten.
    tid = 0;
    WinPostMsg(hwndMain, WMU_SONGENDED, MPVOID, MPVOID);
}
