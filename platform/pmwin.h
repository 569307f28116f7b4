// Windows, message queues, messages, timers, the mouse and window words.
#pragma once

// Coordinates are the window system's: origin at the lower left corner of the
// parent (of the primary screen for top-level windows), y up, one unit a pixel.

// A message as a queue holds it.
struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;  // milliseconds of a steady clock when it was queued
    POINTL ptl;  // pointer position (desktop coordinates) when it was queued
    ULONG reserved;
};
typedef QMSG *PQMSG;

// What WinCreateWindow passes in mp2 of WM_CREATE.
struct CREATESTRUCT {
    PVOID pPresParams;
    PVOID pCtlData;
    ULONG id;
    HWND hwndInsertBehind;
    HWND hwndOwner;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    ULONG flStyle;
    PCSZ pszText;
    PCSZ pszClass;
    HWND hwndParent;
};
typedef CREATESTRUCT *PCREATESTRUCT;

// Presentation parameters: a list of (id, byte count, bytes) entries.
struct PARAM {
    ULONG id;
    ULONG cb;
    BYTE ab[1];
};
struct PRESPARAMS {
    ULONG cb;  // bytes of all entries that follow
    PARAM aparam[1];
};
typedef PRESPARAMS *PPRESPARAMS;

#define PP_FOREGROUNDCOLOR 1u
#define PP_BACKGROUNDCOLOR 3u
#define PP_FONTNAMESIZE 15u  // a text such as "8.Helv"
#define QPF_NOINHERIT 0x0001u

// Pseudo windows.
#define HWND_DESKTOP 1u
#define HWND_OBJECT 2u
#define HWND_TOP 3u
#define HWND_BOTTOM 4u

// Window styles (high bits; the low 16 bits belong to the class).
#define WS_VISIBLE 0x80000000u
#define WS_DISABLED 0x40000000u
#define WS_CLIPCHILDREN 0x20000000u
#define WS_CLIPSIBLINGS 0x10000000u
#define WS_PARENTCLIP 0x08000000u
#define WS_SAVEBITS 0x04000000u
#define WS_SYNCPAINT 0x02000000u
#define WS_MINIMIZED 0x01000000u
#define WS_MAXIMIZED 0x00800000u
#define WS_GROUP 0x00010000u
#define WS_TABSTOP 0x00020000u

// Class styles.
#define CS_MOVENOTIFY 0x0001u
#define CS_SIZEREDRAW 0x0004u
#define CS_SYNCPAINT 0x0200u  // WM_PAINT is sent at once when the window is invalidated

// Messages. WM_USER is where the program's own messages start.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0101u
#define WM_DESTROY 0x0102u
#define WM_ENABLE 0x0103u
#define WM_SHOW 0x0104u
#define WM_MOVE 0x0105u
#define WM_SIZE 0x0106u
#define WM_ACTIVATE 0x0107u
#define WM_SETFOCUS 0x0108u
#define WM_SETWINDOWPARAMS 0x0109u
#define WM_QUERYWINDOWPARAMS 0x010Au
#define WM_CLOSE 0x010Bu
#define WM_QUIT 0x010Cu
#define WM_PAINT 0x010Du
#define WM_TIMER 0x010Eu
#define WM_COMMAND 0x0110u
#define WM_CONTROL 0x0111u
#define WM_INITDLG 0x0112u
#define WM_SETICON 0x0113u
#define WM_MENUEND 0x0114u
#define WM_SAVEAPPLICATION 0x0115u
#define WM_MSGBOXDISMISS 0x0116u
#define WM_TRACKFRAME 0x0117u
#define WM_CONTEXTMENU 0x0118u
#define WM_MOUSEMOVE 0x0120u
#define WM_BUTTON1DOWN 0x0121u
#define WM_BUTTON1UP 0x0122u
#define WM_BUTTON1DBLCLK 0x0123u
#define WM_BUTTON1CLICK 0x0124u
#define WM_BUTTON1MOTIONSTART 0x0125u
#define WM_BUTTON1MOTIONEND 0x0126u
#define WM_BUTTON2DOWN 0x0129u
#define WM_BUTTON2UP 0x012Au
#define WM_BUTTON2DBLCLK 0x012Bu
#define WM_BUTTON2CLICK 0x012Cu
#define WM_BUTTON2MOTIONSTART 0x012Du
#define WM_BUTTON2MOTIONEND 0x012Eu
#define WM_USER 4096u

// Source of a WM_COMMAND, in the low 16 bits of its mp2.
#define CMDSRC_PUSHBUTTON 1u
#define CMDSRC_MENU 2u
#define CMDSRC_ACCELERATOR 3u
#define CMDSRC_OTHER 0u

// The parts of WM_COMMAND's parameters.
struct COMMANDMSG {
    USHORT cmd;     // id of the control or menu item
    USHORT source;  // CMDSRC_
    BOOL fPointer;  // the command came from the mouse
};
inline COMMANDMSG COMMANDMSGFROMMP(MPARAM mp1, MPARAM mp2)
{
    return COMMANDMSG{SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2) != 0};
}

// Mouse messages: mp1 holds the pointer in window coordinates, x in the low
// and y in the high 16 bits, both signed; mp2's high 16 bits the KC_ keys held.
#define KC_SHIFT 0x0001u
#define KC_CTRL 0x0002u
#define KC_ALT 0x0004u
inline SHORT SHORT1FROMMP_SIGNED(MPARAM mp) { return static_cast<SHORT>(SHORT1FROMMP(mp)); }
inline SHORT SHORT2FROMMP_SIGNED(MPARAM mp) { return static_cast<SHORT>(SHORT2FROMMP(mp)); }
inline MPARAM MPFROM2SHORT_SIGNED(LONG x, LONG y)
{
    return MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(x)), static_cast<USHORT>(static_cast<SHORT>(y)));
}

// Keyboard: WM_CHAR is queued for the focus window, and from a window that
// does not handle it (returns FALSE) sent on to its owner, and so on up the
// owners. mp1: fs (KC_ bits) in the low 16 bits, the repeat count in bits
// 16-23, the scan code in bits 24-31; mp2: the character in the low 16 bits
// (with KC_CHAR), the VK_ code in the high (with KC_VIRTUALKEY). A held key
// repeats with KC_PREVDOWN and is released once (KC_KEYUP). Standard controls
// handle their own keys; those they leave reach their parent window.
#define WM_CHAR 0x007Au
#define KC_CHAR 0x0010u
#define KC_VIRTUALKEY 0x0020u
#define KC_SCANCODE 0x0040u
#define KC_KEYUP 0x0080u
#define KC_PREVDOWN 0x0100u
#define VK_BACKSPACE 0x05u
#define VK_TAB 0x06u
#define VK_BACKTAB 0x07u
#define VK_NEWLINE 0x08u  // the main Enter key
#define VK_SHIFT 0x09u
#define VK_CTRL 0x0Au
#define VK_ALT 0x0Bu
#define VK_ESC 0x0Fu
#define VK_SPACE 0x10u
#define VK_PAGEUP 0x11u
#define VK_PAGEDOWN 0x12u
#define VK_END 0x13u
#define VK_HOME 0x14u
#define VK_LEFT 0x15u
#define VK_UP 0x16u
#define VK_RIGHT 0x17u
#define VK_DOWN 0x18u
#define VK_INSERT 0x1Au
#define VK_DELETE 0x1Bu
#define VK_ENTER 0x1Eu  // the keypad's Enter
#define VK_F1 0x20u     // up to VK_F12 0x2B
#define VK_F10 0x29u
#define VK_F12 0x2Bu
#define VK_MENU 0x2Cu  // the keyboard's menu (context) key
struct CHRMSG {
    USHORT fs;
    UCHAR cRepeat;
    UCHAR scancode;
    USHORT chr;
    USHORT vkey;
};
inline CHRMSG CHARMSGFROMMP(MPARAM mp1, MPARAM mp2)
{
    const ULONG l = LONGFROMMP(mp1);
    return CHRMSG{static_cast<USHORT>(l & 0xFFFF), static_cast<UCHAR>((l >> 16) & 0xFF), static_cast<UCHAR>(l >> 24),
                  SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)};
}
// WM_SETFOCUS: mp1 the other window (losing or getting the focus), mp2 TRUE
// for the window getting it, FALSE for the one losing it. Queued for both,
// the one losing it first, whenever the focus moves: by WinSetFocus, a
// click or the Tab key. WinSetFocus fails for a hidden or disabled window;
// it brings the window's top-level window forward.

// WM_TRACKFRAME: mp1 says what to track; TF_MOVE moves the window with the
// pointer until the button that started the drag is released.
#define TF_LEFT 0x0001u
#define TF_TOP 0x0002u
#define TF_RIGHT 0x0004u
#define TF_BOTTOM 0x0008u
#define TF_MOVE 15u

// WinSetWindowPos and SWP.fl.
#define SWP_SIZE 0x0001u
#define SWP_MOVE 0x0002u
#define SWP_ZORDER 0x0004u
#define SWP_SHOW 0x0008u
#define SWP_HIDE 0x0010u
#define SWP_NOREDRAW 0x0020u
#define SWP_NOADJUST 0x0040u
#define SWP_ACTIVATE 0x0080u
#define SWP_DEACTIVATE 0x0100u
#define SWP_MINIMIZE 0x0400u
#define SWP_MAXIMIZE 0x0800u
#define SWP_RESTORE 0x1000u

// WinQueryWindow.
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5

// Window words. Non-negative indices are byte offsets into the class's
// window words; QWL_USER is the first of them.
#define QWL_USER 0
#define QWL_STYLE (-2)
#define QWS_ID (-1)
#define QWL_HMQ (-4)
#define QWS_XRESTORE (-11)
#define QWS_YRESTORE (-12)
#define QWS_CXRESTORE (-13)
#define QWS_CYRESTORE (-14)

// WinPeekMsg.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// WinQuerySysValue.
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_DBLCLKTIME 22
#define SV_CXMOTIONSTART 23
#define SV_CYMOTIONSTART 24

// Errors WinGetLastError reports after a failed window call.
#define PMERR_INVALID_HWND 0x5101u
#define PMERR_INVALID_HMQ 0x5001u
#define PMERR_NO_MSG_QUEUE 0x5002u
#define PMERR_MSG_QUEUE_ALREADY_EXISTS 0x5003u
#define PMERR_INVALID_PARAMETERS_WIN 0x5004u
#define PMERR_INVALID_INTEGER_ATOM 0x5005u  // unknown window class
#define PMERR_WINDOW_NOT_OWNED 0x5006u      // the window belongs to another thread
#define PMERR_INVALID_TIMER 0x5007u
#define PMERR_INVALID_FLAG 0x5008u
#define PMERR_WINDOW_LOCK_OVERFLOW 0x5009u  // window table full

// Anchor blocks and queues. The first WinInitialize on the program's main
// thread starts the toolkit; a thread needs a queue to own windows and timers.
HAB WinInitialize(ULONG flOptions);
// FALSE when the first WinInitialize will find no display to show windows on
// (it then ends the program with one line on standard error): asked first,
// the program can leave undone what such a start must not do.
BOOL WinQueryDisplayReachable(void);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
// Messages still queued are dropped; senders waiting on the queue get 0.
BOOL WinDestroyMsgQueue(HMQ hmq);
HAB WinQueryAnchorBlock(HWND hwnd);

// Classes and windows.
typedef ULONG *PULONG;
typedef CHAR *PCHAR;
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams);
// Destroys the children first, then the window; each gets WM_DESTROY.
BOOL WinDestroyWindow(HWND hwnd);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);
// The process and thread (PID, TID) of the window's owner.
BOOL WinQueryWindowProcess(HWND hwnd, ULONG *ppid, ULONG *ptid);

ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);
// Pointer-sized window words (8 bytes at index).
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);

BOOL WinShowWindow(HWND hwnd, BOOL fShow);
// TRUE when the window and all its ancestors have WS_VISIBLE.
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL pptl, LONG cwpt);
// The window under *pptl (hwnd's coordinates): hwnd itself, or its visible
// child there (searched down the generations with fChildren); 0 outside.
HWND WinWindowFromPoint(HWND hwnd, const POINTL *pptl, BOOL fChildren);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
// The part of the desktop windows may cover: the screen less the panels the
// window manager keeps (its work area); the whole screen where it keeps none.
// FALSE without a screen.
BOOL WinQueryWorkArea(PRECTL prcl);
// TRUE when some screen shows at least cxMin by cyMin of *prcl (desktop
// coordinates), or all of it where it is smaller.
BOOL WinIsRectOnScreen(const RECTL *prcl, LONG cxMin, LONG cyMin);

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
// Copies at most cchBufferMax - 1 characters and a zero; returns the count copied.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
// What a screen reader announces: the name (by default the window text) and,
// for windows of the program's own classes, a text describing what they show.
BOOL WinSetAccessibleName(HWND hwnd, PCSZ pszName);
BOOL WinSetAccessibleText(HWND hwnd, PCSZ pszText);
// As WinSetAccessibleText, but the reader is not told: for a change it need
// not announce (a running clock); it reads the new text when it asks.
BOOL WinUpdateAccessibleText(HWND hwnd, PCSZ pszText);
// Shows a window of the program's own classes as a slider from lMin to lMax:
// its value is the number its accessible text begins with, and a reader
// that sets it sends the window msgSet with the new value in mp1.
BOOL WinSetAccessibleSlider(HWND hwnd, LONG lMin, LONG lMax, ULONG msgSet);

// Code pages of texts. Every window, menu, message box, container record,
// drawn text and accessible name reads the bytes it is given as UTF-8 when
// they are valid UTF-8 (file names) and as ISO 8859-1 otherwise, and keeps
// them as given. A text in a known code page of its own, as a module's texts
// are (QX_TextCodepage: ISO 8859-1 for MOD, CP437 for the DOS trackers'
// formats), is translated to CP_UTF8 once, where it comes in, before any
// window gets it.
#define CP_AUTO 0u
#define CP_437 437u
#define CP_ISO8859_1 819u
#define CP_UTF8 1208u
// Translates pszSrc from cpSrc (one of the above) into pchDest in cpDst,
// which must be CP_UTF8, cut to cchDestMax - 1 bytes between characters and
// ended with a zero.
BOOL WinCpTranslateString(HAB hab, ULONG cpSrc, PCSZ pszSrc, ULONG cpDst, ULONG cchDestMax, PSZ pchDest);

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
// The first of id1, id2 found on the window (or, without QPF_NOINHERIT, on
// its nearest ancestor that has one); returns the bytes copied, 0 if none.
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs);

BOOL WinSetFocus(HWND hwndDesktop, HWND hwndFocus);
HWND WinQueryFocus(HWND hwndDesktop);
HWND WinQueryActiveWindow(HWND hwndDesktop);
// hwnd gets every mouse message, wherever the pointer is; 0 releases.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);
BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);

// Painting. An invalidated window gets WM_PAINT when its queue has nothing
// else (at once with CS_SYNCPAINT); WinBeginPaint takes the update region.
BOOL WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren);
// Regions are taken as the whole window.
BOOL WinInvalidateRegion(HWND hwnd, HRGN hrgn, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren);
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
// Sends WM_PAINT now if the window has an update region.
BOOL WinUpdateWindow(HWND hwnd);
// Moves the bits of prclScroll (the whole window when null) by dx to the
// right and dy up; only what lies inside prclClip (the window when null)
// changes, and children stay where they are. The part the move uncovered
// keeps its old bits until painted: prclUpdate gets the rectangle around it
// and, with SW_INVALIDATERGN, it becomes invalid (hrgnUpdate is not used).
// Where the window system can, the screen's bits move without a repaint.
// Returns RGN_NULL (nothing uncovered), RGN_RECT, RGN_COMPLEX (an L shape,
// prclUpdate bounds it) or RGN_ERROR.
#define SW_INVALIDATERGN 0x0002
#define RGN_ERROR 0
#define RGN_NULL 1
#define RGN_RECT 2
#define RGN_COMPLEX 3
LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL *prclScroll, const RECTL *prclClip, HRGN hrgnUpdate,
                     PRECTL prclUpdate, ULONG fs);

// Messages. Sent messages are handled before posted ones; WM_PAINT and
// WM_TIMER come only when nothing else is queued.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
// From another thread: waits until the window's thread has handled it,
// handling messages sent to this thread meanwhile; 0 when the window is gone
// or its thread stops reading messages.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// TRUE while the calling thread handles a message sent by another thread.
BOOL WinInSendMsg(HAB hab);
// FALSE when the message is WM_QUIT.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);

// Timers: WM_TIMER with the id in mp1, at most one pending per timer.
// Starting a running timer again changes its period. Non-zero on success.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);
