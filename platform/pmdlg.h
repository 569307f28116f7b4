// Message boxes: the modal WinMessageBox and the non-modal WinMessageBox2.
#pragma once

// Styles the program passes; values it gives are used as given.
#define MB_OK 0x0000u
#define MB_OKCANCEL 0x0001u
#define MB_YESNO 0x0004u
#define MB_INFORMATION 0x0030u
#define MB_WARNING 0x0020u
#define MB_ERROR 0x0040u
#define MB_SYSTEMMODAL 0x1000u
#define MB_MOVEABLE 0x4000u
#define MB_NONMODAL 0x8000u

#define MBID_OK 1u
#define MBID_CANCEL 2u
#define MBID_YES 6u
#define MBID_NO 7u
#define MBID_ERROR 0xFFFFu

// One button of a WinMessageBox2 box.
struct MB2D {
    CHAR achText[72];
    ULONG idButton;
    LONG flStyle;
};

// The description of a WinMessageBox2 box; cButtons entries follow in mb2d.
struct MB2INFO {
    ULONG cb;
    HPOINTER hIcon;
    ULONG cButtons;
    ULONG flStyle;
    HWND hwndNotify;
    MB2D mb2d[1];
};

// Shows a box and waits for its answer; the caller's thread keeps handling
// its messages meanwhile. Returns the MBID_ of the pressed button.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

// Shows a box from a description. With MB_NONMODAL it returns at once and
// posts WM_MSGBOXDISMISS (mp1 the box window, mp2 the button id) to
// hwndNotify when the box is closed; otherwise it waits like WinMessageBox.
ULONG WinMessageBox2(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                     const MB2INFO *pmb2info);
