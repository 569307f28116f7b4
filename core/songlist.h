// Song list files: one absolute path a line, written with CR LF, read with
// CR LF or LF.
#pragma once

#include "queue.h"

// 1 when the name ends in ".lst" or ".acl" in any letter case.
BOOL isSongList(PCSZ pszName);
// Queues every path line of the song list named by a stored name (appended,
// or inserted when NewAction is 2); cmd is not used. Reading ends, silently,
// at the first line that is no absolute path (or holds a zero byte, or is
// longer than a path can be). An unopenable file queues nothing and says
// nothing.
void LoadLST(HWND hwnd, PCSZ pszStoredName, ULONG cmd);
// Asks for a file name and writes the queue from pFirst on, replacing the
// file whole; a write that fails leaves the old file and says so in a box
// owned by hwndOwner.
void SaveLST(HWND hwndOwner, PSONGNODE pFirst);
