// The multimedia system's device count: the audio server's sinks, else the
// sound cards the kernel knows. The audio libraries are opened when a count is
// asked for, not linked: loading them and what they pull in at every start
// would hold up the program's first sound by milliseconds.
#include "pm.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

// The calls the count makes, from the library found at run time.
struct Pulse {
    decltype(&pa_mainloop_new) mainloop_new;
    decltype(&pa_mainloop_get_api) mainloop_get_api;
    decltype(&pa_mainloop_prepare) mainloop_prepare;
    decltype(&pa_mainloop_poll) mainloop_poll;
    decltype(&pa_mainloop_dispatch) mainloop_dispatch;
    decltype(&pa_mainloop_free) mainloop_free;
    decltype(&pa_context_new) context_new;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_get_sink_info_list) context_get_sink_info_list;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_operation_cancel) operation_cancel;
    decltype(&pa_operation_unref) operation_unref;
};

template <typename Fn>
bool Find(void *lib, const char *name, Fn *fn)
{
    *fn = lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
    return *fn != nullptr;
}

// Null when the library or one of its calls is not there. Opened once, kept.
const Pulse *OpenPulse()
{
    static const Pulse *const pulse = []() -> const Pulse * {
        void *lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        static Pulse p;
        const bool ok =
            Find(lib, "pa_mainloop_new", &p.mainloop_new) && Find(lib, "pa_mainloop_get_api", &p.mainloop_get_api) &&
            Find(lib, "pa_mainloop_prepare", &p.mainloop_prepare) && Find(lib, "pa_mainloop_poll", &p.mainloop_poll) &&
            Find(lib, "pa_mainloop_dispatch", &p.mainloop_dispatch) &&
            Find(lib, "pa_mainloop_free", &p.mainloop_free) && Find(lib, "pa_context_new", &p.context_new) &&
            Find(lib, "pa_context_connect", &p.context_connect) &&
            Find(lib, "pa_context_get_state", &p.context_get_state) &&
            Find(lib, "pa_context_get_sink_info_list", &p.context_get_sink_info_list) &&
            Find(lib, "pa_context_disconnect", &p.context_disconnect) &&
            Find(lib, "pa_context_unref", &p.context_unref) && Find(lib, "pa_operation_cancel", &p.operation_cancel) &&
            Find(lib, "pa_operation_unref", &p.operation_unref);
        return ok ? &p : nullptr;
    }();
    return pulse;
}

using CardNext = decltype(&snd_card_next);

CardNext OpenAlsa()
{
    static const CardNext next = [] {
        CardNext fn = nullptr;
        Find(dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL), "snd_card_next", &fn);
        return fn;
    }();
    return next;
}

// A server that does not answer within this is taken as none.
constexpr auto kPulseWait = std::chrono::seconds(2);

struct SinkQuery {
    int sinks = 0;
    bool done = false;
    bool failed = false;
};

void onSink(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *q = static_cast<SinkQuery *>(userdata);
    if (eol < 0)
        q->failed = true;
    if (eol != 0)
        q->done = true;
    else if (info)
        ++q->sinks;
}

// The number of sinks of the PulseAudio server this user would play to
// (never starting one), or -1 when none answers.
int pulseSinks()
{
    const Pulse *pa = OpenPulse();
    if (!pa)
        return -1;
    pa_mainloop *loop = pa->mainloop_new();
    if (!loop)
        return -1;
    pa_context *ctx = pa->context_new(pa->mainloop_get_api(loop), "Quavix device count");
    SinkQuery q;
    pa_operation *op = nullptr;
    bool ok = ctx && pa->context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    const auto until = std::chrono::steady_clock::now() + kPulseWait;
    while (ok && !q.done) {
        const pa_context_state_t state = pa->context_get_state(ctx);
        if (!PA_CONTEXT_IS_GOOD(state)) {
            ok = false;
            break;
        }
        if (state == PA_CONTEXT_READY && !op && !(op = pa->context_get_sink_info_list(ctx, onSink, &q))) {
            ok = false;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pa->mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
            pa->mainloop_poll(loop) < 0 || pa->mainloop_dispatch(loop) < 0) {
            ok = false;
            break;
        }
    }
    if (op) {
        pa->operation_cancel(op);
        pa->operation_unref(op);
    }
    if (ctx) {
        pa->context_disconnect(ctx);
        pa->context_unref(ctx);
    }
    pa->mainloop_free(loop);
    return ok && !q.failed ? q.sinks : -1;
}

int alsaCards()
{
    const CardNext next = OpenAlsa();
    int count = 0;
    for (int card = -1; next && next(&card) == 0 && card >= 0;)
        ++count;
    return count;
}

}  // namespace

ULONG mciSendCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulParam1, PVOID pParam2, USHORT)
{
    auto *parms = static_cast<PMCI_SYSINFO_PARMS>(pParam2);
    if (usDeviceID != 0 || usMessage != MCI_SYSINFO || !(ulParam1 & MCI_SYSINFO_QUANTITY) ||
        (ulParam1 & ~(MCI_SYSINFO_QUANTITY | MCI_WAIT)) != 0 || !parms ||
        parms->usDeviceType != MCI_DEVTYPE_WAVEFORM_AUDIO)
        return MCIERR_UNSUPPORTED_FUNCTION;
    if (!parms->pszReturn || parms->ulRetSize == 0)
        return MCIERR_INVALID_BUFFER;
    int devices = pulseSinks();
    if (devices < 0)
        devices = alsaCards();
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", devices);
    if (length < 0 || static_cast<ULONG>(length) >= parms->ulRetSize)
        return MCIERR_INVALID_BUFFER;
    std::memcpy(parms->pszReturn, text, static_cast<size_t>(length) + 1);
    return MCIERR_SUCCESS;
}
