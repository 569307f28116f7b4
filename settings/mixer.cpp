// The external mixer: the main window's mixer button brings a running mixer
// forward by its window-list title or starts its program, and the General
// page's window-list picker takes that title from the list.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings.h"

#include "genoptions.h"
#include "player.h"
#include "resid.h"

// The window list in a block of its own (the caller frees it), or null.
static PSWBLOCK QuerySwitchList(HAB hab)
{
    // With no buffer the call only counts the entries. The block is then sized as that many
    // SWENTRY records plus the count field in front of them.
    ULONG cEntries = WinQuerySwitchList(hab, nullptr, 0);
    ULONG cbBuf = cEntries * sizeof(SWENTRY) + sizeof(HSWITCH);
    PSWBLOCK pswblk = static_cast<PSWBLOCK>(malloc(cbBuf));
    if (pswblk == nullptr)
        return nullptr;
    // If the second query writes nothing, the count stays 0 and the callers see an empty list
    // instead of uninitialised memory.
    pswblk->cswentry = 0;
    WinQuerySwitchList(hab, pswblk, cbBuf);
    return pswblk;
}

// Looks for a window whose title equals ExtMixerTask exactly, case included, and gives it the
// focus. With no title stored, no match or no memory for the list, it goes on to start ExtMixer as
// a new session.
void HandleMixer(void)
{
    HWND hwndMain = MainWindowHandle();
    HAB hab = WinQueryAnchorBlock(hwndMain);

    if (GenOptions.ExtMixerTask != nullptr && GenOptions.ExtMixerTask[0] != 0) {
        PSWBLOCK pswblk = QuerySwitchList(hab);
        if (pswblk != nullptr) {
            SWENTRY *pswentry = pswblk->aswentry;
            // The index is signed, so an empty list starts at -1 and the loop body never runs. If
            // two windows share the title, the one later in the list wins.
            for (LONG i = static_cast<LONG>(pswblk->cswentry) - 1; i >= 1; i--) {
                if (strcmp(pswentry[i].swctl.szSwtitle, GenOptions.ExtMixerTask) == 0) {
                    WinSetFocus(HWND_DESKTOP, pswentry[i].swctl.hwnd);
                    free(pswblk);
                    return;
                }
            }
            free(pswblk);
        }
    }

    CHAR achObjBuf[100];
    STARTDATA sd;
    // Length tells DosStartSession how much of the structure to read, so every field up to it has
    // to hold a defined value.
    memset(&sd, 0, sizeof sd);
    sd.Length = sizeof(STARTDATA);
    sd.Related = SSF_RELATED_INDEPENDENT;
    sd.FgBg = SSF_FGBG_BACK;
    sd.TraceOpt = SSF_TRACEOPT_NONE;
    sd.PgmTitle = const_cast<PSZ>("Quavix Mixer");
    sd.PgmName = GenOptions.ExtMixer;
    sd.PgmInputs = reinterpret_cast<PBYTE>(const_cast<PSZ>(""));
    // The session is independent and has no termination queue, so nothing reports back when the
    // mixer ends.
    sd.TermQ = nullptr;
    sd.Environment = nullptr;
    sd.InheritOpt = SSF_INHERTOPT_PARENT;
    sd.SessionType = SSF_TYPE_DEFAULT;
    sd.IconFile = nullptr;
    sd.PgmHandle = 0;
    sd.PgmControl = SSF_CONTROL_VISIBLE;
    sd.InitXPos = 0;
    sd.InitYPos = 0;
    sd.InitXSize = 0;
    sd.InitYSize = 0;
    sd.Reserved = 0;
    sd.ObjectBuffer = achObjBuf;
    sd.ObjectBuffLen = sizeof achObjBuf;

    ULONG ulSessID = 0;
    PID pid = 0;
    APIRET rc = DosStartSession(&sd, &ulSessID, &pid);
    if (rc != 0) {
        CHAR szMsg[80];
        // The fixed text takes 55 characters and an int at most 11, so the message fits in 80 with
        // its terminator.
        snprintf(szMsg, sizeof szMsg, "Error starting Mixer process!\nDosStartSession returned %d", (int)rc);
        WinMessageBox(HWND_DESKTOP, hwndMain, szMsg, "Quavix: Error!", 0, MB_OK | MB_MOVEABLE);
    }
}

// Stores the selected title in ExtMixerTask; nothing when none is selected.
static void TakeSelection(HWND hwnd)
{
    LONG lItem = LONGFROMMR(WinSendDlgItemMsg(hwnd, IDC_TASK_LIST, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
    if (lItem == LIT_NONE)
        return;
    LONG lLength = LONGFROMMR(WinSendDlgItemMsg(hwnd, IDC_TASK_LIST, LM_QUERYITEMTEXTLENGTH, MPFROMLONG(lItem), 0));
    if (lLength < 0)
        return;
    // The old title is kept if realloc fails, because the field is replaced only after success. A
    // title of 5 characters asks for 6 bytes, and realloc also accepts the null of a field not yet
    // set.
    PSZ pszTask = static_cast<PSZ>(realloc(GenOptions.ExtMixerTask, lLength + 1));
    if (pszTask == nullptr)
        return;
    GenOptions.ExtMixerTask = pszTask;
    // Should the text query fail, the field holds an empty string rather than the remains of the
    // previous title, and HandleMixer then skips its search.
    pszTask[0] = 0;
    WinSendDlgItemMsg(hwnd, IDC_TASK_LIST, LM_QUERYITEMTEXT, MPFROM2SHORT(lItem, lLength + 1), MPFROMP(pszTask));
    pszTask[lLength] = 0;
}

// Walks the window list in the same order as HandleMixer and appends each title, so the picker
// shows the list from its end.
static void FillTaskList(HWND hwnd)
{
    PSWBLOCK pswblk = QuerySwitchList(WinQueryAnchorBlock(hwnd));
    if (pswblk == nullptr)
        return;
    SWENTRY *pswentry = pswblk->aswentry;
    for (LONG i = static_cast<LONG>(pswblk->cswentry) - 1; i >= 1; i--) {
        // Hidden entries are not offered here, though HandleMixer still matches a chosen window
        // that has since become hidden.
        if (pswentry[i].swctl.uchVisibility == SWL_INVISIBLE)
            continue;
        WinSendDlgItemMsg(hwnd, IDC_TASK_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                          MPFROMP(pswentry[i].swctl.szSwtitle));
    }
    free(pswblk);
    WinSendDlgItemMsg(hwnd, IDC_TASK_LIST, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
}

MRESULT fnTaskList(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: FillTaskList(hwnd); break;
    case WM_CONTROL:
        // LN_ENTER, a double click or the Enter key in the list, does the same as the select
        // button.
        if (SHORT1FROMMP(mp1) == IDC_TASK_LIST && SHORT2FROMMP(mp1) == LN_ENTER) {
            TakeSelection(hwnd);
            WinDismissDlg(hwnd, TRUE);
        }
        break;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDC_TASK_SELECT:
            TakeSelection(hwnd);
            WinDismissDlg(hwnd, TRUE);
            break;
        // Cancelling returns FALSE and leaves ExtMixerTask as it was.
        case IDC_TASK_CANCEL: WinDismissDlg(hwnd, FALSE); break;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
