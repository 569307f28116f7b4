// Our three audio drivers for the module engine, and the engine's calls as the
// host makes them with those drivers in front.
#pragma once

#include <mikmod.h>

#include <cstdint>

extern "C" {
extern MDRIVER qx_drv_pulse;  // alias "dart": PulseAudio
extern MDRIVER qx_drv_alsa;   // alias "os2": ALSA
extern MDRIVER qx_drv_wave;   // alias "os2gus": wave file music.wav
}

namespace qxdrv {

// Registers our drivers, so that they come before any the engine registers itself.
// Registering again changes nothing (the engine ignores a driver it already lists).
void RegisterOurDrivers();

// The engine's calls of the same names, with what our drivers need around them:
// our drivers first (numbers 1 to 3, aliases "dart", "os2", "os2gus"), then the
// engine's own; the reason a driver of ours failed, instead of the engine's
// generic text; and the playing module known to the drivers, so that they stop
// mixing at its end and let the end play out instead of cutting it.
void RegisterAllDrivers();
int Init(const CHAR *params);
int Reset(const CHAR *params);
const char *StrError(int code);
void Start(MODULE *module);
void Free(MODULE *module);

// Why our driver lost its audio device while the engine was initialised (the
// sound server went away, say), or null while it has it: the song that plays
// can no longer be heard. Null again after the next Init or Reset.
const char *DeviceLost();

// What the current driver does beyond the engine's calls (DriverExtras): the
// milliseconds until it wants its next update, or -1 when it does not say;
// holding its output still while the song is paused; playing the volume by
// its output's own control (false: the engine mixes it in, as md_volume).
int NextUpdateMs();
void HoldStill(bool hold);
bool PlayVolume(UBYTE volume);
// The song was moved to another position: what the output has queued from
// the old one is dropped, so that the move is heard (and shown) at once.
void DropQueued();
// Milliseconds of mixed music the output held, not yet heard, at its last
// fill: the song time heard is the time mixed less this.
uint32_t QueuedMs();

}  // namespace qxdrv
