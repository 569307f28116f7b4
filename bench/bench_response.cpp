// How promptly the program's engine answers while it plays through PulseAudio:
// a song's end reaching the player loop (the loop of the program's player
// thread, MikMod_Update and a 5 ms sleep, which then tells the main window),
// the volume, a pause and a stop heard at the sink, and how far the song time
// shown is ahead of the sound. Medians and ranges of
// a few rounds. The server's sinks are kept at a short latency (as a sound
// card's is, by rewinding what it holds): a null sink's monitor hears what the
// sink has taken, which a rewind cannot call back.
#include "benchsupport.h"
#include "engine.h"
#include "modgen.h"
#include "testpulse.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 7;
constexpr double kQuiet = 0.002;  // RMS of a 2 ms stretch that counts as silent

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void Spread(const char *name, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("%s: not measured\n", name);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%s: %.2f ms (%.2f..%.2f, %zu rounds)\n", name, Median(v), v.front(), v.back(), v.size());
    std::fflush(stdout);
}

// The player thread's loop as the program runs it; returns when it ended.
Clock::time_point PlayerLoop()
{
    while (Player_Active()) {
        MikMod_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Clock::now();
}

// From the moment Player_Active turns false (seen by a thread watching it
// closely) to the player loop's end.
double EndToLoop(const std::string &song)
{
    MODULE *m = Player_Load(song.c_str(), 128, 0);
    if (!m)
        return -1;
    m->loop = 0;
    Player_Start(m);
    std::atomic<bool> done{false};
    Clock::time_point ended{};
    std::thread watcher([&] {
        while (Player_Active())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ended = Clock::now();
        done = true;
    });
    const Clock::time_point loopEnd = PlayerLoop();
    watcher.join();
    Player_Stop();
    Player_Free(m);
    return Ms(loopEnd - ended);
}

// Plays the song, and after a second does act(); the time from then until the
// sink goes silent and stays so (to the recording's end), or -1.
template <typename Act>
double SilenceAfter(const std::string &song, Act act, std::string *error)
{
    MODULE *m = Player_Load(song.c_str(), 128, 0);
    if (!m)
        return -1;
    m->loop = 0;
    md_volume = 128;
    QX_EngineVolumeChanged();
    Player_Start(m);
    std::thread player(PlayerLoop);
    Wait(0.5);
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), error);
    const Clock::time_point recStart = Clock::now();
    double heard = -1;
    if (rec) {
        Wait(0.5);
        const Clock::time_point at = Clock::now();
        act();
        Wait(0.5);
        const std::vector<int16_t> pcm = rec->stop();
        const size_t frames = pcm.size() / 2, step = testpulse::Server::kRate / 500;
        const size_t from = size_t(Ms(at - recStart) / 1000 * testpulse::Server::kRate);
        // The first 2 ms stretch after which every stretch is silent.
        size_t firstQuiet = frames;
        for (size_t f = frames >= step ? frames - step : 0; f + step <= frames && f >= from; f -= step) {
            std::vector<int16_t> part(pcm.begin() + long(f * 2), pcm.begin() + long((f + step) * 2));
            if (testpulse::rms(part) >= kQuiet)
                break;
            firstQuiet = f;
            if (f < step)
                break;
        }
        if (firstQuiet < frames && firstQuiet > from)
            heard = double(firstQuiet - from) * 1000 / testpulse::Server::kRate;
    }
    Player_Stop();
    player.join();
    Player_Free(m);
    md_volume = 128;
    QX_EngineVolumeChanged();
    return heard;
}

// How far the song time the program shows (the mirror's sngtime, which the
// info zone and the media controls read) is ahead of what the sink has
// played: the song is paused after a while and its time compared with the
// sound heard from its first sample to the pause. Negative: behind.
double ClockAhead(const std::string &song, std::string *error)
{
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), error);
    if (!rec)
        return -1e9;
    Wait(0.3);
    MODULE *m = Player_Load(song.c_str(), 128, 0);
    if (!m)
        return -1e9;
    m->loop = 0;
    Player_Start(m);
    std::thread player(PlayerLoop);
    Wait(2.5);
    Player_TogglePause();
    Wait(0.6);
    const MODULE *shown = Player_GetModule();  // refreshes the mirror, as the info zone does
    const double shownMs = shown ? double(shown->sngtime) * 1000 / 1024 : -1e9;
    const std::vector<int16_t> pcm = rec->stop();
    Player_Stop();
    player.join();
    Player_Free(m);
    const size_t frames = pcm.size() / 2, step = testpulse::Server::kRate / 500;
    auto loud = [&](size_t f) {
        std::vector<int16_t> part(pcm.begin() + long(f * 2), pcm.begin() + long((f + step) * 2));
        return testpulse::rms(part) >= kQuiet;
    };
    size_t first = 0;
    while (first + step <= frames && !loud(first))
        first += step;
    size_t last = first;
    while (last + step <= frames && loud(last))
        last += step;
    if (first + step > frames || last + step > frames)
        return -1e9;
    return shownMs - double(last - first) * 1000 / testpulse::Server::kRate;
}

}  // namespace

int main()
{
    std::string base = "/tmp/qx-bench-response-" + std::to_string(getpid());
    setenv("QX_TEST_TMP", base.c_str(), 1);
    std::string error;
    auto server = testpulse::Server::start(base + "/pulse", 1, &error);
    if (!server) {
        std::fprintf(stderr, "bench_response: %s\n", error.c_str());
        return 1;
    }
    md_device = UWORD(MikMod_DriverFromAlias("dart"));
    if (MikMod_Init("device=0,buffer=13") != 0) {
        std::fprintf(stderr, "bench_response: %s\n", MikMod_strerror(MikMod_errno));
        return 1;
    }
    const std::string shortSong = modgen::writeSong(base, "short.xm", "Short", 0.6);
    const std::string song = modgen::writeSong(base, "long.xm", "Long", 20);
    std::vector<double> end, volume, pause, stop, clock;
    for (int r = 0; r < kRounds; ++r) {
        if (double v = EndToLoop(shortSong); v >= 0)
            end.push_back(v);
        if (double v = SilenceAfter(
                song,
                [] {
                    md_volume = 0;
                    QX_EngineVolumeChanged();
                },
                &error);
            v >= 0)
            volume.push_back(v);
        if (double v = SilenceAfter(
                song, [] { Player_TogglePause(); }, &error);
            v >= 0)
            pause.push_back(v);
        if (double v = SilenceAfter(
                song, [] { Player_Stop(); }, &error);
            v >= 0)
            stop.push_back(v);
        if (double v = ClockAhead(song, &error); v > -1e8)
            clock.push_back(v);
    }
    Spread("response.song_end_to_player_loop_end", end);
    Spread("response.volume_zero_heard_after", volume);
    Spread("response.pause_heard_after", pause);
    Spread("response.stop_heard_after", stop);
    Spread("response.clock_ahead_of_sound", clock);
    MikMod_Exit();
    server.reset();
    std::filesystem::remove_all(base);
    return 0;
}
