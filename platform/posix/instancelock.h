// The single-instance lock on its own: where a name's lock file is and
// whether another copy holds it. No toolkit, so the front can ask it too.
#pragma once

#include <string>

namespace qxlock {

// "\sharemem\NAME", the prefix in any letter case; NAME is kept upper-cased
// since the names are not case-sensitive.
bool parseName(const char *pszName, std::string *key);

// The user's private rendezvous folder, made if missing; refused unless it is
// a real folder owned by this user that nobody else may enter. -1 if refused.
int openFolder(std::string *path);

int openLock(int dirFd, const std::string &key);

// Another process holds the name: a copy runs or is starting. Not when the
// name cannot be checked (no folder for it), for then nobody can hold it.
bool nameHeld(const char *pszName);

}  // namespace qxlock
