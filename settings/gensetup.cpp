// The General page of the settings notebook: queueing, look and feel,
// behaviour and the external mixer.
#include <cstdlib>
#include <cstring>

#include "settings.h"

#include "genoptions.h"
#include "messages.h"
#include "player.h"
#include "resid.h"

// The entry fields take 500 bytes; the record and the profile keep 499.
#define CCH_MIXERTEXT 500

// The check boxes committed with the page, each with its field; MiniView and
// ScrollingText act when clicked and are shown here only.
struct CHECKFIELD {
    ULONG id;
    LONG *plField;
};
static const CHECKFIELD aCommitted[] = {
    {IDC_GEN_AUTOPLAY, &GenOptions.AutoPlay},         {IDC_GEN_CONFIRMDEL, &GenOptions.ConfirmDel},
    {IDC_GEN_BACKGROUND, &GenOptions.BMP_BackGround}, {IDC_GEN_LOOP, &GenOptions.QueueLooping},
    {IDC_GEN_AUTOCLEAR, &GenOptions.AutoClearQueue},  {IDC_GEN_MINIMIZED, &GenOptions.Minimized},
    {IDC_GEN_RANDOM, &GenOptions.RandomizeQue},
};
static const ULONG aidNewAction[] = {IDC_GEN_NOQUEUE, IDC_GEN_APPEND, IDC_GEN_INSERT};

static BOOL Checked(HWND hwnd, ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID)) == 1;
}

static void SetCheck(HWND hwnd, ULONG id, LONG lField)
{
    WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(lField != 0 ? 1 : 0), MPVOID);
}

// Replaces a record string with a heap copy of pszText of its exact length;
// without memory the old text stays.
static void SetText(PSZ *ppsz, PCSZ pszText)
{
    const size_t cb = strlen(pszText) + 1;
    PSZ psz = static_cast<PSZ>(realloc(*ppsz, cb));
    if (!psz)
        return;
    memcpy(psz, pszText, cb);
    *ppsz = psz;
}

static void TakeField(HWND hwnd, ULONG id, PSZ *ppsz)
{
    CHAR szText[CCH_MIXERTEXT];
    WinQueryDlgItemText(hwnd, id, sizeof szText, szText);
    SetText(ppsz, szText);
}

static void Init(HWND hwnd)
{
    WinSendDlgItemMsg(hwnd, IDC_GEN_MIXER, EM_SETTEXTLIMIT, MPFROMSHORT(CCH_MIXERTEXT), MPVOID);
    WinSendDlgItemMsg(hwnd, IDC_GEN_TASK, EM_SETTEXTLIMIT, MPFROMSHORT(CCH_MIXERTEXT), MPVOID);
    if (GenOptions.ExtMixer)
        WinSetDlgItemText(hwnd, IDC_GEN_MIXER, GenOptions.ExtMixer);
    if (GenOptions.ExtMixerTask)
        WinSetDlgItemText(hwnd, IDC_GEN_TASK, GenOptions.ExtMixerTask);
    if (GenOptions.NewAction >= 0 && GenOptions.NewAction <= 2)
        SetCheck(hwnd, aidNewAction[GenOptions.NewAction], 1);
    for (const CHECKFIELD &c : aCommitted)
        SetCheck(hwnd, c.id, *c.plField);
    SetCheck(hwnd, IDC_GEN_MINIVIEW, GenOptions.MiniView);
    SetCheck(hwnd, IDC_GEN_SCROLL, GenOptions.ScrollingText);
}

static void FindMixer(HWND hwnd)
{
    FILEDLG fild;
    memset(&fild, 0, sizeof fild);
    fild.cbSize = sizeof fild;
    fild.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    fild.pszTitle = "Select the Mixers EXE file";
    // Programs here have no ".EXE" to pick them by: every file is offered.
    strcpy(fild.szFullFile, "*");
    if (!WinFileDlg(HWND_DESKTOP, hwnd, &fild) || fild.lReturn != DID_OK)
        return;
    // The field, the record and the profile hold 499 bytes: a longer path
    // would be cut to another file's name.
    if (strlen(fild.szFullFile) >= CCH_MIXERTEXT) {
        WinMessageBox(HWND_DESKTOP, hwnd, "The path of that program is longer than 499 characters.", "Quavix: Error!",
                      0, MB_OK | MB_MOVEABLE);
        return;
    }
    WinSetDlgItemText(hwnd, IDC_GEN_MIXER, fild.szFullFile);
    SetText(&GenOptions.ExtMixer, fild.szFullFile);
}

static void Commit(HWND hwnd)
{
    TakeField(hwnd, IDC_GEN_MIXER, &GenOptions.ExtMixer);
    TakeField(hwnd, IDC_GEN_TASK, &GenOptions.ExtMixerTask);
    for (LONG l = 0; l < 3; ++l)
        if (Checked(hwnd, aidNewAction[l]))
            GenOptions.NewAction = l;
    for (const CHECKFIELD &c : aCommitted)
        *c.plField = Checked(hwnd, c.id) ? 1 : 0;
    const HWND hwndMain = MainWindowHandle();
    // In mini view the main window hides and shows the button itself.
    if (GenOptions.MiniView == 0)
        WinShowWindow(WinWindowFromID(hwndMain, ID_MIXER), GenOptions.ExtMixer && GenOptions.ExtMixer[0] != 0);
    WinInvalidateRect(hwndMain, nullptr, TRUE);
}

static void Control(HWND hwnd, USHORT id)
{
    const HWND hwndMain = MainWindowHandle();
    switch (id) {
    case IDC_GEN_MINIVIEW:
        // The main window flips MiniView and saves it.
        WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(ID_MINIVIEW), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        break;
    case IDC_GEN_SCROLL:
        GenOptions.ScrollingText = Checked(hwnd, IDC_GEN_SCROLL) ? 1 : 0;
        WinSendDlgItemMsg(hwndMain, ID_INFOZONE, IZM_SETSCROLL, MPFROMLONG(GenOptions.ScrollingText), MPVOID);
        break;
    }
}

MRESULT fnGenSetup(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: Init(hwnd); break;
    case WM_CONTROL:
        if (SHORT2FROMMP(mp1) == BN_CLICKED)
            Control(hwnd, SHORT1FROMMP(mp1));
        break;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDC_GEN_FIND: FindMixer(hwnd); break;
        case IDC_GEN_TASKS:
            WinDlgBox(HWND_DESKTOP, hwnd, fnTaskList, 0, IDD_TASKLIST, nullptr);
            if (GenOptions.ExtMixerTask)
                WinSetDlgItemText(hwnd, IDC_GEN_TASK, GenOptions.ExtMixerTask);
            break;
        }
        return 0;
    case WM_ACTIVATE:
        if (SHORT1FROMMP(mp1) == 0)
            Commit(hwnd);
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
