// Start-up cost of the program as a real process: from spawning it with a
// module to the first sound at a private PulseAudio sink, on a first start
// (no profile yet), on a later start (the profile is there) and with its window
// on an X server, and its peak memory while playing, its engine host included.
// On the X server each round also starts Debian's xmp as users run it
// (`xmp -d pulseaudio`) on the same module and sink, between the program's
// two starts, so that both see the same machine.
#include "benchsupport.h"
#include "modgen.h"
#include "testpulse.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 7;
constexpr const char *kXmp = "/usr/bin/xmp";

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The program measured: this tree's, or another build's (QX_BENCH_PROGRAM, its
// player and engine host beside it) for a figure before a change in the same run.
std::string Program()
{
    const char *other = std::getenv("QX_BENCH_PROGRAM");
    return other && *other ? other : QX_PROGRAM;
}

// Index of the first stereo frame above a small level, or -1.
long FirstSoundFrame(const std::vector<int16_t> &samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] > 300 || samples[i] < -300)
            return long(i / 2);
    return -1;
}

struct Start {
    double firstSoundMs = -1;
    double rendezvousMs = -1;  // until the copy holds the single-instance name
    long peakKb = -1;
};

// One start of the program with song, listened to for listenMs; false and a
// reason when it made no sound.
bool StartOnce(const std::string &song, const Place &place, const std::vector<std::string> &env, int listenMs,
               Start *out, std::string *error, const std::string &program = "",
               const std::vector<std::string> &options = {})
{
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), error);
    if (!rec)
        return false;
    Clock::time_point recStart = Clock::now();
    // The recording's timeline starts with the recorder; let it settle first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> args = options;
    args.push_back(song);
    Clock::time_point spawned = Clock::now();
    Child copy = Child::spawn(program.empty() ? Program() : program, args, place, "quavix", env);
    Clock::time_point until = spawned + std::chrono::milliseconds(listenMs);
    while (!std::filesystem::exists(place.socket()) && copy.running() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (std::filesystem::exists(place.socket()))
        out->rendezvousMs = MsBetween(spawned, Clock::now());
    std::this_thread::sleep_until(until);
    out->peakKb = TreePeakRssKb(copy.pid());
    std::vector<int16_t> heard = rec->stop();
    long frame = FirstSoundFrame(heard);
    bool ok = copy.running() && frame >= 0;
    if (ok)
        out->firstSoundMs = double(frame) * 1000 / testpulse::Server::kRate - MsBetween(recStart, spawned);
    else
        *error = "no sound (" + copy.err() + ")";
    copy.signal(SIGTERM);
    if (copy.wait(10) == -1)
        copy.killHard();
    return ok;
}

struct Series {
    std::vector<double> firstSound, rendezvous;
    long peakKb = 0;
};

// The median of the rounds, then their range.
void Figures(const std::string &name, const std::vector<double> &v)
{
    if (v.empty())
        return;
    Figure(name.c_str(), Median(v), "ms");
    Figure((name + "_min").c_str(), *std::min_element(v.begin(), v.end()), "ms");
    Figure((name + "_max").c_str(), *std::max_element(v.begin(), v.end()), "ms");
}

// kRuns rounds on the X server, each a first start of the program (no
// profile), xmp, and a start of the program with the profile the first one
// wrote.
bool MeasureBeside(const std::string &song, const std::string &dir, const std::vector<std::string> &env, Series *first,
                   Series *later, std::vector<double> *xmp, std::string *error)
{
    Place place = Place::make(dir + "/program");
    Place xPlace = Place::make(dir + "/xmp");
    for (int run = 0; run < kRuns; ++run) {
        std::filesystem::remove(place.profile());
        Start f, x, l;
        if (!StartOnce(song, place, env, 1000, &f, error) ||
            !StartOnce(song, xPlace, env, 1000, &x, error, kXmp, {"-d", "pulseaudio"}) ||
            !StartOnce(song, place, env, 1000, &l, error)) {
            *error = "round " + std::to_string(run) + ": " + *error;
            return false;
        }
        first->firstSound.push_back(f.firstSoundMs);
        xmp->push_back(x.firstSoundMs);
        later->firstSound.push_back(l.firstSoundMs);
        if (l.rendezvousMs >= 0)
            later->rendezvous.push_back(l.rendezvousMs);
        later->peakKb = std::max(later->peakKb, l.peakKb);
    }
    return true;
}

// kRuns starts; fresh: each without a profile, else after one unmeasured start
// that writes it.
bool Measure(const std::string &song, const std::string &dir, const std::vector<std::string> &env, bool fresh,
             int listenMs, Series *out, std::string *error)
{
    Place place = Place::make(dir);
    if (!fresh) {
        Start warm;
        if (!StartOnce(song, place, env, listenMs, &warm, error))
            return false;
    }
    for (int run = 0; run < kRuns; ++run) {
        if (fresh)
            std::filesystem::remove(place.profile());
        Start s;
        if (!StartOnce(song, place, env, listenMs, &s, error)) {
            *error = "run " + std::to_string(run) + ": " + *error;
            return false;
        }
        out->firstSound.push_back(s.firstSoundMs);
        if (s.rendezvousMs >= 0)
            out->rendezvous.push_back(s.rendezvousMs);
        out->peakKb = std::max(out->peakKb, s.peakKb);
    }
    return true;
}

}  // namespace

int main()
{
    // The close helper is a toolkit program too; it needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string base = "/tmp/qx-bench-startup-" + std::to_string(getpid());
    std::string error;
    auto server = testpulse::Server::start(base + "/pulse", 1, &error);
    if (!server) {
        std::fprintf(stderr, "bench_startup: no PulseAudio server: %s\n", error.c_str());
        return 1;
    }
    std::string song = modgen::writeSong(base, "startup.xm", "startup", 4);
    const std::vector<std::string> offscreen = {"QT_QPA_PLATFORM=offscreen"};

    int status = 0;
    Series first, later;
    if (!Measure(song, base + "/first", offscreen, true, 1000, &first, &error) ||
        !Measure(song, base + "/later", offscreen, false, 2500, &later, &error)) {
        std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
        return 1;
    }
    Figures("startup.first_sound_ms", first.firstSound);
    Figures("startup.first_sound_with_profile_ms", later.firstSound);
    Figure("startup.rendezvous_with_profile_ms", Median(later.rendezvous), "ms");
    Figure("startup.peak_rss_playing_mb", double(later.peakKb) / 1024, "MB");

    auto x = Service::xServer(base, &error);
    auto bus = x ? Service::sessionBus(base, &error) : nullptr;
    Series firstX, laterX;
    std::vector<double> xmp;
    if (!bus) {
        std::fprintf(stderr, "bench_startup: no X display: %s\n", error.c_str());
        status = 1;
    } else if (!MeasureBeside(song, base + "/xcb", {"QT_QPA_PLATFORM=xcb", x->env(), bus->env()}, &firstX, &laterX,
                              &xmp, &error)) {
        std::fprintf(stderr, "bench_startup: on X: %s\n", error.c_str());
        status = 1;
    } else {
        Figures("startup.first_sound_xcb_first_start_ms", firstX.firstSound);
        Figures("startup.first_sound_xcb_ms", laterX.firstSound);
        Figures("startup.first_sound_xmp_ms", xmp);
        Figure("startup.rendezvous_xcb_ms", Median(laterX.rendezvous), "ms");
        Figure("startup.peak_rss_playing_xcb_mb", double(laterX.peakKb) / 1024, "MB");
    }
    bus.reset();
    x.reset();
    server.reset();
    std::filesystem::remove_all(base);
    return status;
}
