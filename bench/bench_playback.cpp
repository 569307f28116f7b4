// CPU cost of the whole program while it plays, beside Debian's xmp (run as
// users run it, `xmp -d pulseaudio`) playing the same module at the same time,
// each into a null sink of its own on one private PulseAudio server: CPU
// seconds per second of playback (utime+stime of the program and of its engine
// host processes), for a MOD, an XM and an IT with a still title and a 669 with
// a scrolling one; medians and ranges of a few rounds; and where it goes: every
// thread of both players and of the audio server (each sink's thread works for
// one player's stream), with its CPU and its wake-ups per second. The program's
// window is on an Xvfb screen through Qt's xcb platform, so it really draws.
// A third player, `xmp -d pulseaudio -q` (xmp without its running status
// line, which costs it a good part of its CPU), plays on a third sink as the
// stricter reference. QX_BENCH_PROGRAM names another build of the program (its engine host beside
// it) to measure instead; QX_BENCH_ROUNDS the rounds (3).
#include "benchsupport.h"
#include "engine_util.h"
#include "modgen.h"
#include "testpulse.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

constexpr double kSettleSeconds = 3;  // start-up and the first title are over by then
constexpr double kWindowSeconds = 8;  // the stretch of playback measured
constexpr double kSongSeconds = 3 * 64 * 4 * 2.5 / 78;
static_assert(kSongSeconds > kSettleSeconds + kWindowSeconds + 2, "the song ends before the measurement");
constexpr const char *kXmp = "/usr/bin/xmp";
// The info zone scrolls a title wider than 309 pixels. The widest letter of its
// font is 11 pixels, so the name needs more than 28 of them: a 669 module keeps
// 36 (S3M 27, XM 20).
constexpr const char *kWideName = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
constexpr const char *kShortName = "Marble Quarry";

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A Composer 669 module (both players read the format): eight channels that all
// sound all the time, a running arpeggio, held chords, a bass line and a hi-hat,
// in three patterns of 64 rows at 4 ticks a row and the format's 78 BPM.
std::vector<uint8_t> TestSong(const std::string &name)
{
    constexpr int kPatterns = 3;
    std::vector<std::vector<uint8_t>> samples;
    auto wave = [&](int cycle, double (*shape)(double)) {
        std::vector<uint8_t> pcm;
        for (int i = 0; i < cycle * 32; ++i)
            pcm.push_back(uint8_t(128 + 90 * shape(double(i % cycle) / cycle)));
        samples.push_back(pcm);
    };
    wave(64, [](double p) { return 2 * p - 1; });
    wave(128, [](double p) { return std::sin(2 * M_PI * p); });
    wave(32, [](double p) { return p < 0.5 ? 1.0 : -1.0; });
    std::vector<uint8_t> hat;
    uint32_t noise = 1;
    for (int i = 0; i < 3000; ++i) {
        noise = noise * 1664525u + 1013904223u;
        int level = int(noise >> 24) - 128;
        hat.push_back(uint8_t(128 + level * (3000 - i) / 3000));
    }
    samples.push_back(hat);

    std::vector<uint8_t> out = {'i', 'f'};
    std::string message = name.substr(0, 36);
    message.resize(108, ' ');
    out.insert(out.end(), message.begin(), message.end());
    out.push_back(uint8_t(samples.size()));
    out.push_back(kPatterns);
    out.push_back(0);  // loop order
    for (int i = 0; i < 128; ++i)
        out.push_back(i < kPatterns ? uint8_t(i) : 0xff);
    out.insert(out.end(), 128, 4);   // ticks a row, per pattern
    out.insert(out.end(), 128, 63);  // last row, per pattern
    for (size_t i = 0; i < samples.size(); ++i) {
        std::string file = "sample" + std::to_string(i) + ".smp";
        file.resize(13, '\0');
        out.insert(out.end(), file.begin(), file.end());
        Put32(out, uint32_t(samples[i].size()));
        bool loops = i + 1 < samples.size();
        Put32(out, 0);
        Put32(out, loops ? uint32_t(samples[i].size()) : 0xfffff);
    }
    // A cell: note (0 = C-2) and sample in 6 bits each, volume 0..15, no effect.
    auto cell = [](std::vector<uint8_t> &pat, int row, int ch, int octave, int semitone, int sample, int volume) {
        uint8_t *c = &pat[size_t(row * 8 + ch) * 3];
        int note = (octave - 2) * 12 + semitone;
        c[0] = uint8_t(note << 2 | sample >> 4);
        c[1] = uint8_t((sample & 15) << 4 | volume);
    };
    const int arp[] = {0, 3, 7, 12, 7, 3};
    const int roots[] = {9, 5, 0, 7};  // A minor, F, C, G
    for (int p = 0; p < kPatterns; ++p) {
        std::vector<uint8_t> pat(64 * 8 * 3);
        for (size_t i = 0; i < pat.size(); i += 3) {
            pat[i] = 0xff;      // no note
            pat[i + 2] = 0xff;  // no effect
        }
        for (int row = 0; row < 64; ++row) {
            int root = roots[(row / 16 + p) % 4];
            for (int ch = 0; ch < 2; ++ch)
                cell(pat, row, ch, 4 + ch + (root + arp[(row + ch * 2) % 6]) / 12,
                     (root + arp[(row + ch * 2) % 6]) % 12, 0, 10);
            if (row % 16 == 0)
                for (int ch = 2; ch < 5; ++ch)
                    cell(pat, row, ch, 3, (root + (ch - 2) * 4) % 12, 1, 8);
            if (row % 4 == 0)
                cell(pat, row, 5, 2, root, 2, 12);
            if (row % 2 == 0)
                cell(pat, row, 6 + (row / 2) % 2, 5, 0, 3, 6);
        }
        out.insert(out.end(), pat.begin(), pat.end());
    }
    for (const auto &pcm : samples)
        out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The engine's mixing alone, as the program's defaults set it up (16-bit stereo
// at 44.1 kHz, software mixing), per second of music.
double MixCpuPerSecond(const std::string &song)
{
    if (enginetest::OpenEngine("nosound", "") != 0)
        return -1;
    MODULE *m = enginetest::LoadModule(song);
    if (!m) {
        MikMod_Exit();
        return -1;
    }
    qxdrv::Start(m);
    std::vector<SBYTE> buf(2048);  // one of the drivers' mixing steps
    double audio = 0;
    double start = ThreadCpuSeconds();
    while (Player_Active())
        audio += double(VC_WriteBytes(buf.data(), ULONG(buf.size()))) / 4 / 44100;
    double cpu = ThreadCpuSeconds() - start;
    Player_Stop();
    qxdrv::Free(m);
    MikMod_Exit();
    return audio > 0 ? cpu / audio : -1;
}

// Playing streams the server has from clients (its own loopback is a module's).
int ClientStreams()
{
    FILE *p = popen("pactl list short sink-inputs 2>/dev/null", "r");
    if (!p)
        return -1;
    int n = 0;
    char line[512];
    while (fgets(line, sizeof line, p))
        if (std::strstr(line, "protocol-native"))
            n++;
    pclose(p);
    return n;
}

// One thread's counters: CPU from schedstat (ns), its wake-ups (the context
// switches it made by waiting) and the times it was put on a CPU.
struct ThreadStat {
    pid_t tid = 0;
    std::string name;
    double cpu = 0;
    double voluntary = 0, slices = 0;
};

std::vector<ThreadStat> SampleThreads(pid_t pid)
{
    std::vector<ThreadStat> out;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ThreadStat t;
        t.tid = std::atoi(entry.path().filename().c_str());
        const std::string dir = entry.path().string();
        t.name = ReadFile(dir + "/comm");
        while (!t.name.empty() && t.name.back() == '\n')
            t.name.pop_back();
        unsigned long long run = 0, wait = 0, slices = 0;
        if (std::sscanf(ReadFile(dir + "/schedstat").c_str(), "%llu %llu %llu", &run, &wait, &slices) != 3)
            continue;
        t.cpu = double(run) * 1e-9;
        t.slices = double(slices);
        std::istringstream status(ReadFile(dir + "/status"));
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                t.voluntary = std::atof(line.c_str() + 24);
        out.push_back(t);
    }
    std::sort(out.begin(), out.end(), [](const ThreadStat &a, const ThreadStat &b) { return a.tid < b.tid; });
    return out;
}

// Per second of a stretch, per labelled thread (or group of threads).
struct Rate {
    double cpu = 0, wakes = 0, slices = 0;
};
using Breakdown = std::map<std::string, Rate>;

// Adds what each thread did between two samples under prefix + its label;
// label(thread, index among the threads of that name) names it.
void AddThreads(Breakdown *out, const std::string &prefix, const std::vector<ThreadStat> &before,
                const std::vector<ThreadStat> &after, double wall,
                const std::function<std::string(const ThreadStat &, int)> &label)
{
    std::map<std::string, int> seen;
    for (const ThreadStat &a : after) {
        ThreadStat b;
        for (const ThreadStat &t : before)
            if (t.tid == a.tid)
                b = t;
        Rate &r = (*out)[prefix + label(a, seen[a.name]++)];
        r.cpu += (a.cpu - b.cpu) / wall;
        r.wakes += (a.voluntary - b.voluntary) / wall;
        r.slices += (a.slices - b.slices) / wall;
    }
}

// One round: the program and xmp play the same module at the same time, each
// into its own sink of the server, so that both meet the same machine load.
struct Round {
    double program = 0;  // the program's process and its engine hosts together (clock ticks)
    double host = 0;     // the engine hosts alone
    double xmp = 0;
    // The same from the threads' schedstat, in ns: finer than the ticks.
    double programFine = 0, hostFine = 0, xmpFine = 0, quietFine = 0;
    double serverTotal = 0;
    Breakdown threads;
};

bool PlayRound(const std::string &program, const std::string &song, const std::string &dir,
               const std::vector<std::string> &env, pid_t xServer, pid_t audioServer, Round *out, std::string *error)
{
    Place qPlace = Place::make(dir + "/quavix");
    Place xPlace = Place::make(dir + "/xmp");
    Place qxPlace = Place::make(dir + "/xmpq");
    // The program plays to the default sink (the first), xmp to the second, the
    // quiet xmp to the third.
    Child prog = Child::spawn(program, {song}, qPlace, "quavix", env);
    Child xmp =
        Child::spawn(kXmp, {"-d", "pulseaudio", song}, xPlace, "xmp", {"PULSE_SINK=" + testpulse::Server::sinkName(1)});
    Child xmpq = Child::spawn(kXmp, {"-d", "pulseaudio", "-q", song}, qxPlace, "xmpq",
                              {"PULSE_SINK=" + testpulse::Server::sinkName(2)});
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    bool ok = false;
    auto recQ = testpulse::Recorder::start(testpulse::Server::sinkName(0), error);
    auto recX = recQ ? testpulse::Recorder::start(testpulse::Server::sinkName(1), error) : nullptr;
    if (recX) {
        TreeCpu q0, q1, x0, x1;
        CpuSample s0, s1;
        std::vector<pid_t> hosts = Descendants(prog.pid());
        std::map<pid_t, std::vector<ThreadStat>> t0, t1;
        auto sampleAll = [&](std::map<pid_t, std::vector<ThreadStat>> &t) {
            for (pid_t p : hosts)
                t[p] = SampleThreads(p);
            for (pid_t p : {prog.pid(), xmp.pid(), xmpq.pid(), audioServer, xServer})
                t[p] = SampleThreads(p);
        };
        auto t0w = std::chrono::steady_clock::now();
        bool started = SampleTree(prog.pid(), &q0) && SampleTree(xmp.pid(), &x0) && SampleCpu(audioServer, &s0);
        sampleAll(t0);
        int streams = ClientStreams();
        std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
        sampleAll(t1);
        bool alive = SampleTree(prog.pid(), &q1) && SampleTree(xmp.pid(), &x1) && SampleCpu(audioServer, &s1) &&
                     prog.running() && xmp.running() && xmpq.running();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0w).count();
        const double levelQ = testpulse::rms(recQ->stop());
        const double levelX = testpulse::rms(recX->stop());
        if (!started || !alive)
            *error = "a player ended: quavix: " + prog.err() + " xmp: " + xmp.err();
        else if (streams < 3)
            *error = "not every player plays (" + std::to_string(streams) + " streams)";
        else if (levelQ < 0.005 || levelX < 0.005)
            *error =
                "no sound at a sink (rms quavix " + std::to_string(levelQ) + ", xmp " + std::to_string(levelX) + ")";
        else
            ok = true;
        if (ok) {
            out->host = BelowDelta(q0, q1) / wall;
            out->program = (q1.root.self - q0.root.self) / wall + out->host;
            out->xmp = (x1.root.total() - x0.root.total() + BelowDelta(x0, x1)) / wall;
            out->serverTotal = (s1.self - s0.self) / wall;
            // The player thread: the program's thread that started last, with the song.
            pid_t player = 0;
            unsigned long long latest = 0;
            for (const ThreadCpu &t : q1.root.threads)
                if (t.tid != prog.pid() && t.name == "quavix" && t.started >= latest) {
                    latest = t.started;
                    player = t.tid;
                }
            AddThreads(&out->threads, "quavix/", t0[prog.pid()], t1[prog.pid()], wall, [&](const ThreadStat &t, int) {
                return t.tid == prog.pid() ? std::string("window") : t.tid == player ? "player" : t.name;
            });
            // The host that plays is the one that works; the others (titles, spare) idle.
            pid_t playing = 0;
            double most = -1;
            for (pid_t p : hosts) {
                double cpu = 0;
                for (const ThreadStat &a : t1[p])
                    for (const ThreadStat &b : t0[p])
                        if (a.tid == b.tid)
                            cpu += a.cpu - b.cpu;
                if (cpu > most) {
                    most = cpu;
                    playing = p;
                }
            }
            for (pid_t p : hosts)
                AddThreads(&out->threads, p == playing ? "host(playing)/" : "host(idle, summed)/", t0[p], t1[p], wall,
                           [](const ThreadStat &t, int) { return t.name; });
            AddThreads(&out->threads, "xmp/", t0[xmp.pid()], t1[xmp.pid()], wall,
                       [](const ThreadStat &t, int) { return t.name; });
            AddThreads(&out->threads, "xmp -q/", t0[xmpq.pid()], t1[xmpq.pid()], wall,
                       [](const ThreadStat &t, int) { return t.name; });
            // The sinks' threads start in sink order: the first is the program's.
            AddThreads(&out->threads, "pulseaudio/", t0[audioServer], t1[audioServer], wall,
                       [](const ThreadStat &t, int i) {
                           if (t.name == "null-sink")
                               return std::string(i == 0   ? "null-sink(quavix's sink)"
                                                  : i == 1 ? "null-sink(xmp's sink)"
                                                           : "null-sink(xmp -q's sink)");
                           return t.name;
                       });
            AddThreads(&out->threads, "Xvfb/", t0[xServer], t1[xServer], wall,
                       [](const ThreadStat &t, int) { return t.name; });
            for (const auto &[label, rate] : out->threads) {
                const bool host = label.rfind("host(", 0) == 0;
                if (host)
                    out->hostFine += rate.cpu;
                if (host || label.rfind("quavix/", 0) == 0)
                    out->programFine += rate.cpu;
                if (label.rfind("xmp/", 0) == 0)
                    out->xmpFine += rate.cpu;
                if (label.rfind("xmp -q/", 0) == 0)
                    out->quietFine += rate.cpu;
            }
        }
    }
    prog.signal(SIGTERM);
    xmp.signal(SIGTERM);
    xmpq.signal(SIGTERM);
    if (xmpq.wait(5) == -1)
        xmpq.killHard();
    if (prog.wait(10) == -1)
        prog.killHard();
    if (xmp.wait(5) == -1)
        xmp.killHard();
    return ok;
}

std::vector<double> Sorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// "name: median unit (min..max, N rounds)"
void Spread(const std::string &name, const std::vector<double> &values, const char *unit, const char *format = "%.4f")
{
    if (values.empty())
        return;
    const std::vector<double> v = Sorted(values);
    std::printf("%s: ", name.c_str());
    std::printf(format, Median(v));
    std::printf(" %s (", unit);
    std::printf(format, v.front());
    std::printf("..");
    std::printf(format, v.back());
    std::printf(", %zu rounds)\n", v.size());
    std::fflush(stdout);
}

template <typename F>
std::vector<double> Each(const std::vector<Round> &rounds, F field)
{
    std::vector<double> v;
    for (const Round &r : rounds)
        v.push_back(field(r));
    return v;
}

void Report(const std::string &tag, const std::vector<Round> &rounds)
{
    const std::string p = "playback." + tag + ".";
    // utime+stime (clock ticks, 1/100 s: coarse over a few seconds) ...
    Spread(p + "quavix_cpu_per_s", Each(rounds, [](const Round &r) { return r.program; }), "s/s");
    Spread(p + "xmp_cpu_per_s", Each(rounds, [](const Round &r) { return r.xmp; }), "s/s");
    Spread(p + "quavix_to_xmp_ratio", Each(rounds, [](const Round &r) { return r.program / r.xmp; }), "ratio", "%.2f");
    Spread(p + "engine_hosts_cpu_per_s", Each(rounds, [](const Round &r) { return r.host; }), "s/s");
    // ... and the same summed over the threads' run times (schedstat, ns).
    Spread(p + "quavix_sched_cpu_per_s", Each(rounds, [](const Round &r) { return r.programFine; }), "s/s", "%.5f");
    Spread(p + "xmp_sched_cpu_per_s", Each(rounds, [](const Round &r) { return r.xmpFine; }), "s/s", "%.5f");
    Spread(p + "quavix_to_xmp_sched_ratio", Each(rounds, [](const Round &r) { return r.programFine / r.xmpFine; }),
           "ratio", "%.2f");
    Spread(p + "xmp_quiet_sched_cpu_per_s", Each(rounds, [](const Round &r) { return r.quietFine; }), "s/s", "%.5f");
    Spread(p + "quavix_to_xmp_quiet_sched_ratio",
           Each(rounds, [](const Round &r) { return r.programFine / r.quietFine; }), "ratio", "%.2f");
    Spread(p + "engine_hosts_sched_cpu_per_s", Each(rounds, [](const Round &r) { return r.hostFine; }), "s/s", "%.5f");
    Spread(p + "audio_server_cpu_per_s", Each(rounds, [](const Round &r) { return r.serverTotal; }), "s/s");
    std::set<std::string> labels;
    for (const Round &r : rounds)
        for (const auto &[label, rate] : r.threads)
            labels.insert(label);
    // Per thread: CPU in ms/s, wake-ups a second (voluntary context switches)
    // and times put on a CPU a second (schedstat), median (min..max).
    for (const std::string &label : labels) {
        std::vector<double> cpu, wakes, slices;
        for (const Round &r : rounds) {
            auto it = r.threads.find(label);
            const Rate rate = it == r.threads.end() ? Rate{} : it->second;
            cpu.push_back(rate.cpu * 1000);
            wakes.push_back(rate.wakes);
            slices.push_back(rate.slices);
        }
        cpu = Sorted(cpu);
        wakes = Sorted(wakes);
        std::printf("%sthread %-36s cpu %7.3f ms/s (%.3f..%.3f)  wakes %6.1f/s (%.1f..%.1f)  runs %6.1f/s\n", p.c_str(),
                    label.c_str(), Median(cpu), cpu.front(), cpu.back(), Median(wakes), wakes.front(), wakes.back(),
                    Median(slices));
    }
    std::fflush(stdout);
}

}  // namespace

int main()
{
    // The close helper is a toolkit program too; it needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string base = "/tmp/qx-bench-playback-" + std::to_string(getpid());
    setenv("QX_TEST_TMP", base.c_str(), 1);
    std::string error;
    if (access(kXmp, X_OK) != 0) {
        std::fprintf(stderr, "bench_playback: %s is not installed (scripts/setup installs it)\n", kXmp);
        return 1;
    }
    const char *other = std::getenv("QX_BENCH_PROGRAM");
    const std::string program = other && *other ? other : QX_PROGRAM;
    const char *roundsText = std::getenv("QX_BENCH_ROUNDS");
    const int rounds = roundsText && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 3;

    struct Song {
        std::string tag, path;
    };
    std::vector<Song> songs;
    for (modgen::Format f : {modgen::Format::MOD, modgen::Format::XM, modgen::Format::IT})
        songs.push_back({std::string("still_") + modgen::extension(f),
                         modgen::writeSong(base + "/songs", std::string("still.") + modgen::extension(f), kShortName,
                                           kSettleSeconds + kWindowSeconds + 6, 0, f)});
    songs.push_back({"scrolling_669", modgen::writeFile(base + "/songs", "wide.669", TestSong(kWideName))});

    const double mix = MixCpuPerSecond(songs[1].path);

    auto server = testpulse::Server::start(base + "/pulse", 3, &error, false);
    auto x = server ? Service::xServer(base, &error) : nullptr;
    auto bus = x ? Service::sessionBus(base, &error) : nullptr;
    if (!bus) {
        std::fprintf(stderr, "bench_playback: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", x->env(), bus->env()};

    std::map<std::string, std::vector<Round>> results;
    for (int r = 0; r < rounds; ++r)
        for (const Song &song : songs) {
            Round round;
            const std::string dir = base + "/round" + std::to_string(r) + "/" + song.tag;
            if (!PlayRound(program, song.path, dir, env, x->pid(), server->pid(), &round, &error)) {
                std::fprintf(stderr, "bench_playback: round %d, %s: %s\n", r, song.tag.c_str(), error.c_str());
                return 1;
            }
            results[song.tag].push_back(round);
        }
    std::printf("playback.program: %s\n", program.c_str());
    for (const Song &song : songs)
        Report(song.tag, results[song.tag]);
    // The engine's own mixing of the XM, as the program's defaults set it up.
    Figure("playback.engine_mix_cpu_per_s", mix, "s/s", "%.4f");

    bus.reset();
    x.reset();
    server.reset();
    std::filesystem::remove_all(base);
    return 0;
}
