// The play queue: its entry record, the queue globals and the list operations.
#pragma once

#include "engine.h"
#include "pm.h"

struct SONGNODE {
    char *pszFile;          // stored form (storedname.h): '"' and the full path; owned
    const char *pszPlayer;  // not owned; set by the queue view
    ULONG fPlayed;          // random-play mark
    SONGNODE *next;
    SONGNODE *prev;
};
typedef SONGNODE *PSONGNODE;

extern PSONGNODE rootSong;
extern PSONGNODE curSong;
extern PSONGNODE nextSong;
extern ULONG playState;
extern ULONG usSongCount;
extern ULONG usSongNum;
extern MODULE *pModule;

extern HWND hwndQueView;  // 0 while the queue view is closed

// Both copy the name. FALSE when memory ran out: the queue is as it was and
// the view is told nothing.
BOOL SLAppend(PCSZ pszName);
BOOL SLInsert(PCSZ pszName, PSONGNODE pAnchor);
void SLDeleteAll(void);
// Takes one entry out of the list and frees it; an open queue view drops
// its row first.
void SLUnlink(PSONGNODE pEntry);
PSONGNODE SLLast(void);

// The text after the last '/' of a path or stored name; points into it.
PCSZ FNOnly(PCSZ pszPath);

// Queues dropped files: sends hwndMain QC_ADDFILE for each item in drag order
// (only the first when NewAction is 0). An item whose folder and name do not
// fit a path is left out, so no cut name is ever queued.
void QueueDroppedFiles(HWND hwndMain, PDRAGINFO pInfo);
