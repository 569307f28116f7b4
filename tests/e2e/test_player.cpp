// The real player end to end: on a desktop of its own it plays a module into a
// private PulseAudio sink, shows it in the info zone, stops on a mouse click on
// its Stop button and exits through its Exit button pressed over AT-SPI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modgen.h"
#include "playertest.h"
#include "testdir.h"

using namespace e2e;

namespace {

const char kTitle[] = "Tin Lantern Waltz";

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

// The main window's buttons by their accessible names, left to right; the
// mixer's button only shows with a mixer set.
const std::vector<std::string> kButtons{"PreviousSong / FastRewind",
                                        "Play / Pause",
                                        "Stop / Clear List",
                                        "NextSong / FastForward",
                                        "Module Information",
                                        "Play List (Queue)",
                                        "Settings...",
                                        "Load File(s)...",
                                        "Exit Program"};
const char kMixer[] = "Mixer";

// One line of the probe's "children" and "watch": tab-separated fields.
std::vector<std::vector<std::string>> Lines(const std::string &out)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        std::vector<std::string> fields;
        size_t at = 0;
        for (size_t tab; (tab = text.find('\t', at)) != std::string::npos; at = tab + 1)
            fields.push_back(Unescape(text.substr(at, tab - at)));
        fields.push_back(Unescape(text.substr(at)));
        lines.push_back(fields);
    }
    return lines;
}

// An accessible child as the probe tells it.
struct Node {
    std::string role, name, states, actions;
    bool has(const std::string &state) const { return ("," + states + ",").find("," + state + ",") != npos; }
    static constexpr size_t npos = std::string::npos;
};

bool Contains(const std::vector<std::string> &list, const std::string &what)
{
    return std::find(list.begin(), list.end(), what) != list.end();
}

class Player : public PlayerTest {
protected:
    void SetUp() override
    {
        StartDesktop(Base());
        if (HasFatalFailure())
            return;
        // Longer than the test needs: only the Stop button ends it.
        module = modgen::writeSong(Base(), "waltz.xm", kTitle, 40);
        std::ofstream(place.profile()) << "[Quavix]\nWinPos=hex:" << HexOfSwp(kWinX, kWinY, kWinCx, kWinCy)
                                       << "\nVolume=u8:" << kVolume << "\n";
    }

    void Start() { PlayerTest::Start({module}); }

    // The children of the first object named name in within (anywhere when
    // within is empty).
    std::vector<Node> Children(const std::string &name, const std::string &within = kMainWindow)
    {
        std::vector<std::string> args{"children", name};
        if (!within.empty())
            args.push_back(within);
        Probe p = desktop->probe(program.pid(), args);
        EXPECT_EQ(p.code, 0) << "no \"" << name << "\" in \"" << within << "\": " << p.err;
        std::vector<Node> nodes;
        for (const auto &f : Lines(p.out))
            if (f.size() == 4)
                nodes.push_back({f[0], f[1], f[2], f[3]});
        return nodes;
    }
    static std::vector<std::string> Names(const std::vector<Node> &nodes)
    {
        std::vector<std::string> names;
        for (const Node &n : nodes)
            names.push_back(n.name);
        return names;
    }
    // The names of the main window's buttons a reader finds there now.
    std::vector<std::string> ButtonsFound()
    {
        std::vector<std::string> found;
        for (const Node &n : Children(kMainWindow, ""))
            if (n.role == "push button")
                found.push_back(n.name);
        return found;
    }
    // The children-changed events the watcher saw of the main window: the
    // children added or removed, in order.
    std::vector<std::string> Changes(const Child &watcher, const std::string &kind)
    {
        std::vector<std::string> names;
        for (const auto &f : Lines(watcher.out()))
            if (f.size() == 4 && f[0] == kind && f[2] == kMainWindow)
                names.push_back(f[3]);
        return names;
    }

    std::string module;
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
    Probe window = Read(kMainWindow);
    EXPECT_EQ(window["extents"], ExtentsText(kWinX, kScreenHeight - kWinY - kWinCy, kWinCx, kWinCy))
        << window.out << window.err;
    Probe volume = ReadControl("Volume");
    EXPECT_EQ(volume["description"], std::to_string(kVolume)) << volume.out << volume.err;
    // A slider with the engine's range; the keyboard focus starts on Play,
    // described by its bubble text.
    EXPECT_EQ(volume["role"], "slider") << volume.out;
    EXPECT_EQ(volume["value"], std::to_string(kVolume)) << volume.out;
    EXPECT_EQ(volume["range"], "0-128") << volume.out;
    Probe play = ReadControl("Play / Pause");
    EXPECT_EQ(play["description"], "Play / Pause") << play.out;
    EXPECT_NE(play["states"].find("focused"), std::string::npos) << play.out;

    // The window goes where it is moved; a click in the volume control sets the volume.
    proctest::HelperResult moved = desktop->xdotool({"search", "--name", "^Quavix 1.0$", "windowmove", "--sync",
                                                     std::to_string(kMovedX), std::to_string(kMovedTop)});
    ASSERT_EQ(moved.code, 0) << moved.out;
    const std::string movedExtents = ExtentsText(kMovedX, kMovedTop, kWinCx, kWinCy);
    EXPECT_TRUE(WaitFor(
        10, [&] { return Read(kMainWindow)["extents"] == movedExtents; }, 100))
        << Read(kMainWindow).out;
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
    Probe press = desktop->probe(program.pid(), {"press", "Exit Program", kMainWindow});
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

// What a screen reader finds of the window: the controls that show, never a
// hidden one, told as they come and go; and the popup menu's commands as the
// window's menu bar, whose items it can press.
TEST_F(Player, AReaderFindsOnlyShownControlsAndTheMenuAsTheWindowsMenuBar)
{
    Start();
    Zone playing = ZoneUntil([](const Zone &z) { return z.state == "Playing"; }, 40);
    ASSERT_EQ(playing.state, "Playing") << Diagnosis();

    // No mixer is set: its button is hidden and not found.
    Probe hidden = desktop->probe(program.pid(), {"hidden"});
    EXPECT_EQ(hidden.code, 0) << hidden.err;
    EXPECT_EQ(hidden.out, "") << "a reader finds hidden objects" << Diagnosis();
    EXPECT_EQ(ButtonsFound(), kButtons) << Diagnosis();

    // The menu bar, last in the window, holds the popup's items; "Controls"
    // opens a submenu whose first item reads "Pause" while a song plays.
    const std::vector<Node> inWindow = Children(kMainWindow, "");
    ASSERT_FALSE(inWindow.empty());
    EXPECT_EQ(inWindow.back().role, "menu bar");
    EXPECT_EQ(inWindow.back().name, "Menu");
    const std::vector<Node> items = Children("Menu");
    const std::vector<std::string> want{"Open",   "Minimize",   "Settings", "Mini View",
                                        "Delete", "View Queue", "Controls", "Close"};
    EXPECT_EQ(Names(items), want) << Diagnosis();
    for (const Node &item : items) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.role, "menu item");
        EXPECT_TRUE(item.has("enabled")) << item.states;
        EXPECT_FALSE(item.has("checked")) << item.states;
        EXPECT_EQ(item.actions, item.name == "Controls" ? "" : "Press");
    }
    const std::vector<Node> submenu = Children("Controls");
    ASSERT_EQ(submenu.size(), 1u);
    EXPECT_EQ(submenu[0].role, "popup menu");
    const std::vector<Node> controls = Children("Controls", "Controls");
    EXPECT_EQ(Names(controls), (std::vector<std::string>{"Pause", "Stop", "Previous Song", "Next Song"}));

    // "Mini View" pressed as a reader presses it: the buttons hide, and
    // a reader that listens hears that they left and, back in the full
    // view, that they came back; the mixer's never comes.
    Child watcher = Child::spawn(kTools.python, {kTools.probe, std::to_string(program.pid()), "watch"}, place, "watch",
                                 desktop->env());
    ASSERT_TRUE(WaitFor(
        30, [&] { return watcher.out().find("ready\n") != std::string::npos || !watcher.running(); }, 50))
        << watcher.err();
    ASSERT_TRUE(watcher.running()) << watcher.out() << watcher.err();

    const std::string miniExtents = ExtentsText(kWinX, kScreenHeight - kWinY - kWinCy, kWinCx, 74);
    Probe press = desktop->probe(program.pid(), {"press", "Mini View", kMainWindow});
    ASSERT_EQ(press.code, 0) << press.err;
    EXPECT_TRUE(WaitFor(
        20, [&] { return Read(kMainWindow)["extents"] == miniExtents; }, 100))
        << Read(kMainWindow).out;
    EXPECT_EQ(ButtonsFound(), std::vector<std::string>{}) << Diagnosis();
    hidden = desktop->probe(program.pid(), {"hidden"});
    EXPECT_EQ(hidden.out, "") << "a reader finds the hidden buttons" << Diagnosis();
    std::vector<Node> mini = Children("Menu");
    ASSERT_EQ(mini.size(), want.size());
    EXPECT_TRUE(mini[3].has("checked")) << mini[3].states;
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_TRUE(WaitFor(
        20, [&] { return sorted(Changes(watcher, "remove")) == sorted(kButtons); }, 100))
        << watcher.out();

    press = desktop->probe(program.pid(), {"press", "Mini View", kMainWindow});
    ASSERT_EQ(press.code, 0) << press.err;
    EXPECT_TRUE(WaitFor(
        20, [&] { return ButtonsFound() == kButtons; }, 100))
        << Diagnosis();
    EXPECT_FALSE(Children("Menu").at(3).has("checked"));
    EXPECT_TRUE(WaitFor(
        20, [&] { return sorted(Changes(watcher, "add")) == sorted(kButtons); }, 100))
        << watcher.out();
    EXPECT_FALSE(Contains(Changes(watcher, "add"), kMixer)) << watcher.out();
    EXPECT_EQ(Read(kMainWindow)["extents"], ExtentsText(kWinX, kScreenHeight - kWinY - kWinCy, kWinCx, kWinCy));
    watcher.signal(SIGTERM);
    watcher.wait(10);
}

}  // namespace
