// Song list files: one absolute path a line, written with CR LF, read with
// CR LF or LF.
#include "songlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "genoptions.h"
#include "handlecmd.h"
#include "storedname.h"

static BOOL EndsWithNoCase(PCSZ pszName, size_t cch, PCSZ pszEnd)
{
    for (size_t i = 0; i < 4; i++) {
        char c = pszName[cch - 4 + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != pszEnd[i])
            return FALSE;
    }
    return TRUE;
}

BOOL isSongList(PCSZ pszName)
{
    size_t cch = strlen(pszName);
    if (cch < 4)
        return FALSE;
    return EndsWithNoCase(pszName, cch, ".lst") || EndsWithNoCase(pszName, cch, ".acl");
}

// A song list being read, a block at a time.
struct LISTREADER {
    FILE *pFile;
    size_t cb;  // bytes in ab
    size_t at;  // the next byte to take
    char ab[65536];
    // The stored form of the line: the mark, the path, and room for the CR
    // of a CR LF.
    char szLine[1 + CCHMAXPATH + 1];
};

// Reads one line into pszPath (room for CCHMAXPATH + 1 bytes) without its
// line end. FALSE at the end of the file, and for a line that is no path:
// one that does not start with '/', holds a zero byte or is too long for a
// path (a path is never queued cut short). *pfLast is set when the line
// ended the file.
static BOOL ReadPathLine(LISTREADER *pr, char *pszPath, BOOL *pfLast)
{
    size_t cch = 0;
    *pfLast = FALSE;
    for (;;) {
        if (pr->at == pr->cb) {
            pr->cb = fread(pr->ab, 1, sizeof pr->ab, pr->pFile);
            pr->at = 0;
            if (pr->cb == 0) {
                *pfLast = TRUE;
                break;
            }
        }
        const char *pStart = pr->ab + pr->at;
        size_t cbLeft = pr->cb - pr->at;
        const char *pLf = static_cast<const char *>(memchr(pStart, '\n', cbLeft));
        size_t cbSpan = pLf ? static_cast<size_t>(pLf - pStart) : cbLeft;
        // One more than a path's length, for the CR.
        if (cch + cbSpan > CCHMAXPATH || memchr(pStart, 0, cbSpan))
            return FALSE;
        memcpy(pszPath + cch, pStart, cbSpan);
        cch += cbSpan;
        pr->at += pLf ? cbSpan + 1 : cbSpan;
        if (pLf)
            break;
    }
    if (cch > 0 && pszPath[cch - 1] == '\r')
        cch--;
    if (cch == 0 || cch >= CCHMAXPATH || pszPath[0] != '/')
        return FALSE;
    pszPath[cch] = 0;
    return TRUE;
}

void LoadLST(HWND hwnd, PCSZ pszStoredName, ULONG cmd)
{
    (void)cmd;
    LISTREADER *pr = static_cast<LISTREADER *>(malloc(sizeof(LISTREADER)));
    if (!pr)
        return;
    pr->pFile = fopen(StoredPath(pszStoredName), "rb");
    if (pr->pFile) {
        pr->cb = pr->at = 0;
        ULONG ulCmd = GenOptions.NewAction == 2 ? QC_INSERTFILE : QC_APPENDFILE;
        char *pszPath = BeginStoredName(pr->szLine);
        BOOL fLast = FALSE;
        while (!fLast && ReadPathLine(pr, pszPath, &fLast))
            HandleCmd(hwnd, MPFROMP(pr->szLine), ulCmd);
        fclose(pr->pFile);
    }
    free(pr);
}

static PCSZ ReasonOf(APIRET rc, char *pszBuf, size_t cbBuf)
{
    switch (rc) {
    case ERROR_DISK_FULL: return "The disk is full";
    case ERROR_ACCESS_DENIED: return "Writing there is not allowed";
    case ERROR_PATH_NOT_FOUND: return "The folder does not exist";
    case ERROR_FILENAME_EXCED_RANGE: return "The name is too long";
    case ERROR_NOT_ENOUGH_MEMORY: return "There is not enough memory";
    default: snprintf(pszBuf, cbBuf, "Error %lu", static_cast<unsigned long>(rc)); return pszBuf;
    }
}

// The lines of the queue from pFirst on; null when memory ran out.
static char *FormatList(PSONGNODE pFirst, size_t *pcb)
{
    size_t cb = 0;
    for (PSONGNODE p = pFirst; p; p = p->next)
        cb += strlen(StoredPath(p->pszFile)) + 2;
    char *pText = static_cast<char *>(malloc(cb ? cb : 1));
    if (!pText)
        return nullptr;
    char *pOut = pText;
    for (PSONGNODE p = pFirst; p; p = p->next) {
        size_t cch = strlen(StoredPath(p->pszFile));
        memcpy(pOut, StoredPath(p->pszFile), cch);
        pOut += cch;
        *pOut++ = '\r';
        *pOut++ = '\n';
    }
    *pcb = cb;
    return pText;
}

void SaveLST(HWND hwndOwner, PSONGNODE pFirst)
{
    FILEDLG fild;
    memset(&fild, 0, sizeof fild);
    fild.cbSize = sizeof fild;
    fild.fl = FDS_SAVEAS_DIALOG | FDS_CENTER;
    fild.pszTitle = "Song List file to save...";
    strcpy(fild.szFullFile, "UNNAMED.LST");
    if (!WinFileDlg(HWND_DESKTOP, hwndOwner, &fild) || fild.lReturn != DID_OK)
        return;

    size_t cb = 0;
    char *pText = FormatList(pFirst, &cb);
    APIRET rc = ERROR_NOT_ENOUGH_MEMORY;
    if (pText && cb <= 0xFFFFFFFFu)
        rc = DosReplaceFile(fild.szFullFile, pText, static_cast<ULONG>(cb), 0666);
    free(pText);
    if (rc == NO_ERROR)
        return;

    // The old file, if there was one, is still whole.
    char szReason[32];
    char *pszMsg = static_cast<char *>(malloc(CCHMAXPATH + 160));
    if (!pszMsg)
        return;
    snprintf(pszMsg, CCHMAXPATH + 160, "Unable to save the song list\n%s\n%s; the file was left as it was.",
             fild.szFullFile, ReasonOf(rc, szReason, sizeof szReason));
    WinMessageBox(HWND_DESKTOP, hwndOwner, pszMsg, "Quavix: Error!", 0, MB_OK | MB_MOVEABLE);
    free(pszMsg);
}
