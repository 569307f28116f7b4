// Control-program file services on POSIX: the current directory and the
// atomic replacement of a whole file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "oserror.h"
#include "pm.h"
#include "posix/pathname.h"

namespace {

using qxp::folderOf;

// The name a write to path lands on: symbolic links followed, also to a
// target that does not exist yet. false (errno ELOOP) for a loop.
bool resolveLinks(std::string *path)
{
    // Each pass follows one link, so a chain of 40 links or more ends in ELOOP instead of running
    // forever.
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        // A name that cannot be examined, such as one that does not exist yet, is accepted as the
        // final one; any real trouble with it shows up when the temporary file is created beside
        // it.
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char target[PATH_MAX];
        // readlink adds no terminator, so one byte is held back for it.
        ssize_t n = readlink(path->c_str(), target, sizeof target - 1);
        if (n <= 0)
            return true;
        target[n] = 0;
        // A relative target counts from the folder the link is in, not from the current directory.
        if (target[0] == '/')
            *path = target;
        else
            *path = folderOf(*path) + '/' + target;
    }
    errno = ELOOP;
    return false;
}

// Carries on after short writes and interruptions; on false, errno tells the reason.
bool writeAll(int fd, const char *p, size_t cb)
{
    size_t done = 0;
    while (done < cb) {
        ssize_t n = write(fd, p + done, cb - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller to
            // translate.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A new file of a name no one else uses, beside path; its mode is mode less
// the umask, which open applies.
int createTemporary(const std::string &path, mode_t mode, std::string *tmp)
{
    static std::atomic<unsigned> counter{0};
    // Without a slash, npos + 1 wraps to 0 and the folder part is empty: "notes" gives the stem
    // ".notes.", "/a/notes" gives "/a/.notes.".
    size_t slash = path.rfind('/');
    std::string stem = path.substr(0, slash + 1) + '.' + path.substr(slash + 1) + '.';
    for (int attempt = 0; attempt < 100; attempt++) {
        // The counter gives threads of one process, and repeated attempts within one second,
        // different seeds.
        unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761u ^
                             static_cast<unsigned long>(std::time(nullptr)) ^ (counter.fetch_add(1) * 40503u);
        std::string name = stem;
        for (int i = 0; i < 6; i++) {
            name += "abcdefghijklmnopqrstuvwxyz0123456789"[seed % 36];
            seed /= 36;
        }
        // O_EXCL makes the test for an existing name and the creation a single step, so a file
        // already there is never opened.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            *tmp = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

APIRET DosSetCurrentDir(PCSZ pszDir)
{
    if (!pszDir || !*pszDir)
        return ERROR_PATH_NOT_FOUND;
    if (chdir(pszDir) == 0)
        return NO_ERROR;
    return qxp::creationErrorFromErrno(errno);
}

// The size includes the terminator. When the buffer is missing or too small, *pcbBuf receives the
// size needed; on success it is left as it was.
APIRET DosQueryCurrentDir(ULONG ulDrive, PSZ pszBuf, ULONG *pcbBuf)
{
    if (ulDrive != 0 || !pcbBuf)
        return ERROR_INVALID_PARAMETER;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return qxp::creationErrorFromErrno(errno);
    size_t cb = std::strlen(buf) + 1;
    if (!pszBuf || cb > *pcbBuf) {
        *pcbBuf = static_cast<ULONG>(cb);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(pszBuf, buf, cb);
    return NO_ERROR;
}

// Works on the text alone: the path need not exist and links are not followed. "/a//./b/" becomes
// "/a/b", while ".." steps are kept.
APIRET DosQueryPathInfo(PCSZ pszPath, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf)
{
    if (!pszPath || !*pszPath || ulInfoLevel != FIL_QUERYFULLNAME || !pInfoBuf)
        return ERROR_INVALID_PARAMETER;
    std::string in;
    if (pszPath[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return qxp::creationErrorFromErrno(errno);
        in = cwd;
        in += '/';
    }
    in += pszPath;
    std::string full;
    for (size_t at = 0; at < in.size();) {
        size_t end = in.find('/', at);
        if (end == std::string::npos)
            end = in.size();
        std::string_view step(in.data() + at, end - at);
        if (!step.empty() && step != ".") {
            full += '/';
            full += step;
        }
        at = end + 1;
    }
    // A path of nothing but slashes and dots leaves no steps, which means the root.
    if (full.empty())
        full = "/";
    if (full.size() + 1 > cbInfoBuf)
        return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pInfoBuf, full.c_str(), full.size() + 1);
    return NO_ERROR;
}

// The data goes to a temporary file in the same folder, which is then renamed over the target, so
// a reader finds either the old content or the new, never a part. ulNewMode matters only when no
// regular file exists there yet.
APIRET DosReplaceFile(PCSZ pszPath, const void *pData, ULONG cbData, ULONG ulNewMode)
{
    if (!pszPath || !*pszPath || (!pData && cbData != 0))
        return ERROR_INVALID_PARAMETER;
    std::string path = pszPath;
    if (!resolveLinks(&path))
        return qxp::creationErrorFromErrno(errno);

    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string tmp;
    int fd = createTemporary(path, static_cast<mode_t>(ulNewMode & 07777), &tmp);
    if (fd < 0)
        return qxp::creationErrorFromErrno(errno);
    bool ok = true;
    if (exists) {
        // Unlike the mode given to open, fchmod is not cut by the umask, so the old permissions
        // carry over exactly. A failed change of owner is tolerated, since an ordinary user may
        // not be allowed it.
        ok = fchmod(fd, st.st_mode & 07777) == 0;
        if (ok && (st.st_uid != geteuid() || st.st_gid != getegid()))
            (void)!fchown(fd, st.st_uid, st.st_gid);
    }
    // Flushed before the rename, so that after a crash the name does not lead to data that never
    // reached the disk.
    ok = ok && writeAll(fd, static_cast<const char *>(pData), cbData) && fsync(fd) == 0;
    // Saved now because close and unlink below may overwrite errno; a later failure replaces it
    // only if all went well before.
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return qxp::creationErrorFromErrno(err);
    }
    // Syncing the folder makes the rename itself durable. The new file is already in place, so a
    // failure here is not reported.
    int dfd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return NO_ERROR;
}
