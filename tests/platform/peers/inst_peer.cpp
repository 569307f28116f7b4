// A stand-in for the player's start-up in the single-instance tests: runs as
// the first copy with a window that prints what reaches it, as a later copy
// that hands something over, or as a client of another user.
//
//   inst_peer first [DELAY_MS]   first copy; publishes after DELAY_MS
//   inst_peer second TEXT        hand TEXT over as the player does
//   inst_peer number N           send N as a plain number
//   inst_peer start TEXT         either, as the player decides at start
//   inst_peer intrude UID TEXT   send a well-formed hand-off as user UID
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "instance.h"
#include "pm.h"

namespace {

const char kName[] = "\\sharemem\\QX_HWND";
constexpr ULONG kQueueCmd = 4097;
constexpr ULONG kNumber = 4098;

PVOID SharedHwnd = nullptr;
HAB hab = NULLHANDLE;
HMQ hmq = NULLHANDLE;

// The main window's stand-in: prints what it gets and ends on "quit".
MRESULT fnRecord(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == kQueueCmd) {
        const char *s = static_cast<const char *>(mp1);
        std::printf("msg %u %lu %zu %s\n", msg, static_cast<unsigned long>(LONGFROMMP(mp2)), std::strlen(s), s);
        if (std::strcmp(s, "\"quit") == 0) {
            // As the main window does on its way out: give the name up while
            // the hand-off that asked for it is still being answered.
            std::printf("free %u\n", DosFreeMem(SharedHwnd));
            WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        }
        return MRFROMLONG(static_cast<ULONG>(std::strlen(s)) + 1000);
    }
    if (msg == kNumber) {
        std::printf("num %u %lu %lu\n", msg, static_cast<unsigned long>(LONGFROMMP(mp1)),
                    static_cast<unsigned long>(LONGFROMMP(mp2)));
        return MRFROMLONG(LONGFROMMP(mp1) + 1);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

int RunFirst(int delayMs, bool probed)
{
    // As the player, it takes the hand-off and nothing else.
    qxp::InstanceRule handOff;
    handOff.msg = kQueueCmd;
    qxp::acceptInstanceMessage(handOff);
    if (!probed) {
        PVOID probe = nullptr;
        APIRET rc = DosGetNamedSharedMem(&probe, kName, PAG_READ);
        std::printf("probe %u\n", rc);
        if (rc != ERROR_FILE_NOT_FOUND)
            return 3;
    }
    APIRET rc = DosAllocSharedMem(&SharedHwnd, kName, 1024, PAG_COMMIT | PAG_WRITE);
    if (rc != NO_ERROR) {
        std::printf("alloc %u\n", rc);
        return 4;
    }
    std::printf("allocated\n");
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    HWND hwndMain = WinCreateWindow(HWND_DESKTOP, "QXInstPeer", "peer", 0, 0, 0, 40, 20, HWND_DESKTOP, HWND_TOP, 1,
                                    nullptr, nullptr);
    if (!hwndMain) {
        std::printf("no window\n");
        return 5;
    }
    *static_cast<HWND *>(SharedHwnd) = hwndMain;
    std::printf("ready %d\n", static_cast<int>(getpid()));

    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    WinDestroyWindow(hwndMain);
    return 0;
}

int HandOver(const char *arg)
{
    HWND hwnd = *static_cast<HWND *>(SharedHwnd);
    PID pid = 0;
    TID tid = 0;
    BOOL found = WinQueryWindowProcess(hwnd, &pid, &tid);
    PVOID block = nullptr;
    std::size_t len = std::strlen(arg);
    DosAllocSharedMem(&block, nullptr, static_cast<ULONG>(len + 3), PAG_COMMIT | OBJ_GIVEABLE | PAG_WRITE);
    DosGiveSharedMem(block, pid, PAG_WRITE);
    char *p = static_cast<char *>(block);
    p[0] = '"';
    std::memcpy(p + 1, arg, len + 1);
    MRESULT mr = WinSendMsg(hwnd, kQueueCmd, block, MPFROMLONG(0));
    std::printf("pid %u %d sent %lu\n", pid, found, static_cast<unsigned long>(LONGFROMMR(mr)));
    DosFreeMem(block);
    DosFreeMem(SharedHwnd);
    return 0;
}

int RunSecond(const char *arg)
{
    APIRET rc = DosGetNamedSharedMem(&SharedHwnd, kName, PAG_READ);
    std::printf("probe %u\n", rc);
    if (rc != NO_ERROR)
        return 2;
    return HandOver(arg);
}

int RunNumber(const char *arg)
{
    APIRET rc = DosGetNamedSharedMem(&SharedHwnd, kName, PAG_READ);
    std::printf("probe %u\n", rc);
    if (rc != NO_ERROR)
        return 2;
    HWND hwnd = *static_cast<HWND *>(SharedHwnd);
    MRESULT mr =
        WinSendMsg(hwnd, kNumber, MPFROMLONG(static_cast<ULONG>(std::strtoul(arg, nullptr, 10))), MPFROMLONG(5));
    std::printf("sent %lu\n", static_cast<unsigned long>(LONGFROMMR(mr)));
    return 0;
}

int RunStart(const char *arg)
{
    APIRET rc = DosGetNamedSharedMem(&SharedHwnd, kName, PAG_READ);
    if (rc == NO_ERROR)
        return HandOver(arg);
    if (rc != ERROR_FILE_NOT_FOUND) {
        std::printf("probe %u\n", rc);
        return 2;
    }
    std::printf("first\n");
    return RunFirst(0, true);
}

// Connects and sends a proper hand-off after switching to another user;
// prints what came back.
int RunIntrude(const char *uid, const char *arg)
{
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    if (!xdg)
        return 5;
    // From inside the folder, only the folder and the socket's own modes
    // stand in the way, not those of the folders above it.
    if (chdir((std::string(xdg) + "/quavix").c_str()) != 0)
        return 5;
    uid_t u = static_cast<uid_t>(std::strtoul(uid, nullptr, 10));
    if (setgid(u) != 0 || setuid(u) != 0) {
        std::printf("setuid failed\n");
        return 6;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::snprintf(sa.sun_path, sizeof sa.sun_path, "QX_HWND.sock");
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        std::printf("connect failed\n");
        return 7;
    }
    std::string text = std::string("\"") + arg;
    qxp::InstanceRequest req;
    req.kind = qxp::InstanceKind::Send;
    req.msg = kQueueCmd;
    req.mp1IsText = true;
    req.textLen = static_cast<std::uint32_t>(text.size() + 1);
    auto bytes = qxp::encodeInstanceRequest(req, text.c_str());
    // The first copy may have checked the credentials and hung up before the
    // request is written: that too is a refusal without an answer.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) {
        std::printf("reply none\n");
        return 0;
    }
    if (sent != static_cast<ssize_t>(bytes.size())) {
        std::printf("write failed\n");
        return 8;
    }
    unsigned char rep[qxp::kInstanceReplySize];
    ssize_t n = read(fd, rep, sizeof rep);
    if (n > 0)
        std::printf("reply %zd\n", n);
    else
        std::printf("reply none\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "intrude" && argc > 3)
        return RunIntrude(argv[2], argv[3]);
    // Every copy starts as the player does, with the window system.
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    if (!WinRegisterClass(hab, "QXInstPeer", fnRecord, 0, 0))
        return 1;
    int rc = 64;
    if (mode == "first")
        rc = RunFirst(argc > 2 ? std::atoi(argv[2]) : 0, false);
    else if (mode == "second" && argc > 2)
        rc = RunSecond(argv[2]);
    else if (mode == "number" && argc > 2)
        rc = RunNumber(argv[2]);
    else if (mode == "start" && argc > 2)
        rc = RunStart(argv[2]);
    else
        std::fprintf(stderr, "usage: inst_peer first|second|number|start|intrude ...\n");
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return rc;
}
