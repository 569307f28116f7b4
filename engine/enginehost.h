// What the program can ask of its engine host beyond the engine's own calls.
#pragma once

#include "engine.h"

// TRUE once after the host died, or was stopped for hanging, in the middle of
// a song or before it could start it: that song ended early, not by itself.
// pszDevice (cbDevice bytes) receives why the audio device went away when
// that is what ended it, else "".
BOOL QXEngineLostWhilePlaying(CHAR *pszDevice, ULONG cbDevice);

// The process id of the host that plays songs, 0 while none runs: for
// measuring it and for tests.
int QXEngineHostPid(void);

// The engine host the program starts, looked for beside the program and in
// ../libexec/quavix/ from it. TRUE with its path in pszPlaces (cbPlaces
// bytes); FALSE when there is none, with the places looked in there, one a
// line, for telling the user.
BOOL QXEngineFindHost(CHAR *pszPlaces, ULONG cbPlaces);

// Starts the playing host ahead of the program's first engine call: it comes
// up (a few milliseconds) while the caller goes on. The first host the
// program needs is the one its front started (qxspawn::kGivenVar), when that
// is a live child of the program with a host's descriptors.
void QXEngineStartHost(void);

// Starts the engine for the program's first song while the program is still
// starting, before its windows exist: the playing host is started and, with
// fStart and a file, initialised with the mixing variables as they stand and
// pszDrvCmds, pszFile loaded and started (its module's loop set to fLoop).
// Returns as soon as that work holds the engine; it goes on beside the
// caller, and the program's next engine call waits for it. The program's own
// calls for that song (MikMod_Init with the same variables and text,
// Player_Load of the same file with 128 channels, not curious, Player_Start of
// its module with the same loop) find them done, and their failures as they
// were; a call that asks for something else first stops and frees what was
// started early.
void QXEngineStartEarly(const CHAR *pszDrvCmds, const CHAR *pszFile, BOOL fStart, BOOL fLoop);
