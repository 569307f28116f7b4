// Shared pieces of our audio drivers: output format, failure texts, pacing.
#pragma once

#include <mikmod.h>

#include <cstdint>
#include <string>

namespace qxdrv {

// The sample layout the engine's software mixer produces for the current md_mode.
struct OutputFormat {
    int channels;        // 1 or 2
    int bytesPerSample;  // 1 (unsigned), 2 (signed, native order) or 4 (float)
    bool isFloat;
    int frameBytes() const { return channels * bytesPerSample; }
};
OutputFormat CurrentOutputFormat();

// Our drivers mix everything in software; without these bits the engine would give
// them no voices and the music would be silent.
void ForceSoftwareMixing();

// VC_Init and VC_VoiceSetPanning as our drivers call them. The engine's high
// quality mixer reads DMODE_SURROUND once, at VC_Init; its normal mixer reads it
// as it mixes. So the high quality one is set up with surround, and a surround
// channel is played from the middle while md_mode has no DMODE_SURROUND: the
// bit then acts on the playing song with either mixer.
int MixerInit();
void VoiceSetPanning(UBYTE voice, ULONG pan);

// Sets MikMod_errno to code and keeps text as the reason MikMod_strerror gives for
// that code until the next MikMod_Init or MikMod_Reset. Returns 1, Init's failure.
int Fail(int code, const std::string &text);
// Forgets the kept reason (called when the engine is initialised again).
void ClearFailure();
// The kept reason for code, or null.
const char *FailureText(int code);

// A driver whose device went away under a song says why here (from within a
// driver call); the host then ends the song as lost. Forgotten at the next
// MikMod_Init or MikMod_Reset.
void NoteDeviceLost(const std::string &text);
void ClearDeviceLost();

// The module the engine plays, as the program handed it to Player_Start; forgotten
// when the program frees it (called with the engine locked).
void NoteModuleStarted(MODULE *module);
void NoteModuleFreed(MODULE *module);
// True once the playing module has reached its end (what Player_Active reports as 0).
// Only from within a driver call, where the engine holds its lock.
bool SongEnded();
// The playing module, or null. From within a driver call.
MODULE *PlayingModule();
// Whether output stops because the song is over (so what is queued should be heard)
// rather than midway; also right when the program frees a finished song without
// stopping it first. From within a driver call.
bool StoppingAtEnd();

// Mixes up to `bytes` (a whole number of frames) into buf: music up to the song's end,
// and never past it, so a large buffer holds no sound from after the end; or silence.
// Returns the bytes produced.
ULONG Mix(bool music, SBYTE *buf, ULONG bytes, int frameBytes);

// With the wave writer current, puts its watch of the song's order positions in
// front of the engine's player (once; it lets any other driver's songs by).
// Called before a song starts, outside the engine's lock.
void WatchWavePasses();

// printf-style formatting into a std::string.
std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// What a driver can do beyond the engine's calls, for the host. Set by the
// driver once its output is open, cleared (null) when it closes.
struct DriverExtras {
    // Milliseconds until the driver wants its next update (0: now).
    int (*nextUpdateMs)();
    // The song was paused (true) or goes on: the output holds still at once,
    // and the driver wants no updates meanwhile.
    void (*holdStill)(bool hold);
    // Plays at this volume (0..128) by its output's own control, at once.
    void (*playVolume)(UBYTE volume);
    // Drops what is queued and fills at the next update: the song moved.
    void (*dropQueued)();
    // Milliseconds of mixed music the output held, not yet heard, when it
    // was last filled (null: as good as none).
    uint32_t (*queuedMs)();
};
void SetDriverExtras(const DriverExtras *extras);
const DriverExtras *CurrentDriverExtras();

// Spaces a driver's refills, so that the updates in between return without a
// call to the sound system: once its buffer has drained by about half, or
// once only marginMs of it are left to play.
class FillSchedule {
public:
    // For a buffer of that many frames; the next update fills.
    void start(uint64_t bufferFrames, uint32_t rate, int marginMs = -1);
    void fillNext() { nextNs_ = 0; }
    bool due() const;
    void filled();  // the next fill is due when the buffer has drained that far
    // Milliseconds until the next fill is due, rounded up; 0 when it is.
    int msUntilDue() const;

private:
    int64_t intervalNs_ = 0;
    int64_t nextNs_ = 0;
};

// Keeps the song moving when a driver can no longer deliver sound: each call tells
// how many bytes of mixed audio correspond to the time since the previous call, so
// the caller mixes and drops them, and the song still ends on time.
class Pacer {
public:
    void reset();
    uint64_t bytesDue(uint32_t rate, int frameBytes, uint64_t cap);

private:
    int64_t lastNs_ = 0;
};

}  // namespace qxdrv
