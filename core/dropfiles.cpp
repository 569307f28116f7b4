// Files dropped on the main window or the queue view.
#include <cstdlib>
#include <cstring>

#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "queue.h"
#include "storedname.h"

// Quotation mark, folder and name of one dropped item; FALSE when they do not
// fit together.
static BOOL ComposeDropName(char *pszBuf, ULONG cb, PDRAGITEM pItem)
{
    if (cb < 3)
        return FALSE;
    char *pszPath = BeginStoredName(pszBuf);
    ULONG cch = 1 + DrgQueryStrName(pItem->hstrContainerName, cb - 1, pszPath);
    char *pszSource = pszBuf + cch;
    const ULONG cbLeft = cb - cch;
    const ULONG cchSource = DrgQueryStrName(pItem->hstrSourceName, cbLeft, pszSource);
    // A name that came within a character (4 bytes) of filling what was left
    // may have been cut, back to a whole UTF-8 character; one that holds a
    // zero byte would name another file.
    return cch + 5 < cb && cchSource + 4 < cbLeft && cchSource > 0 && strlen(pszBuf) == cch + cchSource;
}

void QueueDroppedFiles(HWND hwndMain, PDRAGINFO pInfo)
{
    // Room for a full folder path and a file name behind the quotation mark.
    const ULONG cb = 1 + 4096 + 256;
    char *pszBuf = static_cast<char *>(malloc(cb));
    if (!pszBuf)
        return;
    DrgAccessDraginfo(pInfo);
    ULONG n = DrgQueryDragitemCount(pInfo);
    if (GenOptions.NewAction == 0 && n > 1)
        n = 1;
    for (ULONG i = 0; i < n; i++) {
        PDRAGITEM pItem = DrgQueryDragitemPtr(pInfo, i);
        // The queue copies the name, so the buffer serves the next item.
        if (pItem && ComposeDropName(pszBuf, cb, pItem))
            WinSendMsg(hwndMain, WMU_QUEUECMD, MPFROMP(pszBuf), MPFROMLONG(QC_ADDFILE));
    }
    DrgFreeDraginfo(pInfo);
    free(pszBuf);
}
