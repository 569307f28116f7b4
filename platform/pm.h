// The window-system and control-program interface the program is written
// against: base types and message-parameter packing. The calls and constants
// live in the headers included at the end, one per service family.
#pragma once

#include <cstddef>
#include <cstdint>

// Widths match the engine's own typedefs (mikmod.h), so both headers can be
// included in one file.
typedef char CHAR;
typedef int BOOL;
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef short SHORT;
typedef unsigned short USHORT;
typedef int LONG;
typedef unsigned int ULONG;
typedef char *PSZ;
typedef const char *PCSZ;
typedef void *PVOID;
typedef ULONG APIRET;
typedef ULONG *PULONG;
typedef BYTE *PBYTE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULLHANDLE
#define NULLHANDLE 0u
#endif

// Handles are 32-bit numbers: the program stores a window handle in a 32-bit
// word of shared memory. They are never reused while a stale copy could exist.
typedef ULONG LHANDLE;
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HPS;
typedef LHANDLE HDC;
typedef LHANDLE HBITMAP;
typedef LHANDLE HPOINTER;
typedef LHANDLE HRGN;
typedef LHANDLE HMODULE;

// Message parameters and results are pointer-sized so that a text or record
// pointer travels in one of them.
typedef void *MPARAM;
typedef void *MRESULT;
typedef MRESULT (*PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

inline MPARAM MPFROMP(const void *p) { return const_cast<void *>(p); }
inline MPARAM MPFROMHWND(HWND h) { return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(h)); }
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(l)); }
inline MPARAM MPFROMSHORT(USHORT s) { return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(s)); }
inline MPARAM MPFROM2SHORT(USHORT s1, USHORT s2)
{
    return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(static_cast<ULONG>(s1) | (static_cast<ULONG>(s2) << 16)));
}
inline MPARAM MPFROMCHAR(UCHAR c) { return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(c)); }
#define MPVOID (static_cast<MPARAM>(nullptr))

inline PVOID PVOIDFROMMP(MPARAM mp) { return mp; }
inline HWND HWNDFROMMP(MPARAM mp) { return static_cast<HWND>(reinterpret_cast<uintptr_t>(mp)); }
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(reinterpret_cast<uintptr_t>(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>((reinterpret_cast<uintptr_t>(mp) >> 16) & 0xFFFF); }
inline UCHAR CHAR1FROMMP(MPARAM mp) { return static_cast<UCHAR>(reinterpret_cast<uintptr_t>(mp) & 0xFF); }

inline MRESULT MRFROMP(const void *p) { return const_cast<void *>(p); }
inline MRESULT MRFROMLONG(ULONG l) { return reinterpret_cast<MRESULT>(static_cast<uintptr_t>(l)); }
inline MRESULT MRFROMSHORT(USHORT s) { return reinterpret_cast<MRESULT>(static_cast<uintptr_t>(s)); }
inline MRESULT MRFROM2SHORT(USHORT s1, USHORT s2) { return MPFROM2SHORT(s1, s2); }
#define MRVOID (static_cast<MRESULT>(nullptr))
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(reinterpret_cast<uintptr_t>(mr)); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return static_cast<USHORT>(reinterpret_cast<uintptr_t>(mr) & 0xFFFF); }
inline PVOID PVOIDFROMMR(MRESULT mr) { return mr; }

struct POINTL {
    LONG x;
    LONG y;
};
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
struct SIZEL {
    LONG cx;
    LONG cy;
};
// A window's position record; its byte layout is stored in the profile.
struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
static_assert(sizeof(SWP) == 36, "SWP is stored as 36 bytes");
typedef SWP *PSWP;
typedef POINTL *PPOINTL;
typedef RECTL *PRECTL;

#include "pmwin.h"      // windows, messages, timers, mouse, dialogs, menus
#include "pmgpi.h"      // presentation spaces, drawing, bitmaps
#include "pmdos.h"      // threads, sleeping, files, shared hand-off
#include "pmprf.h"      // the profile store
#include "pmdlg.h"      // message boxes
#include "pmctl.h"      // standard controls, menus
#include "pmdlgt.h"     // dialogs from templates, standard control classes
#include "pmmenu.h"     // menus, pointers, drag and drop
#include "pmcnr.h"      // the container control
#include "pmbook.h"     // the notebook and list box controls
#include "pmfdlg.h"     // the file dialog
#include "pmform.h"     // check boxes, radio buttons, entry fields, spin buttons, drop-down lists
#include "pmsession.h"  // the window list, starting programs
#include "pmmci.h"      // the multimedia system
