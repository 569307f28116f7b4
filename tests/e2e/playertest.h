// The real player on a desktop of a test's own: the fixture that starts the
// desktop, a private PulseAudio server and the program, reads the info zone
// and the other windows over AT-SPI and drops files on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop.h"
#include "modgen.h"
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

inline Rect RectOf(const std::string &extents)
{
    Rect r;
    if (std::sscanf(extents.c_str(), "%d %d %d %d", &r.x, &r.y, &r.w, &r.h) != 4)
        return {};
    return r;
}

inline Rect ExtentsOf(const Probe &p) { return RectOf(p["extents"]); }

// A point on the screen.
struct Point {
    int x = 0, y = 0;
};

inline Point CentreOf(const Rect &r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// A table as the probe reads it: rows of cells from the top, columns from the left.
struct Table {
    int rows = -1, columns = -1;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> cells;
    std::vector<std::vector<Rect>> extents;
    std::string selected;  // the selected rows, comma-separated
};

inline Table TableOf(const Probe &p)
{
    Table t;
    if (p.code != 0)
        return t;
    t.rows = std::atoi(p["rows"].c_str());
    t.columns = std::atoi(p["columns"].c_str());
    for (int c = 0; c < t.columns; ++c)
        t.headers.push_back(p["header." + std::to_string(c)]);
    for (int r = 0; r < t.rows; ++r) {
        t.cells.emplace_back();
        t.extents.emplace_back();
        for (int c = 0; c < t.columns; ++c) {
            const std::string at = std::to_string(r) + "." + std::to_string(c);
            t.cells.back().push_back(p["cell." + at]);
            t.extents.back().push_back(RectOf(p["extents." + at]));
        }
    }
    t.selected = p["selected"];
    return t;
}

// A fixture module: its file name and its song title.
struct Song {
    const char *file;
    const char *title;
};

// Files whose names only arrive whole when a drag source encodes them and
// the player decodes them.
inline const Song kOne{"first song.xm", "Lantern One"};
inline const Song kTwo{"zwei #2 100% Stra\xc3\x9f"
                       "e.xm",
                       "Lantern Two"};
inline const Song kThree{"three [a]&b;c?.xm", "Lantern Three"};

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

    // Writes the song's module, about seconds long, for DropOn.
    void Write(const Song &song, double seconds)
    {
        paths[&song] = modgen::writeSong(place.cwd + "/../mods", song.file, song.title, seconds);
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

    // Starts the program with an empty queue and this NewAction; finds the
    // places to drop on in the main window.
    void StartEmpty(int newAction)
    {
        std::ofstream(place.profile()) << "[Quavix]\nNewAction=u32:" << newAction << "\n";
        Start({});
        if (HasFatalFailure())
            return;
        Zone idle = ZoneUntil([](const Zone &z) { return z.count == 0; }, 40);
        ASSERT_EQ(idle.count, 0) << Diagnosis();
        mainWindow = ExtentsOf(Read(kMainWindow));
        const Rect zone = ExtentsOf(last);
        const Rect volume = ExtentsOf(ReadControl("Volume"));
        const Rect button = ExtentsOf(ReadControl("Play / Pause"));
        ASSERT_TRUE(mainWindow.known() && zone.known() && volume.known() && button.known()) << Diagnosis();
        // The zone above the volume control, which lies in its lower left.
        onZone = {zone.x + zone.w / 2, zone.y + zone.h / 4};
        ASSERT_FALSE(volume.contains(onZone.x, onZone.y)) << Diagnosis();
        onVolume = CentreOf(volume);
        // The marble between the zone and the row of buttons.
        onBody = {mainWindow.x + mainWindow.w / 2, (zone.y + zone.h + button.y) / 2};
        ASSERT_LT(zone.y + zone.h, onBody.y) << Diagnosis();
        ASSERT_LT(onBody.y, button.y) << Diagnosis();
    }

    // Drops the songs' files at the point of the window titled title, whose
    // extents are window, from another client; the drop is handled when this returns.
    void DropOn(const std::string &title, const Rect &window, Point at, const std::vector<const Song *> &songs)
    {
        std::vector<std::string> files;
        for (const Song *s : songs)
            files.push_back(paths.at(s));
        proctest::HelperResult r = desktop->drop(title, at.x - window.x, at.y - window.y, files);
        ASSERT_EQ(r.code, 0) << "the drag source said: " << r.out << Diagnosis();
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
    std::map<const Song *, std::string> paths;
    // The main window, and places on it that take drops, after StartEmpty.
    Rect mainWindow;
    Point onZone, onVolume, onBody;
};

}  // namespace e2e
