// CPU cost of the whole program while it plays, beside Debian's xmp on the same
// module through the same private PulseAudio sink: CPU seconds per second of
// playback from /proc/<pid>/stat, with a still and with a scrolling title, and
// where the program's share goes (window thread, player thread, and within the
// player thread the engine's mixing, the 5 ms loop and the audio driver). The
// program's window is on an Xvfb screen through Qt's xcb platform, so it draws.
#include "benchsupport.h"
#include "engine_util.h"
#include "modgen.h"
#include "testpulse.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

constexpr double kSettleSeconds = 3;   // start-up and the first title are over by then
constexpr double kWindowSeconds = 12;  // the stretch of playback measured
constexpr double kSongSeconds = 3 * 64 * 4 * 2.5 / 78;  // longer than settle and window together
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
            pat[i] = 0xff;  // no note
            pat[i + 2] = 0xff;  // no effect
        }
        for (int row = 0; row < 64; ++row) {
            int root = roots[(row / 16 + p) % 4];
            for (int ch = 0; ch < 2; ++ch)
                cell(pat, row, ch, 4 + ch + (root + arp[(row + ch * 2) % 6]) / 12, (root + arp[(row + ch * 2) % 6]) % 12,
                     0, 10);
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
    Player_Start(m);
    std::vector<SBYTE> buf(2048);  // one of the drivers' mixing steps
    double audio = 0;
    double start = ThreadCpuSeconds();
    while (Player_Active())
        audio += double(VC_WriteBytes(buf.data(), ULONG(buf.size()))) / 4 / 44100;
    double cpu = ThreadCpuSeconds() - start;
    Player_Stop();
    Player_Free(m);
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
    double xBefore = 0, xAfter = 0;  // the X server's CPU
    double perSecond() const { return (after.total() - before.total()) / wall; }
    double threadPerSecond(pid_t tid) const { return ThreadDelta(before, after, tid) / wall; }
};

double ProcessCpu(pid_t pid)
{
    CpuSample s;
    return pid > 0 && SampleCpu(pid, &s) ? s.total() : 0;
}

// Measures a playing process over the window; false and a reason when it ended or
// no sound reached the sink meanwhile.
bool MeasurePlaying(Child &player, pid_t xServer, Stretch *out, std::string *error)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), error);
    if (!rec)
        return false;
    auto t0 = std::chrono::steady_clock::now();
    out->xBefore = ProcessCpu(xServer);
    if (!SampleCpu(player.pid(), &out->before)) {
        *error = "it ended before the measurement: " + player.err();
        return false;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    bool alive = SampleCpu(player.pid(), &out->after);
    out->xAfter = ProcessCpu(xServer);
    out->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double level = testpulse::rms(rec->stop());
    if (!alive || !player.running()) {
        *error = "it ended during the measurement: " + player.err();
        return false;
    }
    if (level < 0.01) {
        *error = "no sound at the sink (rms " + std::to_string(level) + ")";
        return false;
    }
    return true;
}

struct ProgramRun {
    Stretch stretch;
    pid_t pid = 0;
    pid_t player = 0;  // the player thread: the program's thread that started last
};

bool RunProgram(const std::string &song, const Place &place, const std::vector<std::string> &env, pid_t xServer,
                ProgramRun *out, std::string *error)
{
    Child copy = Child::spawn(QX_PROGRAM, {song}, place, "quavix", env);
    out->pid = copy.pid();
    bool ok = MeasurePlaying(copy, xServer, &out->stretch, error);
    if (ok) {
        unsigned long long latest = 0;
        for (const ThreadCpu &t : out->stretch.after.threads)
            if (t.tid != out->pid && t.name == "quavix" && t.started >= latest) {
                latest = t.started;
                out->player = t.tid;
            }
    }
    RunHelper(QX_SEND, {std::to_string(0x0110), "101", "0"}, place, "close");
    if (copy.wait(10) == -1)
        copy.killHard();
    return ok;
}

}  // namespace

int main()
{
    // The close helper is a toolkit program too; it needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string base = "/tmp/qx-bench-playback-" + std::to_string(getpid());
    setenv("QX_TEST_TMP", base.c_str(), 1);
    std::string error;
    std::string still = modgen::writeFile(base, "still.669", TestSong(kShortName));
    std::string wide = modgen::writeFile(base, "wide.669", TestSong(kWideName));
    if (kSongSeconds < kSettleSeconds + kWindowSeconds + 2)
        return 1;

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

    int status = 0;
    ProgramRun quiet, scrolling;
    if (!RunProgram(still, Place::make(base + "/still"), env, x->pid(), &quiet, &error) ||
        !RunProgram(wide, Place::make(base + "/wide"), env, x->pid(), &scrolling, &error)) {
        std::fprintf(stderr, "bench_playback: the program: %s\n", error.c_str());
        return 1;
    }

    // xmp at the program's format (44.1 kHz, 16-bit stereo, its default mixer),
    // into the same sink (PULSE_SERVER of the private server is inherited).
    Stretch xmp;
    pid_t xmpMain = 0;
    bool haveXmp = access(kXmp, X_OK) == 0;
    if (!haveXmp) {
        std::fprintf(stderr, "bench_playback: %s is not installed (scripts/setup installs it)\n", kXmp);
        status = 1;
    } else {
        Place place = Place::make(base + "/xmp");
        Child player = Child::spawn(kXmp, {"-d", "pulseaudio", "-f", "44100", "-b", "16", "--nocmd", "--norc", "-q", still},
                                    place, "xmp");
        xmpMain = player.pid();
        haveXmp = MeasurePlaying(player, 0, &xmp, &error);
        if (!haveXmp) {
            std::fprintf(stderr, "bench_playback: xmp: %s\n", error.c_str());
            status = 1;
        }
        kill(player.pid(), SIGTERM);
        if (player.wait(5) == -1)
            player.killHard();
    }

    const Stretch &q = quiet.stretch, &s = scrolling.stretch;
    Figure("playback.quavix_cpu_per_s", q.perSecond(), "s/s", "%.4f");
    Figure("playback.quavix_scrolling_cpu_per_s", s.perSecond(), "s/s", "%.4f");
    if (haveXmp) {
        Figure("playback.xmp_cpu_per_s", xmp.perSecond(), "s/s", "%.4f");
        Figure("playback.quavix_to_xmp_ratio", q.perSecond() / xmp.perSecond(), "ratio", "%.2f");
        Figure("playback.quavix_scrolling_to_xmp_ratio", s.perSecond() / xmp.perSecond(), "ratio", "%.2f");
        double xmpSelf = xmp.threadPerSecond(xmpMain);
        Figure("playback.xmp_main_thread_cpu_per_s", xmpSelf, "s/s", "%.4f");
        Figure("playback.xmp_other_threads_cpu_per_s", std::max(0.0, xmp.perSecond() - xmpSelf), "s/s", "%.4f");
    }
    for (const auto &[tag, run] : {std::pair<const char *, const ProgramRun *>{"", &quiet}, {"scrolling_", &scrolling}}) {
        const Stretch &st = run->stretch;
        double window = st.threadPerSecond(run->pid);
        double player = run->player ? st.threadPerSecond(run->player) : -1;
        std::string p = std::string("playback.quavix_") + tag;
        Figure((p + "window_thread_cpu_per_s").c_str(), window, "s/s", "%.4f");
        Figure((p + "player_thread_cpu_per_s").c_str(), player, "s/s", "%.4f");
        Figure((p + "other_threads_cpu_per_s").c_str(), std::max(0.0, st.perSecond() - window - std::max(player, 0.0)),
               "s/s", "%.4f");
        Figure((p + "xserver_cpu_per_s").c_str(), (st.xAfter - st.xBefore) / st.wall, "s/s", "%.4f");
    }
    // The player thread's share, by subtraction from the parts measured alone.
    Figure("playback.engine_mix_cpu_per_s", mix, "s/s", "%.4f");
    Figure("playback.player_loop_cpu_per_s", loop, "s/s", "%.4f");
    if (quiet.player && mix >= 0 && loop >= 0)
        std::printf("playback.audio_driver_cpu_per_s: %.4f s/s\n", q.threadPerSecond(quiet.player) - mix - loop);

    bus.reset();
    x.reset();
    server.reset();
    std::filesystem::remove_all(base);
    return status;
}
