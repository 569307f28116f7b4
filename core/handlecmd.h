// Queue commands and play states: the one place where the queue and playback change.
#pragma once

#include "pm.h"
#include "queue.h"

// Queue command codes (mp2 of WMU_QUEUECMD).
#define QC_ADDFILE 0
#define QC_PLAYINDEX 1
#define QC_INSERTFILE 2
#define QC_APPENDFILE 3
#define QC_MARKDELETE 4
#define QC_STOP 5
#define QC_NEXT 6
#define QC_PREV 7
#define QC_SONGENDED 8
#define QC_PLAYPAUSE 9
#define QC_QUERYCURRENT 10
#define QC_REMOVE 11

// Play states.
#define PS_STOPPED 0
#define PS_CHANGING 1
#define PS_PLAYING 2
#define PS_EMPTY 3

extern USHORT sInited;        // 1 while the engine is initialised
extern std::atomic<TID> tid;  // the player thread, 0 when none runs
extern char *pszDelFile;      // the latest file marked for deletion, or null
extern HWND hwndPopup;        // the main window's popup menu, 0 until loaded
extern HBITMAP hbmpPlay;
extern HBITMAP hbmpPause;

MRESULT HandleCmd(HWND hwnd, MPARAM mpArg, ULONG ulCmd);
// Called after every queue command but QC_QUERYCURRENT: who shows the queue
// or playback outside the main window learns of each change.
extern void (*pfnQueueChanged)(void);

// The random generator behind random play.
void QXSeedRandom(ULONG ulSeed);
ULONG QXRandom(void);

// Deletes the files still marked for deletion; for the end of the program,
// after the engine has stopped.
void DeleteMarkedFiles(HWND hwndOwner);

// The engine's end at the program's end: waits for the engine to go idle,
// frees the last module, then shuts the engine down if it runs.
void EngineExit(void);
