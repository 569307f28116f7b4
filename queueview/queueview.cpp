// The queue view: a frame with a container in details view that mirrors the
// play queue, one row per entry.
#include "queueview.h"

void RefreshSong(PSONGNODE pEntry) { pEntry->pszPlayer = "**No Player**"; }

void RefreshList(PSONGNODE pEntry)
{
    for (; pEntry; pEntry = pEntry->next)
        RefreshSong(pEntry);
}
