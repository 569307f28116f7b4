// Puts our drivers in front of the engine's own, and lets MikMod_strerror tell
// why one of them failed.
//
// The program calls the engine's public API by its own names. Every executable that
// links qx_engine is linked with --wrap for the calls below (see core/CMakeLists.txt):
// the linker sends the program's calls to the __wrap_ functions here, which reach the
// engine through __real_. So "register all drivers" registers ours first (numbers 1
// to 3, aliases "dart", "os2", "os2gus") and the engine's own after them; the error
// text for a driver failure names the device and the reason instead of the engine's
// generic text; and the drivers know the playing module, so that they stop mixing at
// its end and let the end play out instead of cutting it.
#include "drivers.h"
#include "drvcommon.h"

extern "C" {
void __real_MikMod_RegisterAllDrivers(void);
int __real_MikMod_Init(const CHAR *cmdline);
int __real_MikMod_Reset(const CHAR *cmdline);
const char *__real_MikMod_strerror(int code);
void __real_Player_Start(MODULE *module);
void __real_Player_Free(MODULE *module);

void __wrap_MikMod_RegisterAllDrivers(void);
int __wrap_MikMod_Init(const CHAR *cmdline);
int __wrap_MikMod_Reset(const CHAR *cmdline);
const char *__wrap_MikMod_strerror(int code);
void __wrap_Player_Start(MODULE *module);
void __wrap_Player_Free(MODULE *module);
}

namespace qxdrv {

void RegisterOurDrivers()
{
    MikMod_RegisterDriver(&qx_drv_pulse);
    MikMod_RegisterDriver(&qx_drv_alsa);
    MikMod_RegisterDriver(&qx_drv_wave);
}

}  // namespace qxdrv

void __wrap_MikMod_RegisterAllDrivers(void)
{
    qxdrv::RegisterOurDrivers();
    __real_MikMod_RegisterAllDrivers();
}

int __wrap_MikMod_Init(const CHAR *cmdline)
{
    qxdrv::ClearFailure();
    return __real_MikMod_Init(cmdline);
}

int __wrap_MikMod_Reset(const CHAR *cmdline)
{
    qxdrv::ClearFailure();
    return __real_MikMod_Reset(cmdline);
}

const char *__wrap_MikMod_strerror(int code)
{
    if (const char *text = qxdrv::FailureText(code))
        return text;
    return __real_MikMod_strerror(code);
}

void __wrap_Player_Start(MODULE *module)
{
    qxdrv::NoteModuleStarted(module);
    __real_Player_Start(module);
}

void __wrap_Player_Free(MODULE *module)
{
    // Locked, so that the player thread is not mixing that module meanwhile.
    MikMod_Lock();
    qxdrv::NoteModuleFreed(module);
    MikMod_Unlock();
    __real_Player_Free(module);
}
