// Queue commands and play states: every change of the queue or of playback
// runs here, on the main thread.
#include "handlecmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "enginehost.h"
#include "genoptions.h"
#include "messages.h"
#include "player.h"
#include "resid.h"
#include "storedname.h"

USHORT sInited = 0;
static TID tidLastPlayer = 0;  // the last player thread created, until it is waited for
std::atomic<TID> tid{0};
char *pszDelFile = nullptr;
HWND hwndPopup = 0;
HBITMAP hbmpPlay = 0;
HBITMAP hbmpPause = 0;

static ULONG ulRandState = 17;

// Player threads whose end report has not been handled yet. A start waits
// while one is due, so two threads never run and a late report is never
// taken for the end of the song started after it.
static ULONG ulReportsDue = 0;
// End reports posted by the load-failure recovery rather than by a thread.
// They are posted while no thread report is due, so they arrive first.
static ULONG ulRecoveryEndsDue = 0;

// Files the user confirmed for deletion that are still playing; deleted once
// their song has stopped. pszDelFile is the latest of them.
static char **apszHeldDel = nullptr;
static ULONG cHeldDel = 0;
// Stored name of the file the running player thread plays.
static char *pszPlayingFile = nullptr;
// The last engine start failure the user was told of, until a start works
// or the queue is emptied: a queue that keeps failing for the same reason
// says it once, and each Play meanwhile tries the engine again quietly.
static char szInitFailShown[768] = "";

void QXSeedRandom(ULONG ulSeed) { ulRandState = ulSeed; }

ULONG QXRandom(void)
{
    ulRandState = ulRandState * 69069u + 5u;
    return (ulRandState >> 16) & 0x7FFFu;
}

static HWND InfoZone(HWND hwnd) { return WinWindowFromID(hwnd, ID_INFOZONE); }

static void ShowTitle(HWND hwnd, PCSZ pszName)
{
    WinSendMsg(InfoZone(hwnd), IZM_SETTITLE, MPFROMP(pszName ? FNOnly(pszName) : nullptr), MPVOID);
}
static void ShowCurrentTitle(HWND hwnd) { ShowTitle(hwnd, curSong ? curSong->pszFile : nullptr); }
static void ShowNumber(HWND hwnd) { WinSendMsg(InfoZone(hwnd), IZM_SETSONGNUM, MPFROMLONG(usSongNum), MPVOID); }
static void ShowCount(HWND hwnd) { WinSendMsg(InfoZone(hwnd), IZM_SETSONGCOUNT, MPFROMLONG(usSongCount), MPVOID); }
static void ShowStopped(HWND hwnd) { WinSendMsg(InfoZone(hwnd), IZM_SETSTOPPED, MPVOID, MPVOID); }

static void SetFace(HWND hwnd, BOOL fPause, BTNCDATA *pbd, WNDPARAMS *pwp)
{
    pbd->hImage = fPause ? hbmpPause : hbmpPlay;
    WinSendDlgItemMsg(hwnd, ID_PLAY, WM_SETWINDOWPARAMS, MPFROMP(pwp), MPVOID);
    if (hwndPopup)
        WinSendMsg(hwndPopup, MM_SETITEMTEXT, MPFROMSHORT(ID_PLAY), MPFROMP(fPause ? "Pause" : "Play"));
}

static void QueryFace(HWND hwnd, BTNCDATA *pbd, WNDPARAMS *pwp)
{
    memset(pbd, 0, sizeof(*pbd));
    memset(pwp, 0, sizeof(*pwp));
    pbd->cb = sizeof(BTNCDATA);
    pwp->fsStatus = WPM_CTLDATA;
    pwp->cbCtlData = sizeof(BTNCDATA);
    pwp->pCtlData = pbd;
    WinSendDlgItemMsg(hwnd, ID_PLAY, WM_QUERYWINDOWPARAMS, MPFROMP(pwp), MPVOID);
}

static void ButtonFace(HWND hwnd, BOOL fPause)
{
    BTNCDATA bd;
    WNDPARAMS wp;
    QueryFace(hwnd, &bd, &wp);
    SetFace(hwnd, fPause, &bd, &wp);
}

static void EngineShutdown(void)
{
    if (sInited != 1)
        return;
    std::lock_guard<std::mutex> lk(mtxSongStart);
    fSongCancelled = TRUE;
    Player_Stop();
    if (pModule) {
        Player_Free(pModule);
        pModule = nullptr;
    }
    MikMod_Exit();
    sInited = 0;
}

static void DeleteWithBoxes(HWND hwndOwner, const char *pszStored)
{
    APIRET rc = DosTrash(StoredPath(pszStored));
    if (rc == NO_ERROR)
        return;
    char szMsg[128];
    if (rc == ERROR_SHARING_VIOLATION)
        snprintf(szMsg, sizeof(szMsg), "Unable to delete, file is locked..\n");
    else
        snprintf(szMsg, sizeof(szMsg), "Unable to delete, delete error = %d..\n(Have you deleted the file already?)",
                 static_cast<int>(rc));
    WinMessageBox(HWND_DESKTOP, hwndOwner, szMsg, "Quavix: Error!", 0, MB_MOVEABLE);
}

static void DeleteHeldFiles(HWND hwnd)
{
    // Taken out of the list first: the boxes run a nested loop in which
    // further commands may mark more files.
    char **apsz = apszHeldDel;
    ULONG c = cHeldDel;
    apszHeldDel = nullptr;
    cHeldDel = 0;
    pszDelFile = nullptr;
    for (ULONG i = 0; i < c; i++) {
        DeleteWithBoxes(hwnd, apsz[i]);
        free(apsz[i]);
    }
    free(apsz);
}

void DeleteMarkedFiles(HWND hwndOwner) { DeleteHeldFiles(hwndOwner); }

static void MarkDelete(HWND hwnd)
{
    if (!curSong)
        return;
    BOOL fPlaying = ulReportsDue > 0 && pszPlayingFile && strcmp(pszPlayingFile, curSong->pszFile) == 0;
    if (!fPlaying) {
        // Nothing plays it: a mark would wait for a song end that may never come.
        char *pszName = strdup(curSong->pszFile);
        DeleteWithBoxes(hwnd, pszName);
        free(pszName);
        return;
    }
    char **apszNew = static_cast<char **>(realloc(apszHeldDel, (cHeldDel + 1) * sizeof(char *)));
    char *pszCopy = strdup(curSong->pszFile);
    if (!apszNew || !pszCopy) {
        free(pszCopy);
        if (apszNew)
            apszHeldDel = apszNew;
        return;
    }
    apszHeldDel = apszNew;
    apszHeldDel[cHeldDel++] = pszCopy;
    pszDelFile = pszCopy;
}

static void PickRandom(void)
{
    ULONG n = 0, u = 0;
    for (PSONGNODE p = rootSong; p; p = p->next) {
        n++;
        if (!p->fPlayed)
            u++;
    }
    if (n == 0)
        return;
    if (u == 0) {
        u = n;
        for (PSONGNODE p = rootSong; p; p = p->next)
            p->fPlayed = 0;
    }
    ULONG k = QXRandom() % u;
    PSONGNODE p = rootSong;
    usSongNum = 1;
    while (p->fPlayed) {
        p = p->next;
        usSongNum++;
    }
    while (k--) {
        do {
            p = p->next;
            usSongNum++;
        } while (p->fPlayed);
    }
    nextSong = p;
}

// A non-modal box with one OK button: the queue goes on while it is shown.
static void NonModalError(HWND hwnd, PCSZ pszText)
{
    // One button; the record is sized as the box expects, 100 bytes.
    union {
        MB2INFO info;
        BYTE ab[100];
    } mb;
    static_assert(sizeof(MB2INFO) <= 100);
    memset(&mb, 0, sizeof(mb));
    mb.info.cb = 100;
    mb.info.hIcon = 0;
    mb.info.cButtons = 1;
    mb.info.flStyle = MB_NONMODAL | MB_MOVEABLE | MB_WARNING;
    mb.info.hwndNotify = hwnd;
    strcpy(mb.info.mb2d[0].achText, "    OK    ");
    mb.info.mb2d[0].idButton = 1;
    mb.info.mb2d[0].flStyle = 0;
    WinMessageBox2(HWND_DESKTOP, hwnd, pszText, "Quavix: Error!", 0, &mb.info);
}

static void LoadFailed(HWND hwnd)
{
    char szMsg[600];
    snprintf(szMsg, sizeof(szMsg), "Error Loading Module.\n(%s)", FNOnly(StoredPath(nextSong->pszFile)));
    NonModalError(hwnd, szMsg);

    if (nextSong->next) {
        WinPostMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_NEXT));
        ulRecoveryEndsDue++;
        WinPostMsg(hwnd, WMU_SONGENDED, MPVOID, MPVOID);
    } else {
        WinPostMsg(hwnd, WMU_QUEUECMD, MPVOID, MPFROMLONG(QC_STOP));
    }
}

static void StartThread(HWND hwnd)
{
    pModule->loop = GenOptions.DisIntLoops == 0 ? 1 : 0;
    ButtonFace(hwnd, TRUE);
    free(pszPlayingFile);
    pszPlayingFile = strdup(nextSong->pszFile);
    ulReportsDue++;
    {
        std::lock_guard<std::mutex> lk(mtxSongStart);
        fSongCancelled = FALSE;
    }
    // The last thread's report is in, so it sends nothing more: waiting for
    // it to be gone keeps two player threads from ever overlapping.
    if (tidLastPlayer != 0) {
        DosWaitThread(&tidLastPlayer, DCWW_WAIT);
        tidLastPlayer = 0;
    }
    if (DosCreateThread(&tid, NewSong, pModule, 0, 8192) == NO_ERROR) {
        // Still set: the new thread's first send waits for this thread.
        tidLastPlayer = tid.load();
    } else {
        ulReportsDue--;
        Player_Free(pModule);
        pModule = nullptr;
        ButtonFace(hwnd, FALSE);
        WinMessageBox(HWND_DESKTOP, hwnd, "Unable to start the player thread.\nThe song cannot be played.",
                      "Quavix: Error!", 0, MB_MOVEABLE);
        playState = PS_STOPPED;
        ShowStopped(hwnd);
    }
}

static void InitFailed(HWND hwnd)
{
    const int iErr = MikMod_errno;
    char szMsg[sizeof(szInitFailShown)];
    int cch = snprintf(szMsg, sizeof(szMsg), "There was an error %d during reinitilazation.\nReason: %s", iErr,
                       MikMod_strerror(iErr));
    // No output opened: say what to do about it, unless the output is the
    // wave writer, whose reason (a folder it cannot write) says it already.
    if (iErr == MMERR_OPENING_AUDIO && cch > 0 && size_t(cch) < sizeof(szMsg) &&
        md_device != MikMod_DriverFromAlias("os2gus"))
        snprintf(szMsg + cch, sizeof(szMsg) - size_t(cch), "%s",
                 "\n\nNothing can be heard until an audio output opens: start the sound server (PulseAudio or "
                 "PipeWire) or connect the sound card, check the driver and device in Settings > Player, or pick "
                 "the Wave File Writer there to write the songs to a file.");
    if (strcmp(szMsg, szInitFailShown) == 0)
        return;
    snprintf(szInitFailShown, sizeof(szInitFailShown), "%s", szMsg);
    WinMessageBox(HWND_DESKTOP, hwnd, szMsg, "Quavix: Error!", 0, MB_MOVEABLE | MB_SYSTEMMODAL);
}

static MRESULT Tail(HWND hwnd)
{
    ShowCount(hwnd);
    if (!nextSong)
        return 0;
    switch (playState) {
    case PS_CHANGING: EngineShutdown(); return 0;
    case PS_EMPTY: return 0;
    case PS_PLAYING:
        EngineShutdown();
        ShowTitle(hwnd, nullptr);
        break;
    default: break;
    }
    if (ulReportsDue > 0) {
        // The old thread is still ending: start once its report is in.
        playState = PS_CHANGING;
        return 0;
    }
    if (pModule && sInited == 1) {
        Player_Free(pModule);
        pModule = nullptr;
    }
    if (sInited == 0) {
        if (MikMod_Init(szDrvCmds) == 0) {
            sInited = 1;
            szInitFailShown[0] = '\0';
        } else {
            InitFailed(hwnd);
            // Nothing was started, so nothing plays: a start from the stopped
            // state must not be left looking like a running song.
            if (playState == PS_PLAYING)
                playState = PS_STOPPED;
            // The entry that was to start is the selection, shown stopped, so
            // that the next Play (which starts the selection) tries the
            // engine again with it.
            curSong = nextSong;
            ShowStopped(hwnd);
            ShowNumber(hwnd);
            ShowCurrentTitle(hwnd);
            return 0;
        }
    }
    if (GenOptions.RandomizeQue == 1 && nextSong != curSong)
        PickRandom();
    nextSong->fPlayed = 1;
    pModule = Player_Load(StoredPath(nextSong->pszFile), 128, 0);
    playState = PS_PLAYING;
    curSong = nextSong;
    if (!pModule)
        LoadFailed(hwnd);
    else
        StartThread(hwnd);
    ShowNumber(hwnd);
    return 0;
}

static void SyncNumber(void);

// Queueing a file while a change is pending drops the pending start; the
// shown number goes back to the current entry at once.
static void DropPending(HWND hwnd)
{
    nextSong = nullptr;
    if (playState == PS_CHANGING) {
        SyncNumber();
        ShowNumber(hwnd);
    }
}

static MRESULT AddFile(HWND hwnd, PCSZ pszName)
{
    switch (GenOptions.NewAction) {
    case 0:
        SLDeleteAll();
        usSongCount = 0;
        usSongNum = 0;
        SLAppend(pszName);
        nextSong = nullptr;
        if (playState == PS_PLAYING) {
            usSongNum += 1;
            nextSong = rootSong;
            curSong = rootSong;
            playState = PS_CHANGING;
        } else if (playState != PS_EMPTY) {
            // The old entries are gone: the new sole entry is the selection.
            curSong = rootSong;
            usSongNum = 1;
            usSongCount = 1;
            ShowNumber(hwnd);
            ShowCurrentTitle(hwnd);
            return Tail(hwnd);
        }
        break;
    case 2:
        // Out of memory, nothing was added and nothing changes.
        if (!SLInsert(pszName, curSong))
            return 0;
        DropPending(hwnd);
        break;
    default:
        if (!SLAppend(pszName))
            return 0;
        DropPending(hwnd);
        break;
    }
    usSongCount += 1;
    if (playState == PS_EMPTY && !nextSong) {
        usSongNum += 1;
        playState = PS_STOPPED;
        nextSong = curSong ? curSong : rootSong;
        if (GenOptions.AutoPlay == 0) {
            curSong = nextSong;
            ShowNumber(hwnd);
            ShowCount(hwnd);
            ShowStopped(hwnd);
            ShowCurrentTitle(hwnd);
            return 0;
        }
    }
    return Tail(hwnd);
}

static BOOL IsLast(PSONGNODE p) { return p->next == nullptr; }

// 1-based position of an entry, 0 for none.
static ULONG PositionOf(PSONGNODE pEntry)
{
    if (!pEntry)
        return 0;
    ULONG us = 1;
    for (PSONGNODE p = rootSong; p && p != pEntry; p = p->next)
        us++;
    return us;
}

// The shown number belongs to the pending entry while a change is under
// way, else to the current one. Some steps move one without the other.
static void SyncNumber(void) { usSongNum = PositionOf((playState == PS_CHANGING && nextSong) ? nextSong : curSong); }
static BOOL Wraps(void) { return GenOptions.QueueLooping == 1 || GenOptions.RandomizeQue == 1; }

static MRESULT Next(HWND hwnd)
{
    if (!curSong)
        return 0;
    // While changing, the pending entry is the one that steps on.
    PSONGNODE pBase = (playState == PS_CHANGING && nextSong) ? nextSong : curSong;
    if (IsLast(pBase) && !Wraps())
        return 0;
    switch (playState) {
    case PS_STOPPED:
        if (IsLast(curSong)) {
            usSongNum = 0;
            curSong = rootSong;
        } else {
            curSong = curSong->next;
        }
        usSongNum += 1;
        ShowNumber(hwnd);
        ShowCurrentTitle(hwnd);
        return 0;
    case PS_CHANGING:
        nextSong = IsLast(pBase) ? rootSong : pBase->next;
        SyncNumber();
        return Tail(hwnd);
    case PS_PLAYING:
        if (IsLast(curSong)) {
            usSongNum = 0;
            nextSong = rootSong;
        } else {
            nextSong = curSong->next;
        }
        usSongNum += 1;
        playState = PS_CHANGING;
        return Tail(hwnd);
    default: return 0;
    }
}

static MRESULT Prev(HWND hwnd)
{
    if (!curSong)
        return 0;
    if (!curSong->prev && !Wraps())
        return 0;
    if (!curSong->prev) {
        while (curSong->next) {
            curSong = curSong->next;
            usSongNum += 1;
        }
        nextSong = curSong;
    } else {
        nextSong = curSong->prev;
        usSongNum -= 1;
    }
    switch (playState) {
    case PS_STOPPED:
        curSong = nextSong;
        ShowNumber(hwnd);
        ShowCurrentTitle(hwnd);
        return 0;
    case PS_PLAYING: playState = PS_CHANGING; return Tail(hwnd);
    case PS_CHANGING: SyncNumber(); return Tail(hwnd);
    default: return 0;
    }
}

static MRESULT SongEnded(HWND hwnd)
{
    // The engine's process went away mid-song, or its audio device did: the
    // song ended early, and the engine with it. The next start initialises
    // it afresh, and says why if it cannot (the device is still away).
    char szDevice[256];
    if (QXEngineLostWhilePlaying(szDevice, sizeof(szDevice))) {
        if (curSong) {
            char szMsg[900];
            PCSZ pszFile = FNOnly(StoredPath(curSong->pszFile));
            if (szDevice[0])
                snprintf(szMsg, sizeof(szMsg), "The audio device went away while playing\n(%s)\nReason: %s", pszFile,
                         szDevice);
            else
                snprintf(szMsg, sizeof(szMsg), "The module engine stopped while playing\n(%s)", pszFile);
            NonModalError(hwnd, szMsg);
        }
        EngineShutdown();
    }
    if (ulRecoveryEndsDue > 0)
        ulRecoveryEndsDue--;
    else if (ulReportsDue > 0)
        ulReportsDue--;

    ButtonFace(hwnd, FALSE);
    if (ulReportsDue == 0 && cHeldDel > 0)
        DeleteHeldFiles(hwnd);

    switch (playState) {
    case PS_CHANGING:
        playState = PS_STOPPED;
        if (!nextSong) {
            // The pending start was dropped: the number goes back to the selection.
            SyncNumber();
            ShowNumber(hwnd);
        }
        break;
    case PS_STOPPED: nextSong = nullptr; break;
    case PS_PLAYING:
        playState = PS_STOPPED;
        if (curSong && curSong->next) {
            nextSong = curSong->next;
            usSongNum += 1;
        } else if (GenOptions.QueueLooping == 1) {
            nextSong = rootSong;
            usSongNum = 1;
            EngineShutdown();
        } else if (GenOptions.AutoClearQueue == 1) {
            SLDeleteAll();
            playState = PS_EMPTY;
            usSongCount = 0;
            usSongNum = 0;
            nextSong = nullptr;
            curSong = nullptr;
            ShowTitle(hwnd, nullptr);
            ShowNumber(hwnd);
            EngineShutdown();
        } else {
            curSong = rootSong;
            nextSong = nullptr;
            usSongNum = 1;
            ShowStopped(hwnd);
            ShowNumber(hwnd);
            ShowCurrentTitle(hwnd);
            EngineShutdown();
        }
        break;
    default: break;
    }
    return Tail(hwnd);
}

static MRESULT PlayPause(HWND hwnd)
{
    if (playState == PS_STOPPED || playState == PS_EMPTY) {
        nextSong = curSong;
        return Tail(hwnd);
    }
    Player_TogglePause();
    BTNCDATA bd;
    WNDPARAMS wp;
    QueryFace(hwnd, &bd, &wp);
    WinSendMsg(InfoZone(hwnd), IZM_TOGGLEPAUSE, MPVOID, MPVOID);
    SetFace(hwnd, Player_Paused() ? FALSE : TRUE, &bd, &wp);
    return 0;
}

static MRESULT Remove(HWND hwnd, PSONGNODE pEntry)
{
    if (!pEntry)
        return 0;
    BOOL fCurrent = pEntry == curSong;
    if (fCurrent && sInited == 1)
        EngineShutdown();
    usSongCount -= 1;
    ShowCount(hwnd);

    // No reference to the freed entry may survive: the entry after it takes
    // its place, or the one before it when it was the last.
    PSONGNODE pHeir = pEntry->next ? pEntry->next : pEntry->prev;
    if (nextSong == pEntry)
        nextSong = pHeir;
    if (fCurrent) {
        curSong = pHeir;
        if (!pHeir) {
            nextSong = nullptr;
            playState = PS_EMPTY;
            ShowTitle(hwnd, nullptr);
        } else if (pHeir == pEntry->next && playState == PS_PLAYING) {
            // The playing song was stopped: go on with its successor. The
            // last entry's predecessor instead stays current while playing,
            // so the end report applies the end-of-queue rules.
            nextSong = pHeir;
            playState = PS_CHANGING;
        }
    }
    SLUnlink(pEntry);
    SyncNumber();
    ShowNumber(hwnd);
    if (fCurrent && playState == PS_STOPPED)
        ShowCurrentTitle(hwnd);
    return 0;
}

static MRESULT Command(HWND hwnd, MPARAM mpArg, ULONG ulCmd)
{
    switch (ulCmd) {
    case QC_ADDFILE: return AddFile(hwnd, static_cast<PCSZ>(PVOIDFROMMP(mpArg)));
    case QC_PLAYINDEX: {
        ULONG p = LONGFROMMP(mpArg);
        if (!rootSong)
            return 0;
        PSONGNODE pEntry = rootSong;
        ULONG i = 0;
        while (i < p && pEntry->next) {
            pEntry = pEntry->next;
            i++;
        }
        usSongNum = i + 1;
        nextSong = pEntry;
        curSong = pEntry;
        playState = playState == PS_STOPPED ? PS_PLAYING : PS_CHANGING;
        return Tail(hwnd);
    }
    case QC_INSERTFILE:
    case QC_APPENDFILE: {
        PCSZ pszName = static_cast<PCSZ>(PVOIDFROMMP(mpArg));
        if (!rootSong)
            return AddFile(hwnd, pszName);
        if (ulCmd == QC_INSERTFILE) {
            PSONGNODE pAnchor =
                hwndQueView
                    ? static_cast<PSONGNODE>(PVOIDFROMMR(WinSendMsg(hwndQueView, QVM_QUERYCURSOR, MPVOID, MPVOID)))
                    : nullptr;
            if (!SLInsert(pszName, pAnchor))
                return 0;
        } else if (!SLAppend(pszName)) {
            return 0;
        }
        usSongCount += 1;
        DropPending(hwnd);
        return Tail(hwnd);
    }
    case QC_MARKDELETE: MarkDelete(hwnd); return 0;
    case QC_STOP:
        EngineShutdown();
        if (playState == PS_CHANGING || playState == PS_PLAYING) {
            ShowStopped(hwnd);
            // A stop during a change leaves the asked-for entry selected.
            BOOL fMoved = playState == PS_CHANGING && nextSong && nextSong != curSong;
            if (fMoved)
                curSong = nextSong;
            nextSong = nullptr;
            playState = PS_STOPPED;
            SyncNumber();
            ShowNumber(hwnd);
            if (fMoved)
                ShowCurrentTitle(hwnd);
        } else {
            SLDeleteAll();
            // A queue begun afresh is told again why the engine cannot start.
            szInitFailShown[0] = '\0';
            playState = PS_EMPTY;
            curSong = nullptr;
            nextSong = nullptr;
            usSongCount = 0;
            usSongNum = 0;
            ShowTitle(hwnd, nullptr);
            ShowNumber(hwnd);
            ShowCount(hwnd);
        }
        return Tail(hwnd);
    case QC_NEXT: return Next(hwnd);
    case QC_PREV: return Prev(hwnd);
    case QC_SONGENDED: return SongEnded(hwnd);
    case QC_PLAYPAUSE: return PlayPause(hwnd);
    case QC_QUERYCURRENT: return MRFROMP(curSong);
    case QC_REMOVE: return Remove(hwnd, static_cast<PSONGNODE>(PVOIDFROMMP(mpArg)));
    default: return Tail(hwnd);
    }
}

void (*pfnQueueChanged)(void) = nullptr;

MRESULT HandleCmd(HWND hwnd, MPARAM mpArg, ULONG ulCmd)
{
    MRESULT mr = Command(hwnd, mpArg, ulCmd);
    if (pfnQueueChanged && ulCmd != QC_QUERYCURRENT)
        pfnQueueChanged();
    return mr;
}

void EngineExit(void)
{
    while (Player_Active())
        DosSleep(5);
    // Freed before the engine goes: the engine loses memory the other way round.
    if (pModule) {
        Player_Free(pModule);
        pModule = nullptr;
    }
    if (sInited == 1) {
        MikMod_Exit();
        sInited = 0;
    }
}
