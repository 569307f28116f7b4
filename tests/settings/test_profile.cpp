// Loading and saving the settings through "Quavix.ini" in the current
// directory: defaults, hand-written profiles, round trips, the open failure.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "genoptions.h"
#include "profile.h"
#include "msgboxdouble.h"
#include "profilekeys.h"
#include "testdir.h"

namespace fs = std::filesystem;

HAB hab = NULLHANDLE;

namespace {

// The engine's initial values, before any test changed them.
const UBYTE kEnginePansep = md_pansep;
// Both copies are taken during static initialisation, before any test runs. SetUp and restart put
// them back into the engine's variables.
const UBYTE kEngineVolume = md_volume;

// Gives a null pointer a text of its own, since building a string from null is undefined. It also
// keeps null apart from an empty string, which the tests on cleared settings need.
std::string str(PCSZ psz) { return psz != nullptr ? psz : "<null>"; }

// Every setting as one comparable text, so a test shows all differences.
std::string settings()
{
    // The byte-sized engine values are cast to int, or the stream would write them as characters.
    // Each value but the last is followed by a space, so a search for "NewAction=2 " cannot match
    // a longer number.
    const GENOPTIONS &g = GenOptions;
    std::ostringstream s;
    s << "NewAction=" << g.NewAction << " AutoPlay=" << g.AutoPlay << " ConfirmDel=" << g.ConfirmDel
      << " BMP_BackGround=" << g.BMP_BackGround << " MiniView=" << g.MiniView << " Minimized=" << g.Minimized
      << " ScrollingText=" << g.ScrollingText << " QueueLooping=" << g.QueueLooping
      << " AutoClearQueue=" << g.AutoClearQueue << " RandomizeQue=" << g.RandomizeQue
      << " DisIntLoops=" << g.DisIntLoops << " UseTimeCritical=" << g.UseTimeCritical
      << " ShareDevice=" << g.ShareDevice << " OS2Device=" << g.OS2Device << " BuffSize=" << g.BuffSize
      << " ExtMixer=" << str(g.ExtMixer) << " ExtMixerTask=" << str(g.ExtMixerTask)
      << " DefaultPath=" << str(g.DefaultPath) << " md_mode=" << md_mode << " md_device=" << md_device
      << " md_mixfreq=" << md_mixfreq << " md_pansep=" << int(md_pansep) << " md_reverb=" << int(md_reverb)
      << " md_volume=" << int(md_volume);
    return s.str();
}

// The strings in GenOptions are heap blocks released with free, so a new text goes in as a strdup
// copy. The old block is freed first, so text must not point into it. Null clears the setting,
// while "" stores an empty string.
void setText(PSZ *ppsz, const char *text)
{
    std::free(*ppsz);
    *ppsz = text != nullptr ? strdup(text) : nullptr;
}

// Gives each test a folder of its own with "run" as the current directory, where the profile is
// looked up, and "home" as HOME, which becomes the default path. The settings, the profile handle
// and the recorded boxes are globals, so SetUp and TearDown bring them back to a known state
// between tests.
class Profile : public ::testing::Test {
protected:
    fs::path dir;
    fs::path home;
    fs::path oldCwd;
    std::string oldHome;
    bool hadHome = false;

    void SetUp() override
    {
        dir = qxtest::TestCaseDir();
        home = dir / "home";
        fs::create_directories(dir / "run");
        fs::create_directories(home);
        oldCwd = fs::current_path();
        fs::current_path(dir / "run");
        if (const char *h = std::getenv("HOME")) {
            hadHome = true;
            // Copied, because the pointer from getenv may no longer be valid after setenv.
            oldHome = h;
        }
        setenv("HOME", home.c_str(), 1);
        // As a fresh process finds them.
        md_pansep = kEnginePansep;
        md_volume = kEngineVolume;
        qxtest::boxes.clear();
    }

    void TearDown() override
    {
        // The profile is closed while its folder is still the current directory.
        closeIni();
        std::error_code ec;
        // The overload with an error code does not throw, so HOME is restored even if the old
        // directory is gone.
        fs::current_path(oldCwd, ec);
        // An unset HOME is put back as unset, not as an empty string.
        if (hadHome)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
    }

    static void closeIni()
    {
        // The handle is null after a failed open, and then there is nothing to close. Setting it
        // to null afterwards keeps TearDown from closing the same handle twice when a test has
        // already done so.
        if (hINIFile != NULLHANDLE)
            PrfCloseProfile(hINIFile);
        hINIFile = NULLHANDLE;
    }

    // Ends this run and starts the next one on the same folder.
    static void restart()
    {
        closeIni();
        // Without this a value left over from the run before could pass for one read back from the
        // file.
        md_pansep = kEnginePansep;
        md_volume = kEngineVolume;
        LoadINI();
    }

    fs::path ini() const { return dir / "run" / "Quavix.ini"; }

    // Compared as a whole with settings(), so the order, the names and the spaces must match it
    // exactly.
    std::string defaults() const
    {
        return "NewAction=1 AutoPlay=1 ConfirmDel=1 BMP_BackGround=1 MiniView=0 Minimized=0 ScrollingText=1 "
               "QueueLooping=0 AutoClearQueue=1 RandomizeQue=0 DisIntLoops=0 UseTimeCritical=0 ShareDevice=0 "
               "OS2Device=0 BuffSize=13 ExtMixer=<null> ExtMixerTask=<null> DefaultPath=" +
               home.string() + " md_mode=11 md_device=1 md_mixfreq=44100 md_pansep=128 md_reverb=0 md_volume=128";
    }
};

TEST_F(Profile, EngineStartsAtFullPanningAndVolume)
{
    EXPECT_EQ(kEnginePansep, 128);
    EXPECT_EQ(kEngineVolume, 128);
}

TEST_F(Profile, FirstStartRunsOnDefaultsAndTheFirstSaveWritesEveryKey)
{
    LoadINI();
    EXPECT_EQ(settings(), defaults());
    EXPECT_NE(hINIFile, NULLHANDLE);
    SWP zero{};
    EXPECT_EQ(std::memcmp(&swpWinPos, &zero, sizeof zero), 0);
    EXPECT_TRUE(qxtest::boxes.empty());
    ASSERT_TRUE(fs::is_regular_file(ini()));
    // Opening alone creates the file, still empty. The keys come with the first save.
    EXPECT_EQ(fs::file_size(ini()), 0u);
    FormatDrvCmds();
    EXPECT_STREQ(szDrvCmds, "device=0,share=N,buffer=13");

    SaveINI();
    // The prefixes carry the byte counts: u32 4, u16 2, u8 1.
    std::string expected = "[Quavix]\n";
    for (const auto &[key, value] : qxtest::DefaultProfileKeys(home.string()))
        expected += key + "=" + value + "\n";
    // The whole file is compared, so the order of the keys counts as well as their values.
    EXPECT_EQ(qxtest::ReadFile(ini()), expected);

    restart();
    EXPECT_EQ(settings(), defaults());
}

TEST_F(Profile, HandWrittenProfileIsReadAsStored)
{
    // WinPos holds nine fields of four bytes each, lowest byte first, in the order fl, cy, cx, y,
    // x and then the window handles and reserved fields: 6e000000 is 110 and 46010000 is 0x146, or
    // 326. The backslashes before the quotes in ExtMixerTask are in the file too and are gone
    // after loading.
    qxtest::WriteFile(ini(), "[Quavix]\n"
                             "WinPos=hex:01000000"
                             "6e000000"
                             "46010000"
                             "c8000000"
                             "64000000"
                             "07000000"
                             "08000000"
                             "09000000"
                             "0a000000\n"
                             "ExtMixer=\"/usr/bin/pavucontrol\"\n"
                             "ExtMixerTask=\"Volume \\\"Control\\\"\"\n"
                             "DefaultPath=\"/srv/mods\"\n"
                             "NewAction=u32:2\n"
                             "AutoPlay=u32:0\n"
                             "ConfirmDel=u32:0\n"
                             "BMP_BackGround=u32:0\n"
                             "MiniView=u32:1\n"
                             "ScrollingText=u32:0\n"
                             "QueueLooping=u32:1\n"
                             "AutoClearQueue=u32:0\n"
                             "Minimized=u32:1\n"
                             "RandomizeQue=u16:1\n"
                             "MikMod_Mode=u16:27\n"
                             "DisIntLoops=u32:1\n"
                             "UseTimeCritical=u32:1\n"
                             "ShareDevice=u32:1\n"
                             "PanningSep=u8:64\n"
                             "Reverb=u8:5\n"
                             "OS/2-Device=u16:3\n"
                             "Frequency=u16:22050\n"
                             "BuffSize=u16:22\n"
                             "QXDriver=u16:0\n"
                             "Volume=u8:77\n");
    LoadINI();
    EXPECT_EQ(settings(),
              "NewAction=2 AutoPlay=0 ConfirmDel=0 BMP_BackGround=0 MiniView=1 Minimized=1 ScrollingText=0 "
              "QueueLooping=1 AutoClearQueue=0 RandomizeQue=1 DisIntLoops=1 UseTimeCritical=1 ShareDevice=1 "
              "OS2Device=3 BuffSize=22 ExtMixer=/usr/bin/pavucontrol ExtMixerTask=Volume \"Control\" "
              "DefaultPath=/srv/mods md_mode=27 md_device=0 md_mixfreq=22050 md_pansep=64 md_reverb=5 "
              "md_volume=77");
    EXPECT_EQ(swpWinPos.fl, 1u);
    EXPECT_EQ(swpWinPos.cy, 110);
    EXPECT_EQ(swpWinPos.cx, 326);
    EXPECT_EQ(swpWinPos.y, 200);
    EXPECT_EQ(swpWinPos.x, 100);
    EXPECT_EQ(swpWinPos.hwndInsertBehind, 7u);
    EXPECT_EQ(swpWinPos.hwnd, 8u);
    EXPECT_EQ(swpWinPos.ulReserved1, 9u);
    EXPECT_EQ(swpWinPos.ulReserved2, 10u);
    FormatDrvCmds();
    // The driver text takes the stored numbers as they are. The 22 is not brought into the range
    // of sizes the settings page offers.
    EXPECT_STREQ(szDrvCmds, "device=3,share=Y,buffer=22");
}

// Values of other sizes than the program writes: each read copies at most
// its limit of bytes over the default.
TEST_F(Profile, ReadsTakeAtMostTheirByteCount)
{
    struct Case {
        const char *line;
        const char *expect;
    };
    // The bytes are stored lowest first and copied over the default. 74565 is 0x12345, whose low
    // two bytes are 0x2345, or 9029. One byte 200 (0xC8) over the default 44100 (0xAC44) leaves
    // the high byte alone and gives 0xACC8, or 44232. 12345 is 0x3039, the bytes 0x39 and 0x30,
    // which read as the text "90".
    const Case cases[] = {
        {"NewAction=u8:2", "NewAction=2 "},
        {"NewAction=hex:0201000000ff", "NewAction=258 "},
        {"RandomizeQue=u32:65537", "RandomizeQue=1 "},
        {"MikMod_Mode=u32:74565", "md_mode=9029 "},
        {"QXDriver=u8:3", "md_device=3 "},
        {"QXDriver=u32:65538", "md_device=2 "},
        {"BuffSize=u16:65535", "BuffSize=-1 "},
        {"OS/2-Device=u8:9", "OS2Device=9 "},
        {"Volume=u32:300", "md_volume=44"},
        {"PanningSep=u16:513", "md_pansep=1 "},
        {"Reverb=\"A\"", "md_reverb=65 "},
        {"PanningSep=hex:", "md_pansep=0 "},
        {"Frequency=u8:200", "md_mixfreq=44232 "},
        {"DefaultPath=u16:12345", "DefaultPath=90 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        qxtest::WriteFile(ini(), std::string("[Quavix]\n") + c.line + "\n");
        // Each case needs a fresh start, since bytes the short value does not cover must come from
        // the default and not from the case before.
        restart();
        EXPECT_NE(settings().find(c.expect), std::string::npos) << settings();
    }
    // Five bytes: the first four fill fl, the fifth is the low byte of cy, and the fields after it
    // stay zero.
    qxtest::WriteFile(ini(), "[Quavix]\nWinPos=hex:0500000006\n");
    restart();
    EXPECT_EQ(swpWinPos.fl, 5u);
    EXPECT_EQ(swpWinPos.cy, 6);
    EXPECT_EQ(swpWinPos.x, 0);
}

TEST_F(Profile, SavedSettingsComeBackAtTheNextStart)
{
    LoadINI();
    // 499 characters with the slash, the longest string that is read back uncut.
    const std::string longPath = "/" + std::string(498, 'p');
    GenOptions.NewAction = 0;
    GenOptions.BMP_BackGround = 0;
    GenOptions.ScrollingText = 0;
    GenOptions.QueueLooping = 1;
    GenOptions.RandomizeQue = 0x30001;  // only the low 16 bits are kept
    GenOptions.ShareDevice = 1;
    GenOptions.OS2Device = 2;
    GenOptions.BuffSize = 16;
    // Quotes, a backslash and a tab have to survive being written into a quoted value and read
    // again.
    setText(&GenOptions.ExtMixer, "/opt/mix \"x\"\\y");
    setText(&GenOptions.ExtMixerTask, "Mixer\twindow");
    setText(&GenOptions.DefaultPath, longPath.c_str());
    md_mode = 0x1B;
    md_device = 3;
    md_mixfreq = 48000;
    md_pansep = 64;
    md_reverb = 5;
    // Zero is a value like any other here and must not be taken for a missing key, which would
    // bring back 128.
    md_volume = 0;
    SaveINI();
    std::string saved = settings();
    size_t at = saved.find("RandomizeQue=196609");
    ASSERT_NE(at, std::string::npos);
    // The text found is 19 characters long. 196609 is 0x30001, so the low 16 bits that come back
    // are 1, and the expected text is changed to match before the restart.
    saved.replace(at, 19, "RandomizeQue=1");

    restart();
    EXPECT_EQ(settings(), saved);
    FormatDrvCmds();
    EXPECT_STREQ(szDrvCmds, "device=2,share=Y,buffer=16");
}

TEST_F(Profile, ClearedMixerLosesItsKey)
{
    qxtest::WriteFile(ini(), "[Quavix]\nExtMixer=\"/usr/bin/mixer\"\nExtMixerTask=\"Mixer\"\n");
    LoadINI();
    ASSERT_EQ(str(GenOptions.ExtMixer), "/usr/bin/mixer");
    // Null and the empty string part ways in the file: null removes the key, while "" is written
    // as an empty value. Both come back as null.
    setText(&GenOptions.ExtMixer, nullptr);
    setText(&GenOptions.ExtMixerTask, "");
    SaveINI();
    const std::string text = qxtest::ReadFile(ini());
    EXPECT_EQ(text.find("ExtMixer="), std::string::npos);
    EXPECT_NE(text.find("ExtMixerTask=\"\"\n"), std::string::npos);
    restart();
    EXPECT_EQ(GenOptions.ExtMixer, nullptr);
    EXPECT_EQ(GenOptions.ExtMixerTask, nullptr);
}

TEST_F(Profile, LongAndEmptyStringsAreCutOrIgnored)
{
    qxtest::WriteFile(ini(), "[Quavix]\nExtMixer=\"" + std::string(600, 'm') + "\"\nDefaultPath=\"\"\n");
    LoadINI();
    // Cut to 499 characters, while an empty path counts as not set and falls back to the home
    // directory.
    EXPECT_EQ(str(GenOptions.ExtMixer), std::string(499, 'm'));
    EXPECT_EQ(str(GenOptions.DefaultPath), home.string());
}

TEST_F(Profile, DefaultPathIsTheHomeDirectory)
{
    struct Case {
        std::string home;
        std::string expect;
    };
    // A slash at the end is dropped unless it is the whole path. The last home has 601 characters
    // and is replaced by the root, not cut, since a cut path would name some other folder.
    const Case cases[] = {
        {"/home/someone/", "/home/someone"},
        {"/", "/"},
        {"/" + std::string(600, 'h'), "/"},  // too long for the profile's strings
    };
    for (const Case &c : cases) {
        setenv("HOME", c.home.c_str(), 1);
        // Called directly, so no profile is opened here and only the defaults are looked at.
        SetDefaultOptions();
        EXPECT_EQ(str(GenOptions.DefaultPath), c.expect);
    }
}

TEST(DrvCmds, FormatsDeviceShareAndBuffer)
{
    struct Case {
        SHORT device;
        LONG share;
        SHORT buffer;
        const char *expect;
    };
    // Any share value other than 0 gives Y, also 7 and -1. The last case has the longest numbers a
    // SHORT can print, and so the longest text.
    const Case cases[] = {
        {0, 0, 13, "device=0,share=N,buffer=13"},
        {2, 1, 16, "device=2,share=Y,buffer=16"},
        {1, 7, 15, "device=1,share=Y,buffer=15"},
        {-32768, -1, -32768, "device=-32768,share=Y,buffer=-32768"},
    };
    for (const Case &c : cases) {
        GenOptions.OS2Device = c.device;
        GenOptions.ShareDevice = c.share;
        GenOptions.BuffSize = c.buffer;
        FormatDrvCmds();
        EXPECT_STREQ(szDrvCmds, c.expect);
    }
}

// The profile cannot be opened: a box, the defaults, and no writes all run.
TEST_F(Profile, UnreadableProfileRunsOnDefaultsAndNeverWrites)
{
    // A directory in the profile's place makes the open fail whatever the rights of the user
    // running the test.
    fs::create_directory(ini());
    LoadINI();
    ASSERT_EQ(qxtest::boxes.size(), 1u);
    const qxtest::Box &box = qxtest::boxes[0];
    EXPECT_EQ(box.text, "Error Opening INI file. Error Code = 5");
    EXPECT_EQ(box.caption, "Quavix: Error!");
    EXPECT_EQ(box.parent, HWND_DESKTOP);
    EXPECT_EQ(box.owner, HWND_DESKTOP);
    EXPECT_EQ(box.style, MB_OK | MB_SYSTEMMODAL | MB_MOVEABLE);
    EXPECT_EQ(hINIFile, NULLHANDLE);
    EXPECT_EQ(settings(), defaults());

    // Changed so that the save would have something to write. The null handle left by the failed
    // open goes with a save that does nothing.
    GenOptions.NewAction = 2;
    SaveINI();
    EXPECT_TRUE(fs::is_empty(ini()));
    // The directory itself is the one entry, so no temporary file was left beside it either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "run"), fs::directory_iterator()), 1);
}

// A file of the profile's name that is not a profile, or a link to one, is
// reported as an unopenable profile and never written.
TEST_F(Profile, AFileThatIsNoProfileIsReportedAndKept)
{
    struct Case {
        const char *what;
        bool viaLink;
    };
    const std::string bashrc = "# ~/.bashrc\nexport PATH=$HOME/bin:$PATH\n";
    for (const Case &c : {Case{"a plain file", false}, Case{"a link to a dot file", true}}) {
        SCOPED_TRACE(c.what);
        // On a link this removes the link and not the file behind it.
        fs::remove(ini());
        qxtest::boxes.clear();
        // With a link the text lies in the home folder and only the link carries the profile's
        // name. The later read goes to the real file, so a write through the link would show.
        const fs::path file = c.viaLink ? home / ".bashrc" : ini();
        qxtest::WriteFile(file, bashrc);
        if (c.viaLink)
            fs::create_symlink(file, ini());
        LoadINI();
        ASSERT_EQ(qxtest::boxes.size(), 1u);
        EXPECT_EQ(qxtest::boxes[0].text, "Error Opening INI file. Error Code = 1105");
        EXPECT_EQ(qxtest::boxes[0].caption, "Quavix: Error!");
        EXPECT_EQ(hINIFile, NULLHANDLE);
        EXPECT_EQ(settings(), defaults());
        SaveINI();
        EXPECT_EQ(qxtest::ReadFile(file), bashrc);
        // The link must still be a link: a save that put a new file in its place would leave the
        // target unchanged and pass the check above.
        EXPECT_EQ(fs::is_symlink(ini()), c.viaLink);
    }
}

// A profile its owner made read-only is read but never written.
TEST_F(Profile, AReadOnlyProfileIsReadButNotWritten)
{
    const std::string text = "[Quavix]\nNewAction=u32:2\n";
    qxtest::WriteFile(ini(), text);
    fs::permissions(ini(), fs::perms(0444));
    LoadINI();
    EXPECT_TRUE(qxtest::boxes.empty());
    EXPECT_EQ(GenOptions.NewAction, 2u);
    // Differs from the stored 2, so a save that did go through would show in the text.
    GenOptions.NewAction = 0;
    SaveINI();
    EXPECT_EQ(qxtest::ReadFile(ini()), text);
    // The rights are checked too, as replacing the file or changing its mode for the write could
    // leave the same text with other rights.
    EXPECT_EQ(fs::status(ini()).permissions(), fs::perms(0444));
    fs::permissions(ini(), fs::perms(0644));
}

// A first start killed at any moment of its save leaves no profile but the
// empty one or the whole new one, and the next start removes what the killed
// write left beside it.
TEST_F(Profile, AKilledFirstSaveLeavesNoPartialProfile)
{
    std::string full = "[Quavix]\n";
    for (const auto &[key, value] : qxtest::DefaultProfileKeys(home.string()))
        full += key + "=" + value + "\n";
    // A child that starts for the first time and saves; the parent learns
    // when the save begins.
    auto startChild = [] {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        // The child loads, sends one byte and saves. The parent waits for that byte, so the delay
        // before the kill starts after the load has finished.
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            LoadINI();
            char c = 1;
            if (write(ready[1], &c, 1) != 1)
                _exit(2);
            SaveINI();
            // _exit ends the child without running the test program's exit handlers or flushing
            // output buffered before the fork, and it never returns into the test.
            _exit(0);
        }
        // With the parent's own copy of the write end closed, a child that dies early makes the
        // read return 0 instead of blocking it forever.
        close(ready[1]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        return pid;
    };
    auto reap = [](pid_t pid) {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return status;
    };
    auto temporaries = [this] {
        int n = 0;
        // Counts the files by the start of their name, whatever follows it.
        for (const auto &e : fs::directory_iterator(dir / "run"))
            n += e.path().filename().string().starts_with(".Quavix.ini.") ? 1 : 0;
        return n;
    };

    // How long an uninterrupted save takes here: the kills fall within it.
    auto t0 = std::chrono::steady_clock::now();
    int status = reap(startChild());
    // Covers the fork, the load and the exit as well as the save, so it is longer than the save
    // alone. Some kills therefore come after the child is done.
    auto span = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(qxtest::ReadFile(ini()), full);

    // The fixed seed repeats the same delays in every run, though where in the save a kill lands
    // still depends on the scheduling.
    std::mt19937 rng(15);
    std::uniform_int_distribution<long long> at(0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
    const int trials = 100;
    int partial = 0, killed = 0, left = 0;
    for (int i = 0; i < trials; i++) {
        // Without the old profile each trial is a first start again.
        fs::remove(ini());
        pid_t pid = startChild();
        std::this_thread::sleep_for(std::chrono::microseconds(at(rng)));
        // A child that has already finished is not reaped yet, so its process number cannot belong
        // to another process. Its status then shows a normal exit, and the trial is not counted as
        // killed.
        kill(pid, SIGKILL);
        status = reap(pid);
        killed += WIFSIGNALED(status) ? 1 : 0;
        std::string text = qxtest::ReadFile(ini());
        // Empty is what the load left and full is the finished save. Anything else counts as a
        // partial profile.
        partial += text != "" && text != full ? 1 : 0;
        left += temporaries() != 0 ? 1 : 0;
    }
    // How many kills hit the save varies with the machine, so these counts are printed, and only
    // the partial profiles decide the result.
    std::printf("%d of %d trials killed during the save, %d partial profiles, %d left temporary files\n", killed,
                trials, partial, left);
    EXPECT_EQ(partial, 0) << "of " << trials << " trials";

    // The load runs in the test process itself this time and has to clear away what the last
    // killed child may have left.
    LoadINI();
    EXPECT_TRUE(qxtest::boxes.empty());
    EXPECT_EQ(temporaries(), 0);
}

}  // namespace
