// The desktop's list of running programs' windows, and starting a program
// as a session of its own.
#pragma once

// --- The window list: the top-level windows of the desktop that have a
// title, each with its window handle. The handle may be a window of
// another program; WinSetFocus(HWND_DESKTOP, hwnd) with such a handle
// brings that window to the front and gives it the focus.
typedef ULONG HSWITCH;
typedef PID *PPID;

#define SWL_INVISIBLE 0x01u  // not shown in the desktop's task list
#define SWL_GRAYED 0x02u
#define SWL_VISIBLE 0x04u

#define SWL_JUMPABLE 0x02u
#define SWL_NOTJUMPABLE 0x01u

#define MAXNAMEL 60

struct SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    ULONG hprog;
    PID idProcess;
    ULONG idSession;
    ULONG uchVisibility;  // SWL_VISIBLE, SWL_INVISIBLE or SWL_GRAYED
    ULONG fbJump;
    CHAR szSwtitle[MAXNAMEL + 4];  // the title, cut at a character boundary
    ULONG bProgType;
};

struct SWENTRY {
    HSWITCH hswitch;
    SWCNTRL swctl;
};

struct SWBLOCK {
    ULONG cswentry;
    SWENTRY aswentry[1];  // cswentry entries
};
typedef SWBLOCK *PSWBLOCK;

// With pswblk null: the number of entries. Otherwise fills at most as many
// entries as usDataLength bytes hold (the count first, set to the number
// filled) and returns the number filled. The list is read anew at every
// call. The first entry is the calling program's own oldest top-level
// window, whenever it has one; the others follow in the desktop's order
// (on X, the window manager's client list, else the root's children;
// without X, the program's own windows). A handle stays the same while its
// window is listed; one that dropped out of the list is never handed out
// again.
ULONG WinQuerySwitchList(HAB hab, PSWBLOCK pswblk, ULONG usDataLength);

// --- Sessions: a program started on its own, independent of this one.
#define SSF_RELATED_INDEPENDENT 0u
#define SSF_RELATED_CHILD 1u
#define SSF_FGBG_FORE 0u
#define SSF_FGBG_BACK 1u
#define SSF_TRACEOPT_NONE 0u
#define SSF_INHERTOPT_SHELL 0u
#define SSF_INHERTOPT_PARENT 1u
#define SSF_TYPE_DEFAULT 0u
#define SSF_CONTROL_VISIBLE 0u

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193u
#endif

#pragma pack(push, 2)
struct STARTDATA {
    USHORT Length;
    USHORT Related;
    USHORT FgBg;
    USHORT TraceOpt;
    PSZ PgmTitle;
    PSZ PgmName;      // the program's full path
    PBYTE PgmInputs;  // its arguments; null or "" for none
    PBYTE TermQ;
    PBYTE Environment;
    USHORT InheritOpt;
    USHORT SessionType;
    PSZ IconFile;
    ULONG PgmHandle;
    USHORT PgmControl;
    USHORT InitXPos;
    USHORT InitYPos;
    USHORT InitXSize;
    USHORT InitYSize;
    USHORT Reserved;
    PSZ ObjectBuffer;  // receives the name of what failed, when something does
    ULONG ObjectBuffLen;
};
#pragma pack(pop)
typedef STARTDATA *PSTARTDATA;

// Starts PgmName with no shell, detached from this program (a new session,
// standard input and output on /dev/null, nobody's child to wait for), in
// the background. A name without '/' is looked for in PATH. PgmInputs must
// be null or empty (arguments are not split). Length must reach at least
// PgmInputs; ObjectBuffer is used when Length covers it. 0 once the program
// runs; otherwise a platform return code: ERROR_FILE_NOT_FOUND 2,
// ERROR_PATH_NOT_FOUND 3, ERROR_ACCESS_DENIED 5 (also a folder or a file
// without the execute right), ERROR_NOT_ENOUGH_MEMORY 8,
// ERROR_INVALID_PARAMETER 87, ERROR_BAD_EXE_FORMAT 193 (no format the system
// runs, or its interpreter is missing), and ObjectBuffer then names the file.
// *pidSession is the new session's id, *ppid the program's process id.
APIRET DosStartSession(PSTARTDATA psd, PULONG pidSession, PPID ppid);
