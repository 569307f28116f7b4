// Control-program services: threads and priorities, sleeping, beeping,
// file deletion, the last error of the window system.
#pragma once

#include <atomic>

// Return codes of the file calls, as the program tests them.
#define NO_ERROR 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_TOO_MANY_THREADS 164u
#define ERROR_INVALID_THREADID 309u
#define ERROR_FILENAME_EXCED_RANGE 206u

typedef ULONG TID;
typedef void (*PFNTHREAD)(PVOID pArg);

// Thread priority scopes and classes.
#define PRTYS_PROCESS 0u
#define PRTYS_PROCESSTREE 1u
#define PRTYS_THREAD 2u
#define PRTYC_NOCHANGE 0u
#define PRTYC_IDLETIME 1u
#define PRTYC_REGULAR 2u
#define PRTYC_TIMECRITICAL 3u
#define PRTYC_FOREGROUNDSERVER 4u

// Starts pfn(pArg) on a new thread with at least cbStack bytes of stack; *ptid
// gets its id (never 0). flags: 0 runs it at once. Threads that have ended are
// cleaned up by the next creation or by DosWaitThread.
// *ptid is written before the new thread runs, so a thread that clears it
// when it ends can never be overwritten by its own creation.
APIRET DosCreateThread(TID *ptid, PFNTHREAD pfn, PVOID pArg, ULONG flags, ULONG cbStack);
// The same for an id that another thread clears while this one reads it.
APIRET DosCreateThread(std::atomic<TID> *ptid, PFNTHREAD pfn, PVOID pArg, ULONG flags, ULONG cbStack);
// DosWaitThread's option: wait until the thread is gone.
#define DCWW_WAIT 0u
// Returns once the thread *ptid is gone from the process (not just done with
// its procedure); ERROR_INVALID_THREADID for an id that no running or
// unreaped thread has.
APIRET DosWaitThread(TID *ptid, ULONG option);
// Sets the calling thread's priority (scope PRTYS_THREAD, id 0 = self).
APIRET DosSetPriority(ULONG scope, ULONG prtyClass, LONG delta, ULONG id);
APIRET DosSleep(ULONG msec);
APIRET DosBeep(ULONG freq, ULONG msec);
APIRET DosDelete(PCSZ pszFile);
// Moves the file to the user's Trash (the freedesktop one); where its
// filesystem has none, or none can be made, deletes it as DosDelete does.
// The errors are DosDelete's; a folder is never moved.
APIRET DosTrash(PCSZ pszFile);

ULONG WinGetLastError(HAB hab);

// Shared memory: one named block that a running copy publishes and later
// copies find, and unnamed giveable blocks that carry a message's text to it.
typedef ULONG PID;

#define PAG_READ 0x0001u
#define PAG_WRITE 0x0002u
#define PAG_COMMIT 0x0100u
#define OBJ_GIVEABLE 0x1000u

#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123u
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183u
#endif
#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487u
#endif

// Finds the named block ("\sharemem\NAME", NAME of letters, digits and '_')
// of a running copy of this user. 0: *ppb is a 1024-byte local view whose
// first word is a handle standing for that copy's published window (the call
// waits up to 3 s for it to be published). ERROR_FILE_NOT_FOUND: no copy runs,
// and this process now holds the name, so the next DosAllocSharedMem of it
// succeeds even against a copy started at the same moment. ERROR_ACCESS_DENIED:
// the user's private rendezvous folder is missing and cannot be made, or is
// not private to the user. Free the view with DosFreeMem.
APIRET DosGetNamedSharedMem(PVOID *ppb, PCSZ pszName, ULONG flags);
// pszName given: the named block, cb bytes zeroed, fails with
// ERROR_ALREADY_EXISTS while another live copy holds the name; later copies
// reach the window whose handle is stored in its first word.
// pszName null with OBJ_GIVEABLE: plain memory that WinSendMsg to another
// copy's window carries across as text (up to its first zero byte).
APIRET DosAllocSharedMem(PVOID *ppb, PCSZ pszName, ULONG cb, ULONG flags);
// Lets process pid use a giveable block; nothing to do beyond checking it.
APIRET DosGiveSharedMem(PVOID pb, PID pid, ULONG flags);
// Frees a block of either kind; freeing the named block gives the name up.
APIRET DosFreeMem(PVOID pb);

// The current directory: one for the process, shared by its threads.
// Changes it to pszDir (absolute, or relative to the current one);
// ERROR_PATH_NOT_FOUND when there is no such folder (also for ""),
// ERROR_ACCESS_DENIED when it may not be entered.
APIRET DosSetCurrentDir(PCSZ pszDir);
// Copies the absolute path of the current directory (starting with '/') into
// pszBuf; ulDrive must be 0 (the current drive, the only one there is).
// ERROR_BUFFER_OVERFLOW, with *pcbBuf set to the size needed, when the path
// and its terminating zero do not fit in *pcbBuf bytes.
APIRET DosQueryCurrentDir(ULONG ulDrive, PSZ pszBuf, ULONG *pcbBuf);

// Replaces the whole file pszPath with cbData bytes: they go to a temporary
// file beside it, flushed to disk and renamed over it, so the file is at
// every moment the old one or the new one, and nothing is left behind when
// the write fails. A symbolic link is followed and kept. An existing file
// keeps its mode (and owner where allowed); a new one gets ulNewMode less
// the umask. Errors: ERROR_PATH_NOT_FOUND (no such folder),
// ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_FILENAME_EXCED_RANGE, ...
APIRET DosReplaceFile(PCSZ pszPath, const void *pData, ULONG cbData, ULONG ulNewMode);

// DosQueryPathInfo's level: the fully qualified name of a path.
#define FIL_QUERYFULLNAME 1u
// Copies the absolute form of pszPath (relative to the current directory,
// without "." steps or doubled '/'; links are not resolved) into pInfoBuf.
// ERROR_BUFFER_OVERFLOW when it does not fit in cbInfoBuf bytes with its
// terminating zero; ERROR_PATH_NOT_FOUND when the current directory has no
// path (it was deleted).
APIRET DosQueryPathInfo(PCSZ pszPath, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);
