// File selection: the file dialog for modules and song lists, the folder it
// opens in, and one queue command or song list load for every file picked.
#include <cstdlib>
#include <cstring>

#include "queueview.h"

#include "genoptions.h"
#include "handlecmd.h"
#include "player.h"
#include "profile.h"
#include "songlist.h"
#include "storedname.h"

static const CHAR szMask[] =
    "*.LST;*.669;*.AMF;*.DSM;*.FAR;*.GDM;*.IMF;*.IT;*.MED;*.MOD;*.MTM;*.S3M;*.STM;*.STX;*.ULT;*.UNI;*.XM;";

// The folder of the last pick, else the home folder.
static void RestoreFolder(void)
{
    CHAR szHome[CCHMAXPATH];

    if (GenOptions.DefaultPath && DosSetCurrentDir(GenOptions.DefaultPath) == NO_ERROR)
        return;
    if (DosQueryHomeDir(szHome, sizeof szHome) == NO_ERROR)
        DosSetCurrentDir(szHome);
}

// DefaultPath becomes the folder of the file, without its closing '/'; the
// root keeps its '/', since an empty text would name no folder at all.
static void RememberFolder(PCSZ pszFile)
{
    PCSZ pszSlash = strrchr(pszFile, '/');
    if (!pszSlash)
        return;
    size_t cch = pszSlash == pszFile ? 1 : static_cast<size_t>(pszSlash - pszFile);
    PSZ psz = static_cast<PSZ>(realloc(GenOptions.DefaultPath, cch + 1));
    if (!psz)
        return;
    memcpy(psz, pszFile, cch);
    psz[cch] = 0;
    GenOptions.DefaultPath = psz;
    SaveINI();
}

static void Dispatch(HWND hwndMain, PCSZ pszPath, ULONG cmd)
{
    CHAR szName[1 + CCHMAXPATH];

    size_t cch = strlen(pszPath);
    if (cch >= CCHMAXPATH)
        return;
    memcpy(BeginStoredName(szName), pszPath, cch + 1);
    if (isSongList(szName))
        LoadLST(hwndMain, szName, cmd);
    else
        HandleCmd(hwndMain, MPFROMP(szName), cmd);
}

BOOL OpenFile(HWND hwnd, ULONG cmd)
{
    FILEDLG fild;

    RestoreFolder();
    memset(&fild, 0, sizeof fild);
    fild.cbSize = sizeof fild;
    fild.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    if (GenOptions.NewAction != 0)
        fild.fl |= FDS_MULTIPLESEL;
    fild.pszTitle = "Select a song";
    strcpy(fild.szFullFile, szMask);
    if (!WinFileDlg(HWND_DESKTOP, hwnd, &fild) || fild.lReturn != DID_OK)
        return TRUE;

    RememberFolder(fild.szFullFile);
    // Follow-up commands and boxes belong to the main window, whichever
    // window owns the dialog.
    HWND hwndMain = MainWindowHandle();
    if (fild.papszFQFilename) {
        for (ULONG i = 0; i < fild.ulFQFCount; i++)
            Dispatch(hwndMain, fild.papszFQFilename[i], cmd);
        WinFreeFileDlgList(fild.papszFQFilename);
    } else {
        Dispatch(hwndMain, fild.szFullFile, cmd);
    }
    return TRUE;
}
