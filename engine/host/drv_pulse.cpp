// Driver "dart": plays the mixed music through a PulseAudio server (PipeWire's
// PulseAudio service too).
//
// device=0 plays to the server's default sink, device=N (N >= 1) to the Nth sink in
// the order the server lists them (pactl list short sinks); buffer=N asks the server
// to keep 2^N bytes queued, at least 2^15 (about 190 ms at 44.1 kHz, 16-bit stereo:
// a music player's buffer; the smaller ones the ALSA driver takes would only wake
// the server and the host more often); share has no effect (the server always mixes).
// The driver has no thread of its own: a plain libpulse main loop is run without
// blocking inside each engine call; it writes what the stream can take. It talks to
// the server only when a fill is due, once kRefillMarginMs of sound are left queued,
// and says so to the host, which sleeps until then. Pausing corks the stream and the
// volume is the stream's own, so both act at once whatever is queued; stopping and
// moving the song to another position drop what is queued. A server that goes away (or ends the stream) is noticed at
// the next fill and reported as the device lost.
#include "drivers.h"
#include "drvcommon.h"
#include "drvopts.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace qxdrv;

constexpr int kConnectTimeoutMs = 5000;
constexpr int kProbeTimeoutMs = 1000;
constexpr int kDrainTimeoutMs = 3000;  // the longest buffer holds this much at 44.1 kHz
constexpr const char *kTag = "PulseAudio (dart)";
constexpr int kMinBufferExp = 15;
// Sound left queued when the next fill is due: what a song change has to come
// in (the next song's load and start) without a gap.
constexpr int kRefillMarginMs = 80;

DriverOptions options;
std::string sinkName;  // the chosen sink, "" for the server's default
pa_mainloop *loop = nullptr;
pa_context *context = nullptr;
pa_stream *stream = nullptr;
bool vcStarted = false;
bool streamLost = false;
bool playOut = false;  // stopped at the song's end: what is queued should be heard
bool corked = false;   // held still while the song is paused
int volumeSent = -1;   // the stream volume last asked of the server, -1 none yet
OutputFormat format;
std::vector<SBYTE> mixBuffer;
Pacer pacer;
FillSchedule schedule;
// A stream that takes nothing for longer than its buffer lasts, and a margin,
// has a server that stopped answering (stopped, or hung).
constexpr int64_t kAnswerMarginMs = 2000;
int64_t answerLimitMs = 0;
int64_t fullSinceMs = 0;  // 0 while the stream takes data
uint32_t queuedMs = 0;    // what the last fill left to be heard

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the main loop until done() holds or the time is up; false on timeout or error.
template <typename Done>
bool RunUntil(Done done, int timeoutMs)
{
    int64_t deadline = NowMs() + timeoutMs;
    while (!done()) {
        int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        if (pa_mainloop_prepare(loop, int(left > 100 ? 100000 : left * 1000)) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

// Handles whatever the server sent, without waiting.
void Pump()
{
    for (int i = 0; i < 32 && pa_mainloop_iterate(loop, 0, nullptr) > 0; i++) {
    }
}

void Disconnect()
{
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    if (loop) {
        pa_mainloop_free(loop);
        loop = nullptr;
    }
}

std::string ContextError() { return pa_strerror(context ? pa_context_errno(context) : PA_ERR_UNKNOWN); }

// Connects to the server named by the environment (PULSE_SERVER) or the default one.
bool Connect(int timeoutMs)
{
    loop = pa_mainloop_new();
    if (!loop)
        return false;
    context = pa_context_new(pa_mainloop_get_api(loop), "Quavix");
    if (!context)
        return false;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    bool settled = RunUntil(
        [] {
            pa_context_state_t s = pa_context_get_state(context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        timeoutMs);
    return settled && pa_context_get_state(context) == PA_CONTEXT_READY;
}

void CollectSink(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    if (eol == 0 && info)
        static_cast<std::vector<std::string> *>(userdata)->push_back(info->name);
}

bool ListSinks(std::vector<std::string> *names)
{
    pa_operation *op = pa_context_get_sink_info_list(context, CollectSink, names);
    if (!op)
        return false;
    bool done = RunUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kConnectTimeoutMs);
    pa_operation_unref(op);
    return done;
}

std::string DeviceText(int device, const std::string &sink)
{
    if (device == 0)
        return "audio device 0 (the server's default sink)";
    return Format("audio device %d (sink \"%s\")", device, sink.c_str());
}

void PulseCommandLine(const CHAR *cmdline) { options = ParseDriverOptions(cmdline); }

BOOL PulseIsPresent(void)
{
    if (md_device != 0)
        return 1;  // chosen by number: Init tells what is wrong, if anything
    bool ok = Connect(kProbeTimeoutMs);
    Disconnect();
    return ok;
}

void Close();
int NextUpdate();
void HoldStill(bool hold);
void PlayVolume(UBYTE volume);
void DropQueued();
uint32_t QueuedMs();
const DriverExtras kExtras = {NextUpdate, HoldStill, PlayVolume, DropQueued, QueuedMs};

int PulseInit(void)
{
    Close();
    ForceSoftwareMixing();
    format = CurrentOutputFormat();
    streamLost = false;
    playOut = false;
    queuedMs = 0;

    if (!Connect(kConnectTimeoutMs)) {
        std::string why = context ? ContextError() : "out of memory";
        Close();
        return Fail(MMERR_OPENING_AUDIO, Format("%s: cannot open audio device %d: no PulseAudio server: %s", kTag,
                                                options.device, why.c_str()));
    }

    std::string sink;
    if (options.device > 0) {
        std::vector<std::string> sinks;
        if (!ListSinks(&sinks)) {
            std::string why = ContextError();
            Close();
            return Fail(MMERR_OPENING_AUDIO, Format("%s: cannot open audio device %d: the sink list is unavailable: %s",
                                                    kTag, options.device, why.c_str()));
        }
        if (size_t(options.device) > sinks.size()) {
            Close();
            return Fail(MMERR_OPENING_AUDIO, Format("%s: there is no audio device %d: the server has %zu sink%s", kTag,
                                                    options.device, sinks.size(), sinks.size() == 1 ? "" : "s"));
        }
        sink = sinks[size_t(options.device) - 1];
    }
    sinkName = sink;

    pa_sample_spec desc;
    desc.format = format.isFloat ? PA_SAMPLE_FLOAT32NE : format.bytesPerSample == 2 ? PA_SAMPLE_S16NE : PA_SAMPLE_U8;
    desc.rate = md_mixfreq;
    desc.channels = uint8_t(format.channels);
    if (!pa_sample_spec_valid(&desc)) {
        Close();
        return Fail(MMERR_OPENING_AUDIO, Format("%s: cannot open %s: %u Hz is not a playable rate", kTag,
                                                DeviceText(options.device, sink).c_str(), unsigned(md_mixfreq)));
    }

    stream = pa_stream_new(context, "Music", &desc, nullptr);
    // The whole buffer is the stream's own queue, which the fills keep topped up
    // (with latency adjustment the server would keep only about half of it there,
    // and the fills would come twice as often). The sink runs a little below it;
    // stopping, pausing and the volume rewind what it has taken, so they are heard
    // at once all the same.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(1) << (options.bufferExp > kMinBufferExp ? options.bufferExp : kMinBufferExp);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    if (!stream ||
        pa_stream_connect_playback(stream, sink.empty() ? nullptr : sink.c_str(), &attr, PA_STREAM_NOFLAGS, nullptr,
                                   nullptr) < 0 ||
        !RunUntil(
            [] {
                pa_stream_state_t s = pa_stream_get_state(stream);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
            },
            kConnectTimeoutMs) ||
        pa_stream_get_state(stream) != PA_STREAM_READY) {
        std::string why = ContextError();
        Close();
        return Fail(MMERR_OPENING_AUDIO,
                    Format("%s: cannot open %s: %s", kTag, DeviceText(options.device, sink).c_str(), why.c_str()));
    }

    const pa_buffer_attr *got = pa_stream_get_buffer_attr(stream);
    size_t bytes = got && got->tlength != uint32_t(-1) ? got->tlength : attr.tlength;
    bytes -= bytes % size_t(format.frameBytes());
    mixBuffer.assign(bytes ? bytes : size_t(format.frameBytes()), 0);
    schedule.start(bytes / size_t(format.frameBytes()), md_mixfreq, kRefillMarginMs);
    answerLimitMs =
        int64_t(bytes / size_t(format.frameBytes())) * 1000 / (md_mixfreq ? md_mixfreq : 1) + kAnswerMarginMs;
    fullSinceMs = 0;

    vcStarted = true;
    if (MixerInit()) {
        Close();
        return 1;
    }
    corked = false;
    volumeSent = -1;
    SetDriverExtras(&kExtras);
    return 0;
}

void Close()
{
    SetDriverExtras(nullptr);
    if (vcStarted) {
        VC_Exit();
        vcStarted = false;
    }
    Disconnect();
    mixBuffer.clear();
    mixBuffer.shrink_to_fit();
}

void PulseExit(void)
{
    if (playOut && !corked && stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        // The end of the song is still queued: let it play before the stream goes.
        if (pa_operation *op = pa_stream_drain(stream, nullptr, nullptr)) {
            RunUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kDrainTimeoutMs);
            pa_operation_unref(op);
        }
    }
    playOut = false;
    Close();
    options = DriverOptions();  // an Init without parameters gets the defaults
}

// The server went away or ended the stream: nothing more can be heard. Said
// once, for the host to end the song; meanwhile the song keeps its time.
void Lose(bool unanswered = false)
{
    if (streamLost)
        return;
    streamLost = true;
    pacer.reset();
    if (unanswered) {
        NoteDeviceLost(Format("%s: lost %s: the PulseAudio server stopped answering (it took no sound for %lld ms)",
                              kTag, DeviceText(options.device, sinkName).c_str(),
                              static_cast<long long>(NowMs() - fullSinceMs)));
        return;
    }
    const bool serverGone = !context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    NoteDeviceLost(Format("%s: lost %s: %s (%s)", kTag, DeviceText(options.device, sinkName).c_str(),
                          serverGone ? "the PulseAudio server went away" : "the server ended the stream",
                          ContextError().c_str()));
}

// Fills what the stream can take, with music up to the song's end or with silence.
void Feed(bool music)
{
    if (!loop)
        return;
    // Corked, the stream takes nothing, which is no sign of a hung server; a
    // server that went away is still noticed.
    if (corked && !streamLost) {
        Pump();
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            Lose();
        if (!streamLost)
            return;
    }
    if (!streamLost && !schedule.due())
        return;
    Pump();
    int frame = format.frameBytes();
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        Lose();
    if (streamLost) {
        for (uint64_t n; (n = pacer.bytesDue(md_mixfreq, frame, mixBuffer.size())) > 0;)
            if (Mix(music, mixBuffer.data(), ULONG(n), frame) == 0)
                break;
        return;
    }
    schedule.filled();
    size_t room = pa_stream_writable_size(stream);
    if (room == size_t(-1))
        return Lose();
    room -= room % size_t(frame);
    if (room == 0) {
        if (fullSinceMs == 0)
            fullSinceMs = NowMs();
        else if (NowMs() - fullSinceMs > answerLimitMs)
            return Lose(true);
    } else {
        fullSinceMs = 0;
    }
    while (room > 0) {
        size_t n = room < mixBuffer.size() ? room : mixBuffer.size();
        ULONG got = Mix(music, mixBuffer.data(), ULONG(n), frame);
        if (got == 0)
            break;
        if (pa_stream_write(stream, mixBuffer.data(), got, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return Lose();
        room -= got;
    }
    // The stream's buffer holds what it had no room for.
    const size_t held = mixBuffer.size() > room ? mixBuffer.size() - room : 0;
    queuedMs = uint32_t(uint64_t(held / size_t(frame)) * 1000 / (md_mixfreq ? md_mixfreq : 1));
    // Sends what was written; replies are read at the next fill.
    pa_mainloop_iterate(loop, 0, nullptr);
}

void PulseUpdate(void) { Feed(true); }

// A lost stream's song is paced by the clock: a few updates a second keep it moving.
// Held still, the driver still looks now and then whether the server is there.
int NextUpdate() { return streamLost ? 20 : corked ? 500 : schedule.msUntilDue(); }

uint32_t QueuedMs() { return streamLost ? 0 : queuedMs; }

void HoldStill(bool hold)
{
    if (hold == corked || !stream || streamLost || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    corked = hold;
    if (pa_operation *op = pa_stream_cork(stream, hold ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
    // Sent now; on going on, the next update fills what drained before the pause.
    pa_mainloop_iterate(loop, 0, nullptr);
    if (!hold)
        schedule.fillNext();
}

void DropQueued()
{
    if (!stream || streamLost || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    if (pa_operation *op = pa_stream_flush(stream, nullptr, nullptr))
        pa_operation_unref(op);
    Pump();
    queuedMs = 0;
    schedule.fillNext();
}

void PlayVolume(UBYTE volume)
{
    if (int(volume) == volumeSent || !stream || streamLost || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    volumeSent = volume;
    pa_cvolume cv;
    pa_cvolume_set(&cv, uint8_t(format.channels), pa_sw_volume_from_linear(double(volume > 128 ? 128 : volume) / 128));
    if (pa_operation *op =
            pa_context_set_sink_input_volume(context, pa_stream_get_index(stream), &cv, nullptr, nullptr))
        pa_operation_unref(op);
    pa_mainloop_iterate(loop, 0, nullptr);
}

void PulsePause(void) { Feed(false); }

int PulsePlayStart(void)
{
    if (!stream)
        return 1;
    HoldStill(false);
    playOut = false;
    fullSinceMs = 0;
    schedule.fillNext();
    return VC_PlayStart();
}

void PulsePlayStop(void)
{
    VC_PlayStop();
    playOut = StoppingAtEnd();
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        // After the song's end what is queued is its last part: it plays on (even if
        // less than the server waits for before starting). Stopping a song midway
        // drops it, so that the stop is heard at once.
        pa_operation *op =
            playOut ? pa_stream_trigger(stream, nullptr, nullptr) : pa_stream_flush(stream, nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
        Pump();
    }
}

}  // namespace

MDRIVER qx_drv_pulse = {
    nullptr,
    "PulseAudio",
    "Quavix PulseAudio output 1.0",
    0,
    255,
    "dart",
    "device:r:0,255,0:Audio device: 0 the default sink, N the Nth sink of the server\n"
    "share:t:N:No effect\n"
    "buffer:r:12,19,13:Buffer length, 2^N bytes (at least 2^15)\n",
    PulseCommandLine,
    PulseIsPresent,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    PulseInit,
    PulseExit,
    nullptr,  // the engine resets by Exit and Init
    VC_SetNumVoices,
    PulsePlayStart,
    PulsePlayStop,
    PulseUpdate,
    PulsePause,
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};
