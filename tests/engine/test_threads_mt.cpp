// The program's two-thread use of the engine on our wave driver: a player thread
// updating while the main thread pauses, asks and stops, serialised by the engine.
#include "engine_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace enginetest;

namespace {

TEST(EngineThreads, PlayerThreadUpdatesWhileMainThreadControls)
{
    std::string dir = TempDir("threads");
    fs::current_path(dir);
    std::string song = FixtureFile(modgen::Format::XM, 30.0, "threads");
    ASSERT_EQ(OpenEngine("os2gus", "device=0,share=N,buffer=13"), 0) << qxdrv::StrError(MikMod_errno);
    MODULE *m = LoadModule(song);
    ASSERT_NE(m, nullptr);

    std::atomic<long> updates{0};
    std::atomic<bool> started{false};
    std::thread player([&] {
        qxdrv::Start(m);  // the player thread starts playback, as the program's does
        started = true;
        while (Player_Active()) {
            MikMod_Update();
            updates++;
            // Paced like the program's player loop, so a slow main thread
            // cannot find the whole song already over.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto waitUpdates = [&](long more) {
        long target = updates.load() + more;
        while (updates.load() < target && Player_Active())
            std::this_thread::yield();
    };
    while (!started)
        std::this_thread::yield();

    waitUpdates(20);
    ASSERT_TRUE(Player_Active());
    Player_TogglePause();
    EXPECT_TRUE(Player_Paused());
    waitUpdates(2);  // any update that began before the pause has finished
    uint32_t pausedAt = ReadWave(dir + "/music.wav").dataSize;
    waitUpdates(50);
    EXPECT_EQ(ReadWave(dir + "/music.wav").dataSize, pausedAt) << "written while paused";
    Player_TogglePause();
    waitUpdates(20);
    EXPECT_GT(ReadWave(dir + "/music.wav").dataSize, pausedAt);
    Player_Stop();  // from the main thread: the player thread sees the end and leaves
    player.join();
    EXPECT_FALSE(Player_Active());
    qxdrv::Free(m);
    MikMod_Exit();
    WaveFile w = ReadWave(dir + "/music.wav");
    EXPECT_EQ(w.dataSize, w.fileSize - 44);
}

}  // namespace
