// The engine's calls that our drivers need to stand in front of.
#include "drivers.h"
#include "drvcommon.h"

namespace qxdrv {

void RegisterOurDrivers()
{
    MikMod_RegisterDriver(&qx_drv_pulse);
    MikMod_RegisterDriver(&qx_drv_alsa);
    MikMod_RegisterDriver(&qx_drv_wave);
}

void RegisterAllDrivers()
{
    RegisterOurDrivers();
    MikMod_RegisterAllDrivers();
}

int Init(const CHAR *params)
{
    ClearFailure();
    ClearDeviceLost();
    return MikMod_Init(params);
}

int Reset(const CHAR *params)
{
    ClearFailure();
    ClearDeviceLost();
    return MikMod_Reset(params);
}

const char *StrError(int code)
{
    if (const char *text = FailureText(code))
        return text;
    return MikMod_strerror(code);
}

void Start(MODULE *module)
{
    NoteModuleStarted(module);
    WatchWavePasses();
    Player_Start(module);
}

void Free(MODULE *module)
{
    // Locked, so that a driver is not mixing that module meanwhile.
    MikMod_Lock();
    NoteModuleFreed(module);
    MikMod_Unlock();
    Player_Free(module);
}

int NextUpdateMs()
{
    const DriverExtras *x = CurrentDriverExtras();
    return x && x->nextUpdateMs ? x->nextUpdateMs() : -1;
}

void HoldStill(bool hold)
{
    if (const DriverExtras *x = CurrentDriverExtras(); x && x->holdStill)
        x->holdStill(hold);
}

bool PlayVolume(UBYTE volume)
{
    const DriverExtras *x = CurrentDriverExtras();
    if (!x || !x->playVolume)
        return false;
    x->playVolume(volume);
    return true;
}

void DropQueued()
{
    if (const DriverExtras *x = CurrentDriverExtras(); x && x->dropQueued)
        x->dropQueued();
}

uint32_t QueuedMs()
{
    const DriverExtras *x = CurrentDriverExtras();
    return x && x->queuedMs ? x->queuedMs() : 0;
}

}  // namespace qxdrv
