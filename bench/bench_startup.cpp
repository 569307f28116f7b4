// Start-up cost of the program as a real process: from spawning it with a
// module to the first sound at a private PulseAudio sink, and its peak memory
// while playing.
#include "modgen.h"
#include "proc.h"
#include "testpulse.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace proctest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;

// The process's peak resident set (VmHWM) in kB, or -1.
long PeakRssKb(pid_t pid)
{
    std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Index of the first stereo frame above a small level, or -1.
long FirstSoundFrame(const std::vector<int16_t> &samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] > 300 || samples[i] < -300)
            return long(i / 2);
    return -1;
}

}  // namespace

int main()
{
    std::string base = "/tmp/qx-bench-startup-" + std::to_string(getpid());
    std::string error;
    auto server = testpulse::Server::start(base + "/pulse", 1, &error);
    if (!server) {
        std::fprintf(stderr, "bench_startup: no PulseAudio server: %s\n", error.c_str());
        return 1;
    }
    modgen::ModuleSpec desc;
    desc.songName = "startup";
    desc.seconds = 4;
    std::string song = modgen::writeFile(base, "startup.xm", modgen::build(modgen::Format::XM, desc));

    std::vector<double> firstSound;
    long peakKb = 0;
    for (int run = 0; run < kRuns; ++run) {
        Place place = Place::make(base + "/run" + std::to_string(run));
        auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
        if (!rec) {
            std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
            return 1;
        }
        auto recStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto spawned = Clock::now();
        Child copy = Child::spawn(QX_PROGRAM, {song}, place, "quavix", {"QT_QPA_PLATFORM=offscreen"});
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        peakKb = std::max(peakKb, PeakRssKb(copy.pid()));
        std::vector<int16_t> heard = rec->stop();
        long frame = FirstSoundFrame(heard);
        if (!copy.running() || frame < 0) {
            std::fprintf(stderr, "bench_startup: run %d: no sound (%s)\n", run, copy.err().c_str());
            return 1;
        }
        double atSound = double(frame) / testpulse::Server::kRate;
        firstSound.push_back((atSound - std::chrono::duration<double>(spawned - recStart).count()) * 1000);
        RunHelper(QX_SEND, {std::to_string(0x0110), "101", "0"}, place, "close");
        if (copy.wait(10) == -1)
            copy.killHard();
    }
    std::sort(firstSound.begin(), firstSound.end());
    std::printf("startup.first_sound_ms: %.1f ms\n", firstSound[kRuns / 2]);
    std::printf("startup.peak_rss_playing_mb: %.1f MB\n", double(peakKb) / 1024);
    std::filesystem::remove_all(base);
    return 0;
}
