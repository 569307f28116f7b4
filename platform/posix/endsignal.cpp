// The end signals as a posted message: the handler only writes the signal's
// number to a pipe; a thread of ours reads it and posts the program's message.
#include "endsignal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gWriteFd{-1};

void onSignal(int signo)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    // Non-blocking: a full pipe already holds a close to carry out.
    ssize_t ignored = write(gWriteFd.load(std::memory_order_relaxed), &b, 1);
    (void)ignored;
    errno = saved;
}

struct Target {
    std::mutex m;
    HWND hwnd = 0;
    ULONG msg = 0;
    MPARAM mp1 = nullptr, mp2 = nullptr;
    bool posted = false;
};

Target &target()
{
    static Target *t = new Target;  // the reader thread outlives every destructor
    return *t;
}

void readSignals(int fd)
{
    pthread_setname_np(pthread_self(), "qx-end-signal");
    for (;;) {
        unsigned char b;
        const ssize_t n = read(fd, &b, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        Target &t = target();
        std::lock_guard<std::mutex> lk(t.m);
        if (!t.posted && t.hwnd)
            t.posted = WinPostMsg(t.hwnd, t.msg, t.mp1, t.mp2) != FALSE;
    }
}

// The pipe, its reader and the handlers, once for the process.
bool install()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    gWriteFd.store(fds[1]);
    try {
        std::thread(readSignals, fds[0]).detach();
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        gWriteFd.store(-1);
        return false;
    }
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signo : kEndSignals) {
        // A signal the starter chose to ignore (nohup) stays ignored.
        struct sigaction old = {};
        if (sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        if (sigaction(signo, &sa, nullptr) != 0)
            return false;
    }
    return true;
}

}  // namespace

namespace qxp {

BOOL postOnEndSignal(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    {
        Target &t = target();
        std::lock_guard<std::mutex> lk(t.m);
        t.hwnd = hwnd;
        t.msg = msg;
        t.mp1 = mp1;
        t.mp2 = mp2;
        t.posted = false;
    }
    static const bool installed = install();
    return installed ? TRUE : FALSE;
}

}  // namespace qxp
