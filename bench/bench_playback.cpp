// CPU cost of the whole program while it plays, beside Debian's xmp playing the
// same module at the same time into the same private PulseAudio sink: CPU
// seconds per second of playback from /proc/<pid>/stat of the program and of
// its engine host processes, with a still and with a scrolling title, medians of
// a few rounds, and where the program's share goes (window thread, player
// thread, engine host, and within the host the engine's mixing against the audio
// driver and the host's loop). The program's window is on an Xvfb screen through
// Qt's xcb platform, so it really draws.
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
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

constexpr double kSettleSeconds = 3;  // start-up and the first title are over by then
constexpr double kWindowSeconds = 8;  // the stretch of playback measured
constexpr int kRounds = 3;            // figures are medians of the rounds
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

// The player thread's loop without the engine: a 5 ms sleep per pass.
double LoopCpuPerSecond()
{
    double start = ThreadCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 600; ++i) {
        timespec ts{0, 5000000};
        nanosleep(&ts, nullptr);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return (ThreadCpuSeconds() - start) / wall;
}

struct Stretch {
    CpuSample before, after;
    double wall = 0;
    double perSecond() const { return (after.total() - before.total()) / wall; }
    double threadPerSecond(pid_t tid) const { return ThreadDelta(before, after, tid) / wall; }
};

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

// One round: the program with one title and xmp, playing the same module at the
// same time into the same sink, so that both meet the same machine load. Every
// figure of the round is the CPU per second of that stretch.
struct Round {
    double program = 0;  // the program's process and its engine host together
    double window = 0, player = 0, others = 0, host = 0, xServer = 0;
    double xmp = 0, xmpMain = 0, xmpOthers = 0;
};

bool PlayRound(const std::string &song, const std::string &dir, const std::vector<std::string> &env, pid_t xServer,
               Round *out, std::string *error)
{
    Place qPlace = Place::make(dir + "/quavix");
    Place xPlace = Place::make(dir + "/xmp");
    Child program = Child::spawn(QX_PROGRAM, {song}, qPlace, "quavix", env);
    // xmp at the program's format (44.1 kHz, 16-bit stereo, its default mixer);
    // PULSE_SERVER of the private server is inherited.
    Child xmp = Child::spawn(kXmp, {"-d", "pulseaudio", "-f", "44100", "-b", "16", "--nocmd", "--norc", "-q", song},
                             xPlace, "xmp");
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    bool ok = false;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), error);
    Stretch q, x;
    TreeCpu tree0, tree1;
    CpuSample xs0, xs1;
    if (rec) {
        auto t0 = std::chrono::steady_clock::now();
        SampleCpu(xServer, &xs0);
        bool started = SampleTree(program.pid(), &tree0) && SampleCpu(xmp.pid(), &x.before);
        q.before = tree0.root;
        int streams = ClientStreams();
        std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
        bool alive =
            SampleTree(program.pid(), &tree1) && SampleCpu(xmp.pid(), &x.after) && program.running() && xmp.running();
        q.after = tree1.root;
        SampleCpu(xServer, &xs1);
        q.wall = x.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double level = testpulse::rms(rec->stop());
        if (!started || !alive)
            *error = "a player ended: quavix: " + program.err() + " xmp: " + xmp.err();
        else if (streams < 2)
            *error = "not both players play (" + std::to_string(streams) + " streams)";
        else if (level < 0.01)
            *error = "no sound at the sink (rms " + std::to_string(level) + ")";
        else
            ok = true;
    }
    if (ok) {
        // The player thread: the program's thread that started last, with the song.
        pid_t player = 0;
        unsigned long long latest = 0;
        for (const ThreadCpu &t : q.after.threads)
            if (t.tid != program.pid() && t.name == "quavix" && t.started >= latest) {
                latest = t.started;
                player = t.tid;
            }
        out->host = BelowDelta(tree0, tree1) / q.wall;
        out->program = (q.after.self - q.before.self) / q.wall + out->host;
        out->window = q.threadPerSecond(program.pid());
        out->player = player ? q.threadPerSecond(player) : 0;
        out->others = std::max(0.0, out->program - out->host - out->window - out->player);
        out->xServer = (xs1.total() - xs0.total()) / q.wall;
        out->xmp = x.perSecond();
        out->xmpMain = x.threadPerSecond(xmp.pid());
        out->xmpOthers = std::max(0.0, out->xmp - out->xmpMain);
    }
    program.signal(SIGTERM);
    kill(xmp.pid(), SIGTERM);
    if (program.wait(10) == -1)
        program.killHard();
    if (xmp.wait(5) == -1)
        xmp.killHard();
    return ok;
}

template <typename F>
double MedianOf(const std::vector<Round> &rounds, F field)
{
    std::vector<double> v;
    for (const Round &r : rounds)
        v.push_back(field(r));
    return Median(v);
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
    std::string still = modgen::writeFile(base, "still.669", TestSong(kShortName));
    std::string wide = modgen::writeFile(base, "wide.669", TestSong(kWideName));

    double mix = MixCpuPerSecond(still);
    double loop = LoopCpuPerSecond();

    auto server = testpulse::Server::start(base + "/pulse", 1, &error);
    auto x = server ? Service::xServer(base, &error) : nullptr;
    auto bus = x ? Service::sessionBus(base, &error) : nullptr;
    if (!bus) {
        std::fprintf(stderr, "bench_playback: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", x->env(), bus->env()};

    std::vector<Round> quiet, scrolling;
    for (int r = 0; r < kRounds; ++r) {
        Round a, b;
        std::string dir = base + "/round" + std::to_string(r);
        if (!PlayRound(still, dir + "/still", env, x->pid(), &a, &error) ||
            !PlayRound(wide, dir + "/wide", env, x->pid(), &b, &error)) {
            std::fprintf(stderr, "bench_playback: round %d: %s\n", r, error.c_str());
            return 1;
        }
        quiet.push_back(a);
        scrolling.push_back(b);
    }

    const char *f = "%.4f";
    for (const auto &[tag, rounds] :
         {std::pair<const char *, const std::vector<Round> *>{"", &quiet}, {"scrolling_", &scrolling}}) {
        std::string p = std::string("playback.quavix_") + tag;
        Figure((p + "cpu_per_s").c_str(), MedianOf(*rounds, [](const Round &r) { return r.program; }), "s/s", f);
        Figure((std::string("playback.xmp_beside_") + tag + "cpu_per_s").c_str(),
               MedianOf(*rounds, [](const Round &r) { return r.xmp; }), "s/s", f);
        Figure((p + "to_xmp_ratio").c_str(), MedianOf(*rounds, [](const Round &r) { return r.program / r.xmp; }),
               "ratio", "%.2f");
        Figure((p + "window_thread_cpu_per_s").c_str(), MedianOf(*rounds, [](const Round &r) { return r.window; }),
               "s/s", f);
        Figure((p + "player_thread_cpu_per_s").c_str(), MedianOf(*rounds, [](const Round &r) { return r.player; }),
               "s/s", f);
        Figure((p + "other_threads_cpu_per_s").c_str(), MedianOf(*rounds, [](const Round &r) { return r.others; }),
               "s/s", f);
        Figure((p + "engine_host_cpu_per_s").c_str(), MedianOf(*rounds, [](const Round &r) { return r.host; }), "s/s",
               f);
        Figure((p + "xserver_cpu_per_s").c_str(), MedianOf(*rounds, [](const Round &r) { return r.xServer; }), "s/s",
               f);
    }
    Figure("playback.xmp_main_thread_cpu_per_s", MedianOf(quiet, [](const Round &r) { return r.xmpMain; }), "s/s", f);
    Figure("playback.xmp_other_threads_cpu_per_s", MedianOf(quiet, [](const Round &r) { return r.xmpOthers; }), "s/s",
           f);
    // The engine host mixes and feeds the audio driver on a loop of its own; the
    // mixing is measured alone here, the rest is the driver and that loop.
    double host = MedianOf(quiet, [](const Round &r) { return r.host; });
    Figure("playback.engine_mix_cpu_per_s", mix, "s/s", f);
    if (mix >= 0)
        std::printf("playback.audio_driver_and_host_loop_cpu_per_s: %.4f s/s\n", host - mix);
    // The program's player thread only wakes every 5 ms: a bare loop of such sleeps.
    Figure("playback.player_loop_cpu_per_s", loop, "s/s", f);

    bus.reset();
    x.reset();
    server.reset();
    std::filesystem::remove_all(base);
    return 0;
}
