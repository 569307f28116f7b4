// The multimedia system: as much of mciSendCommand as the program asks,
// the number of waveform-audio devices.
#pragma once

#define MCI_SYSINFO 0x0024u
#define MCI_WAIT 0x00000002u
#define MCI_SYSINFO_QUANTITY 0x00000100u
#define MCI_DEVTYPE_WAVEFORM_AUDIO 7u

#define MCIERR_SUCCESS 0u
#define MCIERR_UNSUPPORTED_FUNCTION 5030u
#define MCIERR_INVALID_BUFFER 5040u

struct MCI_SYSINFO_PARMS {
    HWND hwndCallback;
    PSZ pszReturn;    // receives the answer as decimal text
    ULONG ulRetSize;  // its size in bytes
    ULONG ulNumber;
    USHORT usDeviceType;
    USHORT usReserved0;
};
typedef MCI_SYSINFO_PARMS *PMCI_SYSINFO_PARMS;

// MCI_SYSINFO with MCI_SYSINFO_QUANTITY for MCI_DEVTYPE_WAVEFORM_AUDIO: the
// number of audio output devices (the audio server's sinks, else the sound
// cards) as text. 0 on success, an MCIERR_ code for anything else.
ULONG mciSendCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulParam1, PVOID pParam2, USHORT usUserParm);
