// The profile "Quavix.ini": loading and saving the settings record and the
// engine's mixing variables.
#include "profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "genoptions.h"

extern HAB hab;  // the anchor block, kept by start-up

// ReadINI opens the profile and leaves it open, because WriteINI later writes through the same
// handle.
HINI hINIFile = NULLHANDLE;
SWP swpWinPos;

// Every key is read and written under this application name; changing it would make the settings
// already stored unreachable.
static const CHAR szApp[] = "Quavix";

// Reads a string key; a non-empty value replaces the field with a heap copy
// of its exact length, an empty one leaves the field alone.
static void LoadString(PCSZ pszKey, PSZ *ppszField)
{
    // At most 499 characters of a stored string survive loading.
    CHAR szBuffer[500];

    // The empty default makes a missing key look like an empty one, and both keep the current
    // value.
    PrfQueryProfileString(hINIFile, szApp, pszKey, "", szBuffer, sizeof szBuffer);
    if (szBuffer[0] == '\0')
        return;
    size_t cb = std::strlen(szBuffer) + 1;
    PSZ psz = static_cast<PSZ>(std::malloc(cb));
    if (psz == nullptr)
        return;
    std::memcpy(psz, szBuffer, cb);
    // The old value is freed only once its copy exists, so running out of memory keeps it. The
    // field must therefore hold null or memory from malloc, never a literal.
    std::free(*ppszField);
    *ppszField = psz;
}

// Reads a binary key straight into a field. A missing key leaves the field alone, which is how the
// defaults survive. The size is passed through a local because the call writes the length it found
// back into it.
static void LoadData(PCSZ pszKey, PVOID pField, ULONG cbField)
{
    ULONG cb = cbField;
    PrfQueryProfileData(hINIFile, szApp, pszKey, pField, &cb);
}

static ULONG ulOpenError;  // why ReadINI could not open the profile

void LoadINI(void)
{
    if (!ReadINI())
        ReportINIError();
}

void ReportINIError(void)
{
    CHAR szMsg[64];

    DosBeep(100, 100);
    // The upper half of the error value holds the severity and the lower half the code itself, so
    // 0x00081001 is shown as 1001.
    std::snprintf(szMsg, sizeof szMsg, "Error Opening INI file. Error Code = %x",
                  static_cast<unsigned>(ulOpenError & 0xFFFF));
    // The desktop is both parent and owner, so the box needs no main window.
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szMsg, "Quavix: Error!", 0, MB_OK | MB_SYSTEMMODAL | MB_MOVEABLE);
}

BOOL ReadINI(void)
{
    ULONG ulScratch;
    USHORT usScratch;
    ULONG cb;

    // Defaults come before anything can fail: they are what remains when the profile cannot be
    // opened, and what each loader below leaves in place for a missing key.
    SetDefaultOptions();
    std::memset(&swpWinPos, 0, sizeof swpWinPos);

    hINIFile = PrfOpenProfile(hab, "Quavix.ini");
    if (hINIFile == NULLHANDLE) {
        // Fetched at once, since a later failing call would replace the error; ReportINIError
        // shows it afterwards.
        ulOpenError = WinGetLastError(hab);
        return FALSE;
    }

    LoadData("WinPos", &swpWinPos, sizeof swpWinPos);

    LoadString("ExtMixer", &GenOptions.ExtMixer);
    LoadString("ExtMixerTask", &GenOptions.ExtMixerTask);
    LoadString("DefaultPath", &GenOptions.DefaultPath);

    // The sizes here are part of the profile's format. Each must equal the width of its field and
    // the size WriteINI uses for the same key.
    LoadData("NewAction", &GenOptions.NewAction, 4);
    LoadData("AutoPlay", &GenOptions.AutoPlay, 4);
    LoadData("ConfirmDel", &GenOptions.ConfirmDel, 4);
    LoadData("BMP_BackGround", &GenOptions.BMP_BackGround, 4);
    LoadData("MiniView", &GenOptions.MiniView, 4);
    LoadData("ScrollingText", &GenOptions.ScrollingText, 4);
    LoadData("QueueLooping", &GenOptions.QueueLooping, 4);
    LoadData("AutoClearQueue", &GenOptions.AutoClearQueue, 4);
    LoadData("Minimized", &GenOptions.Minimized, 4);

    // Only 16 bits are stored; the high half stays 0 from the defaults.
    usScratch = 0;
    cb = 2;
    if (PrfQueryProfileData(hINIFile, szApp, "RandomizeQue", &usScratch, &cb))
        GenOptions.RandomizeQue = usScratch;
    LoadData("MikMod_Mode", &md_mode, 2);

    LoadData("DisIntLoops", &GenOptions.DisIntLoops, 4);
    LoadData("UseTimeCritical", &GenOptions.UseTimeCritical, 4);
    LoadData("ShareDevice", &GenOptions.ShareDevice, 4);

    // WriteINI stores this value as a single byte, but up to four are accepted here. The scratch
    // is zeroed first because a one-byte key fills only its lowest byte: a stored 80 reads back as
    // 0x00000050, and the mask keeps 80.
    ulScratch = 0;
    cb = sizeof ulScratch;
    if (PrfQueryProfileData(hINIFile, szApp, "PanningSep", &ulScratch, &cb))
        md_pansep = static_cast<UBYTE>(ulScratch & 0xFF);
    ulScratch = 0;
    cb = sizeof ulScratch;
    if (PrfQueryProfileData(hINIFile, szApp, "Reverb", &ulScratch, &cb))
        md_reverb = static_cast<UBYTE>(ulScratch & 0xFF);

    LoadData("OS/2-Device", &GenOptions.OS2Device, 2);
    LoadData("Frequency", &md_mixfreq, 2);
    LoadData("BuffSize", &GenOptions.BuffSize, 2);

    // Read through a scratch variable, so md_device changes only when the key was really there.
    usScratch = 0;
    cb = 2;
    if (PrfQueryProfileData(hINIFile, szApp, "QXDriver", &usScratch, &cb))
        md_device = usScratch;

    ulScratch = 0;
    cb = sizeof ulScratch;
    if (PrfQueryProfileData(hINIFile, szApp, "Volume", &ulScratch, &cb))
        md_volume = static_cast<UBYTE>(ulScratch & 0xFF);
    return TRUE;
}

void (*pfnSettingsSaved)(void) = nullptr;

static void WriteINI(void);

// The callback runs after the write, so it finds the profile already up to date.
void SaveINI(void)
{
    WriteINI();
    if (pfnSettingsSaved)
        pfnSettingsSaved();
}

static void WriteINI(void)
{
    USHORT usRandomize;

    // Without an open profile the settings live only in memory for this run.
    if (hINIFile == NULLHANDLE)
        return;

    // One replacement of the file for all keys: a crash never leaves some.
    PrfBeginUpdate(hINIFile);
    // An emptied string does not come back as empty: LoadString treats it like a missing key, so
    // the next start uses the value SetDefaultOptions gives.
    PrfWriteProfileString(hINIFile, szApp, "ExtMixer", GenOptions.ExtMixer);
    PrfWriteProfileString(hINIFile, szApp, "ExtMixerTask", GenOptions.ExtMixerTask);
    PrfWriteProfileString(hINIFile, szApp, "DefaultPath", GenOptions.DefaultPath);

    PrfWriteProfileData(hINIFile, szApp, "NewAction", &GenOptions.NewAction, 4);
    PrfWriteProfileData(hINIFile, szApp, "AutoPlay", &GenOptions.AutoPlay, 4);
    PrfWriteProfileData(hINIFile, szApp, "ConfirmDel", &GenOptions.ConfirmDel, 4);
    PrfWriteProfileData(hINIFile, szApp, "BMP_BackGround", &GenOptions.BMP_BackGround, 4);
    PrfWriteProfileData(hINIFile, szApp, "MiniView", &GenOptions.MiniView, 4);
    PrfWriteProfileData(hINIFile, szApp, "ScrollingText", &GenOptions.ScrollingText, 4);
    PrfWriteProfileData(hINIFile, szApp, "QueueLooping", &GenOptions.QueueLooping, 4);
    PrfWriteProfileData(hINIFile, szApp, "AutoClearQueue", &GenOptions.AutoClearQueue, 4);
    PrfWriteProfileData(hINIFile, szApp, "Minimized", &GenOptions.Minimized, 4);
    // Only the low half is kept, matching the 16-bit read in ReadINI. Copying it to its own
    // variable avoids depending on which bytes of the wider field come first.
    usRandomize = static_cast<USHORT>(GenOptions.RandomizeQue & 0xFFFF);
    PrfWriteProfileData(hINIFile, szApp, "RandomizeQue", &usRandomize, 2);
    PrfWriteProfileData(hINIFile, szApp, "MikMod_Mode", &md_mode, 2);
    PrfWriteProfileData(hINIFile, szApp, "DisIntLoops", &GenOptions.DisIntLoops, 4);
    PrfWriteProfileData(hINIFile, szApp, "UseTimeCritical", &GenOptions.UseTimeCritical, 4);
    PrfWriteProfileData(hINIFile, szApp, "ShareDevice", &GenOptions.ShareDevice, 4);
    // One byte each for the panning, reverb and volume keys, the width of the engine's variables;
    // ReadINI widens them through its zeroed scratch.
    PrfWriteProfileData(hINIFile, szApp, "PanningSep", &md_pansep, 1);
    PrfWriteProfileData(hINIFile, szApp, "Reverb", &md_reverb, 1);
    PrfWriteProfileData(hINIFile, szApp, "OS/2-Device", &GenOptions.OS2Device, 2);
    PrfWriteProfileData(hINIFile, szApp, "Frequency", &md_mixfreq, 2);
    PrfWriteProfileData(hINIFile, szApp, "BuffSize", &GenOptions.BuffSize, 2);
    PrfWriteProfileData(hINIFile, szApp, "QXDriver", &md_device, 2);
    PrfWriteProfileData(hINIFile, szApp, "Volume", &md_volume, 1);
    // Closes the update begun above. A return added between the two calls would leave the update
    // open.
    PrfEndUpdate(hINIFile);
}
