// The program's entry: hands a file to a copy that already runs, or starts
// the player, runs its message loop and shuts the engine down at the end.
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "endsignal.h"
#include "engine.h"
#include "enginehost.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "instance.h"
#include "instancename.h"
#include "messages.h"
#include "player.h"
#include "pm.h"
#include "profile.h"
#include "resources.h"
#include "storedname.h"
#include "titles.h"
#include "ui.h"

HAB hab = 0;

static int HandOff(const char *pszArg)
{
    HWND hwndFirst = *static_cast<HWND *>(SharedHwnd);
    ULONG pid = 0;
    ULONG tidFirst = 0;
    MRESULT mrTaken = MRVOID;

    size_t cch = strlen(pszArg);
    PVOID pBlock = nullptr;
    if (WinQueryWindowProcess(hwndFirst, &pid, &tidFirst) &&
        DosAllocSharedMem(&pBlock, nullptr, static_cast<ULONG>(cch + 3), PAG_COMMIT | OBJ_GIVEABLE | PAG_WRITE) ==
            NO_ERROR) {
        if (DosGiveSharedMem(pBlock, pid, PAG_WRITE) == NO_ERROR) {
            memcpy(BeginStoredName(static_cast<char *>(pBlock)), pszArg, cch + 1);
            // The first copy answers TRUE once the file is in its queue.
            mrTaken = WinSendMsg(hwndFirst, WMU_QUEUECMD, MPFROMP(pBlock), MPFROMLONG(QC_ADDFILE));
        }
        DosFreeMem(pBlock);
    }
    if (!mrTaken) {
        fprintf(stderr, "Error... The file was not handed over to the existing session.\n");
        return 1;
    }
    printf("Message Send to existing session.\n");
    return 0;
}

// What this copy takes from the copies started after it: the hand-off only.
// QX_TEST_COMMANDS=1 lets the tests that must press the program's buttons
// (play, delete) do so; they close it with a signal, as anyone can.
static void AcceptHandOffs(void)
{
    qxp::InstanceRule handOff;
    handOff.msg = WMU_QUEUECMD;
    handOff.mp1IsText = true;
    handOff.mp2 = QC_ADDFILE;
    qxp::acceptInstanceMessage(handOff);
    const char *pszTest = getenv("QX_TEST_COMMANDS");
    if (pszTest && strcmp(pszTest, "1") == 0) {
        qxp::InstanceRule command;
        command.msg = WM_COMMAND;
        command.mp1IsText = false;
        qxp::acceptInstanceMessage(command);
    }
}

// The settings, and the engine's driver text made from them; false when the
// profile could not be opened (its box comes once the window system is up).
static BOOL ReadSettings(void)
{
    const BOOL fRead = ReadINI();
    // Every audio driver the program offers mixes in software: without the
    // bit the engine would play silence.
    md_mode |= DMODE_SOFT_MUSIC;
    FormatDrvCmds();
    return fRead;
}

int main(int argc, char *argv[])
{
    // Run by the front (quavix), and known by its name to the session and the
    // user's tools, as are its threads, which take the name from this one.
    prctl(PR_SET_NAME, "quavix");
    int cArgs = argc - 1;
    // A name relative to this copy's folder means nothing to a copy that runs
    // elsewhere, nor to this one once the file dialog has changed folders.
    CHAR szFile[CCHMAXPATH];
    PCSZ pszFile = cArgs == 1 ? argv[1] : nullptr;
    if (pszFile && DosQueryPathInfo(pszFile, FIL_QUERYFULLNAME, szFile, sizeof szFile) == NO_ERROR)
        pszFile = szFile;

    // Which copy this is, and the settings, are known before the window system
    // starts, which takes longest: a first copy's engine gets on its way with
    // the first song meanwhile, on the host the front started if it gave one.
    // A copy that hands its file over or finds no engine host starts none;
    // one without a display plays nothing and leaves no profile behind.
    APIRET rc = DosGetNamedSharedMem(&SharedHwnd, kInstanceName, PAG_READ);
    CHAR szHost[2 * 4096 + 2];  // two full paths
    const BOOL fHost = QXEngineFindHost(szHost, sizeof szHost);
    BOOL fEarly = rc == ERROR_FILE_NOT_FOUND && cArgs <= 1 && fHost;
    if (fEarly)
        QXEngineStartHost();
    fEarly = fEarly && WinQueryDisplayReachable();
    BOOL fProfileRead = FALSE;
    if (fEarly) {
        fProfileRead = ReadSettings();
        QXEngineStartEarly(szDrvCmds, pszFile, GenOptions.AutoPlay != 0, GenOptions.DisIntLoops == 0);
    }

    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    RegisterResources();

    if (!WinRegisterClass(hab, "QXInfoZone", fnInfoZone, CS_SYNCPAINT, 0))
        return 1;
    if (!WinRegisterClass(hab, "QXVolumeCtrl", fnVolumeCtrl, CS_SYNCPAINT, 0))
        return 1;

    QXSeedRandom(17);

    if (rc == NO_ERROR && cArgs == 1)
        return HandOff(pszFile);
    if (rc == NO_ERROR && cArgs == 0) {
        printf("Error... No other session.\n");
        return 1;
    }
    if (rc != ERROR_FILE_NOT_FOUND || cArgs > 1) {
        char szMsg[80];
        snprintf(szMsg, sizeof(szMsg), "Internal API error!\nReturn Code = %d", static_cast<int>(rc));
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szMsg, "Quavix: Error!", 0, MB_MOVEABLE);
        printf("Internal API error! RC = %d\n", static_cast<int>(rc));
        return 0;
    }

    // Without its engine host the player can play nothing: say where it looked.
    if (!fHost) {
        std::string msg = std::string("The module engine (quavix-engine) was not found. Looked for:\n") + szHost;
        fprintf(stderr, "quavix: %s\n", msg.c_str());
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, msg.c_str(), "Quavix: Error!", 0, MB_MOVEABLE | MB_ERROR);
        return 1;
    }

    if (!fEarly)
        fProfileRead = ReadSettings();
    if (!fProfileRead)
        ReportINIError();

    AcceptHandOffs();
    if (DosAllocSharedMem(&SharedHwnd, kInstanceName, 1024, PAG_COMMIT | PAG_WRITE) != NO_ERROR) {
        // Nothing started early plays on under the box.
        Player_Stop();
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Shared memory error!", "Quavix: Error!", 0, MB_MOVEABLE);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        printf("Unable to init Shared Memory!\n");
        return 0;
    }

    // Registering shows nothing and touches no window, so it comes before the
    // main window: the spare engine host it starts is up once the window is built.
    MikMod_InitThreads();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();

    LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    ULONG idDlg = (cxScreen == 640 || cxScreen == 800) ? IDD_MAINWND_SMALL : IDD_MAINWND;
    HWND hwndMain = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, fnMainWnd, 0, idDlg, nullptr);
    // A kill, Ctrl-C or the session's end closes the program as Exit does;
    // taken over before the window is published, so a copy that answers
    // closes on them.
    qxp::postOnEndSignal(hwndMain, WM_COMMAND, MPFROMSHORT(ID_CLOSE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    *static_cast<HWND *>(SharedHwnd) = hwndMain;
    MediaStart(hwndMain);

    if (cArgs == 1) {
        std::string stored = StoredName(pszFile);
        HandleCmd(hwndMain, MPFROMP(stored.c_str()), QC_ADDFILE);
    }

    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(hab, &qmsg);

    MediaEnd();
    // The title reader asks the engine too: it goes first.
    TitlesEnd();
    EngineExit();
    // Files the user confirmed whose song never reported its end.
    DeleteMarkedFiles(HWND_DESKTOP);

    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
