// The user's home directory, which stands in for the boot drive's root.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pm.h"

// Takes HOME when it is an absolute path, else the effective user's passwd entry, else "/", and
// copies it without trailing slashes.
APIRET DosQueryHomeDir(PSZ pszPath, ULONG cbPath)
{
    if (pszPath == nullptr || cbPath == 0)
        return ERROR_INVALID_PARAMETER;

    std::string home;
    const char *env = std::getenv("HOME");
    if (env != nullptr && env[0] == '/') {
        home = env;
    } else {
        std::vector<char> buf(16384);
        passwd pw;
        passwd *found = nullptr;
        if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/')
            home = found->pw_dir;
        else
            home = "/";
    }
    // Stops at one character, so that the root stays "/".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();

    // The terminating zero needs room too: "/home/u" takes 8 bytes. Nothing is copied when it does
    // not fit.
    if (home.size() + 1 > cbPath)
        return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pszPath, home.c_str(), home.size() + 1);
    return NO_ERROR;
}
