// The settings record, its defaults and the engine's driver parameter text.
#pragma once

#include "pm.h"

// Flags hold 0 or 1. The three strings are heap blocks (malloc) of their
// exact length; whoever changes one reallocates it with realloc.
struct GENOPTIONS {
    LONG NewAction;  // 0 replace the queue, 1 append, 2 insert
    LONG AutoPlay;
    LONG ConfirmDel;
    LONG BMP_BackGround;
    LONG MiniView;
    LONG Minimized;
    LONG ScrollingText;
    LONG QueueLooping;
    LONG AutoClearQueue;
    LONG RandomizeQue;  // only its low 16 bits are stored
    LONG DisIntLoops;
    LONG UseTimeCritical;
    LONG ShareDevice;
    SHORT OS2Device;  // index into the player page's device list
    SHORT BuffSize;   // audio buffer size as a power-of-two exponent
    PSZ ExtMixer;     // null or empty: no mixer configured
    PSZ ExtMixerTask;
    PSZ DefaultPath;  // never null once the defaults are set
};

extern GENOPTIONS GenOptions;

// "device=%d,share=%s,buffer=%d"; the longest possible text is 35 characters.
#define CCH_DRVCMDS 40
extern CHAR szDrvCmds[CCH_DRVCMDS];

// Sets every field of GenOptions and md_mode, md_device, md_mixfreq and
// md_reverb to their defaults; md_pansep and md_volume keep their values.
// DefaultPath becomes the user's home directory.
void SetDefaultOptions(void);

// Rebuilds szDrvCmds from OS2Device, ShareDevice and BuffSize.
void FormatDrvCmds(void);
