// Driver "os2gus": renders the mixed music into the wave file music.wav in the
// current directory as fast as the engine is updated. A song that loops back on
// itself ends after one pass through its order list, and a write that fails ends
// the song as a lost device does, so the file never fills the disk by itself.
#include "drivers.h"
#include "drvcommon.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using namespace qxdrv;

constexpr const char *kFileName = "music.wav";
constexpr int kHeaderBytes = 44;
constexpr uint32_t kChunkFrames = 4096;  // mixed and written by each update
constexpr uint64_t kMaxData = 0xFFFFFFFFu - (kHeaderBytes - 8);

std::FILE *file = nullptr;
bool vcStarted = false;
bool writeFailed = false;
uint64_t dataBytes = 0;
OutputFormat format;
uint32_t rate = 0;  // as at Init: md_mixfreq may change while the file is open
std::vector<SBYTE> chunk;

// The order positions the playing song has entered in this pass.
MikMod_player_t enginePlayer = nullptr;
MODULE *passModule = nullptr;
std::vector<bool> entered;
SWORD lastPos = 0;
bool jumpPending = false;
ULONG lastTime = 0;

void StartPass(MODULE *m)
{
    passModule = m;
    entered.assign(m->numpos, false);
    if (m->sngpos >= 0 && m->sngpos < m->numpos)
        entered[size_t(m->sngpos)] = true;
    lastPos = m->sngpos;
    jumpPending = false;
    lastTime = m->sngtime;
}

// Called for every tick in place of the engine's player. A jump (a position
// jump or a pattern break) is pending while posjmp is set, and the position it
// shows meanwhile is not yet the target: only its landing counts as an entry.
void PassPlayer()
{
    enginePlayer();
    MODULE *m = PlayingModule();  // Player_GetModule would wait for the lock the engine holds
    if (!file || !m || m->sngpos >= m->numpos)
        return;
    if (m != passModule || m->sngtime < lastTime)
        StartPass(m);  // another song, or the same one started again
    lastTime = m->sngtime;
    if (m->posjmp) {
        jumpPending = true;
        return;
    }
    const bool entry = jumpPending || m->sngpos != lastPos;
    jumpPending = false;
    lastPos = m->sngpos;
    if (!entry || m->sngpos < 0)
        return;
    if (entered[size_t(m->sngpos)])
        m->sngpos = SWORD(m->numpos);  // back where it has been: the pass is over, as at a natural end
    else
        entered[size_t(m->sngpos)] = true;
}

std::string Folder()
{
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return cwd.empty() ? "the current directory" : cwd;
}

void WriteFailed(int err)
{
    writeFailed = true;
    NoteDeviceLost(Format("Wave writer (os2gus): cannot write %s in %s: %s", kFileName, Folder().c_str(),
                          err ? std::strerror(err) : "unknown error"));
}

void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

bool WriteHeader()
{
    uint8_t h[kHeaderBytes];
    memcpy(h, "RIFF", 4);
    Put32(h + 4, uint32_t(dataBytes + kHeaderBytes - 8));
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, format.isFloat ? 3 : 1);  // IEEE float or integer PCM
    Put16(h + 22, uint16_t(format.channels));
    Put32(h + 24, rate);
    Put32(h + 28, rate * uint32_t(format.frameBytes()));
    Put16(h + 32, uint16_t(format.frameBytes()));
    Put16(h + 34, uint16_t(format.bytesPerSample * 8));
    memcpy(h + 36, "data", 4);
    Put32(h + 40, uint32_t(dataBytes));
    // Written after every update, so the file is valid while it grows.
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, sizeof h, 1, file) == 1 &&
           std::fseek(file, 0, SEEK_END) == 0 && std::fflush(file) == 0;
}

void WaveCommandLine(const CHAR *)
{
    // device, share and buffer mean nothing for a file.
}

BOOL WaveIsPresent(void)
{
    // Never picked by the engine's own search (md_device 0): only when chosen.
    return md_device != 0;
}

void WaveExit(void);

int WaveInit(void)
{
    WaveExit();
    ForceSoftwareMixing();
    format = CurrentOutputFormat();
    rate = md_mixfreq;
    dataBytes = 0;
    writeFailed = false;

    errno = 0;
    file = std::fopen(kFileName, "wb");
    if (!file) {
        int err = errno;
        return Fail(MMERR_OPENING_AUDIO, Format("Wave writer (os2gus): cannot create %s in %s: %s", kFileName,
                                                Folder().c_str(), err ? std::strerror(err) : "unknown error"));
    }
    if (!WriteHeader()) {
        int err = errno;
        WaveExit();
        return Fail(MMERR_OPENING_AUDIO,
                    Format("Wave writer (os2gus): cannot write %s: %s", kFileName, std::strerror(err)));
    }
    chunk.assign(size_t(kChunkFrames) * size_t(format.frameBytes()), 0);
    vcStarted = true;
    passModule = nullptr;
    if (MixerInit()) {
        WaveExit();
        return 1;
    }
    return 0;
}

void WaveExit(void)
{
    if (vcStarted) {
        VC_Exit();
        vcStarted = false;
    }
    if (file) {
        if (!writeFailed)
            WriteHeader();
        std::fclose(file);
        file = nullptr;
    }
    chunk.clear();
    chunk.shrink_to_fit();
}

void WaveUpdate(void)
{
    if (!file)
        return;
    ULONG n = Mix(true, chunk.data(), ULONG(chunk.size()), format.frameBytes());
    // Past the format's 4 GiB the song still plays on to its end.
    if (n == 0 || writeFailed || dataBytes + n > kMaxData)
        return;
    errno = 0;
    if (std::fwrite(chunk.data(), 1, n, file) != n) {
        WriteFailed(errno);
        return;
    }
    dataBytes += n;
    if (!WriteHeader())
        WriteFailed(errno);
}

}  // namespace

namespace qxdrv {

void WatchWavePasses()
{
    // The engine takes its lock to change its player, and holds it in every
    // driver call, so this cannot wait for Init.
    if (!enginePlayer && md_driver == &qx_drv_wave)
        enginePlayer = MikMod_RegisterPlayer(PassPlayer);
}

}  // namespace qxdrv

MDRIVER qx_drv_wave = {
    nullptr,
    "Wave writer",
    "Quavix wave writer (music.wav) 1.0",
    0,
    255,
    "os2gus",
    "device:r:0,0,0:Ignored\n"
    "share:t:N:Ignored\n"
    "buffer:r:12,19,13:Ignored\n",
    WaveCommandLine,
    WaveIsPresent,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    WaveInit,
    WaveExit,
    nullptr,  // the engine resets by Exit and Init
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    WaveUpdate,
    nullptr,  // paused: nothing is written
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
