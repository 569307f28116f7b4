// CPU cost of the engine's mixing alone, and of each of our audio drivers playing a
// fixture module in real time (a private PulseAudio server stands in for the desktop's).
#include "drivers.h"
#include "engine_util.h"
#include "testpulse.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace enginetest;

namespace {

constexpr UWORD kMode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
constexpr UWORD kRate = 44100;
// Two bytes a sample times two channels, as kMode asks for; it has to follow any change there.
// Being a double, it keeps the division of byte counts from rounding down.
constexpr double kFrameBytes = 4;

double CpuSeconds()
{
    // Counts all threads of this process, so mixing done in a driver's thread is included, while
    // time asleep and work in other processes is not.
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The engine by itself: the nosound driver's mixer driven as fast as it goes.
double MixOnlyCpuPerAudioSecond(const std::string &song)
{
    if (OpenEngine("nosound", "", kMode, kRate) != 0) {
        std::fprintf(stderr, "bench_engine: nosound: %s\n", qxdrv::StrError(MikMod_errno));
        return -1;
    }
    // Room for 8192 frames, about 0.19 s of sound for each mixing call.
    std::vector<SBYTE> buf(32768);
    double audio = 0, cpu = 0;
    for (int round = 0; round < 5; round++) {
        MODULE *m = LoadModule(song);
        // A failed load ends the rounds but keeps those already measured; with none, audio is
        // still 0 and the result is -1.
        if (!m)
            break;
        qxdrv::Start(m);
        double start = CpuSeconds();
        // Asking the mixer for bytes is what moves the song on, so the loop runs without pause
        // until the song ends. Loading and freeing the module stay outside the clock.
        while (Player_Active())
            audio += VC_WriteBytes(buf.data(), ULONG(buf.size())) / kFrameBytes / kRate;
        cpu += CpuSeconds() - start;
        Player_Stop();
        qxdrv::Free(m);
    }
    MikMod_Exit();
    return audio > 0 ? cpu / audio : -1;
}

// One of our drivers as the player thread drives it: an update every 5 ms.
double RealTimeCpuPerAudioSecond(const char *alias, const char *drvCmds, const std::string &song)
{
    if (OpenEngine(alias, drvCmds, kMode, kRate) != 0) {
        std::fprintf(stderr, "bench_engine: %s: %s\n", alias, qxdrv::StrError(MikMod_errno));
        return -1;
    }
    MODULE *m = LoadModule(song);
    if (!m) {
        MikMod_Exit();
        return -1;
    }
    // The clock runs from the start of the song until the engine is closed, so opening the engine
    // and loading are left out but stopping and closing count.
    double start = CpuSeconds();
    qxdrv::Start(m);
    while (Player_Active()) {
        MikMod_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Must be read before the module is freed. The counter runs in 1/1024 s: 1536 means 1.5 s.
    double audio = double(m->sngtime) / 1024.0;  // play time reached, in seconds
    Player_Stop();
    qxdrv::Free(m);
    MikMod_Exit();
    double cpu = CpuSeconds() - start;
    return audio > 0 ? cpu / audio : -1;
}

// A negative value marks a failed measurement and prints nothing, so a missing line stands for it
// rather than a false number.
void Figure(const char *name, double value, const char *unit)
{
    if (value >= 0)
        std::printf("%s: %.6f %s\n", name, value, unit);
}

}  // namespace

int main()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/quavix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("bench_engine: mkdtemp");
        return 1;
    }
    std::string dir = tmpl;
    setenv("QX_TEST_TMP", dir.c_str(), 1);
    fs::current_path(dir);  // the wave driver writes music.wav here

    std::string longSong = FixtureFile(modgen::Format::XM, 20.0, "mix");
    std::string song = FixtureFile(modgen::Format::XM, 1.5, "play");

    double mix = MixOnlyCpuPerAudioSecond(longSong);
    Figure("engine.mix_nosound_cpu_per_audio_s", mix, "s/s");

    std::string conf = dir + "/asound.conf";
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // driver opens ALSA. It is listed after the system's file, and the exclamation mark makes its
    // default replace the earlier one.
    std::ofstream(conf) << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf).c_str(), 1);
    std::string error;
    auto server = testpulse::Server::start(dir, 1, &error);
    int status = 0;
    // Without a server the dart and os2 figures are skipped and the exit status is 1, but os2gus
    // is still measured.
    if (!server) {
        std::fprintf(stderr, "bench_engine: no PulseAudio server: %s\n", error.c_str());
        status = 1;
    } else {
        double dart = RealTimeCpuPerAudioSecond("dart", "device=0,share=N,buffer=13", song);
        Figure("engine.dart_cpu_per_audio_s", dart, "s/s");
        Figure("engine.os2_cpu_per_audio_s", RealTimeCpuPerAudioSecond("os2", "device=0,share=Y,buffer=13", song),
               "s/s");
        // Needs both measurements. A driver at 0.008 s/s over a mixer at 0.005 s/s gives 1.6.
        if (dart >= 0 && mix > 0)
            Figure("engine.driver_overhead_ratio_dart", dart / mix, "ratio");
    }
    Figure("engine.os2gus_cpu_per_audio_s", RealTimeCpuPerAudioSecond("os2gus", "", song), "s/s");
    // The server ends before the folder it was started with is deleted.
    server.reset();

    std::error_code ec;
    // Leaves the folder before deleting it. With error codes in place of exceptions, a failed
    // cleanup does not change the exit status.
    fs::current_path("/", ec);
    fs::remove_all(dir, ec);
    return status;
}
