// Files dropped on the real player by another X client over XDND: the player
// queues them in drag order, or only the first when a new file replaces the
// queue, wherever on the main window they land, and plays them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "modgen.h"
#include "playertest.h"
#include "testdir.h"

using namespace e2e;

namespace {

std::string Base() { return qxtest::TempDir() + "/drop"; }

// Names that only arrive whole when the drag source encodes them and the
// player decodes them.
struct Song {
    const char *file;
    const char *title;
};
const Song kOne{"first song.xm", "Lantern One"};
const Song kTwo{"zwei #2 100% Stra\xc3\x9f"
                "e.xm",
                "Lantern Two"};
const Song kThree{"three [a]&b;c?.xm", "Lantern Three"};

class Drop : public PlayerTest {
protected:
    void SetUp() override { StartDesktop(Base()); }

    // Writes the song's module, about seconds long.
    void Write(const Song &song, double seconds)
    {
        paths[&song] = modgen::writeSong(Base() + "/mods", song.file, song.title, seconds);
    }

    // Starts the program with an empty queue and this NewAction; finds the
    // places to drop on.
    void StartEmpty(int newAction)
    {
        std::ofstream(place.profile()) << "[Quavix]\nNewAction=u32:" << newAction << "\n";
        Start({});
        if (HasFatalFailure())
            return;
        Zone idle = ZoneUntil([](const Zone &z) { return z.count == 0; }, 40);
        ASSERT_EQ(idle.count, 0) << Diagnosis();
        window = ExtentsOf(Read(kMainWindow));
        zone = ExtentsOf(last);
        volume = ExtentsOf(ReadControl("Volume"));
        Rect button = ExtentsOf(ReadControl("Play / Pause"));
        ASSERT_TRUE(window.known() && zone.known() && volume.known() && button.known()) << Diagnosis();
        // The zone above the volume control, which lies in its lower left.
        onZone = {zone.x + zone.w / 2, zone.y + zone.h / 4};
        ASSERT_FALSE(volume.contains(onZone.x, onZone.y)) << Diagnosis();
        onVolume = {volume.x + volume.w / 2, volume.y + volume.h / 2};
        // The marble between the zone and the row of buttons.
        onBody = {window.x + window.w / 2, (zone.y + zone.h + button.y) / 2};
        ASSERT_LT(zone.y + zone.h, onBody.y) << Diagnosis();
        ASSERT_LT(onBody.y, button.y) << Diagnosis();
    }

    struct Point {
        int x = 0, y = 0;  // on the screen
    };

    // Drops the songs' files at the point, from another client.
    void DropAt(Point at, const std::vector<const Song *> &songs)
    {
        std::vector<std::string> files;
        for (const Song *s : songs)
            files.push_back(paths.at(s));
        proctest::HelperResult r = desktop->drop(kMainWindow, at.x - window.x, at.y - window.y, files);
        ASSERT_EQ(r.code, 0) << "the drag source said: " << r.out << Diagnosis();
    }

    std::map<const Song *, std::string> paths;
    Rect window, zone, volume;
    Point onZone, onVolume, onBody;
};

TEST_F(Drop, AppendsTheFilesInDragOrderWhereverTheyLandAndPlaysThem)
{
    Write(kOne, 4);  // ends by itself, so the queue moves on to the next
    Write(kTwo, 60);
    Write(kThree, 60);
    std::string error;
    auto heard = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(heard, nullptr) << error;
    ASSERT_NO_FATAL_FAILURE(StartEmpty(1));

    // The drop is handled before the target finishes it: both are queued now.
    ASSERT_NO_FATAL_FAILURE(DropAt(onZone, {&kOne, &kTwo}));
    Zone first = ZoneUntil([](const Zone &z) { return z.state == "Playing"; }, 40);
    ASSERT_EQ(first.state, "Playing") << Diagnosis();
    EXPECT_EQ(first.count, 2);
    // A slow reading may come after the first song has ended.
    EXPECT_EQ(first.title, first.song == 1 ? kOne.title : kTwo.title) << "song " << first.song;
    // The second file dragged comes second.
    Zone second = ZoneUntil([](const Zone &z) { return z.song == 2 && z.seconds >= 2; }, 40);
    EXPECT_EQ(second.state, "Playing") << Diagnosis();
    EXPECT_EQ(second.song, 2) << Diagnosis();
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.title, kTwo.title);
    EXPECT_GT(SoundSeconds(heard->stop()), 0.5) << "no sound reached the sink";

    // A drop on the volume control is a drop on the window: the file goes to
    // the end of the queue, the song plays on and the volume stays.
    ASSERT_NO_FATAL_FAILURE(DropAt(onVolume, {&kThree}));
    Zone third = ZoneUntil([](const Zone &z) { return z.count != 2; }, 40);
    EXPECT_EQ(third.count, 3) << Diagnosis();
    EXPECT_EQ(third.state, "Playing");
    EXPECT_EQ(third.song, 2);
    EXPECT_EQ(third.title, kTwo.title);
    EXPECT_EQ(ReadControl("Volume")["description"], "128");
}

TEST_F(Drop, ANewFileThatReplacesTheQueueTakesOnlyTheFirstOfADrop)
{
    for (const Song *s : {&kOne, &kTwo, &kThree})
        Write(*s, 60);
    ASSERT_NO_FATAL_FAILURE(StartEmpty(0));

    ASSERT_NO_FATAL_FAILURE(DropAt(onBody, {&kOne, &kTwo}));
    Zone first = ZoneUntil([](const Zone &z) { return z.state == "Playing"; }, 40);
    EXPECT_EQ(first.state, "Playing") << Diagnosis();
    EXPECT_EQ(first.song, 1);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(first.title, kOne.title);

    // While it plays, the next drop's first file replaces it.
    ASSERT_NO_FATAL_FAILURE(DropAt(onZone, {&kThree, &kTwo}));
    Zone replaced = ZoneUntil([](const Zone &z) { return z.state == "Playing" && z.title != kOne.title; }, 40);
    EXPECT_EQ(replaced.state, "Playing") << Diagnosis();
    EXPECT_EQ(replaced.song, 1);
    EXPECT_EQ(replaced.count, 1);
    EXPECT_EQ(replaced.title, kThree.title);
}

}  // namespace
