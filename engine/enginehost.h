// What the program can ask of its engine host beyond the engine's own calls.
#pragma once

#include "engine.h"

// TRUE once after the host died or was stopped for hanging in the middle of
// a song: that song ended early, not by itself.
BOOL QXEngineLostWhilePlaying(void);

// The process id of the host that plays songs, 0 while none runs: for
// measuring it and for tests.
int QXEngineHostPid(void);
