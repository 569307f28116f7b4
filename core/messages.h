// The program's own window messages, grouped by the window that receives them.
// Values repeat across receivers: each receiver reads only its own group.
#pragma once

#include "pm.h"

// Main window.
#define WMU_QUEUECMD (WM_USER + 1)      // mp1 argument, mp2 queue command code
#define WMU_SONGENDED (WM_USER + 2)     // the player thread has ended
#define WMU_QUERYBUBBLE (WM_USER + 11)  // mp1 control id; returns its bubble text

// Info zone.
#define IZM_SETTITLE (WM_USER + 2)  // mp1 title or 0 (idle banner), mp2 second text or 0
#define IZM_SETSONGNUM (WM_USER + 3)
#define IZM_SETSONGCOUNT (WM_USER + 4)
#define IZM_SETSTOPPED (WM_USER + 5)
#define IZM_SETSCROLL (WM_USER + 6)
#define IZM_TOGGLEPAUSE (WM_USER + 11)

// Volume control.
#define VCM_SETVOLUME (WM_USER + 2)  // mp1 the engine's volume, 0 to 128

// Queue view (frame and container).
#define QVM_REFRESH (WM_USER + 7)
#define QVM_ADDSONG (WM_USER + 8)  // mp1 new entry, mp2 the entry it follows or 0
#define QVM_REMOVEALL (WM_USER + 9)
#define QVM_QUERYCURSOR (WM_USER + 10)  // returns the cursor entry or null
#define QVM_REMOVESONG (WM_USER + 11)   // mp1 an entry about to leave the queue
#define QVM_TITLES (WM_USER + 12)       // titles read in the background are ready

// Module information window.
#define MIM_UPDATE (WM_USER + 4)
#define MIM_CLEAR (WM_USER + 5)

static_assert(WM_USER == 4096);
static_assert(WMU_QUEUECMD == 4097 && WMU_SONGENDED == 4098 && WMU_QUERYBUBBLE == 4107);
static_assert(IZM_SETTITLE == 4098 && IZM_SETSONGNUM == 4099 && IZM_SETSONGCOUNT == 4100 && IZM_SETSTOPPED == 4101 &&
              IZM_SETSCROLL == 4102 && IZM_TOGGLEPAUSE == 4107);
static_assert(QVM_REFRESH == 4103 && QVM_ADDSONG == 4104 && QVM_REMOVEALL == 4105 && QVM_QUERYCURSOR == 4106);
static_assert(MIM_UPDATE == 4100 && MIM_CLEAR == 4101);
