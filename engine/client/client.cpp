// The engine as the program links it: libmikmod's calls and mixing variables,
// carried out by an engine host process of ours. The program never loads the
// engine itself, so a module file that crashes or hangs the engine costs a
// host, not the player.
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine.h"
#include "enginehost.h"
#include "hostspawn.h"
#include "wire.h"

extern char **environ;

// The mixing variables, written by the program as the engine's own are.
UWORD md_mode = DMODE_STEREO | DMODE_16BITS | DMODE_SURROUND | DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX;
UWORD md_device = 0;
UWORD md_mixfreq = 44100;
UBYTE md_pansep = 128;
UBYTE md_reverb = 0;
UBYTE md_volume = 128;
UBYTE md_musicvolume = 128;
UBYTE md_sndfxvolume = 128;
int MikMod_errno = 0;
BOOL MikMod_critical = 0;

namespace {

using qxwire::Op;
using Clock = std::chrono::steady_clock;

// How long a host may take to answer before it is taken for stuck. A load
// is bounded by its CPU time in the host; this bounds one that waits.
constexpr int kCallMs = 3000;
constexpr int kLoadMs = 3000;
// A playing host that has not looped for this long is stuck.
constexpr int kStallMs = 3000;
// The longest MikMod_Update waits for the playing host to change state: the
// mixing variables other than the volume (which goes over at once) reach the
// host at the latest this long after they were set.
constexpr int kUpdateWaitMs = 500;

// Waits while *word holds seen, at most ms; the word is in memory that both
// processes map, so the wait is a shared one.
void WaitChange(std::atomic<uint32_t> *word, uint32_t seen, int ms)
{
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAIT, seen, &ts, nullptr, 0);
}

void WakeChange(std::atomic<uint32_t> *word)
{
    word->fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Set when a host went away while a song played, with why its audio device
// went away when that ended it ("" for any other end).
std::mutex gLostLock;
bool gLost = false;
std::string gLostDevice;

void NoteLost(const std::string &device)
{
    std::lock_guard<std::mutex> g(gLostLock);
    if (!gLost)
        gLostDevice = device;
    gLost = true;
}

std::string HostPath() { return qxspawn::Find("quavix-engine"); }

// The folder the program stood in when it first reached the engine (its
// start, before a file dialog moved the current directory): drivers that
// write files write them there, in the first host and every later one.
const std::string &StartFolder()
{
    static const std::string folder = [] {
        char cwd[PATH_MAX];
        return std::string(getcwd(cwd, sizeof cwd) ? cwd : "");
    }();
    return folder;
}

// The host the front started for this program, if it gave one: taken before
// main, while no other thread runs, so no child inherits the hand-over.
qxspawn::Host gGiven = qxspawn::TakeGiven();

// A host ends with SIGKILL when the thread that spawned it ends (it asks
// the kernel for that, to end with the program whatever it is doing), not
// when the program does: so every host is spawned by one thread that lives
// as long as the program, whichever thread needs the host. The host the
// front started was spawned by the thread that became this program's main
// thread, which lives as long too.
class Spawner {
public:
    static int Spawn(pid_t *pid, const std::string &path, const posix_spawn_file_actions_t *fa, char *const argv[])
    {
        // Never destroyed: its thread runs until the program ends.
        static Spawner *spawner = new Spawner;
        return spawner->Run([&] { return posix_spawn(pid, path.c_str(), fa, nullptr, argv, environ); });
    }

private:
    struct Job {
        const std::function<int()> *fn;
        int rc = 0;
        bool done = false;
    };

    Spawner()
    {
        std::thread([this] {
            pthread_setname_np(pthread_self(), "qx-host-spawn");
            std::unique_lock<std::mutex> lk(m_);
            for (;;) {
                cv_.wait(lk, [this] { return !jobs_.empty(); });
                Job *job = jobs_.front();
                jobs_.erase(jobs_.begin());
                lk.unlock();
                const int rc = (*job->fn)();
                lk.lock();
                job->rc = rc;
                job->done = true;
                cv_.notify_all();
            }
        }).detach();
    }

    int Run(const std::function<int()> &fn)
    {
        Job job{&fn};
        std::unique_lock<std::mutex> lk(m_);
        jobs_.push_back(&job);
        cv_.notify_all();
        cv_.wait(lk, [&] { return job.done; });
        return job.rc;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Job *> jobs_;
};

class Host {
public:
    ~Host()
    {
        Kill();
        Reap();
    }

    bool Alive() const { return alive_.load(); }
    // Alive, and its end not waiting unseen on the channel.
    bool Answers() const
    {
        if (!alive_)
            return false;
        pollfd pfd{fd_, 0, 0};
        return poll(&pfd, 1, 0) == 0;
    }
    // The last Call failed before the host could see the request.
    bool NotDelivered() const { return notDelivered_; }
    int Pid() const { return pid_; }
    qxwire::Shared *State() { return shared_; }

    // Playing a song the program started on it and has not stopped. That it
    // is the right song, paused only when asked, the watcher checks, and it
    // ends the song as lost where the host disagrees.
    bool Plays() const { return song_.load() != 0 && shared_->active.load(); }
    // The module the program last started on this host and has not stopped.
    int32_t SongAsked() const { return song_.load(); }

    bool Start()
    {
        Reap();
        const std::string path = HostPath();
        const qxspawn::SpawnFn spawn = [&](pid_t *pid, const posix_spawn_file_actions_t *fa, char *const argv[]) {
            return Spawner::Spawn(pid, path, fa, argv);
        };
        qxspawn::Host made;
        return qxspawn::Start(path, spawn, &made) && Take(made);
    }

    // Takes on a host started before this program ran (see TakeGiven).
    bool Adopt(const qxspawn::Host &given)
    {
        Reap();
        return Take(given);
    }

    // One request and its answer; false when the host died or did not answer.
    bool Call(Op op, int32_t a, int32_t b, const std::string &text, qxwire::Reply *rep, std::string *out,
              int ms = kCallMs)
    {
        std::lock_guard<std::mutex> guard(call_);
        // What the program wants of this host from now on, whatever becomes
        // of the request: so the watcher judges a death during the call by it.
        switch (op) {
        case Op::Stop:
        case Op::Exit: song_ = 0; break;
        case Op::Free:
            if (a == song_)
                song_ = 0;
            break;
        case Op::Start:
            song_ = a;
            pauseWanted_ = false;
            // The watcher sleeps while nothing plays: from now on it checks.
            if (wake_ >= 0)
                (void)!write(wake_, &kOne, sizeof kOne);
            break;
        case Op::TogglePause:
            if (song_ != 0)
                pauseWanted_ = !pauseWanted_;
            break;
        default: break;
        }
        notDelivered_ = !alive_;
        if (!alive_)
            return false;
        qxwire::Request req;
        req.op = op;
        req.seq = ++seq_;
        req.a = a;
        req.b = b;
        req.cbText = static_cast<uint32_t>(text.size());
        std::vector<char> pkt(sizeof req + text.size());
        memcpy(pkt.data(), &req, sizeof req);
        memcpy(pkt.data() + sizeof req, text.data(), text.size());
        if (send(fd_, pkt.data(), pkt.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(pkt.size())) {
            notDelivered_ = true;
            Kill();
            return false;
        }
        // A host that took the start with it (it died starting, or never
        // answered) lost that song.
        auto failed = [&] {
            Kill();
            if (op == Op::Start && playback_)
                NoteLost("");
            return false;
        };
        pollfd pfd{fd_, POLLIN, 0};
        const int n = poll(&pfd, 1, ms);
        if (n <= 0 || !(pfd.revents & POLLIN))
            return failed();
        std::vector<char> buf(qxwire::kMaxPacket);
        const ssize_t got = recv(fd_, buf.data(), buf.size(), 0);
        if (got < static_cast<ssize_t>(sizeof(qxwire::Reply)))
            return failed();
        memcpy(rep, buf.data(), sizeof *rep);
        // An answer to another request: the host is not doing what it is told.
        if (rep->seq != req.seq)
            return failed();
        if (out)
            out->assign(buf.data() + sizeof *rep, std::min<size_t>(rep->cbText, size_t(got) - sizeof *rep));
        if (rep->flags & qxwire::kRetire)
            Kill();
        return true;
    }

    // Tells the host that the mixing variables changed, without waiting for
    // an answer (it sends none); a full channel means it has requests to
    // read anyway, and it reads the variables after them.
    void Nudge()
    {
        if (!alive_)
            return;
        qxwire::Request req;
        req.op = Op::Live;
        (void)!send(fd_, &req, sizeof req, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void Kill()
    {
        if (pid_ > 0 && alive_.exchange(false))
            kill(pid_, SIGKILL);
        alive_ = false;
    }

private:
    // Maps the state of a started host and watches it from now on; a host
    // whose state cannot be mapped is ended.
    bool Take(const qxspawn::Host &h)
    {
        void *p = mmap(nullptr, sizeof(qxwire::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, h.state, 0);
        close(h.state);
        if (p == MAP_FAILED) {
            close(h.channel);
            kill(h.pid, SIGKILL);
            waitpid(h.pid, nullptr, 0);
            return false;
        }
        shared_ = static_cast<qxwire::Shared *>(p);
        pid_ = h.pid;
        fd_ = h.channel;
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        alive_ = true;
        watch_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "qx-host-watch");
            Watch();
        });
        return true;
    }

    // A host that publishes a song or a pause the program did not ask for
    // plays nothing it should (an engine whose memory a module damaged can
    // sit "paused" for ever). Checked only between calls, when the state the
    // host published last is the answer to the program's last request.
    bool Disagrees()
    {
        std::unique_lock<std::mutex> lk(call_, std::try_to_lock);
        if (!lk.owns_lock() || !shared_->active.load())
            return false;
        const int32_t song = song_.load();
        return song == 0 || shared_->song.load() != song || (shared_->paused.load() != 0) != pauseWanted_.load();
    }

    // Waits for the host's end: its channel hangs up when it dies. Meanwhile
    // a host that plays but no longer loops, or that goes on disagreeing with
    // what it was asked, is killed.
    void Watch()
    {
        uint32_t last = shared_->heartbeat.load();
        auto since = Clock::now();
        int strikes = 0;
        for (;;) {
            // Nothing to check while no song was asked for: only the end.
            pollfd pfd[2] = {{fd_, 0, 0}, {wake_, POLLIN, 0}};
            const int n = poll(pfd, wake_ >= 0 ? 2 : 1, song_.load() != 0 ? 500 : -1);
            if (n > 0 && (pfd[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
                break;
            if (n > 0 && (pfd[1].revents & POLLIN)) {
                uint64_t count;
                (void)!read(wake_, &count, sizeof count);
            }
            const uint32_t beat = shared_->heartbeat.load();
            if (beat != last || !shared_->active.load()) {
                last = beat;
                since = Clock::now();
            } else if (Clock::now() - since > std::chrono::milliseconds(kStallMs)) {
                Kill();
            }
            // Twice in a row, so that no state caught between two stores counts.
            strikes = Disagrees() ? strikes + 1 : 0;
            if (strikes >= 2)
                Kill();
        }
        // Lost is decided before the song reads as ended, so that the end's
        // report always finds it.
        if (playback_ && song_.load() != 0 && shared_->active.load())
            NoteLost(shared_->deviceLost.load()
                         ? std::string(shared_->deviceLostWhy,
                                       strnlen(shared_->deviceLostWhy, sizeof shared_->deviceLostWhy))
                         : std::string());
        song_ = 0;
        shared_->active.store(0);
        // A player waiting on this host's state learns of its end at once.
        WakeChange(&shared_->changes);
        alive_ = false;
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    void Reap()
    {
        if (watch_.joinable()) {
            Kill();
            watch_.join();
        }
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        if (wake_ >= 0)
            close(wake_);
        wake_ = -1;
        if (shared_)
            munmap(shared_, sizeof(qxwire::Shared));
        shared_ = nullptr;
        pid_ = -1;
    }

public:
    std::atomic<bool> playback_{false};  // plays songs (not only reads titles)

private:
    static constexpr uint64_t kOne = 1;
    pid_t pid_ = -1;
    int fd_ = -1;
    int wake_ = -1;  // wakes the watcher when a song starts
    qxwire::Shared *shared_ = nullptr;
    std::atomic<bool> alive_{false};
    bool notDelivered_ = false;
    uint32_t seq_ = 0;
    // What the program asked: the module id it started (0 none, or stopped)
    // and whether it paused it. Changed under call_.
    std::atomic<int32_t> song_{0};
    std::atomic<bool> pauseWanted_{false};
    std::mutex call_;
    std::thread watch_;
};

// The mirror of a loaded module, with the host's number for it.
struct Mirror {
    MODULE mod;
    int32_t id;
    ULONG codepage;  // of the names, QX_TextCodepage
};

std::mutex gLock;  // the engine's calls, one at a time as MikMod_InitThreads promises
std::unique_ptr<Host> gHost, gSpare, gTitleHost;
std::mutex gTitleLock;  // gTitleHost's
// Guards gHost's changes (made under gLock) against the reads that take no
// gLock: the player loop's and the display's, which must never find a host
// that is being torn down.
std::mutex gStateLock;
std::string gError;
bool gInited = false;
std::string gInitParams;
std::atomic<MODULE *> gPlaying{nullptr};  // what Player_GetModule answers
std::vector<Mirror *> gLoaded;
qxwire::Shared gIdle;  // the state while no host runs

// What QXEngineStartEarly did for the first song, until the program's own
// calls for that song take it over (or, asking for something else, undo it).
struct Early {
    bool inited = false;      // the Init it made, which MikMod_Init may take
    bool initFailed = false;  // or that Init failed: why, for MikMod_Init
    std::string initError;
    int initErrno = 0;
    std::string initKey;    // that Init's request, the volume left out
    std::string path;       // the file it loaded, until Player_Load takes it
    MODULE *mod = nullptr;  // its module, until Player_Start takes it
    bool started = false;   // playing it, as far as the program knows
    bool refused = false;   // the file did not load: why, for Player_Load
    std::string refusal;
    int refusalErrno = 0;
    bool loop = false;  // the loop it started the module with
};
Early gEarly;

// The mixing variables as they stand, the driver parameters and the start folder.
std::string InitRequest()
{
    qxwire::InitArgs a{md_mode, md_device, md_mixfreq, md_pansep, md_reverb, md_volume};
    std::string args(reinterpret_cast<const char *>(&a), sizeof a);
    return args + gInitParams + '\0' + StartFolder();
}

// An Init's request as far as it settles the output: the volume, which the
// host takes again before every mix, does not.
std::string InitKey()
{
    std::string key = InitRequest();
    memset(key.data() + offsetof(qxwire::InitArgs, volume), 0, sizeof(qxwire::InitArgs::volume));
    return key;
}

// The variables that act on the playing song, for the host to take before its
// next mix. The window thread may set them meanwhile.
void PushLive(qxwire::Shared *s)
{
    auto now = [](auto &v) { return std::atomic_ref(v).load(std::memory_order_relaxed); };
    s->volume.store(now(md_volume), std::memory_order_relaxed);
    s->pansep.store(now(md_pansep), std::memory_order_relaxed);
    s->reverb.store(now(md_reverb), std::memory_order_relaxed);
    s->mode.store(now(md_mode) & qxwire::kLiveModeBits, std::memory_order_relaxed);
}

std::unique_ptr<Host> NewHost()
{
    // Taken when the first host starts (the program registers the drivers
    // at its start), so that no later change of folder moves it.
    StartFolder();
    auto h = std::make_unique<Host>();
    // The first host needed is the one the front started, if it gave one.
    const qxspawn::Host given = std::exchange(gGiven, qxspawn::Host{});
    if (given.pid > 0 ? !h->Adopt(given) && !h->Start() : !h->Start())
        return nullptr;
    return h;
}

// The playing host, started on demand: the spare if one is ready.
Host *PlayHost()
{
    if (gHost && gHost->Alive())
        return gHost.get();
    if (gSpare && !gSpare->Answers())
        gSpare.reset();
    const bool replacing = gHost != nullptr;
    std::unique_ptr<Host> next = (gSpare && gSpare->Alive()) ? std::move(gSpare) : NewHost();
    gSpare.reset();
    if (next)
        next->playback_ = true;
    std::unique_ptr<Host> old;
    {
        std::lock_guard<std::mutex> g(gStateLock);
        old = std::move(gHost);
        gHost = std::move(next);
    }
    old.reset();
    // The next loss finds a host already started.
    if (replacing)
        gSpare = NewHost();
    // A host that died took its modules with it.
    for (Mirror *m : gLoaded)
        m->id = 0;
    gPlaying = nullptr;
    if (gHost && gInited) {
        qxwire::Reply rep;
        if (!gHost->Call(Op::Init, 0, 0, InitRequest(), &rep, nullptr) || rep.value != 0)
            gInited = false;
        else
            PushLive(gHost->State());
    }
    return gHost.get();
}

// The shared state of the playing host; callers without gLock hold gStateLock.
qxwire::Shared *State() { return gHost && gHost->State() ? gHost->State() : &gIdle; }

bool Call(Op op, int32_t a = 0, int32_t b = 0, const std::string &text = std::string(), std::string *out = nullptr,
          int32_t *value = nullptr, int ms = kCallMs)
{
    Host *h = PlayHost();
    qxwire::Reply rep;
    bool done = h && h->Call(op, a, b, text, &rep, out, ms);
    // A host that had died before it got the request (a spare killed with
    // the rest, say) is replaced and the request made again, once.
    if (!done && h && h->NotDelivered()) {
        h = PlayHost();
        done = h && h->Call(op, a, b, text, &rep, out, ms);
    }
    if (!done) {
        MikMod_errno = MMERR_DYNAMIC_LINKING;
        gError =
            HostPath().empty() ? "The module engine's program quavix-engine is missing." : "The module engine stopped.";
        return false;
    }
    MikMod_errno = rep.error;
    if (value)
        *value = rep.value;
    return true;
}

void FreeMirror(Mirror *m)
{
    MODULE &mod = m->mod;
    free(mod.songname);
    free(mod.comment);
    free(mod.modtype);
    for (int i = 0; mod.samples && i < mod.numsmp; ++i)
        free(mod.samples[i].samplename);
    free(mod.samples);
    for (int i = 0; mod.instruments && i < mod.numins; ++i)
        free(mod.instruments[i].insname);
    free(mod.instruments);
    delete m;
}

Mirror *ReadMirror(const std::string &bytes, int32_t id)
{
    auto *m = new Mirror{};
    m->id = id;
    MODULE &mod = m->mod;
    qxwire::Reader r(bytes.data(), bytes.size());
    mod.songname = r.text();
    mod.comment = r.text();
    mod.modtype = r.text();
    mod.numchn = static_cast<UBYTE>(r.u32());
    mod.numpos = static_cast<UWORD>(r.u32());
    mod.numpat = static_cast<UWORD>(r.u32());
    mod.initspeed = static_cast<UBYTE>(r.u32());
    mod.inittempo = static_cast<UWORD>(r.u32());
    const uint32_t nsmp = r.u32();
    if (r.ok() && nsmp <= 4096) {
        mod.numsmp = static_cast<UWORD>(nsmp);
        mod.samples = static_cast<SAMPLE *>(calloc(nsmp ? nsmp : 1, sizeof(SAMPLE)));
        for (uint32_t i = 0; i < nsmp && mod.samples; ++i) {
            mod.samples[i].samplename = r.text();
            mod.samples[i].speed = r.u32();
            mod.samples[i].volume = static_cast<UBYTE>(r.u32());
            mod.samples[i].length = r.u32();
        }
    }
    const uint32_t nins = r.u32();
    if (r.ok() && nins <= 4096 && nins > 0) {
        mod.numins = static_cast<UWORD>(nins);
        mod.instruments = static_cast<INSTRUMENT *>(calloc(nins, sizeof(INSTRUMENT)));
        for (uint32_t i = 0; i < nins && mod.instruments; ++i)
            mod.instruments[i].insname = r.text();
    }
    const uint32_t flags = r.u32();
    if (r.ok())
        mod.flags = static_cast<UWORD>(flags);
    else if (mod.instruments)
        mod.flags |= UF_INST;
    // Note tables, when they came, for every instrument; else no note names a
    // sample (rather than every note sample 0, as zeros would say).
    const uint32_t ntables = r.u32();
    for (int i = 0; i < mod.numins && mod.instruments; ++i) {
        INSTRUMENT &in = mod.instruments[i];
        if (r.ok() && ntables == mod.numins) {
            r.raw(in.samplenumber, sizeof in.samplenumber);
            r.raw(in.samplenote, sizeof in.samplenote);
        }
        if (!r.ok() || ntables != mod.numins)
            memset(in.samplenumber, 0xFF, sizeof in.samplenumber);
    }
    const uint32_t codepage = r.u32();
    if (r.ok() && (codepage == QX_CP_437 || codepage == QX_CP_ISO8859_1))
        m->codepage = codepage;
    return m;
}

Mirror *MirrorOf(MODULE *mod)
{
    for (Mirror *m : gLoaded)
        if (&m->mod == mod)
            return m;
    return nullptr;
}

// The first song as the program would start it: the playing host
// initialised with the mixing variables and params, file loaded and, with
// start, playing. Under gLock. What fails is left for the program's own calls
// to try again, which then meet the failure as they would have.
void StartEarly(const std::string &params, const std::string &file, bool start, bool loop)
{
    Host *h = PlayHost();
    if (!h || file.empty() || !start)
        return;
    gInitParams = params;
    gInited = false;
    int32_t rc = 1;
    std::string why;
    if (!Call(Op::Init, 0, 0, InitRequest(), &why, &rc))
        return;
    gEarly.inited = true;
    gEarly.initKey = InitKey();
    // An audio device that is not there is not tried twice in a row (a
    // server that does not answer costs its time-out).
    if (rc != 0) {
        gEarly.initFailed = true;
        gEarly.initError = why;
        gEarly.initErrno = MikMod_errno;
        return;
    }
    gInited = true;
    PushLive(State());
    gEarly.path = file;
    std::string out;
    int32_t id = 0;
    if (!Call(Op::Load, 128, 0, file, &out, &id, kLoadMs)) {
        gEarly.path.clear();
        return;
    }
    if (id <= 0) {
        gEarly.refused = true;
        gEarly.refusal = out;
        gEarly.refusalErrno = MikMod_errno;
        return;
    }
    Mirror *m = ReadMirror(out, id);
    gLoaded.push_back(m);
    m->mod.loop = loop ? 1 : 0;
    gEarly.mod = &m->mod;
    gEarly.loop = loop;
    State()->sngtime = 0;
    State()->sngpos = 0;
    gPlaying = &m->mod;
    if (!Call(Op::Start, id, loop ? 1 : 0) || m->id == 0)
        gPlaying = nullptr;
    gEarly.started = true;
}

// The program asked for something else than what StartEarly did: its song
// stops and goes, as a stop and a free would have it. Under gLock.
void UndoEarly()
{
    MODULE *mod = gEarly.mod;
    gEarly = Early();
    Mirror *m = mod ? MirrorOf(mod) : nullptr;
    if (!m)
        return;
    if (gHost && gHost->Alive()) {
        Call(Op::Stop);
        if (m->id)
            Call(Op::Free, m->id);
    }
    if (gPlaying == mod)
        gPlaying = nullptr;
    gLoaded.erase(std::find(gLoaded.begin(), gLoaded.end(), m));
    FreeMirror(m);
}

// A stop or the engine's end: what the early start left unclaimed goes, and
// what the program took is no longer playing as started early.
void EndEarly()
{
    if (!gEarly.path.empty())
        UndoEarly();
    gEarly = Early();
}

}  // namespace

// ---- Calls of the engine.

BOOL MikMod_InitThreads(void) { return 1; }
void MikMod_Lock(void) { gLock.lock(); }
void MikMod_Unlock(void) { gLock.unlock(); }

// The host registers its drivers and loaders when it starts; starting one now
// takes that off the way of the first song.
void MikMod_RegisterAllDrivers(void)
{
    std::lock_guard<std::mutex> g(gLock);
    PlayHost();
    if (!gSpare)
        gSpare = NewHost();
}
void MikMod_RegisterAllLoaders(void) {}

int MikMod_DriverFromAlias(const CHAR *alias)
{
    std::lock_guard<std::mutex> g(gLock);
    int32_t v = 0;
    return Call(Op::DriverFromAlias, 0, 0, alias ? alias : "", nullptr, &v) ? v : 0;
}

// The version of the engine that plays: the host's libmikmod, asked once. The
// version compiled against stands in while no host can be started.
long MikMod_GetVersion(void)
{
    static long lHostVersion = 0;
    std::lock_guard<std::mutex> g(gLock);
    if (lHostVersion > 0)
        return lHostVersion;
    // Asking is no engine call of the program's: it leaves the last error as it was.
    const int errnoBefore = MikMod_errno;
    const std::string errorBefore = gError;
    int32_t v = 0;
    if (Call(Op::Hello, 0, 0, std::string(), nullptr, &v) && v > 0)
        lHostVersion = v;
    MikMod_errno = errnoBefore;
    gError = errorBefore;
    return lHostVersion > 0 ? lHostVersion : LIBMIKMOD_VERSION;
}

int MikMod_Init(const CHAR *params)
{
    std::lock_guard<std::mutex> g(gLock);
    // The early start's Init, when it is the one asked for now.
    if (gEarly.inited) {
        gEarly.inited = false;
        const bool same =
            gHost && gHost->Alive() && gInitParams == (params ? params : "") && gEarly.initKey == InitKey();
        if (same && gEarly.initFailed) {
            gError = gEarly.initError;
            MikMod_errno = gEarly.initErrno;
            gEarly = Early();
            return 1;
        }
        if (same && gInited) {
            MikMod_errno = 0;
            PushLive(State());
            return 0;
        }
        UndoEarly();
    }
    gInitParams = params ? params : "";
    gInited = false;
    int32_t rc = 1;
    std::string text;
    if (!Call(Op::Init, 0, 0, InitRequest(), &text, &rc))
        return 1;
    if (rc != 0) {
        gError = text;
        return 1;
    }
    gInited = true;
    PushLive(State());
    return 0;
}

void MikMod_Exit(void)
{
    std::lock_guard<std::mutex> g(gLock);
    EndEarly();
    if (gHost && gHost->Alive())
        Call(Op::Exit);
    gInited = false;
    gPlaying = nullptr;
}

// The player loop's call every few ms. The host mixes and feeds its output by
// itself, so there is nothing to do here but hand over the mixing variables
// the program may have changed; then, while a song plays, it waits until the
// host's state changes (the song ended, was stopped or paused, the host went
// away) or kUpdateWaitMs pass, so that the loop costs next to nothing.
void MikMod_Update(void)
{
    std::atomic<uint32_t> *changes = nullptr;
    uint32_t seen = 0;
    {
        std::lock_guard<std::mutex> g(gStateLock);
        qxwire::Shared *s = State();
        PushLive(s);
        // Read before the state it guards: a change after this read wakes the wait.
        seen = s->changes.load();
        if (gHost && gHost->Plays())
            changes = &s->changes;
    }
    // The page stays mapped until the host's watcher has woken every waiter:
    // a host is torn down only after its watcher ended.
    if (changes)
        WaitChange(changes, seen, kUpdateWaitMs);
}

// The volume was changed: it goes to the playing host at once, which plays it
// by its output's own volume where it can, so that it is heard without waiting
// for the sound already queued.
void QX_EngineVolumeChanged(void)
{
    std::lock_guard<std::mutex> g(gStateLock);
    PushLive(State());
    if (gHost)
        gHost->Nudge();
}

const char *MikMod_strerror(int code)
{
    if (!gError.empty())
        return gError.c_str();
    return code ? "The module engine reported an error." : "";
}

MODULE *Player_Load(const CHAR *path, int maxchan, BOOL curious)
{
    std::lock_guard<std::mutex> g(gLock);
    gError.clear();
    // The early start's file, loaded (or refused) already.
    if (!gEarly.path.empty()) {
        const bool same = path && gEarly.path == path && maxchan == 128 && !curious;
        const Mirror *early = gEarly.mod ? MirrorOf(gEarly.mod) : nullptr;
        if (same && early) {
            gEarly.path.clear();
            MikMod_errno = 0;
            return gEarly.mod;
        }
        if (same && gEarly.refused) {
            gError = gEarly.refusal;
            MikMod_errno = gEarly.refusalErrno;
            gEarly = Early();
            return nullptr;
        }
        UndoEarly();
    }
    std::string out;
    int32_t id = 0;
    if (!Call(Op::Load, maxchan, curious ? 1 : 0, path ? path : "", &out, &id, kLoadMs)) {
        gError = std::string("The module engine stopped while loading ") + (path ? path : "") + ".";
        return nullptr;
    }
    if (id <= 0) {
        gError = out;
        return nullptr;
    }
    Mirror *m = ReadMirror(out, id);
    gLoaded.push_back(m);
    return &m->mod;
}

CHAR *Player_LoadTitle(const CHAR *path) { return QX_LoadTitle(path, nullptr); }

CHAR *QX_LoadTitle(const CHAR *path, ULONG *pulCodepage)
{
    if (pulCodepage)
        *pulCodepage = 0;
    // Not gLock: titles are read off the window thread, and a slow read must
    // not hold up the playing song's calls.
    std::lock_guard<std::mutex> g(gTitleLock);
    // A host of its own: a file that kills it leaves playback alone.
    if (!gTitleHost || !gTitleHost->Alive())
        gTitleHost = NewHost();
    if (!gTitleHost)
        return nullptr;
    qxwire::Reply rep;
    std::string out;
    if (!gTitleHost->Call(Op::Title, 0, 0, path ? path : "", &rep, &out, kLoadMs) || rep.value == 0)
        return nullptr;
    if (pulCodepage && (ULONG(rep.value) == QX_CP_437 || ULONG(rep.value) == QX_CP_ISO8859_1))
        *pulCodepage = ULONG(rep.value);
    return strdup(out.c_str());
}

ULONG QX_TextCodepage(const MODULE *mod)
{
    std::lock_guard<std::mutex> g(gLock);
    const Mirror *m = MirrorOf(const_cast<MODULE *>(mod));
    return m ? m->codepage : 0;
}

void Player_Start(MODULE *mod)
{
    std::lock_guard<std::mutex> g(gLock);
    Mirror *m = MirrorOf(mod);
    if (!m)
        return;
    // Started early, and still what the host was asked to play (or played
    // to its end already): started once, not again from the top.
    if (gEarly.mod) {
        const bool same = gEarly.started && gEarly.mod == mod && gEarly.path.empty() && gEarly.loop == (mod->loop != 0);
        gEarly = Early();
        if (same && m->id != 0 && gHost && gHost->Alive() && gHost->SongAsked() == m->id) {
            gPlaying = mod;
            return;
        }
    }
    State()->sngtime = 0;
    State()->sngpos = 0;
    // Set before the host can report the song active, so that the playing
    // module is there whenever Player_Active says a song plays.
    gPlaying = mod;
    // A host that went away since the load took the module with it (a new
    // host, which never saw it, clears its id): the song is lost unheard.
    if (m->id == 0 || !Call(Op::Start, m->id, mod->loop ? 1 : 0) || m->id == 0) {
        gPlaying = nullptr;
        NoteLost("");
    }
}

void Player_Stop(void)
{
    std::lock_guard<std::mutex> g(gLock);
    EndEarly();
    if (gHost && gHost->Alive())
        Call(Op::Stop);
    gPlaying = nullptr;
}

void Player_Free(MODULE *mod)
{
    std::lock_guard<std::mutex> g(gLock);
    Mirror *m = MirrorOf(mod);
    if (!m)
        return;
    if (gEarly.mod == mod)
        gEarly = Early();
    if (m->id && gHost && gHost->Alive())
        Call(Op::Free, m->id);
    if (gPlaying == mod)
        gPlaying = nullptr;
    gLoaded.erase(std::find(gLoaded.begin(), gLoaded.end(), m));
    FreeMirror(m);
}

BOOL Player_Active(void)
{
    std::lock_guard<std::mutex> g(gStateLock);
    return gHost && gHost->Plays();
}

BOOL Player_Paused(void)
{
    std::lock_guard<std::mutex> g(gStateLock);
    return gHost && gHost->Plays() && gHost->State()->paused.load() != 0;
}

void Player_TogglePause(void)
{
    std::lock_guard<std::mutex> g(gLock);
    if (gHost && gHost->Alive())
        Call(Op::TogglePause);
}

MODULE *Player_GetModule(void)
{
    std::lock_guard<std::mutex> g(gStateLock);
    MODULE *m = gPlaying;
    if (m) {
        const qxwire::Shared *s = State();
        m->sngtime = s->sngtime.load(std::memory_order_relaxed);
        m->sngpos = static_cast<SWORD>(s->sngpos.load(std::memory_order_relaxed));
    }
    return m;
}

void Player_NextPosition(void)
{
    std::lock_guard<std::mutex> g(gLock);
    if (gPlaying && gHost && gHost->Alive())
        Call(Op::NextPosition);
}

void Player_PrevPosition(void)
{
    std::lock_guard<std::mutex> g(gLock);
    if (gPlaying && gHost && gHost->Alive())
        Call(Op::PrevPosition);
}

void Player_SetPosition(UWORD pos)
{
    std::lock_guard<std::mutex> g(gLock);
    if (gPlaying && gHost && gHost->Alive())
        Call(Op::SetPosition, pos);
}

void MikMod_free(void *p) { free(p); }

void QXEngineStartHost(void)
{
    std::lock_guard<std::mutex> g(gLock);
    PlayHost();
}

void QXEngineStartEarly(const CHAR *pszDrvCmds, const CHAR *pszFile, BOOL fStart, BOOL fLoop)
{
    const std::string params = pszDrvCmds ? pszDrvCmds : "";
    const std::string file = pszFile ? pszFile : "";
    const bool start = fStart != 0;
    const bool loop = fLoop != 0;
    // The caller goes on once the work holds the engine: any call it makes
    // next waits for that work to end.
    std::promise<void> holding;
    std::future<void> held = holding.get_future();
    std::thread([holding = std::move(holding), params, file, start, loop]() mutable {
        pthread_setname_np(pthread_self(), "qx-engine-early");
        std::lock_guard<std::mutex> g(gLock);
        holding.set_value();
        StartEarly(params, file, start, loop);
        // The program made none of these calls: nothing of their errors is its.
        MikMod_errno = 0;
        gError.clear();
    }).detach();
    held.wait();
}

BOOL QXEngineFindHost(CHAR *pszPlaces, ULONG cbPlaces)
{
    std::string text = HostPath();
    const bool found = !text.empty();
    if (!found) {
        const std::vector<std::string> places = qxspawn::Places("quavix-engine");
        for (const std::string &place : places)
            text += (text.empty() ? "" : "\n") + place;
        if (places.empty())
            text = "(the program's own path could not be read)";
    }
    if (pszPlaces && cbPlaces > 0)
        snprintf(pszPlaces, cbPlaces, "%s", text.c_str());
    return found ? 1 : 0;
}

int QXEngineHostPid(void)
{
    std::lock_guard<std::mutex> g(gLock);
    return gHost && gHost->Alive() ? gHost->Pid() : 0;
}

BOOL QXEngineLostWhilePlaying(CHAR *pszDevice, ULONG cbDevice)
{
    std::lock_guard<std::mutex> g(gLostLock);
    if (pszDevice && cbDevice > 0)
        snprintf(pszDevice, cbDevice, "%s", gLost ? gLostDevice.c_str() : "");
    const BOOL fLost = gLost ? 1 : 0;
    gLost = false;
    gLostDevice.clear();
    return fLost;
}
