// The Player page of the settings notebook: the engine's mixing settings,
// the audio driver, its device and buffer, and two playback options. It
// commits once, when the notebook closes.
#include <cstdio>
#include <cstdlib>

#include "settings.h"

#include "engine.h"
#include "genoptions.h"
#include "player.h"
#include "resid.h"

static PCSZ apszBuffSize[] = {"4 kb", "8 kb", "16 kb", "32 kb", "64 kb", "128 kb", "256 kb", "512 kb"};
static const LONG cBuffSizes = sizeof apszBuffSize / sizeof apszBuffSize[0];

// The driver list's entries and the aliases the engine knows them by; the
// third is our wave file writer.
static PCSZ apszDriver[] = {"Dart", "MMPM/2", "Wave File Writer"};
static PCSZ apszDriverAlias[] = {"dart", "os2", "os2gus"};

// The frequency spin button's limits lie one beyond 5000 and 44100 Hz, so
// that an arrow past either end is seen and wraps to the other.
#define FREQ_LOW 4999
#define FREQ_HIGH 44101
#define FREQ_STEP 1955

static BOOL Checked(HWND hwnd, ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID)) == 1;
}

static void SetCheck(HWND hwnd, ULONG id, BOOL fCheck)
{
    WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(fCheck ? 1 : 0), MPVOID);
}

static void Enable(HWND hwnd, ULONG id, BOOL fEnable) { WinEnableWindow(WinWindowFromID(hwnd, id), fEnable); }

// The value (numeric) or index (texts) a spin button shows; -1 for a spin
// button without texts.
static LONG SpinValue(HWND hwnd, ULONG id)
{
    LONG lValue = -1;
    if (!WinSendDlgItemMsg(hwnd, id, SPBM_QUERYVALUE, MPFROMP(&lValue), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE)))
        return -1;
    return lValue;
}

static void SetSpin(HWND hwnd, ULONG id, LONG lValue)
{
    WinSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(static_cast<ULONG>(lValue)), MPVOID);
}

static LONG Selection(HWND hwnd, ULONG id)
{
    return static_cast<SHORT>(SHORT1FROMMR(
        WinSendDlgItemMsg(hwnd, id, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID)));
}

// The buffer index BuffSize stands for: 16 kb for a size the page does not offer.
static LONG BuffIndex(void)
{
    return GenOptions.BuffSize >= 12 && GenOptions.BuffSize <= 19 ? GenOptions.BuffSize - 12 : 2;
}

// Gives the buffer-size spin button the first cSizes texts, and shows the
// size it showed before, or the largest of them when that one is gone.
static void OfferBuffSizes(HWND hwnd, LONG cSizes, LONG lIndex)
{
    WinSendDlgItemMsg(hwnd, IDC_PLAY_BUFFER, SPBM_SETARRAY, cSizes ? MPFROMP(apszBuffSize) : MPVOID,
                      MPFROMLONG(static_cast<ULONG>(cSizes)));
    if (cSizes == 0)
        return;
    if (lIndex < 0)
        lIndex = BuffIndex();
    SetSpin(hwnd, IDC_PLAY_BUFFER, lIndex < cSizes ? lIndex : cSizes - 1);
}

// The number of waveform-audio devices; 0 when the query fails.
static LONG DeviceCount(void)
{
    CHAR szReturn[200] = "";
    MCI_SYSINFO_PARMS parms{};
    parms.usDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
    parms.pszReturn = szReturn;
    parms.ulRetSize = sizeof szReturn;
    if (mciSendCommand(0, MCI_SYSINFO, MCI_SYSINFO_QUANTITY | MCI_WAIT, &parms, 0) != MCIERR_SUCCESS)
        return 0;
    szReturn[sizeof szReturn - 1] = 0;
    const long n = strtol(szReturn, nullptr, 10);
    // OS2Device holds the index in 16 bits.
    return n < 0 ? 0 : n > 32766 ? 32766 : n;
}

static void Init(HWND hwnd)
{
    LONG cSizes = md_device == 1 ? 4 : md_device == 3 ? 0 : cBuffSizes;
    if (md_device == 3)
        Enable(hwnd, IDC_PLAY_BUFFER, FALSE);
    WinSendDlgItemMsg(hwnd, IDC_PLAY_PANSEP, SPBM_SETLIMITS, MPFROMLONG(128), MPFROMLONG(0));
    WinSendDlgItemMsg(hwnd, IDC_PLAY_REVERB, SPBM_SETLIMITS, MPFROMLONG(15), MPFROMLONG(0));
    WinSendDlgItemMsg(hwnd, IDC_PLAY_FREQ, SPBM_SETLIMITS, MPFROMLONG(FREQ_HIGH), MPFROMLONG(FREQ_LOW));
    WinSendDlgItemMsg(hwnd, IDC_PLAY_BUFFER, SPBM_SETARRAY, cSizes ? MPFROMP(apszBuffSize) : MPVOID,
                      MPFROMLONG(static_cast<ULONG>(cSizes)));
    for (PCSZ pszDriver : apszDriver)
        WinSendDlgItemMsg(hwnd, IDC_PLAY_DRIVER, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                          MPFROMP(pszDriver));

    const LONG cDevices = DeviceCount();
    for (LONG i = 0; i <= cDevices; ++i) {
        CHAR szDevice[20];
        snprintf(szDevice, sizeof szDevice, "Device %d", static_cast<int>(i));
        WinSendDlgItemMsg(hwnd, IDC_PLAY_DEVICE, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                          MPFROMP(szDevice));
    }
    WinSendDlgItemMsg(hwnd, IDC_PLAY_DEVICE, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));

    SetSpin(hwnd, IDC_PLAY_PANSEP, md_pansep);
    SetSpin(hwnd, IDC_PLAY_REVERB, md_reverb);
    // A stored rate the arrows cannot reach shows as the nearest one they
    // can, never as one of the wrap-around sentinels.
    LONG lFreq = md_mixfreq;
    SetSpin(hwnd, IDC_PLAY_FREQ, lFreq < FREQ_LOW + 1 ? FREQ_LOW + 1 : lFreq > FREQ_HIGH - 1 ? FREQ_HIGH - 1 : lFreq);

    SetCheck(hwnd, IDC_PLAY_8BIT, (md_mode & DMODE_16BITS) == 0);
    SetCheck(hwnd, IDC_PLAY_HQMIXER, (md_mode & DMODE_HQMIXER) != 0);
    if (md_mode & DMODE_HQMIXER)
        Enable(hwnd, IDC_PLAY_INTERP, FALSE);
    SetCheck(hwnd, IDC_PLAY_MONO, (md_mode & DMODE_STEREO) == 0);
    SetCheck(hwnd, IDC_PLAY_SURROUND, (md_mode & DMODE_SURROUND) != 0);
    SetCheck(hwnd, IDC_PLAY_INTERP, (md_mode & DMODE_INTERP) != 0);
    SetCheck(hwnd, IDC_PLAY_REVERSE, (md_mode & DMODE_REVERSE) != 0);
    // The mixer cannot change under a song that plays.
    if (Player_Active())
        Enable(hwnd, IDC_PLAY_HQMIXER, FALSE);

    if (md_device >= 1 && md_device <= 3)
        WinSendDlgItemMsg(hwnd, IDC_PLAY_DRIVER, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(md_device - 1)),
                          MPFROMLONG(TRUE));
    if (cSizes)
        SetSpin(hwnd, IDC_PLAY_BUFFER, BuffIndex() < cSizes ? BuffIndex() : cSizes - 1);
    // A device the system no longer has leaves the first entry selected.
    if (GenOptions.OS2Device >= 0 && GenOptions.OS2Device <= cDevices)
        WinSendDlgItemMsg(hwnd, IDC_PLAY_DEVICE, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(GenOptions.OS2Device)),
                          MPFROMLONG(TRUE));
    SetCheck(hwnd, IDC_PLAY_NOLOOPS, GenOptions.DisIntLoops == 1);
    SetCheck(hwnd, IDC_PLAY_TIMECRITICAL, GenOptions.UseTimeCritical == 1);
    SetCheck(hwnd, IDC_PLAY_SHARE, GenOptions.ShareDevice == 1);
}

static void Control(HWND hwnd, USHORT id, USHORT usCode)
{
    switch (id) {
    case IDC_PLAY_FREQ: {
        const LONG lFreq = SpinValue(hwnd, IDC_PLAY_FREQ);
        // The spin button has made its own step of 1 already.
        if (usCode == SPBN_UPARROW)
            SetSpin(hwnd, IDC_PLAY_FREQ, lFreq == FREQ_HIGH ? FREQ_LOW + 1 : lFreq + FREQ_STEP - 1);
        else if (usCode == SPBN_DOWNARROW)
            SetSpin(hwnd, IDC_PLAY_FREQ, lFreq == FREQ_LOW ? FREQ_HIGH - 1 : lFreq - (FREQ_STEP - 1));
        break;
    }
    case IDC_PLAY_HQMIXER:
        // The high quality mixer always interpolates.
        if (Checked(hwnd, IDC_PLAY_HQMIXER)) {
            SetCheck(hwnd, IDC_PLAY_INTERP, TRUE);
            Enable(hwnd, IDC_PLAY_INTERP, FALSE);
        } else {
            Enable(hwnd, IDC_PLAY_INTERP, TRUE);
        }
        break;
    case IDC_PLAY_DRIVER:
        if (usCode == CBN_LBSELECT) {
            const LONG lIndex = SpinValue(hwnd, IDC_PLAY_BUFFER);
            const LONG lDriver = Selection(hwnd, IDC_PLAY_DRIVER);
            // The wave file writer has no device buffer.
            const LONG cSizes = lDriver == 0 ? 5 : lDriver == 2 ? 0 : cBuffSizes;
            Enable(hwnd, IDC_PLAY_BUFFER, cSizes != 0);
            OfferBuffSizes(hwnd, cSizes, lIndex);
        }
        break;
    }
}

static UWORD WithBit(UWORD usMode, ULONG ulBit, BOOL fSet)
{
    return static_cast<UWORD>(fSet ? usMode | ulBit : usMode & ~ulBit);
}

static void Commit(HWND hwnd)
{
    md_mixfreq = static_cast<UWORD>(SpinValue(hwnd, IDC_PLAY_FREQ));

    UWORD usMode = md_mode;
    usMode = WithBit(usMode, DMODE_16BITS, !Checked(hwnd, IDC_PLAY_8BIT));
    usMode = WithBit(usMode, DMODE_HQMIXER, Checked(hwnd, IDC_PLAY_HQMIXER));
    usMode = WithBit(usMode, DMODE_STEREO, !Checked(hwnd, IDC_PLAY_MONO));
    usMode = WithBit(usMode, DMODE_SURROUND, Checked(hwnd, IDC_PLAY_SURROUND));
    usMode = WithBit(usMode, DMODE_INTERP, Checked(hwnd, IDC_PLAY_INTERP));
    usMode = WithBit(usMode, DMODE_REVERSE, Checked(hwnd, IDC_PLAY_REVERSE));
    // Every driver we offer mixes in software; without the bit the wave
    // file writer would write silence.
    usMode = WithBit(usMode, DMODE_SOFT_MUSIC, TRUE);
    // The player thread hands these to the song that plays.
    SetEngineMixing(usMode, static_cast<UBYTE>(SpinValue(hwnd, IDC_PLAY_PANSEP)),
                    static_cast<UBYTE>(SpinValue(hwnd, IDC_PLAY_REVERB)));

    const LONG lDriver = Selection(hwnd, IDC_PLAY_DRIVER);
    if (lDriver >= 0 && lDriver <= 2)
        md_device = static_cast<UWORD>(MikMod_DriverFromAlias(apszDriverAlias[lDriver]));
    if (md_device == 0)
        WinMessageBox(HWND_DESKTOP, hwnd, "Selected Driver does not exist in your version of mikmod2.dll.",
                      "Quavix Error!", 0, MB_OK | MB_MOVEABLE);

    const LONG lBuff = SpinValue(hwnd, IDC_PLAY_BUFFER);
    if (lBuff >= 0 && lBuff <= 7)
        GenOptions.BuffSize = static_cast<SHORT>(12 + lBuff);
    GenOptions.OS2Device = static_cast<SHORT>(Selection(hwnd, IDC_PLAY_DEVICE));
    GenOptions.DisIntLoops = Checked(hwnd, IDC_PLAY_NOLOOPS) ? 1 : 0;
    GenOptions.UseTimeCritical = Checked(hwnd, IDC_PLAY_TIMECRITICAL) ? 1 : 0;
    GenOptions.ShareDevice = Checked(hwnd, IDC_PLAY_SHARE) ? 1 : 0;
    FormatDrvCmds();
}

MRESULT fnSetup(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: Init(hwnd); break;
    case WM_CONTROL: Control(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)); break;
    case WM_SAVEAPPLICATION: Commit(hwnd); break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
