// Dialog windows from templates, the standard control classes they hold, and
// the calls that reach a dialog's items.
#pragma once

// Standard window classes, named by these texts wherever a class name goes.
#define WC_FRAME "#1"
#define WC_BUTTON "#3"
#define WC_STATIC "#5"
// WC_NOTEBOOK and WC_LISTBOX: pmbook.h.

// Frame styles (the class's low 16 bits) and frame creation flags.
#define FS_DLGBORDER 0x0080u  // a 3-pixel dialog border
#define FS_BORDER 0x0100u     // a 1-pixel border
#define FS_SYSMODAL 0x0040u   // run modally, it holds every other window of the program
#define FCF_TITLEBAR 0x0001u
#define FCF_SYSMENU 0x0002u
#define FCF_SIZEBORDER 0x0008u
#define FCF_MINBUTTON 0x0010u
#define FCF_MAXBUTTON 0x0020u
#define FCF_TASKLIST 0x0800u  // the window has an entry in the desktop's task list

// A frame window made with WinCreateWindow (WC_FRAME, parent HWND_DESKTOP)
// takes this as its control data: a top-level window whose parts the
// desktop draws: FCF_TITLEBAR a title bar with the window text, FCF_SYSMENU
// the window menu and the close button, FCF_SIZEBORDER a border the user
// resizes it by (without it the size is the program's alone), FCF_MINBUTTON
// and FCF_MAXBUTTON those buttons, FCF_TASKLIST an entry in the desktop's
// task list (without it the window is a tool window that has none). Without
// any of these parts the frame has no decorations at all.
// Its position and size are those of its outer edges, the desktop's
// decorations included, as for every top-level window; the decorations'
// sizes are the desktop's, known once it has shown the window
// (WinCalcFrameRect). Its child with id FID_CLIENT is shown and always fills
// what lies inside them, following the frame's size; keyboard focus given to
// the frame goes to that client. The frame's WM_CLOSE (also the desktop's
// close button) goes to the client when there is one. A tool window stays
// above its owner; an owner that is minimised takes its top-level windows
// with it, and brings them back on restore.
#pragma pack(push, 2)
struct FRAMECDATA {
    USHORT cb;
    ULONG flCreateFlags;
    USHORT hmodResources;
    USHORT idResources;
};
#pragma pack(pop)
static_assert(sizeof(FRAMECDATA) == 10, "a frame's control data is 10 bytes");
#define FID_CLIENT 0x8008u

// With fClient TRUE, *prcl (a rectangle in hwndFrame's coordinates, such as
// its WinQueryWindowRect) becomes the part inside the frame's decorations;
// with FALSE the reverse. Windows without decorations keep *prcl.
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient);

// Button styles.
#define BS_PUSHBUTTON 0x0000u
#define BS_BITMAP 0x0040u          // the text "#n" names bitmap resource n, the face
#define BS_NOPOINTERFOCUS 0x0800u  // a click leaves the focus where it was
#define BS_DEFAULT 0x0400u

// Static styles, and the text alignment bits they share with text drawing.
#define SS_TEXT 0x0001u
#define SS_GROUPBOX 0x0002u
#define SS_BITMAP 0x0004u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0100u
#define DT_RIGHT 0x0200u
#define DT_TOP 0x0000u
#define DT_VCENTER 0x0400u
#define DT_BOTTOM 0x0800u

// Ids of the standard dialog answers.
#define DID_OK 1u
#define DID_CANCEL 2u
#define DID_ERROR 0xFFFFu

// The face of a bitmap button can be changed with WM_SETWINDOWPARAMS
// (WPM_CTLDATA, a BTNCDATA whose hImage is the new bitmap); the button does
// not own a face given that way.

// One control of a template. Positions and sizes are dialog units, relative
// to the frame's lower left corner.
struct DLGTITEM {
    PCSZ pszClass;  // WC_BUTTON, WC_STATIC or a registered class name
    ULONG id;
    PCSZ pszText;  // may be null
    LONG x, y, cx, cy;
    ULONG flStyle;
    PCSZ pszFont;           // a font presentation parameter such as "8.Helv", or null
    LONG lBackground = -1;  // a background colour presentation parameter 0x00RRGGBB, or -1
    LONG lForeground = -1;  // a foreground colour, likewise
};

// A dialog template: the frame and its controls in tab order. A frame loaded
// into the desktop with creation flags that name decorations gets them as a
// FRAMECDATA frame does; its cx, cy are then what lies inside them. A dialog unit
// is a quarter of the dialog font's average character width across and an
// eighth of its height up; the font is pszFont, else "8.Helv".
struct DLGTEMPLATE {
    ULONG id;           // the frame's window id
    LONG x, y, cx, cy;  // relative to the parent the dialog is loaded into
    ULONG flStyle;
    ULONG flCreateFlags;  // FCF_ bits
    PCSZ pszText;
    PCSZ pszFont;
    USHORT usCodepage;
    ULONG cItems;
    const DLGTITEM *pItems;
};
typedef DLGTEMPLATE *PDLGTEMPLATE;

// Registers a template under its resource number; the data is copied.
// Registering a number again replaces it. FALSE for a null template, or
// items counted but not given.
BOOL WinRegisterDlgTemplate(ULONG idDlg, const DLGTEMPLATE *pdlgt);

// Pixels of cx, cy dialog units in the dialog font of template idDlg
// (x across, y up); FALSE for an unknown template.
BOOL WinDlgUnitsToPixels(ULONG idDlg, LONG *pcx, LONG *pcy);

// Creates the dialog of template idDlg (hmod 0: the program's): the frame
// (hidden until its WM_INITDLG is over), its controls, then sends the frame
// WM_INITDLG (mp1 0, mp2 pCreateParams) and shows the frame if its template
// style has WS_VISIBLE. pfnDlgProc (may be null) is the frame's procedure.
// 0 for an unknown template (PMERR_RESOURCE_NOT_FOUND).
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
// Runs a loaded dialog modally (the owner disabled meanwhile) until
// WinDismissDlg, and returns the value given there; DID_ERROR for a handle
// that is no dialog, or when the dialog is destroyed or WM_QUIT arrives first.
ULONG WinProcessDlg(HWND hwndDlg);
// WinLoadDlg, WinProcessDlg, then destroys the dialog.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
// Hides the dialog and ends its WinProcessDlg with ulResult.
BOOL WinDismissDlg(HWND hwndDlg, ULONG ulResult);

// The default for a dialog procedure: paints the dialog background and
// border, dismisses the dialog on WM_COMMAND (with the command id) and
// WM_CLOSE (DID_CANCEL). Called for a window that is no dialog (a subclassed
// control), it gives the message to the window's class, so the control keeps
// working.
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Texts of a dialog's items; the query copies as WinQueryWindowText does.
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);

// The multimedia extension's graphic buttons; push buttons with BS_BITMAP
// already show their bitmap, so this only makes sure the classes exist.
BOOL WinRegisterGraphicButton(void);
