// Helpers of the engine tests: fixture files, one engine session, playing, wave files.
#pragma once

#include <mikmod.h>

#include "drivers.h"
#include "modgen.h"
#include "testdir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace enginetest {

using qxtest::TempDir;

// A fixture module of about `seconds` play time, written under the test's folder.
inline std::string FixtureFile(modgen::Format format, double seconds, const std::string &name = "song")
{
    return modgen::writeSong(TempDir("modules"), name + "." + modgen::extension(format), name, seconds, 0, format);
}

// The program's start-up registration, once per process.
inline void RegisterAll()
{
    static bool done = false;
    if (done)
        return;
    MikMod_InitThreads();
    qxdrv::RegisterAllDrivers();
    MikMod_RegisterAllLoaders();
    done = true;
}

// MikMod_Init on the driver with this alias, as the program does it; 0 on success.
inline int OpenEngine(const char *alias, const char *drvCmds,
                      UWORD mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC, UWORD mixfreq = 44100)
{
    RegisterAll();
    md_device = UWORD(MikMod_DriverFromAlias(alias));
    md_mode = mode;
    md_mixfreq = mixfreq;
    md_reverb = 0;
    return qxdrv::Init(drvCmds);
}

inline MODULE *LoadModule(const std::string &path)
{
    MODULE *m = Player_Load(path.c_str(), 128, 0);
    if (m)
        m->loop = 0;
    return m;
}

// Plays to the end: updates without pause, or every 5 ms for real-time drivers.
// Returns the number of updates, or -1 when the song did not end within maxUpdates.
long PlayToEnd(MODULE *module, bool realTime, long maxUpdates);

// What became of a song whose output was taken away while it played.
struct Loss {
    bool toldEarly = false;  // the driver said it lost its device before it was taken
    std::string told;        // what the driver said it lost (qxdrv::DeviceLost), "" for nothing
    bool ended = false;      // the song still reached its end within the updates allowed
};
// Plays the module every 5 ms; once it has played a moment, calls takeAway(),
// then goes on until the song's end. Stops and frees the module.
Loss PlayAndLose(MODULE *module, const std::function<void()> &takeAway, long maxUpdates);

struct WaveFile {
    bool riff = false;  // "RIFF" ... "WAVE" "fmt " (16) ... "data"
    uint32_t riffSize = 0;
    uint16_t formatTag = 0;  // 1 PCM, 3 float
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    uint32_t dataSize = 0;
    size_t fileSize = 0;
    std::vector<uint8_t> data;  // the bytes after the 44-byte header
    std::vector<int16_t> samples16() const;
};
WaveFile ReadWave(const std::string &path);

}  // namespace enginetest
