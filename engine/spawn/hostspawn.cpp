#include "hostspawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qxspawn {

namespace {

// Our end of a host's channel: a local socket of packets.
bool IsChannel(int fd)
{
    struct stat st;
    int type = 0, domain = 0;
    socklen_t len = sizeof type;
    socklen_t dlen = sizeof domain;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 &&
           type == SOCK_SEQPACKET && getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &dlen) == 0 && domain == AF_UNIX;
}

// A host's state: a memfd of ours of the state's size.
bool IsState(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != off_t(sizeof(qxwire::Shared)))
        return false;
    char link[64];
    const std::string at = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
    const std::string memfd = std::string("/memfd:") + kStateName;
    return n >= ssize_t(memfd.size()) && memcmp(link, memfd.data(), memfd.size()) == 0;
}

}  // namespace

std::vector<std::string> Places(const char *name)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = 0;
    // The link holds a path without links, so the folder above is its name cut short.
    std::string dir(self);
    dir.resize(dir.rfind('/') + 1);
    std::string prefix = dir.substr(0, dir.size() - 1);
    prefix.resize(prefix.rfind('/') + 1);
    if (prefix.empty())
        prefix.push_back('/');  // a program in / has no folder above
    return {dir + name, prefix + "libexec/quavix/" + name};
}

std::string Find(const char *name)
{
    for (const std::string &place : Places(name))
        if (access(place.c_str(), X_OK) == 0)
            return place;
    return "";
}

bool Start(const std::string &path, const SpawnFn &spawn, Host *out)
{
    if (path.empty())
        return false;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return false;
    const int mem = memfd_create(kStateName, MFD_CLOEXEC);
    void *p = MAP_FAILED;
    if (mem >= 0 && ftruncate(mem, sizeof(qxwire::Shared)) == 0)
        p = mmap(nullptr, sizeof(qxwire::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, mem, 0);
    if (p == MAP_FAILED) {
        close(sv[0]);
        close(sv[1]);
        if (mem >= 0)
            close(mem);
        return false;
    }
    // The host reads its state from its start: it is made before the host runs.
    new (p) qxwire::Shared();
    munmap(p, sizeof(qxwire::Shared));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], qxwire::kChannelFd);
    posix_spawn_file_actions_adddup2(&fa, mem, qxwire::kStateFd);
    char *argv[] = {const_cast<char *>("quavix-engine"), nullptr};
    pid_t pid = -1;
    const int rc = spawn(&pid, &fa, argv);
    posix_spawn_file_actions_destroy(&fa);
    close(sv[1]);
    if (rc != 0) {
        close(sv[0]);
        close(mem);
        return false;
    }
    out->pid = pid;
    out->channel = sv[0];
    out->state = mem;
    return true;
}

void Give(const Host &h)
{
    fcntl(h.channel, F_SETFD, 0);
    fcntl(h.state, F_SETFD, 0);
    char text[64];
    snprintf(text, sizeof text, "%d %d %d", static_cast<int>(h.pid), h.channel, h.state);
    setenv(kGivenVar, text, 1);
}

Host TakeGiven()
{
    const char *text = getenv(kGivenVar);
    if (!text)
        return {};
    int pid = -1, channel = -1, state = -1, end = 0;
    const bool parsed = sscanf(text, "%d %d %d%n", &pid, &channel, &state, &end) == 3 && text[end] == 0;
    unsetenv(kGivenVar);
    if (!parsed)
        return {};
    // Ours only above the standard streams, and only two different ones.
    const bool fdsOk = channel > 2 && state > 2 && channel != state;
    int status = 0;
    const bool child = pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
    if (fdsOk && child && IsChannel(channel) && IsState(state)) {
        fcntl(channel, F_SETFD, FD_CLOEXEC);
        fcntl(state, F_SETFD, FD_CLOEXEC);
        return {pid, channel, state};
    }
    if (fdsOk) {
        if (IsChannel(channel))
            close(channel);
        if (IsState(state))
            close(state);
    }
    // A child we cannot talk to plays nothing for us.
    if (child) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return {};
}

}  // namespace qxspawn
