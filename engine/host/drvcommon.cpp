// Output format, failure texts and pacing shared by our audio drivers.
#include "drvcommon.h"
#include "drivers.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace qxdrv {
namespace {

constexpr ULONG kMixFrames = 512;                  // one mixing step: a few ms, so the end is found promptly
constexpr int64_t kMaxFillIntervalNs = 250000000;  // a large buffer still hears from the device

std::atomic<MODULE *> playing{nullptr};
std::atomic<bool> freedAtEnd{false};  // the playing module was freed after its end
std::mutex failureLock;
int failureCode = 0;
std::string failureText;
std::string lostText;  // why the device went away, "" while it is there
std::atomic<const DriverExtras *> extrasNow{nullptr};
bool surroundAtInit = false;  // the mixer took DMODE_SURROUND in at VC_Init for good

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

OutputFormat CurrentOutputFormat()
{
    OutputFormat f;
    f.channels = (md_mode & DMODE_STEREO) ? 2 : 1;
    f.isFloat = (md_mode & DMODE_FLOAT) != 0;
    f.bytesPerSample = f.isFloat ? 4 : (md_mode & DMODE_16BITS) ? 2 : 1;
    return f;
}

void ForceSoftwareMixing() { md_mode |= DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX; }

int MixerInit()
{
    surroundAtInit = (md_mode & DMODE_HQMIXER) && (md_mode & DMODE_STEREO);
    const UWORD asked = md_mode & DMODE_SURROUND;
    if (surroundAtInit)
        md_mode |= DMODE_SURROUND;
    const int rc = VC_Init();
    // The mixer may have added bits of its own (interpolation): only this one goes back.
    md_mode = UWORD((md_mode & ~DMODE_SURROUND) | asked);
    return rc;
}

void VoiceSetPanning(UBYTE voice, ULONG pan)
{
    if (pan == PAN_SURROUND && surroundAtInit && !(md_mode & DMODE_SURROUND))
        pan = PAN_CENTER;
    VC_VoiceSetPanning(voice, pan);
}

int Fail(int code, const std::string &text)
{
    {
        std::lock_guard<std::mutex> hold(failureLock);
        failureCode = code;
        failureText = text;
    }
    MikMod_errno = code;
    return 1;
}

void ClearFailure()
{
    std::lock_guard<std::mutex> hold(failureLock);
    failureCode = 0;
    failureText.clear();
}

const char *FailureText(int code)
{
    // Each thread gets its own copy, valid until its next call.
    thread_local std::string copy;
    std::lock_guard<std::mutex> hold(failureLock);
    if (code == 0 || code != failureCode || failureText.empty())
        return nullptr;
    copy = failureText;
    return copy.c_str();
}

void NoteDeviceLost(const std::string &text)
{
    std::lock_guard<std::mutex> hold(failureLock);
    if (lostText.empty())
        lostText = text;  // the first reason is the cause, later ones follow from it
}

void ClearDeviceLost()
{
    std::lock_guard<std::mutex> hold(failureLock);
    lostText.clear();
}

const char *DeviceLost()
{
    thread_local std::string copy;
    std::lock_guard<std::mutex> hold(failureLock);
    if (lostText.empty())
        return nullptr;
    copy = lostText;
    return copy.c_str();
}

void NoteModuleStarted(MODULE *module)
{
    freedAtEnd.store(false);
    playing.store(module);
}

void NoteModuleFreed(MODULE *module)
{
    if (module && playing.load() == module) {
        freedAtEnd.store(module->sngpos >= module->numpos);
        playing.store(nullptr);
    }
}

bool SongEnded()
{
    MODULE *m = playing.load();
    return m && m->sngpos >= m->numpos;
}

MODULE *PlayingModule() { return playing.load(); }

bool StoppingAtEnd() { return SongEnded() || freedAtEnd.load(); }

ULONG Mix(bool music, SBYTE *buf, ULONG bytes, int frameBytes)
{
    if (!music)
        return VC_SilenceBytes(buf, bytes);
    ULONG step = kMixFrames * ULONG(frameBytes);
    ULONG done = 0;
    while (done < bytes && !SongEnded()) {
        ULONG n = bytes - done < step ? bytes - done : step;
        ULONG got = VC_WriteBytes(buf + done, n);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::string Format(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

void SetDriverExtras(const DriverExtras *extras) { extrasNow.store(extras); }

const DriverExtras *CurrentDriverExtras() { return extrasNow.load(); }

void FillSchedule::start(uint64_t bufferFrames, uint32_t rate, int marginMs)
{
    const int64_t bufferNs = rate ? int64_t(bufferFrames * 1000000000 / rate) : 0;
    intervalNs_ = bufferNs / 2;
    // A margin leaves that much sound queued whatever the buffer, so that a
    // song change has the same time to come whatever the buffer's size.
    if (marginMs >= 0)
        intervalNs_ = std::max(bufferNs / 4, bufferNs - int64_t(marginMs) * 1000000);
    if (intervalNs_ > kMaxFillIntervalNs)
        intervalNs_ = kMaxFillIntervalNs;
    nextNs_ = 0;
}

bool FillSchedule::due() const { return NowNs() >= nextNs_; }

void FillSchedule::filled() { nextNs_ = NowNs() + intervalNs_; }

int FillSchedule::msUntilDue() const
{
    const int64_t left = nextNs_ - NowNs();
    return left <= 0 ? 0 : int((left + 999999) / 1000000);
}

void Pacer::reset() { lastNs_ = NowNs(); }

uint64_t Pacer::bytesDue(uint32_t rate, int frameBytes, uint64_t cap)
{
    int64_t now = NowNs();
    int64_t elapsed = now - lastNs_;
    if (elapsed <= 0)
        return 0;
    uint64_t frames = uint64_t(elapsed) * rate / 1000000000;
    uint64_t capFrames = cap / uint64_t(frameBytes);
    if (frames > capFrames)
        frames = capFrames;  // the rest stays due for the next call
    if (frames == 0)
        return 0;
    // Advance by the time the frames stand for, so rounding never drifts.
    lastNs_ += int64_t(frames * 1000000000 / rate);
    return frames * uint64_t(frameBytes);
}

}  // namespace qxdrv
