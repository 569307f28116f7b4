// Queue commands, play states and the player thread against the real engine
// and fixture modules.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "spine_fixture.h"
#include "testdir.h"

using namespace spine;
namespace fs = std::filesystem;

namespace {

// Long modules keep playing for the whole test with the silent driver;
// short ones end within a fraction of a second through the wave writer.
struct Modules {
    // The title of noname is empty and is shown as "<NONAME>"; broken is a file the loader refuses
    // with a box.
    std::string a, b, c, d, shortA, shortB, shortC, shortD, noname, broken;
};

// The static is filled by the first call, so the files are written once and shared by the tests of
// this process. A test that deletes a module must work on a copy, see Copy.
const Modules &Mods()
{
    static Modules m = [] {
        Modules r;
        r.a = MakeModule("a.xm", "Song A", 3600);
        r.b = MakeModule("b.xm", "Song B", 3600);
        r.c = MakeModule("c.xm", "Song C", 3600);
        r.d = MakeModule("d.xm", "Song D", 3600);
        r.shortA = MakeModule("sa.xm", "Short A", 0.4);
        r.shortB = MakeModule("sb.xm", "Short B", 0.4);
        r.shortC = MakeModule("sc.xm", "Short C", 0.4);
        r.shortD = MakeModule("sd.xm", "Short D", 0.4);
        r.noname = MakeModule("noname.xm", "", 0.4);
        r.broken = MakeBroken("broken.xm");
        return r;
    }();
    return m;
}

// Counts by walking the list, independently of usSongCount, so that the two can be compared.
ULONG QueueLength()
{
    ULONG n = 0;
    for (PSONGNODE p = rootSong; p; p = p->next)
        n++;
    return n;
}

// Numbers from 1 as usSongNum does. 0 means the entry is not in the queue, which is also the
// answer for a null pointer.
ULONG Position(PSONGNODE e)
{
    ULONG n = 1;
    for (PSONGNODE p = rootSong; p; p = p->next, n++)
        if (p == e)
            return n;
    return 0;
}

// Linux lists one folder here for each thread of the process, the test's own included. The number
// therefore means something only against a baseline taken earlier.
int ThreadCount()
{
    int n = 0;
    for ([[maybe_unused]] auto &e : fs::directory_iterator("/proc/self/task"))
        n++;
    return n;
}

// The names and states of this process's threads, for failure messages.
std::string Threads()
{
    std::string out;
    for (auto &e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // A stat line looks like "123 (abc) S 1 ...". The name may itself hold brackets, so the
        // last closing one is searched for. For this line they are at 4 and 8, and 8 - 4 + 3 = 7
        // characters give "(abc) S", the name and the state.
        out += line.substr(line.find('('), line.rfind(')') - line.find('(') + 3) + "; ";
    }
    return out;
}

// Null passes, because curSong and nextSong may both be unset; what must not happen is a pointer
// to an entry that has left the list.
bool InQueue(PSONGNODE e) { return e == nullptr || Position(e) != 0; }

// The last value the info zone was given with a message.
std::optional<ZoneMsg> LastZone(ULONG msg)
{
    // Searches from the back, so the newest message of that kind wins. Nothing is returned when
    // none came since the record was last cleared.
    for (auto it = rec.zone.rbegin(); it != rec.zone.rend(); ++it)
        if (it->msg == msg)
            return *it;
    return std::nullopt;
}

void Add(const std::string &path) { Cmd(QC_ADDFILE, StoredName(path)); }

// Counts the song titles recorded so far, not the songs now playing. At least n is asked for,
// since short songs may already have moved on when the record is looked at.
bool WaitStarted(size_t n)
{
    return RunUntil([n] { return rec.started.size() >= n; });
}

class Spine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called for its effect: the module files exist before the test sends its first command.
        Mods();
        UseDriver("nosound");
        Reset();
    }
    void TearDown() override { Reset(); }

    // Three long entries, the first selected and stopped.
    void Stopped3()
    {
        // AutoPlay is off just while the queue is filled. It is on again for the commands under
        // test, which shows that a file added to a stopped queue does not start it.
        GenOptions.AutoPlay = 0;
        Add(Mods().a);
        Add(Mods().b);
        Add(Mods().c);
        GenOptions.AutoPlay = 1;
        ASSERT_EQ(playState, ULONG(PS_STOPPED));
    }
    // Three long entries, the first playing.
    void Playing3()
    {
        // The first file starts the queue, as AutoPlay is on; the other two are added behind it
        // and leave the song alone.
        Add(Mods().a);
        Add(Mods().b);
        Add(Mods().c);
        ASSERT_TRUE(WaitStarted(1));
        // The title comes before the thread starts the song.
        ASSERT_TRUE(RunUntil([] { return Player_Active() != 0; }));
        ASSERT_EQ(playState, ULONG(PS_PLAYING));
    }
};

TEST_F(Spine, QueueingOneFileWithAutoPlayStartsIt)
{
    Add(Mods().a);
    EXPECT_EQ(playState, ULONG(PS_PLAYING));
    ASSERT_TRUE(WaitStarted(1));
    EXPECT_EQ(rec.started[0], "Song A");
    EXPECT_EQ(LastZone(IZM_SETTITLE)->second, "MikMod.dll");
    EXPECT_EQ(LastZone(IZM_SETSONGCOUNT)->value, 1u);
    EXPECT_EQ(LastZone(IZM_SETSONGNUM)->value, 1u);
    // The button shows what a press would do, so a playing song shows the pause face and the menu
    // item reads "Pause".
    EXPECT_EQ(rec.faces.back(), hbmpPause);
    EXPECT_EQ(rec.items.back(), "Pause");
    EXPECT_NE(tid.load(), 0u);
}

TEST_F(Spine, QueueingOneFileWithoutAutoPlaySelectsIt)
{
    GenOptions.AutoPlay = 0;
    Add(Mods().a);
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
    EXPECT_EQ(curSong, rootSong);
    EXPECT_EQ(tid.load(), 0u);
    std::vector<ULONG> msgs;
    for (auto &z : rec.zone)
        msgs.push_back(z.msg);
    // The full list in order, so an additional or missing message fails too. The number and the
    // count come before the stopped mark and the title.
    EXPECT_EQ(msgs, (std::vector<ULONG>{IZM_SETSONGNUM, IZM_SETSONGCOUNT, IZM_SETSTOPPED, IZM_SETTITLE}));
    EXPECT_EQ(rec.zone[0].value, 1u);
    EXPECT_EQ(rec.zone[1].value, 1u);
    // Nothing has loaded the module yet, so the file name is shown and not the song's own title.
    EXPECT_EQ(rec.zone[3].title, "a.xm");
}

// Every command in every state: the state right after the command, and the
// state, number and playing song once the player thread's reports are in.
struct StateCase {
    ULONG from;
    ULONG cmd;
    ULONG arg;      // index for QC_PLAYINDEX
    ULONG now;      // state right after the command
    ULONG settled;  // state once everything settled
    USHORT num;     // shown number then
    USHORT count;
    const char *plays;  // title of the song then playing, or nullptr
};

// The changing rows begin with song 1 playing and a QC_NEXT just sent, so entry 2 is pending.
// Another QC_NEXT moves on to 3, QC_PREV and QC_PLAYPAUSE leave 2 pending, and QC_STOP stops at 2.
// A file added at that moment is queued as the fourth entry, and the queue settles stopped at 1
// with nothing playing.
const StateCase kStateCases[] = {
    {PS_EMPTY, QC_ADDFILE, 0, PS_PLAYING, PS_PLAYING, 1, 1, "Song D"},
    {PS_EMPTY, QC_INSERTFILE, 0, PS_PLAYING, PS_PLAYING, 1, 1, "Song D"},
    {PS_EMPTY, QC_APPENDFILE, 0, PS_PLAYING, PS_PLAYING, 1, 1, "Song D"},
    {PS_EMPTY, QC_STOP, 0, PS_EMPTY, PS_EMPTY, 0, 0, nullptr},
    {PS_EMPTY, QC_NEXT, 0, PS_EMPTY, PS_EMPTY, 0, 0, nullptr},
    {PS_EMPTY, QC_PREV, 0, PS_EMPTY, PS_EMPTY, 0, 0, nullptr},
    {PS_EMPTY, QC_SONGENDED, 0, PS_EMPTY, PS_EMPTY, 0, 0, nullptr},
    {PS_EMPTY, QC_PLAYPAUSE, 0, PS_EMPTY, PS_EMPTY, 0, 0, nullptr},

    {PS_STOPPED, QC_ADDFILE, 0, PS_STOPPED, PS_STOPPED, 1, 4, nullptr},
    {PS_STOPPED, QC_PLAYINDEX, 1, PS_PLAYING, PS_PLAYING, 2, 3, "Song B"},
    {PS_STOPPED, QC_INSERTFILE, 0, PS_STOPPED, PS_STOPPED, 1, 4, nullptr},
    {PS_STOPPED, QC_APPENDFILE, 0, PS_STOPPED, PS_STOPPED, 1, 4, nullptr},
    {PS_STOPPED, QC_STOP, 0, PS_EMPTY, PS_EMPTY, 0, 0, nullptr},
    {PS_STOPPED, QC_NEXT, 0, PS_STOPPED, PS_STOPPED, 2, 3, nullptr},
    {PS_STOPPED, QC_PREV, 0, PS_STOPPED, PS_STOPPED, 1, 3, nullptr},
    {PS_STOPPED, QC_SONGENDED, 0, PS_STOPPED, PS_STOPPED, 1, 3, nullptr},
    {PS_STOPPED, QC_PLAYPAUSE, 0, PS_PLAYING, PS_PLAYING, 1, 3, "Song A"},

    {PS_CHANGING, QC_ADDFILE, 0, PS_CHANGING, PS_STOPPED, 1, 4, nullptr},
    {PS_CHANGING, QC_PLAYINDEX, 2, PS_CHANGING, PS_PLAYING, 3, 3, "Song C"},
    {PS_CHANGING, QC_INSERTFILE, 0, PS_CHANGING, PS_STOPPED, 1, 4, nullptr},
    {PS_CHANGING, QC_APPENDFILE, 0, PS_CHANGING, PS_STOPPED, 1, 4, nullptr},
    {PS_CHANGING, QC_STOP, 0, PS_STOPPED, PS_STOPPED, 2, 3, nullptr},
    {PS_CHANGING, QC_NEXT, 0, PS_CHANGING, PS_PLAYING, 3, 3, "Song C"},
    {PS_CHANGING, QC_PREV, 0, PS_CHANGING, PS_PLAYING, 2, 3, "Song B"},
    {PS_CHANGING, QC_PLAYPAUSE, 0, PS_CHANGING, PS_PLAYING, 2, 3, "Song B"},

    {PS_PLAYING, QC_ADDFILE, 0, PS_PLAYING, PS_PLAYING, 1, 4, "Song A"},
    {PS_PLAYING, QC_PLAYINDEX, 2, PS_CHANGING, PS_PLAYING, 3, 3, "Song C"},
    {PS_PLAYING, QC_INSERTFILE, 0, PS_PLAYING, PS_PLAYING, 1, 4, "Song A"},
    {PS_PLAYING, QC_APPENDFILE, 0, PS_PLAYING, PS_PLAYING, 1, 4, "Song A"},
    {PS_PLAYING, QC_STOP, 0, PS_STOPPED, PS_STOPPED, 1, 3, nullptr},
    {PS_PLAYING, QC_NEXT, 0, PS_CHANGING, PS_PLAYING, 2, 3, "Song B"},
    {PS_PLAYING, QC_PREV, 0, PS_PLAYING, PS_PLAYING, 1, 3, "Song A"},
    {PS_PLAYING, QC_PLAYPAUSE, 0, PS_PLAYING, PS_PLAYING, 1, 3, "Song A"},
};

TEST_F(Spine, EveryCommandInEveryState)
{
    // Indexed by the play state, so the order must follow the values of the PS_ constants.
    const char *names[] = {"stopped", "changing", "playing", "empty"};
    for (const StateCase &c : kStateCases) {
        SCOPED_TRACE(std::string(names[c.from]) + " command " + std::to_string(c.cmd));
        Reset();
        if (c.from == PS_STOPPED)
            Stopped3();
        if (c.from == PS_PLAYING || c.from == PS_CHANGING)
            Playing3();
        if (c.from == PS_CHANGING) {
            // No Settle after this: it would take in the old thread's report and carry the change
            // through to playing before the tested command is sent.
            Cmd(QC_NEXT);
            ASSERT_EQ(playState, ULONG(PS_CHANGING));
        }
        ASSERT_EQ(playState, c.from);
        // In the changing rows Song A has been counted and the pending song has not, so a fresh
        // start adds exactly one there as well.
        const size_t before = rec.started.size();
        // A song starts anew unless the command leaves the playing one alone.
        const bool fresh = c.plays && (c.from != PS_PLAYING || c.now == PS_CHANGING);

        // The command gets a bare pointer, so the string is kept in a variable that outlives both
        // the call and the settling. Commands that take no file are handed it too.
        std::string name = StoredName(Mods().d);
        if (c.cmd == QC_PLAYINDEX)
            Cmd(c.cmd, MPFROMLONG(c.arg));
        else
            Cmd(c.cmd, MPFROMP(name.c_str()));
        EXPECT_EQ(playState, c.now);

        Settle();
        // The result is not looked at here: if the song does not start within the limit, the
        // comparison of the count below fails.
        if (fresh)
            RunUntil([&] { return rec.started.size() > before; }, 3000);
        EXPECT_EQ(playState, c.settled);
        EXPECT_EQ(usSongNum, c.num);
        EXPECT_EQ(usSongCount, c.count);
        EXPECT_EQ(QueueLength(), c.count);
        // An exact count, so a song that was needlessly started again fails as well as one that
        // did not start.
        EXPECT_EQ(rec.started.size(), before + (fresh ? 1 : 0));
        if (c.plays) {
            ASSERT_FALSE(rec.started.empty());
            EXPECT_EQ(rec.started.back(), c.plays);
            EXPECT_NE(tid.load(), 0u);
        } else {
            EXPECT_EQ(tid.load(), 0u);
        }
    }
}

TEST_F(Spine, PauseTogglesFaceMenuAndZone)
{
    Playing3();
    // Drops what starting the song recorded, so the two toggles counted below come from the two
    // commands.
    rec.clear();
    Cmd(QC_PLAYPAUSE);
    EXPECT_EQ(Player_Paused(), 1);
    EXPECT_EQ(rec.faces.back(), hbmpPlay);
    EXPECT_EQ(rec.items.back(), "Play");
    Cmd(QC_PLAYPAUSE);
    EXPECT_EQ(Player_Paused(), 0);
    EXPECT_EQ(rec.faces.back(), hbmpPause);
    EXPECT_EQ(rec.items.back(), "Pause");
    int toggles = std::count_if(rec.zone.begin(), rec.zone.end(), [](auto &z) { return z.msg == IZM_TOGGLEPAUSE; });
    EXPECT_EQ(toggles, 2);
    // Pausing is not a play state of its own: the queue stays in PS_PLAYING throughout.
    EXPECT_EQ(playState, ULONG(PS_PLAYING));
}

TEST_F(Spine, StopTwiceEmptiesTheQueue)
{
    Playing3();
    Cmd(QC_STOP);
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
    EXPECT_EQ(usSongCount, 3);
    EXPECT_TRUE(LastZone(IZM_SETSTOPPED).has_value());
    // Lets the ending thread's reports arrive before the record is cleared; otherwise they could
    // be taken for messages of the second stop.
    Settle();
    rec.clear();
    Cmd(QC_STOP);
    EXPECT_EQ(playState, ULONG(PS_EMPTY));
    EXPECT_EQ(rootSong, nullptr);
    auto title = LastZone(IZM_SETTITLE);
    ASSERT_TRUE(title.has_value());
    // A title message without a title is the idle banner.
    EXPECT_FALSE(title->hasTitle);
    EXPECT_EQ(LastZone(IZM_SETSONGNUM)->value, 0u);
    EXPECT_EQ(LastZone(IZM_SETSONGCOUNT)->value, 0u);
}

TEST_F(Spine, WrapAroundOnlyWithLoopingOrRandom)
{
    Stopped3();
    Cmd(QC_PREV);
    EXPECT_EQ(usSongNum, 1);
    // With looping, going back from 1 leads to 3 and going on from 3 leads to 1. Without it,
    // QC_PREV on the first entry stays there, before and after.
    GenOptions.QueueLooping = 1;
    Cmd(QC_PREV);
    EXPECT_EQ(usSongNum, 3);
    // The number and the pointer are kept separately, so both are checked after the wrap.
    EXPECT_EQ(curSong, SLLast());
    Cmd(QC_NEXT);
    EXPECT_EQ(usSongNum, 1);
    EXPECT_EQ(curSong, rootSong);
    GenOptions.QueueLooping = 0;
    Cmd(QC_PREV);
    EXPECT_EQ(curSong, rootSong);
    // Next while stopped only moves the selection; play starts that entry.
    Cmd(QC_NEXT);
    EXPECT_EQ(rec.zone.back().title, "b.xm");
    Cmd(QC_PLAYPAUSE);
    ASSERT_TRUE(WaitStarted(1));
    EXPECT_EQ(rec.started.back(), "Song B");
}

TEST_F(Spine, NewActionWhilePlayingStoppedAndChanging)
{
    struct Case {
        LONG action;
        ULONG from;
        USHORT count;
        USHORT num;
        const char *currentFile;  // current entry after settling
    } cases[] = {
        {0, PS_PLAYING, 1, 1, "d.xm"},  {1, PS_PLAYING, 4, 1, "a.xm"}, {2, PS_PLAYING, 4, 1, "a.xm"},
        {0, PS_STOPPED, 1, 1, "d.xm"},  {1, PS_STOPPED, 4, 1, "a.xm"}, {2, PS_STOPPED, 4, 1, "a.xm"},
        {0, PS_CHANGING, 1, 1, "d.xm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("NewAction " + std::to_string(c.action) + " from " + std::to_string(c.from));
        Reset();
        if (c.from == PS_STOPPED)
            Stopped3();
        else
            Playing3();
        // Entry 2 is pending when the file replaces the queue, so the change under way must not
        // lead back to an entry that is gone.
        if (c.from == PS_CHANGING)
            Cmd(QC_NEXT);
        GenOptions.NewAction = c.action;
        Add(Mods().d);
        Settle();
        EXPECT_EQ(usSongCount, c.count);
        EXPECT_EQ(usSongNum, c.num);
        ASSERT_NE(curSong, nullptr);
        EXPECT_STREQ(FNOnly(curSong->pszFile), c.currentFile);
        // The new file goes behind the current entry and not to the end: a, d, b, c.
        if (c.action == 2) {
            EXPECT_STREQ(FNOnly(rootSong->next->pszFile), "d.xm");  // right after the current entry
        }
        if (c.action == 0 && c.from == PS_PLAYING) {
            // Replacing the queue ends the playing song, and the new one starts after that, so its
            // title has to be waited for.
            ASSERT_TRUE(RunUntil([] { return !rec.started.empty() && rec.started.back() == "Song D"; }));
            EXPECT_EQ(playState, ULONG(PS_PLAYING));
        }
        if (c.action != 0 && c.from == PS_PLAYING) {
            EXPECT_EQ(rec.started, std::vector<std::string>{"Song A"});  // never interrupted
        }
    }
}

TEST_F(Spine, EndOfQueueRules)
{
    struct Case {
        LONG looping, autoClear;
        ULONG state;
        USHORT count, num;
    } cases[] = {
        {0, 0, PS_STOPPED, 3, 1},
        {0, 1, PS_EMPTY, 0, 0},
        {1, 0, PS_PLAYING, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("looping " + std::to_string(c.looping) + " clear " + std::to_string(c.autoClear));
        Reset();
        // This driver is the wave writer. It does not wait for real time, so modules of 0.4
        // seconds get the queue to its end quickly.
        UseDriver("os2gus");
        GenOptions.QueueLooping = c.looping;
        GenOptions.AutoClearQueue = c.autoClear;
        Add(Mods().shortA);
        Add(Mods().shortB);
        Add(Mods().shortC);
        // Three songs reach the end of the queue; five show that it wraps and goes on in order.
        size_t want = c.looping ? 5 : 3;
        ASSERT_TRUE(WaitStarted(want));
        if (c.looping) {
            // Compares the first five alone, because the queue keeps looping while the test looks
            // at it.
            EXPECT_EQ(std::vector<std::string>(rec.started.begin(), rec.started.begin() + 5),
                      (std::vector<std::string>{"Short A", "Short B", "Short C", "Short A", "Short B"}));
            RunUntil([] { return usSongNum == 2 && rec.started.size() == 5; }, 100);
            Cmd(QC_STOP);
            Settle();
            continue;
        }
        // The state alone is not enough: tid at 0 shows that the player thread has finished too.
        ASSERT_TRUE(RunUntil([&] { return playState == c.state && tid.load() == 0; }));
        Settle();
        EXPECT_EQ(rec.started, (std::vector<std::string>{"Short A", "Short B", "Short C"}));
        EXPECT_EQ(usSongCount, c.count);
        EXPECT_EQ(usSongNum, c.num);
        EXPECT_EQ(sInited, 0);
        if (c.state == PS_STOPPED) {
            EXPECT_EQ(curSong, rootSong);
            EXPECT_TRUE(LastZone(IZM_SETSTOPPED).has_value());
        } else {
            EXPECT_FALSE(LastZone(IZM_SETTITLE)->hasTitle);  // idle banner
        }
        EXPECT_EQ(rec.faces.back(), hbmpPlay);
    }
}

std::vector<std::string> RandomRun()
{
    Reset();
    UseDriver("os2gus");
    // With AutoPlay off the four songs are queued before the first one starts. Otherwise a short
    // song could end in between and the next pick would be made from an incomplete queue.
    GenOptions.AutoPlay = 0;
    GenOptions.QueueLooping = 1;
    GenOptions.RandomizeQue = 1;
    Add(Mods().shortA);
    Add(Mods().shortB);
    Add(Mods().shortC);
    Add(Mods().shortD);
    Cmd(QC_PLAYPAUSE);
    // Eight starts are two full rounds of the four songs. EXPECT is used because the ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(WaitStarted(8));
    Cmd(QC_STOP);
    Settle();
    // Cut to eight, as a ninth song may have started before the stop arrived.
    return std::vector<std::string>(rec.started.begin(), rec.started.begin() + 8);
}

TEST_F(Spine, RandomPlayPlaysEachOnceAndRepeatsTheSameWay)
{
    std::vector<std::string> first = RandomRun();
    EXPECT_EQ(first[0], "Short A");  // play from stopped starts the selected entry
    std::set<std::string> all{"Short A", "Short B", "Short C", "Short D"};
    // Four starts that give a set of four names mean that no song was repeated within the round.
    // The second round is checked the same way.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.begin() + 4), all);
    EXPECT_EQ(std::set<std::string>(first.begin() + 4, first.end()), all);
    // Each run begins with Reset, after which the random order has to come out the same.
    EXPECT_EQ(RandomRun(), first);

    // A pick by position plays exactly that entry.
    Reset();
    GenOptions.RandomizeQue = 1;
    GenOptions.AutoPlay = 0;
    Add(Mods().a);
    Add(Mods().b);
    Add(Mods().c);
    // The index counts from 0, so 2 is the third entry, shown as number 3.
    Cmd(QC_PLAYINDEX, MPFROMLONG(2));
    ASSERT_TRUE(WaitStarted(1));
    EXPECT_EQ(rec.started[0], "Song C");
    EXPECT_EQ(usSongNum, 3);
}

// The engine cannot start (the wave writer cannot create its file): the box,
// nothing plays, and the next Play tries again and plays once it can.
TEST_F(Spine, AFailedEngineStartIsTriedAgainByTheNextPlay)
{
    UseDriver("os2gus");
    const fs::path wav = fs::path(TestDir()) / "music.wav";
    fs::remove_all(wav);
    // A folder at the path where the wave writer wants to create its file makes the start fail,
    // and unlike missing permissions it does so for root too. Whatever was at that path is removed
    // first.
    fs::create_directory(wav);
    Cmd(QC_ADDFILE, StoredName(Mods().shortA));
    // Checked without waiting: the start fails within the command itself, so the box is there when
    // it returns.
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text.rfind("There was an error", 0), 0u) << rec.boxes[0].text;
    EXPECT_TRUE(rec.started.empty());
    EXPECT_EQ(playState, PS_STOPPED);
    fs::remove(wav);
    Cmd(QC_PLAYPAUSE);
    ASSERT_TRUE(RunUntil([] { return !rec.started.empty(); }));
    EXPECT_EQ(rec.started[0], "Short A");
    // The retry that works adds no box of its own.
    EXPECT_EQ(rec.boxes.size(), 1u);
}

TEST_F(Spine, BrokenModuleIsSkippedOrStops)
{
    UseDriver("os2gus");
    GenOptions.AutoClearQueue = 0;
    Add(Mods().shortA);
    Add(Mods().broken);
    Add(Mods().shortC);
    ASSERT_TRUE(WaitStarted(2));
    ASSERT_TRUE(RunUntil([] { return playState == PS_STOPPED && tid.load() == 0; }));
    Settle();
    // The broken file gets no title record, so the second start is already Short C.
    EXPECT_EQ(rec.started, (std::vector<std::string>{"Short A", "Short C"}));
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "Error Loading Module.\n(broken.xm)");
    EXPECT_EQ(rec.boxes[0].title, "Quavix: Error!");
    // The box does not hold up the program, so the queue can move on to the next song without an
    // answer.
    EXPECT_TRUE(rec.boxes[0].nonModal);

    // Now the broken file is the last entry: after its box the queue ends as it would after a last
    // song that played.
    Reset();
    UseDriver("os2gus");
    GenOptions.AutoClearQueue = 0;
    Add(Mods().shortA);
    Add(Mods().broken);
    ASSERT_TRUE(WaitStarted(1));
    ASSERT_TRUE(RunUntil([] { return rec.boxes.size() == 1 && playState == PS_STOPPED && tid.load() == 0; }));
    Settle();
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
    EXPECT_EQ(rec.started, std::vector<std::string>{"Short A"});
}

// The deletion tests work on copies, since the modules from Mods are shared with the other tests.
// An existing copy from earlier is overwritten.
std::string Copy(const std::string &path, const std::string &name)
{
    std::string to = TestDir() + "/" + name;
    fs::copy_file(path, to, fs::copy_options::overwrite_existing);
    return to;
}

TEST_F(Spine, DeletionOfMarkedFiles)
{
    // A playing file goes when its song has stopped.
    std::string victim = Copy(Mods().a, "victim.xm");
    Add(victim);
    Add(Mods().b);
    ASSERT_TRUE(WaitStarted(1));
    ASSERT_EQ(PVOIDFROMMR(Cmd(QC_QUERYCURRENT)), rootSong);
    Cmd(QC_MARKDELETE);
    // While the song plays the mark is just remembered, and the file must still be there.
    EXPECT_TRUE(fs::exists(victim));
    // Removing the playing entry ends its song, and the marked file goes once that end has been
    // reported. The entry after it keeps its file.
    Cmd(QC_REMOVE, MPFROMP(curSong));
    Settle();
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(Mods().b));
    EXPECT_TRUE(rec.boxes.empty());

    // One that is not playing goes at once; two marks are both kept.
    Reset();
    GenOptions.AutoPlay = 0;
    std::string first = Copy(Mods().a, "first.xm"), second = Copy(Mods().a, "second.xm");
    Add(first);
    Add(second);
    Cmd(QC_MARKDELETE);
    EXPECT_FALSE(fs::exists(first));
    // The mark deletes the file but leaves the entry in the queue, so QC_NEXT moves from the first
    // entry to the second.
    Cmd(QC_NEXT);
    Cmd(QC_MARKDELETE);
    EXPECT_FALSE(fs::exists(second));

    // Marks still pending at the end are carried out after the engine stopped.
    Reset();
    std::string late = Copy(Mods().a, "late.xm");
    Add(late);
    ASSERT_TRUE(WaitStarted(1));
    Cmd(QC_MARKDELETE);
    // Stops the engine directly and not through QC_STOP. The marks are carried out once tid shows
    // that the thread is gone.
    StopSong();
    ASSERT_TRUE(RunUntil([] { return tid.load() == 0; }));
    DeleteMarkedFiles(hwndMain);
    EXPECT_FALSE(fs::exists(late));
    Settle();
}

// The delete command's file goes to the user's Trash, with the entry that puts
// it back; where no trash can be had, it is deleted, as the user confirmed.
TEST_F(Spine, DeletionMovesTheFileToTheTrashOrDeletesItWhereThereIsNone)
{
    // The test's own data folder (tests/CMakeLists.txt), never the user's.
    const char *pszData = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(pszData, nullptr);
    const std::string data = pszData;
    // Starts with an empty data folder, so that the file keeps its plain name in the Trash and the
    // count of two further down holds.
    fs::remove_all(data);
    fs::create_directories(data);

    GenOptions.AutoPlay = 0;
    const std::string doomed = Copy(Mods().a, "doomed.xm");
    // Taken before the deletion, while the file is still at its old place, to recognise it in the
    // Trash.
    const std::uintmax_t size = fs::file_size(doomed);
    Add(doomed);
    Cmd(QC_MARKDELETE);
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_EQ(fs::file_size(data + "/Trash/files/doomed.xm"), size);
    const std::string info = qxtest::ReadFile(data + "/Trash/info/doomed.xm.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("Path=" + doomed), std::string::npos) << info;

    // A second file of the same name takes a name of its own there.
    Reset();
    GenOptions.AutoPlay = 0;
    const std::string again = Copy(Mods().b, "doomed.xm");
    Add(again);
    Cmd(QC_MARKDELETE);
    EXPECT_FALSE(fs::exists(again));
    // The number of files is compared and not the second name, which the Trash may choose.
    EXPECT_EQ(std::distance(fs::directory_iterator(data + "/Trash/files"), fs::directory_iterator()), 2);

    // A Trash whose entries may not be written: deleted outright, at once.
    if (geteuid() == 0) {
        // The file lies in a folder that anyone may write to, so the other user can delete it
        // there. The Trash folders were made by root above and stay closed to that user.
        const std::string open = TestDir() + "/open";
        fs::create_directories(open);
        chmod(open.c_str(), 0777);
        chmod(data.c_str(), 0777);
        Reset();
        GenOptions.AutoPlay = 0;
        const std::string other = Copy(Mods().a, "open/other.xm");
        Add(other);
        ASSERT_EQ(seteuid(65534), 0);
        Cmd(QC_MARKDELETE);
        // Only the effective user was changed, so the process may take root back. This comes
        // before the checks, which then run as root again.
        ASSERT_EQ(seteuid(0), 0);
        EXPECT_FALSE(fs::exists(other));
        EXPECT_FALSE(fs::exists(data + "/Trash/files/other.xm"));
        EXPECT_TRUE(rec.boxes.empty());
    }

    // No trash can be made (the data folder is a plain file): deleted outright.
    fs::remove_all(data);
    // No folder can be created beneath a plain file, not even by root.
    qxtest::WriteFile(data, "x");
    Reset();
    GenOptions.AutoPlay = 0;
    const std::string gone = Copy(Mods().a, "gone.xm");
    Add(gone);
    Cmd(QC_MARKDELETE);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(rec.boxes.empty());
    // Clears the path again, so that later tests can have a folder there.
    fs::remove(data);
}

TEST_F(Spine, DeletionFailuresShowTheirBoxes)
{
    GenOptions.AutoPlay = 0;
    // With AutoPlay off the file is queued without being opened, so a missing one gets into the
    // queue.
    Add(TestDir() + "/missing.xm");
    Cmd(QC_MARKDELETE);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "Unable to delete, delete error = 2..\n(Have you deleted the file already?)");
    EXPECT_EQ(rec.boxes[0].title, "Quavix: Error!");
    EXPECT_EQ(rec.boxes[0].style, ULONG(MB_MOVEABLE));

    // A folder without write permission: the file stays and the box has the code.
    std::string dir = TestDir() + "/readonly";
    fs::create_directories(dir);
    std::string kept = Copy(Mods().a, "readonly/kept.xm");
    // Deleting a file needs write permission for its folder, not for the file. Without it the
    // folder can still be read and entered, so the file is found and the deletion itself is
    // refused.
    chmod(dir.c_str(), 0555);
    Reset();
    GenOptions.AutoPlay = 0;
    Add(kept);
    // Root may write anywhere: act as another user for the deletion.
    bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    Cmd(QC_MARKDELETE);
    if (asRoot) {
        ASSERT_EQ(seteuid(0), 0);
    }
    // Writable again before the checks, so that a failing one does not leave behind a folder that
    // cannot be cleared.
    chmod(dir.c_str(), 0755);
    EXPECT_TRUE(fs::exists(kept));
    ASSERT_EQ(rec.boxes.size(), 1u);
    // The box shows 5 for a refused deletion and 2 for a missing file. The first is not Linux's
    // own EACCES, which is 13.
    EXPECT_EQ(rec.boxes[0].text, "Unable to delete, delete error = 5..\n(Have you deleted the file already?)");
}

TEST_F(Spine, PlayerThreadTitlesReportsAndModuleWindow)
{
    UseDriver("os2gus");
    Add(Mods().noname);
    ASSERT_TRUE(WaitStarted(1));
    // AutoClearQueue is not turned off here, so the queue is empty after its one song.
    ASSERT_TRUE(RunUntil([] { return playState == PS_EMPTY && tid.load() == 0; }));
    EXPECT_EQ(rec.started[0], "<NONAME>");
    // The second text marks the title sent for a playing song. LastZone would not do, because the
    // idle banner follows once the song has ended.
    auto it = std::find_if(rec.zone.begin(), rec.zone.end(), [](auto &z) { return z.second == "MikMod.dll"; });
    ASSERT_NE(it, rec.zone.end());
    EXPECT_EQ(it->title, "<NONAME>");
    EXPECT_TRUE(rec.samplesMsgs.empty());  // no module information window open

    Reset();
    UseDriver("os2gus");
    HWND hwndInfo = CreateSamplesWindow();
    hwndSamples = hwndInfo;
    Add(Mods().shortA);
    ASSERT_TRUE(RunUntil([] { return rec.ends == 1; }));
    // The open window is told twice in all: to update when the song starts and to clear when it
    // ends.
    EXPECT_EQ(rec.samplesMsgs, (std::vector<ULONG>{MIM_UPDATE, MIM_CLEAR}));
    EXPECT_TRUE(rec.tidWasClearAtEveryEnd);
    // Cleared before the window is destroyed, so that nothing is sent to a window that no longer
    // exists.
    hwndSamples = 0;
    WinDestroyWindow(hwndInfo);
}

TEST_F(Spine, StartRightAfterStopWaitsForTheOldThread)
{
    Playing3();
    Cmd(QC_STOP);
    Cmd(QC_PLAYPAUSE);  // the old thread has not reported yet
    // The new song may not start beside the old thread, so the command leaves the queue changing
    // until that thread has reported its end.
    EXPECT_EQ(playState, ULONG(PS_CHANGING));
    ASSERT_TRUE(WaitStarted(2));
    Settle();
    EXPECT_EQ(playState, ULONG(PS_PLAYING));
    EXPECT_NE(tid.load(), 0u);
    EXPECT_EQ(rec.started, (std::vector<std::string>{"Song A", "Song A"}));
    EXPECT_EQ(rec.ends, 1);

    // Removal of the playing entry followed by a pick of another.
    Cmd(QC_REMOVE, MPFROMP(curSong));
    // With Song A removed the queue is B, C, and index 1 is C, shown as number 2. The pick
    // replaces B, which was to follow the removed song, so the third start is C.
    Cmd(QC_PLAYINDEX, MPFROMLONG(1));
    Settle();
    RunUntil([] { return rec.started.size() == 3; }, 3000);
    EXPECT_EQ(rec.started.back(), "Song C");
    EXPECT_EQ(usSongNum, 2);
    EXPECT_EQ(usSongCount, 2);
}

TEST_F(Spine, RemovingEntries)
{
    struct Case {
        int removeAt;  // 0-based
        ULONG from;    // playing or stopped with the second entry current
        USHORT num;
        const char *current;
        ULONG state;
    } cases[] = {
        {0, PS_STOPPED, 1, "b.xm", PS_STOPPED},  // before the current one: number drops
        {2, PS_STOPPED, 2, "b.xm", PS_STOPPED},  // after it: unchanged
        {1, PS_STOPPED, 2, "c.xm", PS_STOPPED},  // the current one: its successor takes its number
        {1, PS_PLAYING, 2, "c.xm", PS_PLAYING},  // playing: the successor plays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.removeAt) + " from " + std::to_string(c.from));
        Reset();
        if (c.from == PS_STOPPED) {
            Stopped3();
            // Moves the selection to the second entry, which the removals of the table are counted
            // from.
            Cmd(QC_NEXT);
        } else {
            Playing3();
            Cmd(QC_NEXT);
            // Waits until Song B has started, so the removal meets a playing song and not a change
            // under way.
            ASSERT_TRUE(WaitStarted(2));
        }
        PSONGNODE e = rootSong;
        for (int i = 0; i < c.removeAt; i++)
            e = e->next;
        Cmd(QC_REMOVE, MPFROMP(e));
        Settle();
        EXPECT_EQ(usSongCount, 2);
        EXPECT_EQ(usSongNum, c.num);
        ASSERT_NE(curSong, nullptr);
        EXPECT_STREQ(FNOnly(curSong->pszFile), c.current);
        if (c.from == PS_PLAYING) {
            // A and B have started by now, so the successor of the removed B is the third start.
            RunUntil([] { return rec.started.size() == 3; }, 3000);
            EXPECT_EQ(rec.started.back(), "Song C");
        }
        EXPECT_EQ(playState, c.state);
    }

    // The only entry, playing: the queue is empty and the idle banner shows.
    Reset();
    Add(Mods().a);
    ASSERT_TRUE(WaitStarted(1));
    Cmd(QC_REMOVE, MPFROMP(rootSong));
    Settle();
    EXPECT_EQ(playState, ULONG(PS_EMPTY));
    EXPECT_EQ(curSong, nullptr);
    EXPECT_FALSE(LastZone(IZM_SETTITLE)->hasTitle);
}

// A queue longer than 16 bits count: the entry picked past 65 535 is the one
// that plays, with its own number, and a removal before it counts down right.
TEST_F(Spine, QueuesPastSixteenBitsNumberTheRightEntries)
{
    // The pick lies just past 65536: in 16 bits 65537 would become 1 and Song A would play, and a
    // count of 70000 would read 4464.
    constexpr ULONG kEntries = 70000, kPick = 65537;  // 1-based
    GenOptions.AutoPlay = 0;
    Add(Mods().a);
    // Nearly all entries are Song B. The first is A, the picked one C and the one behind it D, so
    // the title tells which entry was really started.
    for (ULONG i = 2; i <= kEntries; i++)
        Cmd(QC_APPENDFILE, StoredName(i == kPick ? Mods().c : i == kPick + 1 ? Mods().d : Mods().b));
    GenOptions.AutoPlay = 1;
    ASSERT_EQ(usSongCount, kEntries);
    ASSERT_EQ(QueueLength(), kEntries);
    EXPECT_EQ(LastZone(IZM_SETSONGCOUNT)->value, kEntries);

    Cmd(QC_PLAYINDEX, MPFROMLONG(kPick - 1));
    ASSERT_TRUE(WaitStarted(1));
    EXPECT_EQ(rec.started.back(), "Song C");
    EXPECT_EQ(usSongNum, kPick);
    EXPECT_EQ(Position(curSong), kPick);

    // Removes the second entry, far before the playing one, which moves from 65537 to 65536. In 16
    // bits that number would be 0.
    Cmd(QC_REMOVE, MPFROMP(rootSong->next));
    Settle();
    EXPECT_EQ(usSongCount, kEntries - 1);
    EXPECT_EQ(usSongNum, kPick - 1);
    EXPECT_EQ(LastZone(IZM_SETSONGNUM)->value, kPick - 1);
    EXPECT_EQ(LastZone(IZM_SETSONGCOUNT)->value, kEntries - 1);

    // The entry behind the pick has moved down by one too, so Song D now carries the number 65537.
    Cmd(QC_NEXT);
    ASSERT_TRUE(WaitStarted(2));
    EXPECT_EQ(rec.started.back(), "Song D");
    EXPECT_EQ(usSongNum, kPick);
    EXPECT_EQ(Position(curSong), kPick);
}

// Thousands of random commands: after each, the queue globals agree with
// the list and at most one player thread runs.
TEST_F(Spine, RandomCommandStress)
{
    UseDriver("os2gus");
    // A fixed seed gives the same random numbers in each run; what still varies is when the player
    // thread gets its turn.
    std::mt19937 rng(1234);
    const std::string files[] = {StoredName(Mods().shortA), StoredName(Mods().shortB), StoredName(Mods().broken),
                                 StoredName(Mods().shortC)};
    Settle();
    // Taken after settling, so it holds the threads that are there anyway. The loop allows one
    // more than this, the player thread.
    const int baseline = ThreadCount();  // no player thread runs now
    std::string trail;                   // the commands so far, for the failure message
    for (int i = 0; i < 3000; i++) {
        // Values 0 to 9 send a command, with adding a file twice as likely as the others; 10 to 13
        // let time pass.
        int r = rng() % 14;
        trail += std::to_string(r) + "(" + std::to_string(playState) + ") ";
        // The options change in each round, also in the middle of a song or a change, so a command
        // must not rely on the values an earlier one saw.
        GenOptions.NewAction = rng() % 3;
        GenOptions.QueueLooping = rng() % 2;
        GenOptions.RandomizeQue = rng() % 4 == 0;
        GenOptions.AutoClearQueue = rng() % 2;
        const std::string &f = files[rng() % 4];
        switch (r) {
        case 0:
        case 1: Cmd(QC_ADDFILE, f); break;
        case 2: Cmd(QC_INSERTFILE, f); break;
        case 3: Cmd(QC_APPENDFILE, f); break;
        case 4:
            // An empty queue would make the remainder below divide by zero.
            if (usSongCount)
                Cmd(QC_PLAYINDEX, MPFROMLONG(rng() % usSongCount));
            break;
        case 5: Cmd(QC_STOP); break;
        case 6: Cmd(QC_NEXT); break;
        case 7: Cmd(QC_PREV); break;
        case 8: Cmd(QC_PLAYPAUSE); break;
        case 9:
            if (rootSong) {
                PSONGNODE e = rootSong;
                // A list that has a first entry has a count above zero, as the end of the previous
                // round checked, so the remainder is defined.
                for (int k = rng() % usSongCount; k > 0 && e->next; k--)
                    e = e->next;
                Cmd(QC_REMOVE, MPFROMP(e));
            }
            break;
        // The condition is never true, so the messages run until the limit of 0 to 7 is over.
        default:
            // Let songs run and end.
            RunUntil([] { return false; }, rng() % 8);
            break;
        }
        ASSERT_EQ(usSongCount, QueueLength()) << "after command " << i;
        ASSERT_TRUE(InQueue(curSong)) << i;
        ASSERT_TRUE(InQueue(nextSong)) << i;
        // While a change is pending, the number already belongs to the entry that comes next and
        // not to the song that is ending.
        PSONGNODE shown = (playState == PS_CHANGING && nextSong) ? nextSong : curSong;
        if (rootSong == nullptr) {
            ASSERT_EQ(usSongNum, 0) << i;
        } else if (playState != PS_EMPTY) {
            ASSERT_EQ(usSongNum, Position(shown)) << "after command " << i << " state " << playState << ": " << trail;
        }
        // A second thread more than the baseline would mean that a new song started before the old
        // thread was gone.
        ASSERT_LE(ThreadCount(), baseline + 1) << "two player threads after command " << i << ": " << Threads();
    }
    Reset();
    EXPECT_TRUE(rec.tidWasClearAtEveryEnd);
}

}  // namespace
