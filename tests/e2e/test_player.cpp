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

}  // namespace
