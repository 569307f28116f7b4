// The audio device going away under a song, seen through the queue commands:
// the engine plays into a PulseAudio server of the test's own, which the test
// kills mid-song (as a crash would) and then starts again at its address.
#include <csignal>
#include <memory>
#include <string>

#include "spine_fixture.h"
#include "testpulse.h"

using namespace spine;

namespace {

constexpr double kSound = 0.01;

std::unique_ptr<testpulse::Server> server;
std::string serverError;

// Before any engine host starts: each host keeps the address it started with.
void StartServer() { server = testpulse::Server::start(TestDir(), 1, &serverError); }
[[maybe_unused]] const bool hooked = (pfnBeforeEngine = StartServer, true);

struct LossCase {
    const char *name;
    bool next;              // a second entry follows the song
    BYTE autoClear;         // AutoClearQueue
    bool paused;            // the song is paused when the server goes
    ULONG state;            // the play state after the loss
    const char *selected;   // the entry selected then, null for none
    bool triedNext;         // the next entry was started, and the engine said why it could not
    const char *nextTitle;  // what the next play plays once the server is back
};

void PrintTo(const LossCase &c, std::ostream *os) { *os << c.name; }

const LossCase kCases[] = {
    {"NextEntryFollows", true, 1, false, PS_STOPPED, "second.xm", true, "Second"},
    {"WhilePaused", true, 1, true, PS_STOPPED, "second.xm", true, "Second"},
    {"LastEntryClearsTheQueue", false, 1, false, PS_EMPTY, nullptr, false, "Second"},
    {"LastEntrySelectsTheFirst", false, 0, false, PS_STOPPED, "first.xm", false, "First"},
};

class AudioLoss : public ::testing::TestWithParam<LossCase> {
protected:
    void SetUp() override
    {
        ASSERT_NE(server, nullptr) << "the private PulseAudio server did not start: " << serverError;
        UseDriver("dart");
        Reset();
        first = MakeModule("first.xm", "First", 120);
        second = MakeModule("second.xm", "Second", 120);
    }
    void TearDown() override
    {
        Reset();
        std::string error;
        if (server && server->pid() <= 0) {
            EXPECT_TRUE(server->restart(&error)) << error;
        }
    }
    std::string first, second;
};

std::string Selected() { return curSong ? FNOnly(StoredPath(curSong->pszFile)) : "(none)"; }

// The server dies mid-song: the song ends with a box that says the audio
// device went away and names it, the queue goes on by its settings (the next
// entry's start then says why the engine cannot start), nothing is left
// playing or waiting; once the server is back, the next play is heard.
TEST_P(AudioLoss, TheSongEndsWithTheBoxAndTheNextPlayIsHeardOnceTheServerIsBack)
{
    const LossCase &c = GetParam();
    GenOptions.AutoClearQueue = c.autoClear;
    Cmd(QC_ADDFILE, StoredName(first));
    if (c.next)
        Cmd(QC_ADDFILE, StoredName(second));
    ASSERT_TRUE(RunUntil([] {
        const MODULE *m = Player_GetModule();
        return rec.started.size() == 1 && Player_Active() && m && m->sngtime > 0;
    }));
    if (c.paused) {
        Cmd(QC_PLAYPAUSE);
        ASSERT_TRUE(Player_Paused());
    }
    server->kill();

    ASSERT_TRUE(RunUntil([] { return !rec.boxes.empty(); }));
    const qxt::BoxSeen lost = rec.boxes.front();
    EXPECT_EQ(lost.title, "Quavix: Error!");
    EXPECT_TRUE(lost.nonModal);
    const std::string said = "The audio device went away while playing\n(first.xm)\nReason: PulseAudio (dart): lost "
                             "audio device 0 (the server's default sink): the PulseAudio server went away (";
    EXPECT_EQ(lost.text.rfind(said, 0), 0u) << lost.text;
    ASSERT_TRUE(RunUntil([] { return rec.ends == 1 && tid.load() == 0; }));
    Settle();
    EXPECT_FALSE(Player_Active());
    EXPECT_FALSE(Player_Paused());
    EXPECT_EQ(playState, c.state);
    EXPECT_EQ(rec.started.size(), 1u);
    EXPECT_EQ(Selected(), c.selected ? c.selected : "(none)");
    ASSERT_EQ(rec.boxes.size(), c.triedNext ? 2u : 1u);
    if (c.triedNext) {
        EXPECT_EQ(rec.boxes[1].text.rfind("There was an error", 0), 0u) << rec.boxes[1].text;
        EXPECT_NE(rec.boxes[1].text.find("no PulseAudio server"), std::string::npos) << rec.boxes[1].text;
        EXPECT_EQ(usSongNum, 2);
    }

    std::string error;
    ASSERT_TRUE(server->restart(&error)) << error;
    auto heard = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(heard, nullptr) << error;
    if (curSong)
        Cmd(QC_PLAYPAUSE);
    else
        Cmd(QC_ADDFILE, StoredName(second));
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 2 && Player_Active(); }))
        << rec.boxes.size() << " boxes, last: " << rec.boxes.back().text;
    EXPECT_EQ(rec.started.back(), c.nextTitle);
    // A second of it played: the sink has had most of it.
    ASSERT_TRUE(RunUntil([] {
        const MODULE *m = Player_GetModule();
        return m && m->sngtime > 1024;
    }));
    const double rms = testpulse::rms(heard->stop());
    EXPECT_GT(rms, kSound) << "the next song is not heard";
    EXPECT_EQ(rec.boxes.size(), c.triedNext ? 2u : 1u);
    EXPECT_EQ(playState, PS_PLAYING);
}

const ZoneMsg *LastZone(ULONG msg)
{
    for (auto it = rec.zone.rbegin(); it != rec.zone.rend(); ++it)
        if (it->msg == msg)
            return &*it;
    return nullptr;
}

ULONG PositionOf(PSONGNODE e)
{
    ULONG n = 1;
    for (PSONGNODE p = rootSong; p; p = p->next, n++)
        if (p == e)
            return n;
    return 0;
}

// The shown number, the count and the selected entry agree, and the number
// is within the count.
void ExpectDisplayAgrees(const char *when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(usSongNum, PositionOf(curSong));
    EXPECT_LE(usSongNum, usSongCount);
    const ZoneMsg *num = LastZone(IZM_SETSONGNUM);
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(num->value, usSongNum);
}

// Next pressed right after the server died: the change fails to start the
// engine, and the display, the selection and what Play then plays agree.
TEST_F(AudioLoss, NextAfterTheServerDiedKeepsTheDisplayTrue)
{
    GenOptions.AutoClearQueue = 1;
    Cmd(QC_ADDFILE, StoredName(first));
    Cmd(QC_ADDFILE, StoredName(second));
    ASSERT_TRUE(RunUntil([] {
        const MODULE *m = Player_GetModule();
        return rec.started.size() == 1 && Player_Active() && m && m->sngtime > 0;
    }));
    server->kill();
    Cmd(QC_NEXT);
    ASSERT_TRUE(RunUntil([] { return !rec.boxes.empty() && tid.load() == 0; }));
    Settle();
    EXPECT_FALSE(Player_Active());
    EXPECT_NE(playState, ULONG(PS_PLAYING));
    ExpectDisplayAgrees("after the failed change");
    for (const auto &b : rec.boxes)
        EXPECT_EQ(b.text.find("module engine stopped"), std::string::npos) << b.text;

    std::string error;
    ASSERT_TRUE(server->restart(&error)) << error;
    const std::string expected = FNOnly(StoredPath(curSong->pszFile)) == std::string("first.xm") ? "First" : "Second";
    Cmd(QC_PLAYPAUSE);
    ASSERT_TRUE(RunUntil([] { return rec.started.size() == 2 && Player_Active(); }));
    EXPECT_EQ(rec.started.back(), expected);
    ExpectDisplayAgrees("after Play");
    Cmd(QC_NEXT);
    Settle();
    ExpectDisplayAgrees("after the next Next");
}

// A server that stops answering (stopped, not gone): the song ends with the
// box naming the output as the cause, never blaming the engine.
TEST_F(AudioLoss, AFrozenServerIsNamedAsSuch)
{
    Cmd(QC_ADDFILE, StoredName(first));
    ASSERT_TRUE(RunUntil([] {
        const MODULE *m = Player_GetModule();
        return rec.started.size() == 1 && Player_Active() && m && m->sngtime > 0;
    }));
    ASSERT_EQ(kill(server->pid(), SIGSTOP), 0);
    const bool ended = RunUntil([] { return !rec.boxes.empty() && rec.ends == 1 && tid.load() == 0; }, 20000);
    kill(server->pid(), SIGCONT);
    ASSERT_TRUE(ended);
    Settle();
    ASSERT_EQ(rec.boxes.size(), 1u);
    const std::string said = "The audio device went away while playing\n(first.xm)\nReason: PulseAudio (dart): lost "
                             "audio device 0 (the server's default sink): the PulseAudio server stopped answering";
    EXPECT_EQ(rec.boxes[0].text.rfind(said, 0), 0u) << rec.boxes[0].text;
    EXPECT_FALSE(Player_Active());
    EXPECT_EQ(playState, ULONG(PS_EMPTY));
}

INSTANTIATE_TEST_SUITE_P(Losses, AudioLoss, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LossCase> &i) { return std::string(i.param.name); });

}  // namespace
