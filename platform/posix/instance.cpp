// Shared memory blocks and the single-instance rendezvous: a lock file and a
// Unix-domain socket in a private folder of the user's runtime or cache folder, a server thread in
// the copy that holds the lock, and the client side of a send to that copy.
#include "instance.h"
#include "instancelock.h"
#include "qt/remotewin.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qxlock::openFolder;
using qxlock::openLock;
using qxlock::parseName;
using Clock = std::chrono::steady_clock;

constexpr auto kFindWait = std::chrono::seconds(3);
constexpr auto kSendWait = std::chrono::seconds(10);
constexpr auto kClientDeadline = std::chrono::seconds(2);
constexpr auto kRetryPause = std::chrono::milliseconds(25);
constexpr std::size_t kViewSize = 1024;
constexpr ULONG kMaxNamedSize = 64 * 1024;
constexpr ULONG kMaxGiveableSize = 16 * 1024 * 1024;
constexpr ULONG kAllocFlags = PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE;

std::atomic<qxp::PFNINSTANCEDELIVER> gDeliver{nullptr};

// Clients read at the same time.
constexpr std::size_t kMaxClients = 64;

struct Rules {
    std::mutex m;
    std::vector<qxp::InstanceRule> list;
};

Rules &rules()
{
    static Rules *r = new Rules;
    return *r;
}

constexpr auto kExitWait = std::chrono::seconds(3);

// What the server thread shares with the block's owner; the thread keeps it
// alive when the block is freed while a message is being delivered.
struct Server {
    int listenFd = -1;
    int wakeFd = -1;
    // A second mapping of the block's page, so the thread reads the published
    // handle without touching the program's own view of it.
    void *readView = nullptr;
    std::size_t mapLen = 0;
    qxp::PFNINSTANCEDELIVER deliver = nullptr;
    std::vector<qxp::InstanceRule> rules;
    std::mutex m;
    bool stopping = false;
    bool delivering = false;

    Server() = default;
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    // The last owner, the thread or the block, closes the descriptors.
    ~Server()
    {
        if (listenFd >= 0)
            close(listenFd);
        if (wakeFd >= 0)
            close(wakeFd);
        if (readView)
            munmap(readView, mapLen);
    }
};

// Server threads still running. A thread left to finish a delivery on its
// own must be done with the window system before the process tears it down.
struct Live {
    std::mutex m;
    std::condition_variable cv;
    std::set<Server *> servers;
};

Live &live()
{
    static Live *l = new Live;
    return *l;
}

// Tells the thread to end; TRUE when it is handing a message to the window
// at this moment (once stopping, it starts no other).
bool wakeServer(Server &s)
{
    bool delivering;
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.stopping = true;
        delivering = s.delivering;
    }
    const std::uint64_t one = 1;
    ssize_t ignored = write(s.wakeFd, &one, sizeof one);
    (void)ignored;
    return delivering;
}

// At exit, before the window system's own state goes: stop every server and
// give each a moment to end.
void waitServersAtExit()
{
    Live &l = live();
    std::unique_lock<std::mutex> lk(l.m);
    for (Server *s : l.servers)
        wakeServer(*s);
    l.cv.wait_for(lk, kExitWait, [&] { return l.servers.empty(); });
}

// A name this process holds: the lock, and once allocated, the block.
struct Held {
    int dirFd = -1;
    int lockFd = -1;
    std::string dirPath;
    void *block = nullptr;
    std::size_t mapLen = 0;
    std::shared_ptr<Server> server;
    std::thread thread;
};

struct Remote {
    int dirFd = -1;
    std::string dirPath;
    std::string key;
    PID pid = 0;
};

struct State {
    std::mutex m;
    std::map<std::string, std::unique_ptr<Held>> held;
    std::map<char *, std::size_t> giveable;
    std::map<void *, HWND> views;
    std::map<HWND, Remote> remotes;
    HWND nextRemote = 1;
};

// Never destroyed: a server thread may still run while the process exits.
State &state()
{
    static State *s = new State;
    return *s;
}

int msLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// The socket's address; through the folder's descriptor when the plain path
// is too long for an address.
bool socketAddress(int dirFd, const std::string &dirPath, const std::string &key, sockaddr_un *sa, socklen_t *len)
{
    std::memset(sa, 0, sizeof *sa);
    sa->sun_family = AF_UNIX;
    std::string path = dirPath + "/" + key + ".sock";
    if (path.size() >= sizeof sa->sun_path)
        path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + key + ".sock";
    if (path.size() >= sizeof sa->sun_path)
        return false;
    std::memcpy(sa->sun_path, path.c_str(), path.size() + 1);
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

bool peerOk(int fd, PID *ppid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
    if (!qxp::instancePeerAllowed(known, cred.uid, geteuid()))
        return false;
    if (ppid)
        *ppid = static_cast<PID>(cred.pid);
    return true;
}

// Waits until fd is ready for ev or the deadline passes; a write to wakeFd
// (when given) ends the wait too.
bool waitFd(int fd, short ev, Clock::time_point deadline, int wakeFd)
{
    for (;;) {
        pollfd p[2] = {{fd, ev, 0}, {wakeFd, POLLIN, 0}};
        int left = msLeft(deadline);
        int n = poll(p, wakeFd >= 0 ? 2 : 1, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (wakeFd >= 0 && (p[1].revents & POLLIN))
            return false;
        return (p[0].revents & (ev | POLLHUP | POLLERR)) != 0;
    }
}

bool readFull(int fd, void *buf, std::size_t len, Clock::time_point deadline, int wakeFd)
{
    auto *p = static_cast<unsigned char *>(buf);
    while (len > 0) {
        ssize_t n = recv(fd, p, len, MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!waitFd(fd, POLLIN, deadline, wakeFd))
            return false;
    }
    return true;
}

bool writeFull(int fd, const void *buf, std::size_t len, Clock::time_point deadline)
{
    const auto *p = static_cast<const unsigned char *>(buf);
    while (len > 0) {
        ssize_t n = send(fd, p, len, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!waitFd(fd, POLLOUT, deadline, -1))
            return false;
    }
    return true;
}

// ---- The first copy's server ----

void reply(int fd, qxp::InstanceStatus status, std::uint64_t result)
{
    auto rep = qxp::encodeInstanceReply(status, result, static_cast<std::uint32_t>(getpid()));
    writeFull(fd, rep.data(), rep.size(), Clock::now() + kClientDeadline);
}

// One connection being read; it is answered and closed once its request is
// whole, bad, or late.
struct Client {
    int fd = -1;
    Clock::time_point deadline;
    std::vector<unsigned char> buf;
};

// Answers a whole request; the message reaches the window only when a rule
// admits it.
void serveRequest(Server &s, int fd, const qxp::InstanceRequest &req, const unsigned char *bytes)
{
    HWND hwnd = __atomic_load_n(static_cast<HWND *>(s.readView), __ATOMIC_ACQUIRE);
    if (hwnd == NULLHANDLE) {
        reply(fd, qxp::InstanceStatus::NotReady, 0);
        return;
    }
    if (req.kind == qxp::InstanceKind::Query) {
        reply(fd, qxp::InstanceStatus::Done, 0);
        return;
    }
    if (!qxp::instanceRequestAdmitted(req, s.rules.data(), s.rules.size())) {
        reply(fd, qxp::InstanceStatus::Refused, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lk(s.m);
        if (s.stopping) {
            reply(fd, qxp::InstanceStatus::Refused, 0);
            return;
        }
        s.delivering = true;
    }
    // The window reads the text while it handles the message, from our buffer.
    const char *text = reinterpret_cast<const char *>(bytes) + qxp::kInstanceHeaderSize;
    MPARAM mp1 = req.mp1IsText ? MPFROMP(text) : reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(req.mp1));
    MPARAM mp2 = reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(req.mp2));
    // A send from this thread waits until the window's thread has handled it,
    // so the answer tells the sender what the window made of it.
    MRESULT mr = s.deliver ? s.deliver(hwnd, req.msg, mp1, mp2) : WinSendMsg(hwnd, req.msg, mp1, mp2);
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.delivering = false;
    }
    reply(fd, qxp::InstanceStatus::Done, reinterpret_cast<std::uintptr_t>(mr));
}

// Reads what c has sent; FALSE once it is done with (answered or dropped).
bool readClient(Server &s, Client &c)
{
    for (;;) {
        unsigned char chunk[4096];
        // One byte more than the largest request shows a client that sends
        // too much.
        const std::size_t room = qxp::kInstanceMaxMessage + 1 - c.buf.size();
        ssize_t n = recv(c.fd, chunk, std::min(room, sizeof chunk), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0)
            return false;  // hung up, or failed, before its request was whole
        c.buf.insert(c.buf.end(), chunk, chunk + n);
        if (c.buf.size() > qxp::kInstanceMaxMessage)
            break;
    }
    qxp::InstanceRequest req;
    switch (qxp::parseInstanceFrame(c.buf.data(), c.buf.size(), &req)) {
    case qxp::InstanceFrame::NeedMore: return true;
    case qxp::InstanceFrame::Bad: reply(c.fd, qxp::InstanceStatus::Refused, 0); return false;
    case qxp::InstanceFrame::Whole: serveRequest(s, c.fd, req, c.buf.data()); return false;
    }
    return false;
}

// Takes every waiting connection. When all places are taken, the client
// that has waited longest without finishing its request makes room: a crowd
// of silent clients delays a newcomer by nothing.
void acceptClients(Server &s, std::vector<Client> &clients)
{
    for (;;) {
        int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors: do not spin on a client we cannot take.
            if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS)
                std::this_thread::sleep_for(kRetryPause);
            return;
        }
        if (!peerOk(fd, nullptr)) {
            close(fd);
            continue;
        }
        if (clients.size() >= kMaxClients) {
            close(clients.front().fd);
            clients.erase(clients.begin());
        }
        clients.push_back({fd, Clock::now() + kClientDeadline, {}});
    }
}

// Every client is read as its bytes come, each against its own deadline, so
// a slow or silent one holds up no other.
void serveClients(Server &s)
{
    std::vector<Client> clients;
    std::vector<pollfd> p;
    for (;;) {
        p.clear();
        p.push_back({s.wakeFd, POLLIN, 0});
        p.push_back({s.listenFd, POLLIN, 0});
        int timeout = -1;
        for (const Client &c : clients) {
            p.push_back({c.fd, POLLIN, 0});
            int left = msLeft(c.deadline);
            if (timeout < 0 || left < timeout)
                timeout = left;
        }
        int n = poll(p.data(), p.size(), timeout);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0 && (p[0].revents & POLLIN))
            break;
        // What has come in is read before anyone's deadline is judged: a
        // client whose bytes arrived in time is not dropped for our delay.
        std::vector<Client> kept;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client &c = clients[i];
            bool open = true;
            if (n > 0 && p[i + 2].revents)
                open = readClient(s, c);
            if (open && Clock::now() >= c.deadline && !(p[i + 2].revents & POLLIN))
                open = false;
            if (open)
                kept.push_back(std::move(c));
            else
                close(c.fd);
        }
        clients.swap(kept);
        {
            std::lock_guard<std::mutex> lk(s.m);
            if (s.stopping)
                break;
        }
        if (n > 0 && (p[1].revents & POLLIN))
            acceptClients(s, clients);
    }
    for (Client &c : clients)
        close(c.fd);
}

void serverMain(std::shared_ptr<Server> s)
{
    // Sending to the window takes a queue of this thread's own.
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    if (!s->deliver) {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
    }
    serveClients(*s);
    if (hmq)
        WinDestroyMsgQueue(hmq);
    if (hab)
        WinTerminate(hab);
    Live &l = live();
    std::lock_guard<std::mutex> lk(l.m);
    l.servers.erase(s.get());
    l.cv.notify_all();
}

void releaseHeld(Held &h)
{
    if (h.lockFd >= 0)
        close(h.lockFd);
    if (h.dirFd >= 0)
        close(h.dirFd);
    h.lockFd = h.dirFd = -1;
}

// Takes the name's lock for this process; FALSE when another process has it.
bool takeLock(Held &h, const std::string &key, APIRET *rc)
{
    h.dirFd = openFolder(&h.dirPath);
    if (h.dirFd < 0) {
        *rc = ERROR_ACCESS_DENIED;
        return false;
    }
    h.lockFd = openLock(h.dirFd, key);
    if (h.lockFd < 0) {
        *rc = ERROR_ACCESS_DENIED;
        releaseHeld(h);
        return false;
    }
    if (flock(h.lockFd, LOCK_EX | LOCK_NB) != 0) {
        *rc = ERROR_ALREADY_EXISTS;
        releaseHeld(h);
        return false;
    }
    return true;
}

// Maps the block twice, binds the socket and starts the server thread.
APIRET publish(Held &h, const std::string &key, ULONG cb)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t mapLen = (cb + page - 1) / page * page;
    int mfd = memfd_create("qx-shared", MFD_CLOEXEC);
    if (mfd < 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    void *view = MAP_FAILED, *readView = MAP_FAILED;
    if (ftruncate(mfd, static_cast<off_t>(mapLen)) == 0) {
        view = mmap(nullptr, mapLen, PROT_READ | PROT_WRITE, MAP_SHARED, mfd, 0);
        readView = mmap(nullptr, mapLen, PROT_READ, MAP_SHARED, mfd, 0);
    }
    close(mfd);
    auto unmapBoth = [&] {
        if (view != MAP_FAILED)
            munmap(view, mapLen);
        if (readView != MAP_FAILED)
            munmap(readView, mapLen);
    };
    if (view == MAP_FAILED || readView == MAP_FAILED) {
        unmapBoth();
        return ERROR_NOT_ENOUGH_MEMORY;
    }

    sockaddr_un sa;
    socklen_t saLen;
    if (!socketAddress(h.dirFd, h.dirPath, key, &sa, &saLen)) {
        unmapBoth();
        return ERROR_FILENAME_EXCED_RANGE;
    }
    int lfd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int wfd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The lock is ours, so a socket file left there belongs to a dead copy.
    unlinkat(h.dirFd, (key + ".sock").c_str(), 0);
    if (lfd < 0 || wfd < 0 || bind(lfd, reinterpret_cast<sockaddr *>(&sa), saLen) != 0 || listen(lfd, 64) != 0) {
        if (lfd >= 0)
            close(lfd);
        if (wfd >= 0)
            close(wfd);
        unmapBoth();
        return ERROR_ACCESS_DENIED;
    }

    auto s = std::make_shared<Server>();
    s->listenFd = lfd;
    s->wakeFd = wfd;
    s->readView = readView;
    s->mapLen = mapLen;
    s->deliver = gDeliver.load();
    {
        std::lock_guard<std::mutex> lk(rules().m);
        s->rules = rules().list;
    }
    // Registered after the window system started, so it runs before that
    // system's state is destroyed at exit.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(waitServersAtExit); });
    {
        std::lock_guard<std::mutex> lk(live().m);
        live().servers.insert(s.get());
    }
    try {
        h.thread = std::thread(serverMain, s);
    } catch (...) {
        {
            std::lock_guard<std::mutex> lk(live().m);
            live().servers.erase(s.get());
        }
        s.reset();
        unlinkat(h.dirFd, (key + ".sock").c_str(), 0);
        munmap(view, mapLen);
        return ERROR_TOO_MANY_THREADS;
    }
    h.block = view;
    h.mapLen = mapLen;
    h.server = std::move(s);
    return NO_ERROR;
}

void freeNamed(const std::string &key, std::unique_ptr<Held> h)
{
    // A thread busy handing a message to the window may be waiting for the
    // very thread that frees the block: leave it to finish alone.
    if (!wakeServer(*h->server))
        h->thread.join();
    else
        h->thread.detach();
    unlinkat(h->dirFd, (key + ".sock").c_str(), 0);
    munmap(h->block, h->mapLen);
    releaseHeld(*h);
}

// ---- The client side ----

enum class Exchange { NotConnected, Lost, Answered };

// One request to the copy behind r; *ppid gets its process id from the
// socket's credentials.
Exchange exchange(const Remote &r, const std::vector<unsigned char> &req, Clock::time_point deadline,
                  qxp::InstanceStatus *status, std::uint64_t *result, PID *ppid)
{
    sockaddr_un sa;
    socklen_t saLen;
    if (!socketAddress(r.dirFd, r.dirPath, r.key, &sa, &saLen))
        return Exchange::NotConnected;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Exchange::NotConnected;
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), saLen) != 0 || !peerOk(fd, ppid)) {
        close(fd);
        return Exchange::NotConnected;
    }
    unsigned char rep[qxp::kInstanceReplySize];
    std::uint32_t pid = 0;
    bool ok = writeFull(fd, req.data(), req.size(), deadline) && readFull(fd, rep, sizeof rep, deadline, -1) &&
              qxp::parseInstanceReply(rep, status, result, &pid);
    close(fd);
    return ok ? Exchange::Answered : Exchange::Lost;
}

bool findRemote(HWND hwnd, Remote *r)
{
    State &st = state();
    std::lock_guard<std::mutex> lk(st.m);
    auto it = st.remotes.find(hwnd);
    if (it == st.remotes.end())
        return false;
    *r = it->second;
    return true;
}

void notePid(HWND hwnd, PID pid)
{
    State &st = state();
    std::lock_guard<std::mutex> lk(st.m);
    auto it = st.remotes.find(hwnd);
    if (it != st.remotes.end() && pid)
        it->second.pid = pid;
}

// Queries until the copy has published its window or the deadline passes;
// TRUE when it answered ready.
bool queryReady(const Remote &r, Clock::time_point deadline, PID *ppid, int lockFd)
{
    qxp::InstanceRequest q;
    const auto req = qxp::encodeInstanceRequest(q, nullptr);
    do {
        qxp::InstanceStatus status;
        std::uint64_t result;
        if (exchange(r, req, deadline, &status, &result, ppid) == Exchange::Answered &&
            status == qxp::InstanceStatus::Done)
            return true;
        if (lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) == 0)
            return false;
        std::this_thread::sleep_for(kRetryPause);
    } while (Clock::now() < deadline);
    return false;
}

}  // namespace

namespace qxp {

void setInstanceDelivery(PFNINSTANCEDELIVER pfn) { gDeliver.store(pfn); }

void acceptInstanceMessage(const InstanceRule &rule)
{
    std::lock_guard<std::mutex> lk(rules().m);
    rules().list.push_back(rule);
}

void clearInstanceRules()
{
    std::lock_guard<std::mutex> lk(rules().m);
    rules().list.clear();
}

MRESULT remoteSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Remote r;
    if (!findRemote(hwnd, &r))
        return MRVOID;
    InstanceRequest req;
    req.kind = InstanceKind::Send;
    req.msg = msg;
    req.mp2 = reinterpret_cast<std::uintptr_t>(mp2);
    std::string text;
    {
        State &st = state();
        std::lock_guard<std::mutex> lk(st.m);
        char *p = static_cast<char *>(mp1);
        auto it = st.giveable.upper_bound(p);
        if (p && it != st.giveable.begin()) {
            --it;
            char *end = it->first + it->second;
            if (p >= it->first && p < end) {
                const void *zero = std::memchr(p, '\0', static_cast<std::size_t>(end - p));
                if (!zero)
                    return MRVOID;  // no terminator inside the block
                text.assign(p, static_cast<std::size_t>(static_cast<const char *>(zero) - p));
                req.mp1IsText = true;
            }
        }
    }
    if (req.mp1IsText) {
        if (text.size() + 1 > kInstanceMaxText)
            return MRVOID;
        req.textLen = static_cast<std::uint32_t>(text.size() + 1);
    } else {
        req.mp1 = reinterpret_cast<std::uintptr_t>(mp1);
    }
    const auto bytes = encodeInstanceRequest(req, text.c_str());
    const auto deadline = Clock::now() + kSendWait;
    do {
        InstanceStatus status;
        std::uint64_t result = 0;
        PID pid = 0;
        Exchange ex = exchange(r, bytes, deadline, &status, &result, &pid);
        notePid(hwnd, pid);
        // Once the request may have been read, never send it twice.
        if (ex == Exchange::Lost)
            return MRVOID;
        if (ex == Exchange::Answered) {
            if (status == InstanceStatus::Done)
                return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(result));
            if (status == InstanceStatus::Refused)
                return MRVOID;
        }
        std::this_thread::sleep_for(kRetryPause);
    } while (Clock::now() < deadline);
    return MRVOID;
}

BOOL remoteWindowProcess(HWND hwnd, PID *ppid, TID *ptid)
{
    Remote r;
    if (!findRemote(hwnd, &r))
        return FALSE;
    PID pid = r.pid;
    if (!pid) {
        queryReady(r, Clock::now() + kFindWait, &pid, -1);
        notePid(hwnd, pid);
    }
    if (!pid)
        return FALSE;
    if (ppid)
        *ppid = pid;
    if (ptid)
        *ptid = 0;  // the other copy's thread numbers mean nothing here
    return TRUE;
}

}  // namespace qxp

APIRET DosGetNamedSharedMem(PVOID *ppb, PCSZ pszName, ULONG flags)
{
    if (!ppb || (flags & ~(PAG_READ | PAG_WRITE)) != 0 || !(flags & (PAG_READ | PAG_WRITE)))
        return ERROR_INVALID_PARAMETER;
    std::string key;
    if (!parseName(pszName, &key))
        return ERROR_INVALID_NAME;
    State &st = state();
    {
        std::lock_guard<std::mutex> lk(st.m);
        auto it = st.held.find(key);
        if (it != st.held.end()) {
            if (!it->second->block)
                return ERROR_FILE_NOT_FOUND;
            *ppb = it->second->block;
            return NO_ERROR;
        }
    }

    Remote r;
    r.key = key;
    r.dirFd = openFolder(&r.dirPath);
    if (r.dirFd < 0)
        return ERROR_ACCESS_DENIED;
    int lockFd = openLock(r.dirFd, key);
    if (lockFd < 0) {
        close(r.dirFd);
        return ERROR_ACCESS_DENIED;
    }
    auto becomeFirst = [&]() -> APIRET {
        std::lock_guard<std::mutex> lk(st.m);
        if (st.held.count(key)) {
            // Another thread of this process took the name meanwhile.
            close(lockFd);
            close(r.dirFd);
            return ERROR_FILE_NOT_FOUND;
        }
        auto h = std::make_unique<Held>();
        h->dirFd = r.dirFd;
        h->dirPath = r.dirPath;
        h->lockFd = lockFd;
        st.held.emplace(key, std::move(h));
        return ERROR_FILE_NOT_FOUND;
    };
    if (flock(lockFd, LOCK_EX | LOCK_NB) == 0)
        return becomeFirst();

    // A copy holds the name; wait for its window, or take over if it dies.
    PID pid = 0;
    queryReady(r, Clock::now() + kFindWait, &pid, lockFd);
    if (flock(lockFd, LOCK_EX | LOCK_NB) == 0)
        return becomeFirst();
    close(lockFd);
    r.pid = pid;

    auto *view = static_cast<char *>(std::calloc(1, kViewSize));
    if (!view) {
        close(r.dirFd);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // The window calls reach the other copy through this code.
    static std::once_flag seam;
    std::call_once(seam, [] { qxp::setRemoteWindows({qxp::remoteSendMsg, qxp::remoteWindowProcess}); });
    std::lock_guard<std::mutex> lk(st.m);
    HWND hwnd = qxp::kRemoteWindowBit | (st.nextRemote++ & qxp::kRemoteWindowMask);
    st.remotes.emplace(hwnd, r);
    st.views.emplace(view, hwnd);
    std::memcpy(view, &hwnd, sizeof hwnd);
    *ppb = view;
    return NO_ERROR;
}

APIRET DosAllocSharedMem(PVOID *ppb, PCSZ pszName, ULONG cb, ULONG flags)
{
    if (!ppb || cb == 0 || (flags & ~kAllocFlags) != 0 || !(flags & (PAG_READ | PAG_WRITE)))
        return ERROR_INVALID_PARAMETER;
    State &st = state();
    if (!pszName) {
        if (cb > kMaxGiveableSize)
            return ERROR_NOT_ENOUGH_MEMORY;
        auto *p = static_cast<char *>(std::calloc(1, cb));
        if (!p)
            return ERROR_NOT_ENOUGH_MEMORY;
        std::lock_guard<std::mutex> lk(st.m);
        st.giveable.emplace(p, cb);
        *ppb = p;
        return NO_ERROR;
    }
    if (flags & OBJ_GIVEABLE)
        return ERROR_INVALID_PARAMETER;
    std::string key;
    if (!parseName(pszName, &key))
        return ERROR_INVALID_NAME;
    if (cb > kMaxNamedSize)
        return ERROR_NOT_ENOUGH_MEMORY;

    std::lock_guard<std::mutex> lk(st.m);
    auto it = st.held.find(key);
    if (it != st.held.end() && it->second->block)
        return ERROR_ALREADY_EXISTS;
    bool probed = it != st.held.end();
    std::unique_ptr<Held> fresh;
    Held *h;
    if (probed) {
        h = it->second.get();
    } else {
        fresh = std::make_unique<Held>();
        APIRET rc;
        if (!takeLock(*fresh, key, &rc))
            return rc;
        h = fresh.get();
    }
    APIRET rc = publish(*h, key, cb);
    if (rc != NO_ERROR) {
        if (!probed)
            releaseHeld(*fresh);
        return rc;
    }
    if (!probed)
        st.held.emplace(key, std::move(fresh));
    *ppb = h->block;
    return NO_ERROR;
}

APIRET DosGiveSharedMem(PVOID pb, PID pid, ULONG flags)
{
    if (pid == 0 || (flags & ~(PAG_READ | PAG_WRITE)) != 0)
        return ERROR_INVALID_PARAMETER;
    State &st = state();
    std::lock_guard<std::mutex> lk(st.m);
    if (!st.giveable.count(static_cast<char *>(pb)))
        return ERROR_INVALID_ADDRESS;
    return NO_ERROR;
}

APIRET DosFreeMem(PVOID pb)
{
    if (!pb)
        return ERROR_INVALID_ADDRESS;
    State &st = state();
    std::unique_lock<std::mutex> lk(st.m);
    auto g = st.giveable.find(static_cast<char *>(pb));
    if (g != st.giveable.end()) {
        std::free(g->first);
        st.giveable.erase(g);
        return NO_ERROR;
    }
    auto v = st.views.find(pb);
    if (v != st.views.end()) {
        std::free(v->first);
        st.views.erase(v);
        return NO_ERROR;
    }
    for (auto it = st.held.begin(); it != st.held.end(); ++it) {
        if (it->second->block == pb) {
            std::string key = it->first;
            std::unique_ptr<Held> h = std::move(it->second);
            st.held.erase(it);
            lk.unlock();
            freeNamed(key, std::move(h));
            return NO_ERROR;
        }
    }
    return ERROR_INVALID_ADDRESS;
}
