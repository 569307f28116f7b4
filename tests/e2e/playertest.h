// The real player on a desktop of a test's own: the fixture that starts the
// desktop, a private PulseAudio server and the program, and reads the info
// zone and the other windows over AT-SPI.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "desktop.h"
#include "testpulse.h"

namespace e2e {

inline const Tools kTools{QX_XVFB,        QX_DBUS_DAEMON, QX_BUS_LAUNCHER, QX_PYTHON,
                          QX_ATSPI_PROBE, QX_XDOTOOL,     QX_XDND_SOURCE};

constexpr int kScreenHeight = 768;  // of the Xvfb screen the desktop starts
inline const char kMainWindow[] = "Quavix 1.0";

// The info zone's text "<State>, song <n> of <count>[, <m:ss>], <title>".
struct Zone {
    bool parsed = false;
    std::string state;
    int song = -1, count = -1;
    int seconds = -1;  // -1 while the digits are blank
    std::string title;
};

// Reads a number of at least one digit at text[at]; false when there is none.
inline bool Digits(const std::string &text, size_t &at, int *value)
{
    size_t start = at;
    int v = 0;
    while (at < text.size() && at - start < 6 && text[at] >= '0' && text[at] <= '9')
        v = v * 10 + (text[at++] - '0');
    *value = v;
    return at > start;
}

inline bool Literal(const std::string &text, size_t &at, const std::string &what)
{
    if (text.compare(at, what.size(), what) != 0)
        return false;
    at += what.size();
    return true;
}

inline Zone ParseZone(const std::string &text)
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
inline double SoundSeconds(const std::vector<int16_t> &samples)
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
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

inline std::string ExtentsText(int x, int y, int w, int h)
{
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

inline Rect ExtentsOf(const Probe &p)
{
    Rect r;
    if (std::sscanf(p["extents"].c_str(), "%d %d %d %d", &r.x, &r.y, &r.w, &r.h) != 4)
        return {};
    return r;
}

class PlayerTest : public ::testing::Test {
protected:
    // The desktop and the sound server under base, and the program's place.
    void StartDesktop(const std::string &base)
    {
        std::string error;
        desktop = Desktop::start(kTools, base + "/desktop", &error);
        ASSERT_NE(desktop, nullptr) << error;
        pulse = testpulse::Server::start(base + "/pulse", 1, &error);
        ASSERT_NE(pulse, nullptr) << "the private PulseAudio server did not start: " << error;
        place = Place::make(base + "/place");
    }

    void TearDown() override
    {
        program.killHard();
        pulse.reset();
        desktop.reset();  // also ends what the daemons left
    }

    void Start(const std::vector<std::string> &args)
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
        program = Child::spawn(QX_PROGRAM, args, place, "quavix", env);
        ASSERT_TRUE(program.started());
    }

    // The first object so named; a control is looked for in the main window only.
    Probe Read(const std::string &name) { return desktop->probe(program.pid(), {"read", name}); }
    Probe ReadControl(const std::string &name) { return desktop->probe(program.pid(), {"read", name, kMainWindow}); }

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
    Child program;
    Probe last;
};

}  // namespace e2e
