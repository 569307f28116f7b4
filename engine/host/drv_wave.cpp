// Driver "os2gus": renders the mixed music into the wave file music.wav in the
// current directory as fast as the engine is updated.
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
        std::error_code ec;
        std::string cwd = std::filesystem::current_path(ec).string();
        return Fail(MMERR_OPENING_AUDIO, Format("Wave writer (os2gus): cannot create %s in %s: %s", kFileName,
                                                cwd.empty() ? "the current directory" : cwd.c_str(),
                                                err ? std::strerror(err) : "unknown error"));
    }
    if (!WriteHeader()) {
        int err = errno;
        WaveExit();
        return Fail(MMERR_OPENING_AUDIO,
                    Format("Wave writer (os2gus): cannot write %s: %s", kFileName, std::strerror(err)));
    }
    chunk.assign(size_t(kChunkFrames) * size_t(format.frameBytes()), 0);
    vcStarted = true;
    if (VC_Init()) {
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
    // Past a full disk or the format's 4 GiB the song still plays on to its end.
    if (n == 0 || writeFailed || dataBytes + n > kMaxData)
        return;
    if (std::fwrite(chunk.data(), 1, n, file) != n) {
        writeFailed = true;
        return;
    }
    dataBytes += n;
    if (!WriteHeader())
        writeFailed = true;
}

}  // namespace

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
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};
