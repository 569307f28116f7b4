// Starting a program as a session of its own: no shell, no arguments, a new
// session, detached from this process, its failure to start reported back.
#include "pm.h"

#include "oserror.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

// What the two children tell the caller over the pipe.
struct Report {
    int kind;   // kStarted: value is the program's pid; kFailed: value is errno
    int value;  // the candidate that failed, for kFailed
    int index;
};
constexpr int kStarted = 1, kFailed = 2;

void tell(int fd, int kind, int value, int index)
{
    const Report r{kind, value, index};
    ssize_t n;
    do
        n = write(fd, &r, sizeof r);
    while (n < 0 && errno == EINTR);
}

// The files to try: the name itself when it holds a '/', else the name in
// each folder of PATH, as a shell would look it up.
std::vector<std::string> candidates(const char *name)
{
    if (std::strchr(name, '/'))
        return {name};
    std::string path;
    if (const char *p = std::getenv("PATH")) {
        path = p;
    } else {
        const size_t n = confstr(_CS_PATH, nullptr, 0);
        path.resize(n);
        if (n)
            confstr(_CS_PATH, path.data(), n);
        path.resize(std::strlen(path.c_str()));
    }
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out.push_back((dir.empty() ? std::string(".") : dir) + "/" + name);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Only async-signal-safe calls from here to execve: the caller may have
// threads, and only this one was copied into the child.
[[noreturn]] void runProgram(int fdReport, char *const argv[], const std::vector<const char *> &files, int fdNull)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &dfl, nullptr);  // the C library's own signals refuse, which is fine
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    for (int fd = 0; fd < 3; ++fd)
        if (dup2(fdNull, fd) < 0) {
            tell(fdReport, kFailed, errno, -1);
            _exit(127);
        }
    // Nothing of ours goes with the program: every descriptor but the three
    // closes at exec (the report pipe is close-on-exec already).
    if (close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC) != 0) {
        const long max = sysconf(_SC_OPEN_MAX);
        for (long fd = 3; fd < (max > 0 ? max : 65536); ++fd)
            if (fd != fdReport)
                close(static_cast<int>(fd));
    }
    int err = ENOENT;
    int failed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        execve(files[i], argv, environ);
        // As a shell looks: a file that is there but cannot run ends the search.
        if (errno != ENOENT && errno != ENOTDIR) {
            err = errno;
            failed = static_cast<int>(i);
            break;
        }
        if (i == 0)
            err = errno;
    }
    tell(fdReport, kFailed, err, failed);
    _exit(127);
}

// Above the standard three, so that making those in the child never
// overwrites it (a caller may run with one of them closed).
int aboveStandard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int err = errno;
    close(fd);
    errno = err;
    return moved;
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// errno of a failed start to the platform's codes.
APIRET codeFor(int err, const std::string &file, bool searched)
{
    if (err == ENOEXEC)
        return ERROR_BAD_EXE_FORMAT;
    if (err == ENOENT) {
        if (exists(file))
            return ERROR_BAD_EXE_FORMAT;  // its interpreter is missing
        if (!searched && !exists(folderOf(file)))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    return qxp::errorFromErrno(err);
}

void nameObject(PSTARTDATA psd, const std::string &name)
{
    if (psd->Length < offsetof(STARTDATA, ObjectBuffLen) + sizeof psd->ObjectBuffLen || !psd->ObjectBuffer ||
        psd->ObjectBuffLen == 0)
        return;
    const size_t n = std::min<size_t>(name.size(), psd->ObjectBuffLen - 1);
    std::memcpy(psd->ObjectBuffer, name.data(), n);
    psd->ObjectBuffer[n] = '\0';
}

}  // namespace

APIRET DosStartSession(PSTARTDATA psd, PULONG pidSession, PPID ppid)
{
    if (!psd || psd->Length < offsetof(STARTDATA, TermQ) || !psd->PgmName || !psd->PgmName[0] ||
        (psd->PgmInputs && psd->PgmInputs[0]))
        return ERROR_INVALID_PARAMETER;
    const std::vector<std::string> files = candidates(psd->PgmName);
    std::vector<const char *> filePtrs;
    for (const std::string &f : files)
        filePtrs.push_back(f.c_str());
    std::string arg0 = psd->PgmName;
    char *const argv[] = {arg0.data(), nullptr};

    const int fdNull = aboveStandard(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (fdNull < 0)
        return qxp::errorFromErrno(errno);
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0 || (fds[0] = aboveStandard(fds[0])) < 0 || (fds[1] = aboveStandard(fds[1])) < 0) {
        const int err = errno;
        for (int fd : {fds[0], fds[1], fdNull})
            if (fd >= 0)
                close(fd);
        return qxp::errorFromErrno(err);
    }
    // No handler of ours may run in the children before they reset them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t first = fork();
    if (first == 0) {
        // The first child makes the session and leaves at once, so the
        // program is nobody's child (init adopts it) and leaves no zombie.
        close(fds[0]);
        if (setsid() < 0) {
            tell(fds[1], kFailed, errno, -1);
            _exit(127);
        }
        const pid_t second = fork();
        if (second == 0)
            runProgram(fds[1], argv, filePtrs, fdNull);
        if (second < 0)
            tell(fds[1], kFailed, errno, -1);
        else
            tell(fds[1], kStarted, second, 0);
        _exit(0);
    }
    const int forkErr = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(fds[1]);
    close(fdNull);
    if (first < 0) {
        close(fds[0]);
        return qxp::errorFromErrno(forkErr);
    }
    while (waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes when the program's execve succeeds, or carries why not.
    pid_t started = -1;
    int err = 0, failed = -1;
    Report r;
    for (;;) {
        const ssize_t n = read(fds[0], &r, sizeof r);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof r))
            break;
        if (r.kind == kStarted) {
            started = r.value;
        } else {
            err = r.value;
            failed = r.index;
        }
    }
    close(fds[0]);
    if (err != 0 || started < 0) {
        const std::string file = failed >= 0 && static_cast<size_t>(failed) < files.size() ? files[failed] : files[0];
        nameObject(psd, file);
        return err != 0 ? codeFor(err, file, !std::strchr(psd->PgmName, '/')) : static_cast<APIRET>(ERROR_GEN_FAILURE);
    }
    if (pidSession)
        *pidSession = static_cast<ULONG>(first);  // the first child led the new session
    if (ppid)
        *ppid = static_cast<PID>(started);
    return NO_ERROR;
}
