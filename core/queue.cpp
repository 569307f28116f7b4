// The play queue: a doubly linked list of entries owned by the main thread.
#include "queue.h"

#include <cstdlib>
#include <cstring>

#include "messages.h"

// Keeps the song entries linked in both directions between rootSong and pTailSong, which are
// either both null or both set. Adding builds a complete entry first and links it only then, so a
// failed allocation leaves the list unchanged. An open queue view is told of each change by
// message. The functions here leave curSong, nextSong and the counters as they are, even when
// entries are freed.
PSONGNODE rootSong = nullptr;
PSONGNODE curSong = nullptr;
PSONGNODE nextSong = nullptr;
ULONG playState = 3;  // PS_EMPTY
ULONG usSongCount = 0;
ULONG usSongNum = 0;
MODULE *pModule = nullptr;
HWND hwndQueView = 0;

// The last entry, kept so that appending to a long queue does not walk it.
static PSONGNODE pTailSong = nullptr;

// Null when memory runs out; nothing is left allocated then.
static PSONGNODE MakeEntry(PCSZ pszName)
{
    // Zeroed memory leaves both links null, so SLAppend sets only prev and the new entry already
    // ends the list.
    PSONGNODE pNew = static_cast<PSONGNODE>(calloc(1, sizeof(SONGNODE)));
    if (!pNew)
        return nullptr;
    size_t cb = strlen(pszName) + 1;
    pNew->pszFile = static_cast<char *>(malloc(cb));
    if (!pNew->pszFile) {
        free(pNew);
        return nullptr;
    }
    memcpy(pNew->pszFile, pszName, cb);
    pNew->pszPlayer = "";
    return pNew;
}

BOOL SLAppend(PCSZ pszName)
{
    PSONGNODE pNew = MakeEntry(pszName);
    if (!pNew)
        return FALSE;
    if (!rootSong) {
        rootSong = pNew;
    } else {
        pTailSong->next = pNew;
        pNew->prev = pTailSong;
    }
    pTailSong = pNew;
    if (hwndQueView)
        WinSendMsg(hwndQueView, QVM_ADDSONG, MPFROMP(pNew), MPVOID);
    return TRUE;
}

BOOL SLInsert(PCSZ pszName, PSONGNODE pAnchor)
{
    // No anchor (queue view closed, no cursor, no current entry): append.
    if (rootSong && !pAnchor)
        return SLAppend(pszName);
    PSONGNODE pNew = MakeEntry(pszName);
    if (!pNew)
        return FALSE;
    // In an empty queue the entry becomes both head and tail, and pAnchor is not read.
    if (!rootSong) {
        rootSong = pNew;
        pTailSong = pNew;
    } else {
        pNew->prev = pAnchor;
        pNew->next = pAnchor->next;
        // Inserting behind the last entry must move the tail, or the next append would overwrite
        // this link.
        if (pAnchor->next)
            pAnchor->next->prev = pNew;
        else
            pTailSong = pNew;
        pAnchor->next = pNew;
    }
    if (hwndQueView)
        WinSendMsg(hwndQueView, QVM_ADDSONG, MPFROMP(pNew), MPFROMP(pNew->prev));
    return TRUE;
}

void SLDeleteAll(void)
{
    PSONGNODE p = rootSong;
    while (p) {
        // The link is read before its entry is freed.
        PSONGNODE pNext = p->next;
        free(p->pszFile);
        free(p);
        p = pNext;
    }
    rootSong = nullptr;
    pTailSong = nullptr;
    if (hwndQueView)
        WinSendMsg(hwndQueView, QVM_REMOVEALL, MPVOID, MPVOID);
}

void SLUnlink(PSONGNODE pEntry)
{
    if (hwndQueView)
        WinSendMsg(hwndQueView, QVM_REMOVESONG, MPFROMP(pEntry), MPVOID);
    if (!pEntry->prev) {
        rootSong = pEntry->next;
        if (rootSong)
            rootSong->prev = nullptr;
    } else {
        pEntry->prev->next = pEntry->next;
    }
    // Removing the only entry leaves root and tail both null.
    if (pEntry->next)
        pEntry->next->prev = pEntry->prev;
    else
        pTailSong = pEntry->prev;
    free(pEntry->pszFile);
    free(pEntry);
}

PSONGNODE SLLast(void) { return pTailSong; }

// Scans back from the end: "/mods/a.xm" gives "a.xm", a name without '/' comes back whole, and one
// ending in '/' gives an empty string.
PCSZ FNOnly(PCSZ pszPath)
{
    PCSZ p = pszPath + strlen(pszPath);
    while (p > pszPath && p[-1] != '/')
        --p;
    return p;
}
