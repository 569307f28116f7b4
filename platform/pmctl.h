// Standard controls: window parameters, the bitmap button's control data,
// menu messages, and messages to a dialog's items.
#pragma once

// What WM_QUERYWINDOWPARAMS / WM_SETWINDOWPARAMS (mp1: a WNDPARAMS) carry.
#define WPM_TEXT 0x0008u
#define WPM_CCHTEXT 0x0001u
#define WPM_CTLDATA 0x0004u
#define WPM_CBCTLDATA 0x0010u

struct WNDPARAMS {
    ULONG fsStatus;  // WPM_ bits: the parts asked for or given
    ULONG cchText;
    PSZ pszText;
    ULONG cbPresParams;
    PVOID pPresParams;
    ULONG cbCtlData;
    PVOID pCtlData;
};
typedef WNDPARAMS *PWNDPARAMS;

#pragma pack(push, 2)
// The control data of a push button; hImage is the face of a BS_BITMAP button.
struct BTNCDATA {
    USHORT cb;
    USHORT fsCheckState;
    USHORT fsHiliteState;
    LHANDLE hImage;
};
#pragma pack(pop)
static_assert(sizeof(BTNCDATA) == 10, "a button's control data is 10 bytes");

// Menu messages.
#define MM_INSERTITEM 0x0180u
#define MM_SETITEMTEXT 0x018Eu  // mp1 item id, mp2 the text
#define MM_QUERYITEMTEXT 0x018Bu
#define MM_SETITEMATTR 0x0192u  // mp1 (item id, fIncludeSubmenus), mp2 (mask, value)
#define MM_QUERYITEMATTR 0x0191u
#define MIA_CHECKED 0x2000u
#define MIA_DISABLED 0x4000u

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
