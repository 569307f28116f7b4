// Module titles read off the window thread: one reader thread asks the
// engine's title reader for one file after another and posts QVM_TITLES to
// the window that asked once results wait.
#pragma once

#include <string>

#include "pm.h"

// Asks for the title of pszPath (a path, not a stored name); ulKey comes back
// with it. The text is copied.
void TitlesRequest(HWND hwndNotify, ULONG ulKey, PCSZ pszPath);
// The next result; FALSE when none waits. *ppszTitle is null when the title
// could not be read; otherwise the caller frees it with MikMod_free.
BOOL TitlesTake(ULONG *pulKey, PSZ *ppszTitle);
// Forgets every request and result; a read under way is thrown away.
void TitlesCancel(void);
// TitlesCancel, then waits until the reader has ended.
void TitlesEnd(void);

// A module's text in code page cp (QX_TextCodepage) as UTF-8, the form every
// window reads; FALSE when it cannot be translated.
BOOL ModuleText(ULONG cp, PCSZ pszText, std::string *psOut);
