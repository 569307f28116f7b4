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
