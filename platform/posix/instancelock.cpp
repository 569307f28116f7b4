/*
 * Turns a name into a lock file inside a folder private to the user and asks flock whether another
 * open of that file holds it. nameHeld runs the whole path: parseName gives the key, openFolder
 * the directory descriptor, openLock the file. Nothing is kept between calls. The functions that
 * return a descriptor hand it to the caller to close, and -1 means failure.
 */
#include "instancelock.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qxlock {

namespace {

constexpr std::size_t kMaxKey = 64;

// A folder that only this user may change: so nobody else can have put, or
// later replace, what we make in it.
bool ownedAndClosed(int fd)
{
    struct stat st;
    // The mask 022 looks at group and other write only, so 0755 passes and 0775 does not.
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd *found = nullptr;
    // pw's strings live in buf, so the path must be copied into the returned string before buf
    // goes.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir && pw.pw_dir[0] == '/')
        return pw.pw_dir;
    return std::string();
}

// Where the rendezvous folder goes: the runtime folder, else the user's
// cache folder (made if missing), never a folder others may write to.
int openBase(std::string *base)
{
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') {
        *base = xdg;
        return open(xdg, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') {
        *base = cache;
    } else {
        std::string home = homeFolder();
        if (home.empty())
            return -1;
        *base = home + "/.cache";
    }
    // Only the last component is made; a missing parent fails here. EEXIST may also mean a plain
    // file, which O_DIRECTORY then turns away.
    if (mkdir(base->c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    int fd = open(base->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && !ownedAndClosed(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool parseName(const char *pszName, std::string *key)
{
    static const char prefix[] = "\\SHAREMEM\\";
    const std::size_t n = sizeof prefix - 1;
    // With <= the bare prefix is refused too: at least one character must follow it.
    if (!pszName || std::strlen(pszName) <= n || strncasecmp(pszName, prefix, n) != 0)
        return false;
    std::string k;
    for (const char *p = pszName + n; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // With no slash or dot let through, the key stays a single file name: "\sharemem\app_1"
        // gives "APP_1".
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
        k += c;
    }
    if (k.size() > kMaxKey)
        return false;
    *key = k;
    return true;
}

int openFolder(std::string *path)
{
    const char sub[] = "quavix";
    std::string base;
    int baseFd = openBase(&base);
    if (baseFd < 0)
        return -1;
    if (mkdirat(baseFd, sub, 0700) != 0 && errno != EEXIST) {
        close(baseFd);
        return -1;
    }
    int fd = openat(baseFd, sub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(baseFd);
    if (fd < 0)
        return -1;
    struct stat st;
    // The folder may have existed before mkdirat, so its mode is not a given: 0700 passes, 0750
    // leaves 050 and is refused.
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        return -1;
    }
    *path = base + "/" + sub;
    return fd;
}

int openLock(int dirFd, const std::string &key)
{
    return openat(dirFd, (key + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool nameHeld(const char *pszName)
{
    std::string key, dir;
    if (!parseName(pszName, &key))
        return false;
    const int dirFd = openFolder(&dir);
    if (dirFd < 0)
        return false;
    const int lockFd = openLock(dirFd, key);
    close(dirFd);
    if (lockFd < 0)
        return false;
    // flock locks belong to the open file, not the process, so a separate open in this same
    // process would also count as a holder. Other errors read as not held.
    const bool held = flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(lockFd);  // and with it the lock, if this took it
    return held;
}

}  // namespace qxlock
