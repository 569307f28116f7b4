// Our three audio drivers for the module engine and their registration.
#pragma once

#include <mikmod.h>

extern "C" {
extern MDRIVER qx_drv_pulse;  // alias "dart": PulseAudio
extern MDRIVER qx_drv_alsa;   // alias "os2": ALSA
extern MDRIVER qx_drv_wave;   // alias "os2gus": wave file music.wav
}

namespace qxdrv {

// Registers our drivers, so that they come before any the engine registers itself.
// Registering again changes nothing (the engine ignores a driver it already lists).
void RegisterOurDrivers();

}  // namespace qxdrv
