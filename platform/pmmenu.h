// Menus, pointers and icons, and direct manipulation (drag and drop).
#pragma once

// --- Menus. A menu is a window (class WC_MENU) built from a template
// registered under its number; items are addressed by their ids.

#define WC_MENU "#4"

// Item styles.
#define MIS_TEXT 0x0001u
#define MIS_SEPARATOR 0x0004u
#define MIS_SUBMENU 0x0010u

// Item attributes besides MIA_CHECKED and MIA_DISABLED (pmctl.h).
#define MIA_NODISMISS 0x0020u
#define MIA_HILITED 0x8000u

#define MIT_NONE 0xFFFFu  // no item (as an id)

// One item of a menu template. A submenu's items follow through pSubmenu.
struct MENUITEMTEMPLATE {
    USHORT afStyle;      // MIS_
    USHORT afAttribute;  // MIA_ the item starts with
    USHORT id;
    PCSZ pszText;                      // a '~' marks the next character as the mnemonic
    const MENUITEMTEMPLATE *pSubmenu;  // MIS_SUBMENU: its items
    ULONG cSubmenu;
};
typedef const MENUITEMTEMPLATE *PCMENUITEMTEMPLATE;

// Registers menu idMenu of the program's resources (hmod 0). The items are
// copied. Registering a number again replaces it.
BOOL WinRegisterMenu(ULONG idMenu, PCMENUITEMTEMPLATE pItems, ULONG cItems);

// A new menu window of menu idMenu, owned by hwndOwner (a window or
// HWND_OBJECT), with id idMenu; 0 when the menu is not registered.
HWND WinLoadMenu(HWND hwndOwner, HMODULE hmod, ULONG idMenu);

// WinPopupMenu flags.
#define PU_NONE 0x0000u
#define PU_POSITIONONITEM 0x0001u  // idItem lies under (x, y)
#define PU_HCONSTRAIN 0x0002u      // kept inside the screen horizontally
#define PU_VCONSTRAIN 0x0004u      // and vertically
#define PU_SELECTITEM 0x0020u      // idItem starts selected
#define PU_MOUSEBUTTON1 0x0040u    // the buttons that may choose an item
#define PU_MOUSEBUTTON2 0x0080u
#define PU_KEYBOARD 0x0200u

// Shows hwndMenu with its top left corner at (x, y) of hwndParent (y up) and
// returns at once. The choice arrives later at hwndOwner: WM_MENUEND (menu id,
// menu window) when the menu closes, then, for a chosen item, a posted
// WM_COMMAND (item id; CMDSRC_MENU, and TRUE in the high 16 bits when the
// mouse chose it). hwndParent may be HWND_DESKTOP.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);

// Screen readers find hwndMenu's items as hwnd's application menu: a menu
// bar among hwnd's accessible children, whose items (submenus as submenus,
// separators left out) are named by their texts without the '~' and carry
// their check marks and disabled states; pressing one does what choosing it
// in a popup owned by hwnd does. hwndMenu 0 takes the menu away again. FALSE
// for a stale window or a window that is no menu.
BOOL WinSetAccessibleMenu(HWND hwnd, HWND hwndMenu);

#define MM_QUERYITEMCOUNT 0x0184u  // returns the number of top-level items
#define MM_DISMISSMENU 0x0185u     // closes the menu if it is open

// MM_QUERYITEMTEXT: mp1 (item id, buffer size), mp2 the buffer; returns the
// text's length. MM_SETITEMTEXT and the text query search submenus.
// MM_SETITEMATTR returns FALSE and MM_QUERYITEMATTR 0 for an unknown item.

// --- Pointers and icons.

// The pointer registered as RT_POINTER idPointer (hmod 0); 0 if none.
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idPointer);
BOOL WinDestroyPointer(HPOINTER hptr);
// The system's own pointers; they belong to the system and are not destroyed.
#define SPTR_ARROW 1
#define SPTR_FILE 19
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG lId, BOOL fCopy);
// WM_SETICON (mp1 a pointer) sets a top-level window's icon; 0 clears it.

// --- Direct manipulation. A drop of files on one of the program's windows
// sends it DM_DRAGOVER while the pointer moves over it (no more in that drag
// after DOR_NEVERDROP), DM_DROP when the files are dropped and the last
// DM_DRAGOVER said DOR_DROP, and DM_DRAGLEAVE when the pointer leaves it
// without a drop; mp1 of each is a PDRAGINFO that the platform frees after
// the message. A window under the pointer that refuses is the only one asked.

typedef LHANDLE HSTR;

#define DM_DROP 0x032Fu
#define DM_DRAGOVER 0x032Eu
#define DM_DRAGLEAVE 0x032Du

// DM_DRAGOVER's answer: DOR_ in the low 16 bits, DO_ in the high.
#define DOR_NODROP 0x0000u
#define DOR_DROP 0x0001u
#define DOR_NODROPOP 0x0002u
#define DOR_NEVERDROP 0x0003u

#define DO_DEFAULT 0xBFFEu
#define DO_UNKNOWN 0xBFFFu
#define DO_COPY 0x0010u
#define DO_MOVE 0x0020u
#define DO_LINK 0x0018u

struct DRAGITEM {
    HWND hwndItem;
    ULONG ulItemID;
    HSTR hstrType;
    HSTR hstrRMF;
    HSTR hstrContainerName;  // the folder, with its closing '/'
    HSTR hstrSourceName;     // the file name
    HSTR hstrTargetName;
    SHORT cxOffset;
    SHORT cyOffset;
    USHORT fsControl;
    USHORT fsSupportedOps;
};
typedef DRAGITEM *PDRAGITEM;

struct DRAGINFO {
    ULONG cbDraginfo;
    USHORT cbDragitem;
    USHORT usOperation;  // DO_
    HWND hwndSource;     // 0: the drag comes from outside the program
    SHORT xDrop;         // pointer position, desktop coordinates
    SHORT yDrop;
    ULONG cditem;  // however many files were dropped
};
typedef DRAGINFO *PDRAGINFO;

// FALSE for a pointer that is not a live drag information.
BOOL DrgAccessDraginfo(PDRAGINFO pdinfo);
ULONG DrgQueryDragitemCount(PDRAGINFO pdinfo);
// Item i (0 first); null when out of range.
PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i);
// Copies at most cbBuffer bytes of the string, the terminating zero among
// them, and returns the length copied; 0 (and an empty text) for a string
// that is not known.
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer);
// The receiver is done with the information; later queries fail.
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo);
