// The desktop's remote control of a media player (MPRIS 2 on the session
// bus: media keys, sound menus, playerctl). The program registers once with a
// window handle, a command callback and a position callback, and reports its
// state whenever it may have changed; the platform answers the desktop's
// questions from the last report and tells it what changed.
#pragma once

#include "pm.h"

// What the desktop asks of the player, given to the command callback on the
// program's thread, from its message loop, after the desktop has had its
// answer: a command never holds up the bus.
#define MMC_RAISE 1
#define MMC_QUIT 2
#define MMC_PLAYPAUSE 3
#define MMC_PLAY 4
#define MMC_PAUSE 5
#define MMC_STOP 6
#define MMC_NEXT 7
#define MMC_PREVIOUS 8
#define MMC_OPENFILE 9  // pszArg: a local file's full path
#define MMC_VOLUME 10   // ulArg: 0 to 128
#define MMC_LOOP 11     // ulArg: 1 loop the queue, 0 not
#define MMC_SHUFFLE 12  // ulArg: 1 random order, 0 queue order

#define MMS_STOPPED 0
#define MMS_PLAYING 1
#define MMS_PAUSED 2

#define MM_MAXTITLE 256

struct MEDIASTATE {
    ULONG ulStatus;               // MMS_
    ULONG idTrack;                // a new number for every song, 0 for none
    CHAR szTitle[MM_MAXTITLE];    // UTF-8
    CHAR szFile[4096];            // the song's full path, "" for none
    long long llLengthUs;         // the song's length in microseconds, -1 when not known
    ULONG ulVolume;               // 0 to 128
    BOOL fLoop;                   // the queue starts again after its last song
    BOOL fShuffle;                // songs play in random order
    BOOL fCanNext, fCanPrevious;  // the command would change the song
    BOOL fCanPlay, fCanPause;
};
typedef MEDIASTATE *PMEDIASTATE;

typedef void (*PFNMEDIACMD)(HWND hwnd, ULONG ulCmd, ULONG ulArg, PCSZ pszArg);
// The play position of the song in microseconds; asked for on the program's
// thread when the desktop reads it.
typedef long long (*PFNMEDIAPOS)(HWND hwnd);

struct MEDIAREG {
    PCSZ pszName;               // the bus name's last part: org.mpris.MediaPlayer2.<name>
    PCSZ pszIdentity;           // the player's name as users know it
    PCSZ pszDesktopEntry;       // its desktop entry's id, without ".desktop"
    const PCSZ *apszMimeTypes;  // the file types it plays
    ULONG cMimeTypes;
    PFNMEDIACMD pfnCommand;
    PFNMEDIAPOS pfnPosition;
};
typedef MEDIAREG *PMEDIAREG;

// Offers the player on the session bus with the state *pState. FALSE, and
// nothing else happens, without a session bus or when the name cannot be had
// (another player of that name: then it takes the name with ".instance<pid>").
BOOL MediaRegister(HWND hwnd, const MEDIAREG *pReg, const MEDIASTATE *pState);
// The state now; the desktop hears of every property that differs from the
// last report. Nothing without a registration.
void MediaReport(const MEDIASTATE *pState);
// Leaves the bus; the program's end.
void MediaUnregister(void);
