// The settings record, its defaults and the engine's driver parameter text.
#include "genoptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"

GENOPTIONS GenOptions;
CHAR szDrvCmds[CCH_DRVCMDS];

// Replaces a record string with a heap copy of its exact length.
static void SetOption(PSZ *ppsz, PCSZ pszText)
{
    std::free(*ppsz);
    *ppsz = nullptr;
    if (pszText == nullptr)
        return;
    size_t cb = std::strlen(pszText) + 1;
    *ppsz = static_cast<PSZ>(std::malloc(cb));
    if (*ppsz != nullptr)
        std::memcpy(*ppsz, pszText, cb);
}

void SetDefaultOptions(void)
{
    CHAR szHome[500];

    GenOptions.NewAction = 1;
    GenOptions.AutoPlay = 1;
    GenOptions.ConfirmDel = 1;
    GenOptions.BMP_BackGround = 1;
    GenOptions.MiniView = 0;
    GenOptions.Minimized = 0;
    GenOptions.ScrollingText = 1;
    GenOptions.QueueLooping = 0;
    GenOptions.AutoClearQueue = 1;
    GenOptions.RandomizeQue = 0;
    GenOptions.DisIntLoops = 0;
    GenOptions.UseTimeCritical = 0;
    GenOptions.ShareDevice = 0;
    GenOptions.OS2Device = 0;
    GenOptions.BuffSize = 13;
    SetOption(&GenOptions.ExtMixer, nullptr);
    SetOption(&GenOptions.ExtMixerTask, nullptr);
    // The home directory stands for the root of the boot drive; a home too
    // long for the profile's strings would be cut there, so take the root.
    if (DosQueryHomeDir(szHome, sizeof szHome) != NO_ERROR)
        std::strcpy(szHome, "/");
    SetOption(&GenOptions.DefaultPath, szHome);

    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    md_device = 1;
    md_mixfreq = 44100;
    md_reverb = 0;
}

void FormatDrvCmds(void)
{
    std::snprintf(szDrvCmds, sizeof szDrvCmds, "device=%d,share=%s,buffer=%d", GenOptions.OS2Device,
                  GenOptions.ShareDevice != 0 ? "Y" : "N", GenOptions.BuffSize);
}
