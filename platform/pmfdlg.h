// The standard file dialog: picking files to open, or a name to save under.
#pragma once

// The longest path the system takes, its terminating zero included.
#define CCHMAXPATH 4096

// Dialog flags (FILEDLG.fl).
#define FDS_CENTER 0x0001u         // centred on the owner
#define FDS_OPEN_DIALOG 0x0100u    // pick existing files (also without either kind)
#define FDS_SAVEAS_DIALOG 0x0200u  // pick a name to save under
#define FDS_MULTIPLESEL 0x0400u    // with FDS_OPEN_DIALOG: several files at once

// Why the dialog could not be shown (FILEDLG.lSRC).
#define FDS_SUCCESSFUL 0
#define FDS_ERR_INVALID_PARAMETERS 1  // a wrong cbSize, or FDS_MULTIPLESEL on a save dialog
#define FDS_ERR_NO_TOOLKIT 2          // the caller's thread runs no windows
#define FDS_ERR_PATH_TOO_LONG 3       // no picked name fits in CCHMAXPATH, or no memory for the list

struct FILEDLG {
    ULONG cbSize;  // sizeof(FILEDLG)
    ULONG fl;      // FDS_ flags
    ULONG ulUser;
    LONG lReturn;           // out: DID_OK or DID_CANCEL
    LONG lSRC;              // out: FDS_SUCCESSFUL or an FDS_ERR_ code
    PCSZ pszTitle;          // null: the toolkit's own title
    PCSZ pszOKButton;       // null: the toolkit's own text
    PFNWP pfnDlgProc;       // not used
    PCSZ pszIType;          // not used
    PCSZ *papszITypeList;   // not used
    PCSZ pszIDrive;         // not used
    PCSZ *papszIDriveList;  // not used
    HMODULE hMod;           // not used
    // In: a mask of patterns separated by ';' ("*.XM;*.MOD;"), matched
    // without regard to letter case, or the name offered (a name without '*'
    // or '?'). Out: the absolute path of the file picked, with FDS_MULTIPLESEL
    // the first of them.
    CHAR szFullFile[CCHMAXPATH];
    PSZ *papszFQFilename;  // out, with FDS_MULTIPLESEL: the absolute paths picked
    ULONG ulFQFCount;      // out: how many papszFQFilename holds
    USHORT usDlgId;        // not used
    SHORT x;               // not used
    SHORT y;               // not used
    SHORT sEAType;         // not used
};
typedef FILEDLG *PFILEDLG;

// Shows the dialog modal to hwndOwner (hwndParent is not used), opening in
// the process's current directory, and returns once it is closed: the
// dialog's window handle, or 0 when it could not be shown (lSRC says why).
// Names the toolkit gives that do not fit in szFullFile are left out.
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);
// Frees a papszFQFilename list (null is no list); FALSE for anything else.
BOOL WinFreeFileDlgList(PSZ *papszFQFilename);
