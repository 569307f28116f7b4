// Driver "os2": plays the mixed music through ALSA.
//
// device=0 is the system's default output: with share=Y the ALSA device "default"
// (which also reaches a sound server through its ALSA plugin), with share=N the first
// sound card alone ("plughw:C,0"). device=N (N >= 1) is the Nth sound card in ALSA's
// order: share=Y its shared mixing device ("plug:dmix:C"), share=N the card alone
// ("plughw:C,0"; plug converts the format where the card needs it). buffer=N asks for
// 2^N bytes of buffer. Writes never block: an update writes what the device can take
// and recovers from underruns, once the buffer has drained by about half.
#include "drivers.h"
#include "drvcommon.h"
#include "drvopts.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qxdrv;

constexpr const char *kTag = "ALSA (os2)";
constexpr int kDrainTimeoutMs = 3000;  // the longest buffer holds this much at 44.1 kHz

DriverOptions options;
std::string pcmName;  // the ALSA device opened
snd_pcm_t *pcm = nullptr;
bool vcStarted = false;
bool deviceLost = false;
bool playOut = false;  // stopped at the song's end: what is queued should be heard
OutputFormat format;
snd_pcm_uframes_t bufferFrames = 0;
snd_pcm_uframes_t pendingFrames = 0;  // mixed, not yet taken by the device
snd_pcm_uframes_t pendingOffset = 0;
FillSchedule schedule;
std::vector<SBYTE> mixBuffer;
Pacer pacer;

void Quiet(const char *, int, const char *, int, const char *, ...) {}

// ALSA reports configuration trouble on stderr; our failures carry their own text.
struct QuietAlsa {
    QuietAlsa() { snd_lib_error_set_handler(Quiet); }
    ~QuietAlsa() { snd_lib_error_set_handler(nullptr); }
};

std::vector<int> Cards()
{
    std::vector<int> cards;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        cards.push_back(card);
    return cards;
}

void AlsaCommandLine(const CHAR *cmdline) { options = ParseDriverOptions(cmdline); }

BOOL AlsaIsPresent(void)
{
    if (md_device != 0)
        return 1;  // chosen by number: Init tells what is wrong, if anything
    QuietAlsa quiet;
    snd_pcm_t *probe = nullptr;
    if (snd_pcm_open(&probe, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return 0;
    snd_pcm_close(probe);
    return 1;
}

void Close()
{
    if (vcStarted) {
        VC_Exit();
        vcStarted = false;
    }
    if (pcm) {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
        pcm = nullptr;
    }
    mixBuffer.clear();
    mixBuffer.shrink_to_fit();
    pendingFrames = pendingOffset = 0;
}

// Negotiates the format, rate and buffer; returns 0 or a negative ALSA error, with
// what failed in *what.
int Configure(const char **what)
{
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_format_t fmt = format.isFloat               ? SND_PCM_FORMAT_FLOAT
                           : format.bytesPerSample == 2 ? SND_PCM_FORMAT_S16
                                                        : SND_PCM_FORMAT_U8;
    int err;
    if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0)
        return *what = "no configuration", err;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return *what = "interleaved access", err;
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, fmt)) < 0)
        return *what = "sample format", err;
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, unsigned(format.channels))) < 0)
        return *what = "channel count", err;
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, md_mixfreq, 0)) < 0)
        return *what = "mixing rate", err;
    snd_pcm_uframes_t frames = (snd_pcm_uframes_t(1) << options.bufferExp) / snd_pcm_uframes_t(format.frameBytes());
    if ((err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &frames)) < 0)
        return *what = "buffer size", err;
    snd_pcm_uframes_t period = frames / 4;
    int dir = 0;
    if (period > 0)
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return *what = "hardware parameters", err;
    snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames);
    return 0;
}

int AlsaInit(void)
{
    Close();
    ForceSoftwareMixing();
    format = CurrentOutputFormat();
    deviceLost = false;
    playOut = false;
    QuietAlsa quiet;

    std::vector<int> cards = Cards();
    std::string name;
    if (options.device == 0 && options.share) {
        name = "default";
    } else {
        int card;
        if (options.device == 0 && !cards.empty()) {
            card = cards.front();
        } else if (options.device > 0 && size_t(options.device) <= cards.size()) {
            card = cards[size_t(options.device) - 1];
        } else {
            return Fail(MMERR_OPENING_AUDIO, Format("%s: there is no audio device %d: the system has %zu sound card%s",
                                                    kTag, options.device, cards.size(), cards.size() == 1 ? "" : "s"));
        }
        name = options.share && options.device > 0 ? Format("plug:dmix:%d", card) : Format("plughw:%d,0", card);
    }

    pcmName = name;
    int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        pcm = nullptr;
        return Fail(MMERR_OPENING_AUDIO, Format("%s: cannot open audio device %d (ALSA device \"%s\"): %s", kTag,
                                                options.device, name.c_str(), snd_strerror(err)));
    }
    const char *what = "";
    if ((err = Configure(&what)) < 0) {
        Close();
        return Fail(MMERR_OPENING_AUDIO,
                    Format("%s: audio device %d (ALSA device \"%s\") refuses the %s for %u Hz, %d channel%s: %s", kTag,
                           options.device, name.c_str(), what, unsigned(md_mixfreq), format.channels,
                           format.channels == 1 ? "" : "s", snd_strerror(err)));
    }
    if ((err = snd_pcm_prepare(pcm)) < 0) {
        Close();
        return Fail(MMERR_OPENING_AUDIO, Format("%s: cannot prepare audio device %d (ALSA device \"%s\"): %s", kTag,
                                                options.device, name.c_str(), snd_strerror(err)));
    }
    mixBuffer.assign(size_t(bufferFrames) * size_t(format.frameBytes()), 0);
    schedule.start(bufferFrames, md_mixfreq);

    vcStarted = true;
    if (MixerInit()) {
        Close();
        return 1;
    }
    return 0;
}

void AlsaExit(void)
{
    if (playOut && pcm && !deviceLost) {
        // The end of the song is still queued: let it play before the device goes.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainTimeoutMs);
        snd_pcm_sframes_t delay = 0;
        while (snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm, &delay) == 0 && delay > 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    playOut = false;
    Close();
    options = DriverOptions();  // an Init without parameters gets the defaults
}

void Lose(int err)
{
    deviceLost = true;  // gone for good (unplugged): keep time without it until the host ends the song
    pacer.reset();
    NoteDeviceLost(Format("%s: lost audio device %d (ALSA device \"%s\"): %s", kTag, options.device, pcmName.c_str(),
                          snd_strerror(err)));
}

// Fills what the device can take, with music or with silence. A mixed block that the
// device did not take yet waits for the next call.
void Feed(bool music)
{
    if (!pcm)
        return;
    if (deviceLost) {
        for (uint64_t n; (n = pacer.bytesDue(md_mixfreq, format.frameBytes(), mixBuffer.size())) > 0;)
            if (Mix(music, mixBuffer.data(), ULONG(n), format.frameBytes()) == 0)
                break;
        return;
    }
    // A block the device did not take yet is offered again at once.
    if (pendingFrames == 0 && !schedule.due())
        return;
    schedule.filled();
    for (int round = 0; round < 8; round++) {
        if (pendingFrames == 0) {
            snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
            if (avail < 0) {
                if (int err = snd_pcm_recover(pcm, int(avail), 1); err < 0)
                    return Lose(err);
                continue;
            }
            if (avail == 0)
                return;
            snd_pcm_uframes_t frames =
                snd_pcm_uframes_t(avail) < bufferFrames ? snd_pcm_uframes_t(avail) : bufferFrames;
            ULONG bytes = ULONG(frames * snd_pcm_uframes_t(format.frameBytes()));
            pendingFrames = Mix(music, mixBuffer.data(), bytes, format.frameBytes()) / ULONG(format.frameBytes());
            pendingOffset = 0;
            if (pendingFrames == 0)
                return;  // the song is over
        }
        snd_pcm_sframes_t done = snd_pcm_writei(
            pcm, mixBuffer.data() + pendingOffset * snd_pcm_uframes_t(format.frameBytes()), pendingFrames);
        if (done == -EAGAIN)
            return;
        if (done < 0) {
            if (int err = snd_pcm_recover(pcm, int(done), 1); err < 0)
                return Lose(err);
            continue;
        }
        pendingOffset += snd_pcm_uframes_t(done);
        pendingFrames -= snd_pcm_uframes_t(done);
        if (pendingFrames > 0)
            return;
    }
}

void AlsaUpdate(void) { Feed(true); }

void AlsaPause(void) { Feed(false); }

int AlsaPlayStart(void)
{
    if (!pcm)
        return 1;
    playOut = false;
    schedule.fillNext();
    return VC_PlayStart();
}

void AlsaPlayStop(void)
{
    VC_PlayStop();
    playOut = StoppingAtEnd();
    if (pcm && !deviceLost) {
        if (playOut) {
            // After the song's end what is queued is its last part: it plays on.
            if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
                snd_pcm_start(pcm);
        } else {
            // Stopping a song midway drops what is queued, so the stop is heard at once.
            snd_pcm_drop(pcm);
            snd_pcm_prepare(pcm);
            pendingFrames = pendingOffset = 0;
        }
    }
}

}  // namespace

MDRIVER qx_drv_alsa = {
    nullptr,
    "ALSA",
    "Quavix ALSA output 1.0",
    0,
    255,
    "os2",
    "device:r:0,255,0:Audio device: 0 the default output, N the Nth sound card\n"
    "share:t:N:Y shares the device with other programs, N takes it alone\n"
    "buffer:r:12,19,13:Buffer length, 2^N bytes\n",
    AlsaCommandLine,
    AlsaIsPresent,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    AlsaInit,
    AlsaExit,
    nullptr,  // the engine resets by Exit and Init
    VC_SetNumVoices,
    AlsaPlayStart,
    AlsaPlayStop,
    AlsaUpdate,
    AlsaPause,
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
