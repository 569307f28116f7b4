// Loads and plays one module in the calling process, the way the engine host does, and records how far it got.
#include "engine_run.h"

#include <mikmod.h>

#include "rawnames.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <initializer_list>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace qxfuzz {

const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Init: return "init";
    case Phase::Title: return "title";
    case Phase::Load: return "load";
    case Phase::Start: return "start";
    case Phase::Play: return "play";
    case Phase::Stop: return "stop";
    case Phase::Free: return "free";
    case Phase::Done: return "done";
    }
    return "?";
}

namespace {

RunReport *gReport = nullptr;
const void *gEngineBase = nullptr;

// Offset of addr in libmikmod, or addr itself (inEngine 0) when it lies elsewhere.
uint64_t engineOffset(uint64_t addr, volatile uint32_t *inEngine)
{
    Dl_info info{};
    if (gEngineBase && dladdr(reinterpret_cast<void *>(addr), &info) && info.dli_fbase == gEngineBase) {
        *inEngine = 1;
        return addr - reinterpret_cast<uint64_t>(gEngineBase);
    }
    *inEngine = 0;
    return addr;
}

// First return address inside libmikmod on the current stack, 0 if none.
uint64_t firstEngineFrame()
{
    void *frames[48];
    const int n = backtrace(frames, 48);
    for (int i = 0; i < n; ++i) {
        volatile uint32_t in = 0;
        const uint64_t off = engineOffset(reinterpret_cast<uint64_t>(frames[i]), &in);
        if (in)
            return off;
    }
    return 0;
}

void onFatal(int sig, siginfo_t *, void *context)
{
    // The handler runs once (SA_RESETHAND): returning re-runs the faulting
    // instruction, or lets abort() raise again, under the default action.
    if (!gReport)
        return;
    const auto *uc = static_cast<const ucontext_t *>(context);
    const auto pc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    const auto sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    gReport->signal = sig;
    volatile uint32_t inEngine = 0;
    gReport->pc = engineOffset(pc, &inEngine);
    Dl_info info{};
    if (inEngine) {
        gReport->pcWhere = 1;
    } else if (dladdr(reinterpret_cast<void *>(pc), &info) && info.dli_fbase) {
        // Inside libc (free, memcpy, abort): the engine frame that called it says where.
        gReport->pcWhere = 2;
        if (const uint64_t frame = firstEngineFrame()) {
            gReport->caller = frame;
            gReport->callerInEngine = 1;
        }
    } else if (sp) {
        // A jump to nowhere: the call that made it left its return address on top.
        gReport->pcWhere = 0;
        gReport->caller = engineOffset(*reinterpret_cast<const uint64_t *>(sp), &gReport->callerInEngine);
    }
}

void installHandlers()
{
    static char altStack[1 << 16];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = onFatal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT})
        sigaction(sig, &sa, nullptr);
    // backtrace() loads its unwinder on first use; do that before anything can fault.
    void *warm[2];
    backtrace(warm, 2);
}

}  // namespace

void runAndExit(const uint8_t *data, size_t size, const char *path, const RunOptions &options, RunReport *report)
{
    gReport = report;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Player_Start), &info))
        gEngineBase = info.dli_fbase;
    installHandlers();
    if (options.heapShift > 0) {
        // Some hundred kilobytes per step, every third block freed: later blocks land
        // in holes far from the heap's end. Leaks on purpose.
        for (int i = 0; i < options.heapShift * 300; ++i) {
            void *block = std::malloc(size_t(16 + (i * 977) % 4000));
            if (i % 3 == 0)
                std::free(block);
        }
    }

    report->phase = Phase::Init;
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterAllLoaders();
    md_device = 0;
    md_mixfreq = 44100;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX | DMODE_INTERP;
    if (options.hq)
        md_mode |= DMODE_HQMIXER;
    if (MikMod_Init(""))
        _exit(kExitNoEngine);

    if (options.title) {
        report->phase = Phase::Title;
        CHAR *title =
            path ? Player_LoadTitle(path) : Player_LoadTitleMem(reinterpret_cast<const char *>(data), int(size));
        MikMod_free(title);
    }

    report->phase = Phase::Load;
    MODULE *module =
        path ? Player_Load(path, 128, 0) : Player_LoadMem(reinterpret_cast<const char *>(data), int(size), 128, 0);
    if (!module) {
        report->loadError = MikMod_errno;
        MikMod_Exit();
        _exit(kExitRefused);
    }
    // The engine host reads the names from the file as well.
    if (path) {
        uint32_t cp = 0;
        (void)qxraw::Read(path, module);
        (void)qxraw::Title(path, module->songname, &cp);
    }
    report->shape[0] = module->numchn;
    report->shape[1] = module->numpos;
    report->shape[2] = module->numpat;
    report->shape[3] = module->numins;
    report->shape[4] = module->numsmp;
    report->shape[5] = module->numtrk;
    report->shape[6] = module->flags;
    report->shape[7] = module->initspeed | uint32_t(module->inittempo) << 8;
    if (module->modtype) {
        strncpy(report->modtype, module->modtype, sizeof report->modtype - 1);
        report->modtype[sizeof report->modtype - 1] = 0;
    }

    module->loop = options.loop ? 1 : 0;
    report->phase = Phase::Start;
    Player_Start(module);

    // The nosound driver mixes 32768 bytes per update: 8192 frames.
    report->phase = Phase::Play;
    const auto updates = uint32_t(options.seconds * 44100 / 8192 + 1);
    for (uint32_t i = 0; i < updates && Player_Active(); ++i) {
        MikMod_Update();
        report->updates = i + 1;
        if (options.seek)
            (i % 3 == 2) ? Player_PrevPosition() : Player_NextPosition();
    }

    report->phase = Phase::Stop;
    Player_Stop();
    report->phase = Phase::Free;
    Player_Free(module);
    MikMod_Exit();
    report->phase = Phase::Done;
    _exit(kExitPlayed);
}

}  // namespace qxfuzz
