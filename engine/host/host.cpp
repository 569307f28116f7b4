// The engine host: a process of its own that loads, plays and mixes modules
// with libmikmod and drives the audio output, on behalf of the program that
// started it. A module file that crashes or hangs the engine takes only this
// process down.
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drivers.h"
#include "drvopts.h"
#include "engine.h"
#include "rawnames.h"
#include "wire.h"

namespace {

using qxwire::Op;

constexpr uint32_t kLive = qxwire::kLiveModeBits;
static_assert(kLive == (DMODE_SURROUND | DMODE_INTERP | DMODE_REVERSE));

qxwire::Shared *gShared = nullptr;
// How often the playing engine is fed where its driver does not say when it
// wants the next update: an output that plays in real time asks for more only
// as its buffer drains; one that writes a file or nothing takes whatever it is
// given.
int gFeedMs = 2;

std::map<int32_t, MODULE *> gModules;
int32_t gNextId = 1;
int32_t gPlayingId = 0;  // the module last started, until it is stopped or freed
uint32_t gSeq = 0;       // the request being answered

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

void DenyDangerousCalls();

// Nothing but the channel and the shared state stays open; the process cannot
// gain privileges, and a file that asks for more memory than any module needs
// fails to load instead of taking the machine's.
void Confine()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    setpgid(0, 0);
    const int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nul >= 0) {
        dup2(nul, 0);
        dup2(nul, 1);
        dup2(nul, 2);
        if (nul > 2)
            close(nul);
    }
    close_range(qxwire::kStateFd + 1, ~0u, 0);
    if (!kSanitized) {
        rlimit as{rlim_t(1536) << 20, rlim_t(1536) << 20};
        setrlimit(RLIMIT_AS, &as);
    }
    DenyDangerousCalls();
}

// What no module player needs and an attacker who took the engine over would:
// starting programs, reading or writing other processes, loading kernel code,
// changing the file system's shape. Everything else the audio libraries use
// (their sockets, threads, shared memory, device controls) stays allowed.
void DenyDangerousCalls()
{
#if defined(__x86_64__)
    static const int kDenied[] = {
        SYS_execve,
        SYS_execveat,
        SYS_fork,
        SYS_vfork,
        SYS_ptrace,
        SYS_process_vm_readv,
        SYS_process_vm_writev,
        SYS_kexec_load,
        SYS_init_module,
        SYS_finit_module,
        SYS_delete_module,
        SYS_mount,
        SYS_umount2,
        SYS_pivot_root,
        SYS_chroot,
        SYS_bpf,
        SYS_perf_event_open,
        SYS_userfaultfd,
        SYS_keyctl,
        SYS_add_key,
        SYS_request_key,
        SYS_setuid,
        SYS_setgid,
        SYS_setreuid,
        SYS_setregid,
        SYS_setresuid,
        SYS_setresgid,
    };
    constexpr size_t n = sizeof kDenied / sizeof kDenied[0];
    sock_filter prog[4 + 2 * n + 1];
    size_t i = 0;
    prog[i++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    prog[i++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0);
    prog[i++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
    prog[i++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (int nr : kDenied) {
        prog[i++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1);
        prog[i++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
    }
    prog[i++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog fprog{static_cast<unsigned short>(i), prog};
    syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog);
#endif
}

// A loader that spins is stopped by the system (SIGPROF) after this much CPU
// time: a 40 MB module loads in under 0.1 s, so a second leaves room for
// slower machines and packed samples while a hostile file holds the
// program's window for about that long at most.
constexpr long kLoadCpuMs = 1000;

void BoundLoad(bool on)
{
    itimerval t{};
    if (on)
        t.it_value = {kLoadCpuMs / 1000, (kLoadCpuMs % 1000) * 1000};
    setitimer(ITIMER_PROF, &t, nullptr);
}

// The state the program reads; a change of whether and what plays, or of the
// pause, wakes the program's player where it waits (MikMod_Update), and holds
// the output still while paused.
void Publish()
{
    MODULE *pf = Player_GetModule();
    const bool active = Player_Active() && pf;
    if (!active)
        gPlayingId = 0;
    const uint32_t paused = active && Player_Paused() ? 1 : 0;
    const bool changed = gShared->paused.load() != paused || gShared->song.load() != gPlayingId ||
                         gShared->active.load() != (active ? 1u : 0u);
    if (changed)
        qxdrv::HoldStill(paused != 0);
    gShared->paused.store(paused);
    gShared->song.store(gPlayingId);
    if (pf) {
        // The time heard, not the time mixed: the output's queue still holds
        // the difference (up to its whole buffer, a few hundred ms).
        const uint64_t queued = uint64_t(qxdrv::QueuedMs()) * 1024 / 1000;
        const uint64_t mixed = static_cast<uint64_t>(pf->sngtime);
        gShared->sngtime.store(static_cast<uint32_t>(mixed > queued ? mixed - queued : 0));
        gShared->sngpos.store(pf->sngpos);
    }
    gShared->active.store(active ? 1 : 0);
    if (changed) {
        gShared->changes.fetch_add(1);
        syscall(SYS_futex, reinterpret_cast<uint32_t *>(&gShared->changes), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
}

// The mixing variables as the program last set them, before every mix. The
// volume is the output's own where the driver can play it so (heard at once,
// not after what is queued); the engine then mixes at full volume.
void TakeLive()
{
    const UBYTE volume = static_cast<UBYTE>(gShared->volume.load());
    md_volume = qxdrv::PlayVolume(volume) ? 128 : volume;
    md_pansep = static_cast<UBYTE>(gShared->pansep.load());
    md_reverb = static_cast<UBYTE>(gShared->reverb.load());
    // The mixer reads these bits as it mixes (the panning ones at every
    // tick); the others stay as the last Init found them.
    md_mode = static_cast<UWORD>((md_mode & ~kLive) | (gShared->mode.load() & kLive));
}

// The audio device went away under the song (its sound server stopped, say):
// the song is lost, and the engine's output with it. The host ends as a lost
// host does, saying why; the next song gets a fresh host and a new device.
[[noreturn]] void DeviceGone(const char *why)
{
    snprintf(gShared->deviceLostWhy, sizeof gShared->deviceLostWhy, "%s", why);
    gShared->deviceLost.store(1);
    _exit(3);
}

// The instruments' note tables go along only where a sample's rate needs them
// (the relative notes of XM-style periods) and only while they fit the channel.
// The names are the file's own where the format keeps them in known places.
std::vector<char> Mirror(const MODULE *m, const qxraw::Names &names, bool noteTables)
{
    qxwire::Writer w;
    w.text(names.codepage ? names.song.c_str() : m->songname);
    w.text(m->comment);
    w.text(m->modtype);
    w.u32(m->numchn);
    w.u32(m->numpos);
    w.u32(m->numpat);
    w.u32(m->initspeed);
    w.u32(m->inittempo);
    w.u32(m->numsmp);
    for (int i = 0; i < m->numsmp; ++i) {
        const SAMPLE &s = m->samples[i];
        w.text(i < int(names.samples.size()) ? names.samples[size_t(i)].c_str() : s.samplename);
        w.u32(s.speed);
        w.u32(s.volume);
        w.u32(s.length);
    }
    w.u32(m->instruments ? m->numins : 0);
    for (int i = 0; m->instruments && i < m->numins; ++i)
        w.text(i < int(names.instruments.size()) ? names.instruments[size_t(i)].c_str() : m->instruments[i].insname);
    w.u32(m->flags);
    const bool tables = noteTables && m->instruments && (m->flags & UF_XMPERIODS) && (m->flags & UF_INST);
    w.u32(tables ? m->numins : 0);
    for (int i = 0; tables && i < m->numins; ++i) {
        w.raw(m->instruments[i].samplenumber, sizeof m->instruments[i].samplenumber);
        w.raw(m->instruments[i].samplenote, sizeof m->instruments[i].samplenote);
    }
    w.u32(names.codepage);
    return w.bytes();
}

// False when the channel did not take the packet (errno says why): also one
// larger than the program reads, which would reach it cut.
bool Send(int fd, int32_t value, const std::vector<char> &text = {}, uint32_t flags = 0)
{
    if (sizeof(qxwire::Reply) + text.size() > qxwire::kMaxPacket) {
        errno = EMSGSIZE;
        return false;
    }
    qxwire::Reply rep;
    rep.seq = gSeq;
    rep.flags = flags;
    rep.value = value;
    rep.error = MikMod_errno;
    rep.cbText = static_cast<uint32_t>(text.size());
    std::vector<char> pkt(sizeof rep + text.size());
    memcpy(pkt.data(), &rep, sizeof rep);
    if (!text.empty())
        memcpy(pkt.data() + sizeof rep, text.data(), text.size());
    return send(fd, pkt.data(), pkt.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(pkt.size());
}

std::vector<char> TextOf(const char *s) { return s ? std::vector<char>(s, s + strlen(s)) : std::vector<char>(); }

void Handle(int fd, const qxwire::Request &req, const std::string &text)
{
    MikMod_errno = 0;
    switch (req.op) {
    case Op::Live: return;  // taken before the next mix; no answer
    case Op::Hello: Send(fd, static_cast<int32_t>(MikMod_GetVersion())); return;
    case Op::DriverFromAlias: Send(fd, MikMod_DriverFromAlias(text.c_str())); return;
    case Op::Init: {
        qxwire::InitArgs a{};
        if (text.size() < sizeof a) {
            Send(fd, 1);
            return;
        }
        memcpy(&a, text.data(), sizeof a);
        const std::string rest = text.substr(sizeof a);
        const size_t zero = rest.find('\0');
        const std::string params = rest.substr(0, zero);
        // Drivers that write files write them where the program stands.
        if (zero != std::string::npos && chdir(rest.c_str() + zero + 1) != 0)
            (void)0;
        md_mode = static_cast<UWORD>(a.mode);
        md_device = static_cast<UWORD>(a.device);
        md_mixfreq = static_cast<UWORD>(a.mixfreq);
        md_pansep = static_cast<UBYTE>(a.pansep);
        md_reverb = static_cast<UBYTE>(a.reverb);
        md_volume = static_cast<UBYTE>(a.volume);
        const int rc = qxdrv::Init(params.c_str());
        if (rc == 0 && qxdrv::PlayVolume(static_cast<UBYTE>(a.volume)))
            md_volume = 128;
        // A quarter of the buffer's play time: the drivers refill at half.
        const qxdrv::DriverOptions opts = qxdrv::ParseDriverOptions(params.c_str());
        const double bufferMs = double(1 << opts.bufferExp) * 1000.0 / (double(md_mixfreq ? md_mixfreq : 44100) * 4);
        gFeedMs = std::clamp(int(bufferMs / 4), 2, 20);
        for (const char *alias : {"os2gus", "wav", "aiff", "raw", "nosound", "stdout", "pipe"})
            if (md_device != 0 && md_device == MikMod_DriverFromAlias(alias))
                gFeedMs = 2;
        Send(fd, rc, rc ? TextOf(qxdrv::StrError(MikMod_errno)) : std::vector<char>());
        return;
    }
    case Op::Exit:
        MikMod_Exit();
        Publish();
        Send(fd, 0);
        return;
    case Op::Load: {
        BoundLoad(true);
        MODULE *m = Player_Load(text.c_str(), req.a, req.b ? 1 : 0);
        BoundLoad(false);
        if (!m) {
            Send(fd, 0, TextOf(qxdrv::StrError(MikMod_errno)));
            return;
        }
        // The module keeps per-channel tables of UF_MAXCHAN entries: a loader
        // that let more channels through has written past them already, and
        // playing would go on doing so. Not freed: freeing reads the damage.
        if (m->numchn > UF_MAXCHAN) {
            char why[160];
            snprintf(why, sizeof why, "The module has %d channels; the engine plays at most %d.", m->numchn,
                     UF_MAXCHAN);
            Send(fd, 0, TextOf(why), qxwire::kRetire);
            return;
        }
        // A packet larger than the channel's buffer is refused whole: the
        // mirror goes without its note tables then, or the load fails.
        const int32_t id = gNextId;
        const qxraw::Names names = qxraw::Read(text.c_str(), m);
        if (!Send(fd, id, Mirror(m, names, true)) && errno == EMSGSIZE && !Send(fd, id, Mirror(m, names, false)) &&
            errno == EMSGSIZE) {
            qxdrv::Free(m);
            Send(fd, 0, TextOf("The module's description is too large for the module engine."));
            return;
        }
        ++gNextId;
        gModules[id] = m;
        return;
    }
    case Op::Title: {
        BoundLoad(true);
        char *t = Player_LoadTitle(text.c_str());
        BoundLoad(false);
        // The value is the title's code page, 1 for the engine's text.
        uint32_t cp = 0;
        const std::string title = t ? qxraw::Title(text.c_str(), t, &cp) : std::string();
        Send(fd, t ? (cp ? int32_t(cp) : 1) : 0, std::vector<char>(title.begin(), title.end()));
        MikMod_free(t);
        return;
    }
    case Op::Start: {
        auto it = gModules.find(req.a);
        if (it != gModules.end()) {
            it->second->loop = req.b ? 1 : 0;
            qxdrv::Start(it->second);
            gPlayingId = it->first;
        }
        Publish();
        Send(fd, 0);
        return;
    }
    case Op::Stop:
        Player_Stop();
        Publish();
        Send(fd, 0);
        return;
    case Op::Free: {
        auto it = gModules.find(req.a);
        if (it != gModules.end()) {
            qxdrv::Free(it->second);
            if (gPlayingId == it->first)
                gPlayingId = 0;
            gModules.erase(it);
        }
        Publish();
        Send(fd, 0);
        return;
    }
    case Op::TogglePause:
        Player_TogglePause();
        Publish();
        Send(fd, 0);
        return;
    case Op::NextPosition:
        Player_NextPosition();
        qxdrv::DropQueued();
        Publish();
        Send(fd, 0);
        return;
    case Op::PrevPosition:
        Player_PrevPosition();
        qxdrv::DropQueued();
        Publish();
        Send(fd, 0);
        return;
    case Op::SetPosition:
        Player_SetPosition(static_cast<UWORD>(req.a));
        qxdrv::DropQueued();
        Publish();
        Send(fd, 0);
        return;
    }
    Send(fd, -1);
}

}  // namespace

int main()
{
    Confine();
    const int fd = qxwire::kChannelFd;
    void *p = mmap(nullptr, sizeof(qxwire::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, qxwire::kStateFd, 0);
    if (p == MAP_FAILED)
        return 2;
    gShared = static_cast<qxwire::Shared *>(p);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);  // a file-size limit fails the wave writer's write, which says so
    // Ctrl-C or a session's end reaches the whole process group: the player
    // closes on it and ends its hosts itself, after stopping the song.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    // Room for a large module's mirror in one packet, as far as the system allows.
    const int sndbuf = int(qxwire::kMaxPacket);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);

    MikMod_InitThreads();
    qxdrv::RegisterAllDrivers();
    MikMod_RegisterAllLoaders();

    std::vector<char> buf(qxwire::kMaxPacket);
    for (;;) {
        // Asleep until a request comes, or, while a song plays, until the
        // output wants more.
        int wait = -1;
        if (Player_Active()) {
            const int driver = qxdrv::NextUpdateMs();
            wait = driver >= 0 ? driver : gFeedMs;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int n = poll(&pfd, 1, wait);
        if (n > 0) {
            if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))
                if (!(pfd.revents & POLLIN))
                    break;
            const ssize_t got = recv(fd, buf.data(), buf.size(), 0);
            if (got <= 0)
                break;
            qxwire::Request req{};
            if (size_t(got) >= sizeof req) {
                memcpy(&req, buf.data(), sizeof req);
                gSeq = req.seq;
                const size_t cb = std::min<size_t>(req.cbText, size_t(got) - sizeof req);
                Handle(fd, req, std::string(buf.data() + sizeof req, cb));
            }
        }
        if (Player_Active()) {
            TakeLive();
            MikMod_Update();
            if (const char *why = qxdrv::DeviceLost())
                DeviceGone(why);
        }
        Publish();
        gShared->heartbeat.fetch_add(1);
    }
    for (auto &m : gModules)
        qxdrv::Free(m.second);
    MikMod_Exit();
    return 0;
}
