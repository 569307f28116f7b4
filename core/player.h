// The player thread: plays one loaded module to its end or until stopped.
#pragma once

#include <atomic>
#include <mutex>

#include "pm.h"

extern PVOID SharedHwnd;  // its first 32-bit word is the main window handle
// The module information window, 0 while closed; set on the main thread,
// read by the player thread.
extern std::atomic<HWND> hwndSamples;

inline HWND MainWindowHandle() { return SharedHwnd ? *static_cast<HWND *>(SharedHwnd) : 0; }

void NewSong(PVOID pArg);

// A new thread may not have reached Player_Start when the main thread stops
// the engine and frees the module. Both take this lock: the thread reads the
// module and starts it only while fSongCancelled is clear, and the main thread
// sets it before it stops and frees.
extern std::mutex mtxSongStart;
extern BOOL fSongCancelled;

// md_volume is set on the main thread and read by MikMod_Update on the player
// thread: both access it atomically.
void SetEngineVolume(BYTE bVolume);
// So are the mixing mode, the panning separation and the reverb, which the
// settings change while a song may play.
void SetEngineMixing(USHORT usMode, BYTE bPanSep, BYTE bReverb);

// Player_Stop that also holds back a thread that has not started its song yet.
void StopSong(void);
