// Files dropped on the real player by another X client over XDND: the player
// queues them in drag order, or only the first when a new file replaces the
// queue, wherever on the main window they land, and plays them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playertest.h"
#include "testdir.h"

using namespace e2e;

namespace {

std::string Base() { return qxtest::TempDir() + "/drop"; }

class Drop : public PlayerTest {
protected:
    void SetUp() override { StartDesktop(Base()); }

    void DropAt(Point at, const std::vector<const Song *> &songs) { DropOn(kMainWindow, mainWindow, at, songs); }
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
