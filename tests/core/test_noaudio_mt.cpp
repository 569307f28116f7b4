// No audio output at the start: the engine's hosts start while no PulseAudio
// server answers at their address. The first start says so in one box, later
// starts try the engine again, quietly, and play once the server is up; a
// server that then dies mid-song ends the song, and the next play after it is
// back is heard.
#include <memory>
#include <string>

#include "spine_fixture.h"
#include "testpulse.h"

using namespace spine;

namespace {

constexpr double kSound = 0.01;

std::unique_ptr<testpulse::Server> server;
std::string serverError;

// The server's address is set and the server gone before any engine host
// starts, so no host has ever seen it.
void StartWithoutServer()
{
    server = testpulse::Server::start(TestDir(), 1, &serverError);
    if (server)
        server->kill();
}
[[maybe_unused]] const bool hooked = (pfnBeforeEngine = StartWithoutServer, true);

class NoAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(server, nullptr) << "the private PulseAudio server did not start: " << serverError;
        UseDriver("dart");
        Reset();
        first = MakeModule("first.xm", "First", 120);
        second = MakeModule("second.xm", "Second", 120);
    }
    void TearDown() override { Reset(); }
    std::string first, second;
};

std::string Selected() { return curSong ? FNOnly(StoredPath(curSong->pszFile)) : "(none)"; }

bool Playing(size_t songs)
{
    const MODULE *m = Player_GetModule();
    return rec.started.size() == songs && Player_Active() && m && m->sngtime > 0;
}

// Plays until a second of the song has gone by; true when the sink heard it.
bool Heard(testpulse::Recorder *heard)
{
    EXPECT_TRUE(RunUntil([] {
        const MODULE *m = Player_GetModule();
        return m && m->sngtime > 1024;
    }));
    const double rms = testpulse::rms(heard->stop());
    return rms > kSound;
}

// Started with no server: one box says what is missing and what to do;
// Play meanwhile plays nothing and says nothing more; once the server is up
// the next Play is heard. Then the server dies mid-song: the song ends with
// its own box, and once the server is back the next Play is heard again.
TEST_F(NoAudio, PlayRetriesTheEngineAndIsHeardOnceTheServerIsUp)
{
    ASSERT_LE(server->pid(), 0);
    Cmd(QC_ADDFILE, StoredName(first));
    Cmd(QC_APPENDFILE, StoredName(second));
    Settle();
    ASSERT_EQ(rec.boxes.size(), 1u);
    const qxt::BoxSeen box = rec.boxes[0];
    EXPECT_EQ(box.title, "Quavix: Error!");
    EXPECT_EQ(box.text.rfind("There was an error", 0), 0u) << box.text;
    EXPECT_NE(box.text.find("no PulseAudio server"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Settings > Player"), std::string::npos) << box.text;
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
    EXPECT_EQ(usSongNum, 1);
    EXPECT_TRUE(rec.started.empty());

    for (int i = 0; i < 3; i++) {
        Cmd(QC_PLAYPAUSE);
        Settle();
    }
    EXPECT_TRUE(rec.started.empty());
    EXPECT_FALSE(Player_Active());
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
    EXPECT_EQ(rec.boxes.size(), 1u) << rec.boxes.back().text;

    std::string error;
    ASSERT_TRUE(server->restart(&error)) << error;
    auto heard = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(heard, nullptr) << error;
    Cmd(QC_PLAYPAUSE);
    ASSERT_TRUE(RunUntil([] { return Playing(1); })) << rec.boxes.size() << " boxes, last: " << rec.boxes.back().text;
    EXPECT_EQ(rec.started.back(), "First");
    EXPECT_TRUE(Heard(heard.get())) << "the song is not heard";
    EXPECT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(playState, ULONG(PS_PLAYING));

    // The server dies mid-song: the song ends with the box that says so,
    // and the next entry's start says why the engine cannot start.
    server->kill();
    ASSERT_TRUE(RunUntil([] { return rec.boxes.size() >= 2 && rec.ends == 1 && tid.load() == 0; }));
    Settle();
    ASSERT_EQ(rec.boxes.size(), 3u);
    EXPECT_EQ(rec.boxes[1].text.rfind("The audio device went away while playing\n(first.xm)\nReason: ", 0), 0u)
        << rec.boxes[1].text;
    EXPECT_TRUE(rec.boxes[1].nonModal);
    EXPECT_EQ(rec.boxes[2].text, box.text);
    EXPECT_FALSE(Player_Active());
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
    EXPECT_EQ(usSongNum, 2);
    Cmd(QC_PLAYPAUSE);
    Settle();
    EXPECT_EQ(rec.started.size(), 1u);
    EXPECT_EQ(rec.boxes.size(), 3u);

    ASSERT_TRUE(server->restart(&error)) << error;
    heard = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(heard, nullptr) << error;
    Cmd(QC_PLAYPAUSE);
    ASSERT_TRUE(RunUntil([] { return Playing(2); })) << rec.boxes.size() << " boxes, last: " << rec.boxes.back().text;
    EXPECT_EQ(rec.started.back(), "Second");
    EXPECT_TRUE(Heard(heard.get())) << "the next song is not heard";
    EXPECT_EQ(playState, ULONG(PS_PLAYING));
}

// With the server away, a queue that keeps failing says it once; an emptied
// queue is told again. Once the server is up, a file queued into the empty
// queue starts the engine and is heard.
TEST_F(NoAudio, AQueueThatKeepsFailingSaysItOnceAndAQueuedFileTriesAgain)
{
    if (server->pid() > 0)
        server->kill();
    Cmd(QC_ADDFILE, StoredName(first));
    Cmd(QC_PLAYPAUSE);
    Cmd(QC_APPENDFILE, StoredName(second));
    Cmd(QC_NEXT);
    Cmd(QC_PLAYPAUSE);
    Settle();
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_TRUE(rec.started.empty());
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
    EXPECT_EQ(Selected(), "second.xm");
    EXPECT_EQ(usSongNum, 2u);

    Cmd(QC_STOP);
    ASSERT_EQ(playState, ULONG(PS_EMPTY));
    Cmd(QC_ADDFILE, StoredName(first));
    Settle();
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[1].text, rec.boxes[0].text);
    EXPECT_TRUE(rec.started.empty());

    std::string error;
    ASSERT_TRUE(server->restart(&error)) << error;
    auto heard = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(heard, nullptr) << error;
    Cmd(QC_STOP);
    ASSERT_EQ(playState, ULONG(PS_EMPTY));
    Cmd(QC_ADDFILE, StoredName(second));
    ASSERT_TRUE(RunUntil([] { return Playing(1); })) << rec.boxes.size() << " boxes, last: " << rec.boxes.back().text;
    EXPECT_EQ(rec.started.back(), "Second");
    EXPECT_TRUE(Heard(heard.get())) << "the queued song is not heard";
    EXPECT_EQ(rec.boxes.size(), 2u);
}

}  // namespace
