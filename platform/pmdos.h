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

// Starts pfn(pArg) on a new detached thread with at least cbStack bytes of
// stack; *ptid gets its id (never 0). flags: 0 runs it at once.
// *ptid is written before the new thread runs, so a thread that clears it
// when it ends can never be overwritten by its own creation.
APIRET DosCreateThread(TID *ptid, PFNTHREAD pfn, PVOID pArg, ULONG flags, ULONG cbStack);
// The same for an id that another thread clears while this one reads it.
APIRET DosCreateThread(std::atomic<TID> *ptid, PFNTHREAD pfn, PVOID pArg, ULONG flags, ULONG cbStack);
// Sets the calling thread's priority (scope PRTYS_THREAD, id 0 = self).
APIRET DosSetPriority(ULONG scope, ULONG prtyClass, LONG delta, ULONG id);
APIRET DosSleep(ULONG msec);
APIRET DosBeep(ULONG freq, ULONG msec);
APIRET DosDelete(PCSZ pszFile);

ULONG WinGetLastError(HAB hab);
