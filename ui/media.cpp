// The player as the desktop's media controls see it: their commands become
// the main window's queue commands, as the buttons' do, and what they show
// is read from the queue, the engine and the settings after every change.
#include <cstring>
#include <string>

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "player.h"
#include "pmmedia.h"
#include "profile.h"
#include "queue.h"
#include "resid.h"
#include "storedname.h"
#include "ui.h"

// The module types the engine reads: the freedesktop database's, and the
// names the program's own MIME package gives the formats it lacks.
static const PCSZ apszMimeTypes[] = {"audio/x-mod", "audio/x-s3m", "audio/x-stm", "audio/x-xm",
                                     "audio/x-it",  "audio/x-far", "audio/x-gdm", "audio/x-imf",
                                     "audio/x-stx", "audio/x-amf", "audio/x-dsm"};

static HWND hwndMedia = 0;
// The song the desktop was last told of: a new track number when the entry
// changes or a fresh load of it replaces one that played.
static ULONG idTrack = 0;
static std::string strTrackFile;
static const MODULE *pTrackModule = nullptr;
static std::string strTrackTitle;

static BOOL Wraps(void) { return GenOptions.QueueLooping == 1 || GenOptions.RandomizeQue == 1; }
static BOOL Sounding(void) { return playState == PS_PLAYING || playState == PS_CHANGING; }

// The song's own name, else its file's name.
static std::string TitleOf(PSONGNODE pEntry)
{
    if (pModule && Sounding() && pModule->songname) {
        char szTitle[MM_MAXTITLE] = "";
        WinCpTranslateString(hab, QX_TextCodepage(pModule), pModule->songname, CP_UTF8, sizeof szTitle, szTitle);
        if (strspn(szTitle, " ") != strlen(szTitle))
            return szTitle;
    }
    return FNOnly(StoredPath(pEntry->pszFile));
}

static void Fill(MEDIASTATE *ps)
{
    memset(ps, 0, sizeof(*ps));
    ps->llLengthUs = -1;  // the engine does not tell a song's length
    if (Sounding())
        ps->ulStatus = Player_Paused() ? MMS_PAUSED : MMS_PLAYING;
    else
        ps->ulStatus = MMS_STOPPED;
    ps->ulVolume = md_volume > 128 ? 128 : md_volume;
    ps->fLoop = GenOptions.QueueLooping == 1;
    ps->fShuffle = GenOptions.RandomizeQue == 1;

    PSONGNODE pEntry = curSong;
    if (!pEntry) {
        strTrackFile.clear();
        pTrackModule = nullptr;
        return;
    }
    const MODULE *pLoaded = Sounding() ? pModule : nullptr;
    BOOL fNewEntry = idTrack == 0 || strTrackFile != pEntry->pszFile;
    BOOL fReloaded = pLoaded && pTrackModule && pLoaded != pTrackModule;
    if (fNewEntry || fReloaded) {
        idTrack++;
        strTrackFile = pEntry->pszFile;
        strTrackTitle.clear();
    }
    if (pLoaded)
        pTrackModule = pLoaded;
    // Known once loaded, and kept while the entry stays after its song stops.
    if (strTrackTitle.empty() || pLoaded)
        strTrackTitle = TitleOf(pEntry);
    ps->idTrack = idTrack;
    strncpy(ps->szTitle, strTrackTitle.c_str(), sizeof(ps->szTitle) - 1);
    strncpy(ps->szFile, StoredPath(pEntry->pszFile), sizeof(ps->szFile) - 1);
    ps->fCanNext = pEntry->next != nullptr || Wraps();
    ps->fCanPrevious = pEntry->prev != nullptr || Wraps();
    ps->fCanPlay = TRUE;
    ps->fCanPause = Sounding();
}

void MediaUpdate(void)
{
    if (!hwndMedia)
        return;
    MEDIASTATE state;
    Fill(&state);
    MediaReport(&state);
}

static void Send(ULONG ulCmd, MPARAM mp1 = MPVOID) { WinSendMsg(hwndMedia, WMU_QUEUECMD, mp1, MPFROMLONG(ulCmd)); }

static void Command(HWND hwnd, ULONG ulCmd, ULONG ulArg, PCSZ pszArg)
{
    switch (ulCmd) {
    case MMC_RAISE: {
        ULONG fl = SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER;
        if (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_MINIMIZED)
            fl |= SWP_RESTORE;
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, fl);
        break;
    }
    case MMC_QUIT: WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID); break;
    case MMC_PLAYPAUSE: Send(QC_PLAYPAUSE); break;
    // Play and Pause only ever start, resume or pause; the buttons' toggle does it.
    case MMC_PLAY:
        if (!Sounding() || Player_Paused())
            Send(QC_PLAYPAUSE);
        break;
    case MMC_PAUSE:
        if (Sounding() && !Player_Paused())
            Send(QC_PLAYPAUSE);
        break;
    // A stop while stopped would empty the queue.
    case MMC_STOP:
        if (Sounding())
            Send(QC_STOP);
        break;
    case MMC_NEXT: Send(QC_NEXT); break;
    case MMC_PREVIOUS: Send(QC_PREV); break;
    case MMC_OPENFILE: {
        std::string stored = StoredName(pszArg);
        Send(QC_ADDFILE, MPFROMP(stored.c_str()));
        break;
    }
    case MMC_VOLUME: WinSendMsg(WinWindowFromID(hwnd, ID_VOLUME), VCM_SETVOLUME, MPFROMLONG(ulArg), MPVOID); break;
    case MMC_LOOP:
    case MMC_SHUFFLE:
        if (ulCmd == MMC_LOOP)
            GenOptions.QueueLooping = ulArg ? 1 : 0;
        else
            GenOptions.RandomizeQue = ulArg ? 1 : 0;
        SaveINI();
        break;
    }
}

static long long Position(HWND)
{
    MODULE *pMod = Player_GetModule();
    return pMod ? static_cast<long long>(pMod->sngtime) * 1000000 / 1024 : 0;
}

void MediaStart(HWND hwndMain)
{
    MEDIAREG reg;
    memset(&reg, 0, sizeof reg);
    reg.pszName = "quavix";
    reg.pszIdentity = "Quavix";
    reg.pszDesktopEntry = "org.quavix.Quavix";
    reg.apszMimeTypes = apszMimeTypes;
    reg.cMimeTypes = sizeof(apszMimeTypes) / sizeof(apszMimeTypes[0]);
    reg.pfnCommand = Command;
    reg.pfnPosition = Position;
    hwndMedia = hwndMain;
    MEDIASTATE state;
    Fill(&state);
    if (!MediaRegister(hwndMain, &reg, &state)) {
        hwndMedia = 0;
        return;
    }
    pfnQueueChanged = MediaUpdate;
    pfnSettingsSaved = MediaUpdate;
}

void MediaEnd(void)
{
    if (!hwndMedia)
        return;
    pfnQueueChanged = nullptr;
    pfnSettingsSaved = nullptr;
    MediaUnregister();
    hwndMedia = 0;
    idTrack = 0;
    strTrackFile.clear();
    strTrackTitle.clear();
    pTrackModule = nullptr;
}
