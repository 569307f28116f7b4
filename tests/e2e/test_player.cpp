// The real player end to end: on a desktop of its own it plays a module into a
// private PulseAudio sink, shows it in the info zone, stops on a mouse click on
// its Stop button and exits through its Exit button pressed over AT-SPI.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "desktop.h"
#include "modgen.h"
#include "testpulse.h"
#include "testdir.h"

using namespace e2e;

namespace {

const Tools kTools{QX_XVFB, QX_DBUS_DAEMON, QX_BUS_LAUNCHER, QX_PYTHON, QX_ATSPI_PROBE, QX_XDOTOOL};

constexpr int kScreenHeight = 768;  // of the Xvfb screen the desktop starts
const char kTitle[] = "Tin Lantern Waltz";
const char kWindow[] = "Quavix 1.0";

// Where the profile puts the window (PM coordinates, origin lower left) and
// the volume it starts with; the test then moves the window and sets the
// volume, and the close must write those.
constexpr int32_t kWinX = 120, kWinY = 200, kWinCx = 326, kWinCy = 110;
constexpr int kVolume = 100;
constexpr int32_t kMovedX = 300, kMovedTop = 100;     // X coordinates, origin upper left
constexpr int kVolumeClickX = 76, kVolumeThere = 64;  // 76 * 108 / 128

// The Stop button's centre in the full view, from the window's top left
// corner: only for a button that tells no extents.
constexpr int kStopCentreX = 52, kStopCentreY = 100;

std::string Base() { return qxtest::TempDir() + "/player"; }

// The info zone's text "<State>, song <n> of <count>[, <m:ss>], <title>".
struct Zone {
    bool parsed = false;
    std::string state;
    int song = -1, count = -1;
    int seconds = -1;  // -1 while the digits are blank
    std::string title;
};

// Reads a number of at least one digit at text[at]; false when there is none.
bool Digits(const std::string &text, size_t &at, int *value)
{
    size_t start = at;
    int v = 0;
    while (at < text.size() && at - start < 6 && text[at] >= '0' && text[at] <= '9')
        v = v * 10 + (text[at++] - '0');
    *value = v;
    return at > start;
}

bool Literal(const std::string &text, size_t &at, const std::string &what)
{
    if (text.compare(at, what.size(), what) != 0)
        return false;
    at += what.size();
    return true;
}

Zone ParseZone(const std::string &text)
{
    Zone z;
    size_t at = text.find(", ");
    if (at == std::string::npos)
        return z;
    z.state = text.substr(0, at);
    if (z.state != "Playing" && z.state != "Stopped" && z.state != "Paused" && z.state != "Idle")
        return z;
    if (!Literal(text, at, ", song ") || !Digits(text, at, &z.song) || !Literal(text, at, " of ") ||
        !Digits(text, at, &z.count) || !Literal(text, at, ", "))
        return z;
    // The time, when shown, is m:ss before the title.
    size_t t = at;
    int m, sec;
    if (Digits(text, t, &m) && Literal(text, t, ":") && Digits(text, t, &sec) &&
        t - at == std::to_string(m).size() + 3 && sec < 60 && Literal(text, t, ", ")) {
        z.seconds = m * 60 + sec;
        at = t;
    }
    z.title = text.substr(at);
    z.parsed = true;
    return z;
}

// Seconds of a recording that carry sound, in 5 ms windows.
double SoundSeconds(const std::vector<int16_t> &samples)
{
    const size_t window = size_t(testpulse::Server::kRate / 200) * 2;
    int loud = 0;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        std::vector<int16_t> part(samples.begin() + long(at), samples.begin() + long(at + window));
        loud += testpulse::rms(part) > 0.01;
    }
    return loud * 0.005;
}

// Screen extents as the probe tells them; a control not laid out has none.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool known() const { return w > 0 && h > 0; }
};

std::string ExtentsText(int x, int y, int w, int h)
{
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

Rect ExtentsOf(const Probe &p)
{
    Rect r;
    if (std::sscanf(p["extents"].c_str(), "%d %d %d %d", &r.x, &r.y, &r.w, &r.h) != 4)
        return {};
    return r;
}

// The little-endian 32-bit field at offset of the profile's hex value.
int32_t HexField(const std::string &hex, size_t offset)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(std::stoul(hex.substr(2 * (offset + i), 2), nullptr, 16)) << (8 * i);
    return int32_t(v);
}

std::string HexOfSwp(int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    // fl, cy, cx, y, x, then four words the program fills itself.
    const int32_t fields[9] = {0, cy, cx, y, x, 0, 0, 0, 0};
    std::string hex;
    char byte[3];
    for (int32_t f : fields)
        for (int i = 0; i < 4; ++i) {
            std::snprintf(byte, sizeof byte, "%02x", unsigned(uint32_t(f) >> (8 * i)) & 0xFF);
            hex += byte;
        }
    return hex;
}

class Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        desktop = Desktop::start(kTools, Base() + "/desktop", &error);
        ASSERT_NE(desktop, nullptr) << error;
        pulse = testpulse::Server::start(Base() + "/pulse", 1, &error);
        ASSERT_NE(pulse, nullptr) << "the private PulseAudio server did not start: " << error;
        place = Place::make(Base() + "/place");

        // Longer than the test needs: only the Stop button ends it.
        module = modgen::writeSong(Base(), "waltz.xm", kTitle, 40);
        std::ofstream(place.profile()) << "[Quavix]\nWinPos=hex:" << HexOfSwp(kWinX, kWinY, kWinCx, kWinCy)
                                       << "\nVolume=u8:" << kVolume << "\n";
    }

    void TearDown() override
    {
        program.killHard();
        pulse.reset();
        desktop.reset();  // also ends what the daemons left
    }

    void Start()
    {
        std::vector<std::string> env = desktop->env();
        // Qt 6 turns its AT-SPI bridge on for the last of these without a
        // screen reader running; desktops set the second for older toolkits.
        env.insert(env.end(), {
            "QT_QPA_PLATFORM=xcb", "QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                // The program keeps its own runtime folder for the rendezvous.
                "XDG_RUNTIME_DIR=" + place.xdg,
#if defined(__SANITIZE_ADDRESS__)
                // Its leaks are the unit tests' business; fontconfig keeps blocks to the end.
                "ASAN_OPTIONS=detect_leaks=0"
#endif
        });
        program = Child::spawn(QX_PROGRAM, {module}, place, "quavix", env);
        ASSERT_TRUE(program.started());
    }

    // The first object so named; a control is looked for in the main window only.
    Probe Read(const std::string &name) { return desktop->probe(program.pid(), {"read", name}); }
    Probe ReadControl(const std::string &name) { return desktop->probe(program.pid(), {"read", name, kWindow}); }

    // Reads the zone until its text satisfies ready; the last reading either way.
    template <typename F>
    Zone ZoneUntil(F ready, double seconds)
    {
        Zone z;
        WaitFor(
            seconds,
            [&] {
                last = ReadControl("Song display");
                z = ParseZone(last["description"]);
                return !program.running() || (z.parsed && ready(z));
            },
            200);
        return z;
    }

    // What to look at when a step fails.
    std::string Diagnosis()
    {
        Probe tree = desktop->probe(program.pid(), {"tree"});
        return "\nlast zone reading (" + std::to_string(last.code) + "):\n" + last.out + last.err +
               "\naccessible tree (" + std::to_string(tree.code) + "):\n" + tree.out + tree.err + "\nprogram " +
               (program.running() ? "running" : "ended") + ", stderr:\n" + program.err();
    }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<testpulse::Server> pulse;
    Place place;
    std::string module;
    Child program;
    Probe last;
};

TEST_F(Player, PlaysTheQueuedModuleStopsOnAClickAndExitsByItsAccessibleButton)
{
    std::string error;
    auto heard = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(heard, nullptr) << error;
    Start();

    // Playing the command-line file, with its song name as the title.
    Zone first = ZoneUntil([](const Zone &z) { return z.state == "Playing" && z.seconds >= 0; }, 40);
    ASSERT_EQ(first.state, "Playing") << Diagnosis();
    EXPECT_EQ(first.song, 1);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(first.title, kTitle);
    // Screen readers read the zone through the Text interface.
    EXPECT_TRUE(last.has("text")) << "the zone has no AT-SPI Text interface; interfaces: " << last["interfaces"];
    if (last.has("text")) {
        Zone read = ParseZone(last["text"]);
        EXPECT_EQ(read.state, "Playing") << last["text"];
        EXPECT_EQ(read.title, kTitle) << last["text"];
    }

    // The window opened where the profile put it; the volume is the profile's.
    Probe window = Read(kWindow);
    EXPECT_EQ(window["extents"], ExtentsText(kWinX, kScreenHeight - kWinY - kWinCy, kWinCx, kWinCy))
        << window.out << window.err;
    Probe volume = ReadControl("Volume");
    EXPECT_EQ(volume["description"], std::to_string(kVolume)) << volume.out << volume.err;

    // The window goes where it is moved; a click in the volume control sets the volume.
    proctest::HelperResult moved = desktop->xdotool({"search", "--name", "^Quavix 1.0$", "windowmove", "--sync",
                                                     std::to_string(kMovedX), std::to_string(kMovedTop)});
    ASSERT_EQ(moved.code, 0) << moved.out;
    const std::string movedExtents = ExtentsText(kMovedX, kMovedTop, kWinCx, kWinCy);
    EXPECT_TRUE(WaitFor(
        10, [&] { return Read(kWindow)["extents"] == movedExtents; }, 100))
        << Read(kWindow).out;
    volume = ReadControl("Volume");
    Rect v = ExtentsOf(volume);
    ASSERT_TRUE(v.known()) << volume.out << volume.err;
    proctest::HelperResult set = desktop->xdotool(
        {"mousemove", "--sync", std::to_string(v.x + kVolumeClickX), std::to_string(v.y + v.h / 2), "click", "1"});
    ASSERT_EQ(set.code, 0) << set.out;
    EXPECT_TRUE(WaitFor(
        10, [&] { return ReadControl("Volume")["description"] == std::to_string(kVolumeThere); }, 100))
        << ReadControl("Volume").out;

    // The play time runs.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Zone later = ZoneUntil([&](const Zone &z) { return z.seconds != first.seconds; }, 20);
    EXPECT_EQ(later.state, "Playing") << Diagnosis();
    EXPECT_GT(later.seconds, first.seconds) << last["description"];
    EXPECT_EQ(later.song, 1);
    EXPECT_EQ(later.title, kTitle);
    EXPECT_GT(SoundSeconds(heard->stop()), 0.5) << "no sound reached the sink";

    // A real click at the Stop button's place on the screen.
    Probe stop = ReadControl("Stop / Clear List");
    ASSERT_EQ(stop.code, 0) << "no button \"Stop / Clear List\"" << Diagnosis();
    int sx = 0, sy = 0;
    if (Rect r = ExtentsOf(stop); r.known()) {
        sx = r.x + r.w / 2;
        sy = r.y + r.h / 2;
    } else {
        std::printf("note: the Stop button tells no extents (%s); clicking at its place in the window\n",
                    stop["extents"].c_str());
        proctest::HelperResult geo = desktop->xdotool({"search", "--name", "^Quavix 1.0$", "getwindowgeometry"});
        size_t at = geo.out.find("Position: ");
        ASSERT_TRUE(geo.code == 0 && at != std::string::npos) << geo.out;
        ASSERT_EQ(std::sscanf(geo.out.c_str() + at, "Position: %d,%d", &sx, &sy), 2) << geo.out;
        sx += kStopCentreX;
        sy += kStopCentreY;
    }
    proctest::HelperResult click =
        desktop->xdotool({"mousemove", "--sync", std::to_string(sx), std::to_string(sy), "click", "1"});
    ASSERT_EQ(click.code, 0) << click.out;
    Zone stopped = ZoneUntil([](const Zone &z) { return z.state != "Playing"; }, 20);
    EXPECT_EQ(stopped.state, "Stopped") << Diagnosis();
    EXPECT_EQ(stopped.song, 1);
    EXPECT_EQ(stopped.count, 1);  // one click stops; only a second would clear the queue
    EXPECT_EQ(stopped.seconds, -1) << last["description"];
    // And the music is over, not just the display.
    auto after = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(after, nullptr) << error;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(SoundSeconds(after->stop()), 0.1) << "sound still comes after the stop";

    // The Exit button pressed as a screen reader presses it.
    Probe exitButton = ReadControl("Exit Program");
    ASSERT_EQ(exitButton.code, 0) << "no button \"Exit Program\"" << Diagnosis();
    Probe press = desktop->probe(program.pid(), {"press", "Exit Program", kWindow});
    ASSERT_NE(press.code, 5) << "\"Exit Program\" cannot be pressed: " << press.err << "role " << exitButton["role"];
    // A program that ends at once may take the press's reply with it (a
    // failed probe); its ending then is the answer.
    int code = program.wait(20);
    ASSERT_NE(code, -1) << "the program still runs after Exit; the press said " << press.code << " " << press.err
                        << Diagnosis();
    EXPECT_EQ(code, 0) << program.err();

    // The close wrote the window's place and the volume.
    auto keys = proctest::ProfileKeys(place.profile());
    EXPECT_EQ(keys["Volume"], "u8:" + std::to_string(kVolumeThere));
    const std::string winPos = keys["WinPos"];
    ASSERT_EQ(winPos.rfind("hex:", 0), 0u) << winPos;
    const std::string swp = winPos.substr(4);
    ASSERT_EQ(swp.size(), 2u * 36) << winPos;
    EXPECT_EQ(HexField(swp, 4), kWinCy);
    EXPECT_EQ(HexField(swp, 8), kWinCx);
    EXPECT_EQ(HexField(swp, 12), kScreenHeight - kMovedTop - kWinCy);
    EXPECT_EQ(HexField(swp, 16), kMovedX);
}

}  // namespace
