// The profile "Quavix.ini": loading and saving the settings record and the
// engine's mixing variables.
#pragma once

#include "pm.h"

extern HINI hINIFile;  // the open profile; 0 while none is open
extern SWP swpWinPos;  // the main window's position, from the key "WinPos"

// Sets the defaults, opens the profile in the current directory and reads
// every key; on failure it beeps, shows a box and goes on with the defaults.
void LoadINI(void);
// LoadINI in two halves: the reading, which shows nothing and so may come
// before the window system (FALSE when the profile could not be opened), and
// the beep and box that tell why.
BOOL ReadINI(void);
void ReportINIError(void);
// Writes every setting but "WinPos" to the open profile; nothing when none is.
void SaveINI(void);
// Called after every SaveINI, also without a profile: the settings changed.
extern void (*pfnSettingsSaved)(void);
