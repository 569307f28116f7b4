// The real player end to end: on a desktop of its own it plays a module into a
// private PulseAudio sink, shows it in the info zone, stops on a mouse click on
// its Stop button and exits through its Exit button pressed over AT-SPI; and
// the picture of its main window that the README shows.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mainbuttons.h"
#include "modgen.h"
#include "playertest.h"
#include "testdir.h"
#include "xprops.h"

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

const std::vector<std::string> &kButtons = qxtest::kMainButtons;
const char *const kMixer = qxtest::kMixerButton;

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

// The pixels of a window as the X server holds them, 0xRRGGBB a pixel from
// the top left corner, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The same pixels in r, a rectangle of the picture.
    bool sameIn(const Picture &other, const Rect &r) const
    {
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (at(x, y) != other.at(x, y))
                    return false;
        return true;
    }
    size_t colours(const Rect &r) const
    {
        std::set<uint32_t> seen;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                seen.insert(at(x, y));
        return seen.size();
    }
    QImage image() const
    {
        QImage img(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, 0xFF000000u | at(x, y));
        return img;
    }
};

// A connection of the test's own to the desktop's X server, for the
// program's main window and its pixels.
class XScreen {
public:
    explicit XScreen(const std::string &display) : conn_(xcb_connect(display.c_str(), nullptr)) {}
    ~XScreen() { xcb_disconnect(conn_); }
    XScreen(const XScreen &) = delete;
    XScreen &operator=(const XScreen &) = delete;

    bool ok() const { return !xcb_connection_has_error(conn_); }

    // The shown top-level window of process pid named name, or 0.
    xcb_window_t WindowOf(pid_t pid, const std::string &name) const
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root), nullptr);
        xcb_window_t found = 0;
        if (!tree)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t w = children[i];
            const std::vector<uint32_t> owner = qxtest::XWords(conn_, w, "_NET_WM_PID");
            if (owner.empty() || owner[0] != uint32_t(pid) || Text(w, "_NET_WM_NAME") != name)
                continue;
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                found = w;
            std::free(a);
        }
        std::free(tree);
        return found;
    }

    // The window's size as the server has it; false when it is gone.
    bool Size(xcb_window_t w, int *width, int *height) const
    {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        if (g) {
            *width = g->width;
            *height = g->height;
        }
        std::free(g);
        return g != nullptr;
    }

    // All of the window's pixels; an empty picture, with the reason in *why,
    // when the server gives none or in a form this does not read.
    Picture Grab(xcb_window_t w, std::string *why) const
    {
        Picture p;
        int width = 0, height = 0;
        if (!Size(w, &width, &height)) {
            *why = "the window is gone";
            return p;
        }
        xcb_get_image_reply_t *img = xcb_get_image_reply(
            conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, uint16_t(width), uint16_t(height), ~0u),
            nullptr);
        if (!img) {
            *why = "GetImage failed";
            return p;
        }
        // A 24-bit visual in 32-bit pixels, least significant byte first: the
        // Xvfb screen the desktop starts.
        const size_t bytes = size_t(xcb_get_image_data_length(img));
        if (img->depth != 24 || bytes != size_t(width) * size_t(height) * 4 ||
            xcb_get_setup(conn_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
            *why = "an image of depth " + std::to_string(img->depth) + " and " + std::to_string(bytes) + " bytes";
            std::free(img);
            return p;
        }
        const uint8_t *data = xcb_get_image_data(img);
        p.width = width;
        p.height = height;
        p.pixels.resize(size_t(width) * size_t(height));
        for (size_t i = 0; i < p.pixels.size(); ++i)
            p.pixels[i] = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 | uint32_t(data[4 * i + 2]) << 16;
        std::free(img);
        return p;
    }

private:
    std::string Text(xcb_window_t w, const char *property) const
    {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, w, qxtest::XAtom(conn_, property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        std::string text;
        if (r && r->format == 8)
            text.assign(static_cast<const char *>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
        std::free(r);
        return text;
    }

    xcb_connection_t *conn_;
};

// The main window stopped with a song queued, then playing it: the picture
// the README shows (docs/main-window.png, copied there by scripts/screenshot).
TEST_F(Player, TheMainWindowsPictureShowsTheSongThatPlays)
{
    const char kSong[] = "Harbour Lights";
    const std::string song = modgen::writeSong(Base(), "harbour.xm", kSong, 60);
    std::ofstream(place.profile()) << "[Quavix]\nWinPos=hex:" << HexOfSwp(kWinX, kWinY, kWinCx, kWinCy)
                                   << "\nAutoPlay=u32:0\n";
    PlayerTest::Start({song});
    Zone stopped = ZoneUntil([](const Zone &z) { return z.state == "Stopped"; }, 40);
    ASSERT_EQ(stopped.state, "Stopped") << Diagnosis();
    EXPECT_EQ(stopped.title, "harbour.xm") << "a song not yet played shows its file's name";
    const Rect window = ExtentsOf(Read(kMainWindow));
    Rect zone = ExtentsOf(ReadControl("Song display"));
    ASSERT_TRUE(window.known() && zone.known()) << Diagnosis();
    zone.x -= window.x;
    zone.y -= window.y;
    ASSERT_TRUE(zone.x >= 0 && zone.y >= 0 && zone.x + zone.w <= window.w && zone.y + zone.h <= window.h)
        << "the display lies outside the window" << Diagnosis();

    XScreen screen(desktop->display());
    ASSERT_TRUE(screen.ok()) << desktop->display();
    const xcb_window_t w = screen.WindowOf(program.pid(), kMainWindow);
    ASSERT_NE(w, 0u) << "no shown window \"" << kMainWindow << "\" of the program";
    int width = 0, height = 0;
    ASSERT_TRUE(screen.Size(w, &width, &height));
    // The X window is the window the program lays out, nothing around it.
    EXPECT_EQ(width, window.w);
    EXPECT_EQ(height, window.h);
    std::string why;
    const Picture before = screen.Grab(w, &why);
    ASSERT_EQ(before.width, width) << why;
    ASSERT_EQ(before.height, height) << why;

    Probe press = desktop->probe(program.pid(), {"press", "Play / Pause", kMainWindow});
    ASSERT_EQ(press.code, 0) << press.out << press.err;
    // A few seconds in, so the clock shows the time played.
    Zone playing = ZoneUntil([](const Zone &z) { return z.state == "Playing" && z.seconds >= 3; }, 40);
    ASSERT_EQ(playing.state, "Playing") << Diagnosis();
    EXPECT_EQ(playing.title, kSong);
    // The display is drawn once it has told its news: its pixels change.
    Picture after;
    EXPECT_TRUE(WaitFor(10,
                        [&] {
                            after = screen.Grab(w, &why);
                            return after.width == width && after.height == height && !after.sameIn(before, zone);
                        }))
        << "the display looks the same stopped and playing " << why;
    ASSERT_EQ(after.width, width) << why;
    ASSERT_EQ(after.height, height) << why;

    // A whole window drawn: the bitmaps of the body and the buttons, and a
    // display with a title and a clock in it.
    EXPECT_GT(after.colours({0, 0, width, height}), 16u);
    EXPECT_GT(after.colours(zone), 2u);
    const std::string file = QX_SCREENSHOT_DIR "/main-window.png";
    ASSERT_TRUE(after.image().save(QString::fromStdString(file), "PNG")) << file;
    const QImage read(QString::fromStdString(file));
    ASSERT_EQ(read.size(), after.image().size()) << file;
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), after.image()) << "the PNG does not hold the pixels";
}

}  // namespace
