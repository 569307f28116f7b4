// The multimedia system's device count: the audio server's sinks, else the
// sound cards the kernel knows.
#include "pm.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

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
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return -1;
    pa_context *ctx = pa_context_new(pa_mainloop_get_api(loop), "Quavix device count");
    SinkQuery q;
    pa_operation *op = nullptr;
    bool ok = ctx && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    const auto until = std::chrono::steady_clock::now() + kPulseWait;
    while (ok && !q.done) {
        const pa_context_state_t state = pa_context_get_state(ctx);
        if (!PA_CONTEXT_IS_GOOD(state)) {
            ok = false;
            break;
        }
        if (state == PA_CONTEXT_READY && !op && !(op = pa_context_get_sink_info_list(ctx, onSink, &q))) {
            ok = false;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
            ok = false;
            break;
        }
    }
    if (op) {
        pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    if (ctx) {
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
    }
    pa_mainloop_free(loop);
    return ok && !q.failed ? q.sinks : -1;
}

int alsaCards()
{
    int count = 0;
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;)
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
