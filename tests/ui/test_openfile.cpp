// File selection through the real main window: what the dialog is asked,
// where it opens, how every pick is queued (modules and song lists, in list
// order), and what DefaultPath and the profile keep.
#include "mainwnd_fixture.h"

#include <filesystem>

#include "filedlg_hook.h"
#include "modgen.h"
#include "msglog.h"
#include "queueview.h"
#include "songlist.h"
#include "testdir.h"
#include "winloop.h"

namespace fs = std::filesystem;

namespace {

const char kMask[] =
    "*.LST;*.669;*.AMF;*.DSM;*.FAR;*.GDM;*.IMF;*.IT;*.MED;*.MOD;*.MTM;*.S3M;*.STM;*.STX;*.ULT;*.UNI;*.XM;";

std::string Home()
{
    char sz[CCHMAXPATH];
    return DosQueryHomeDir(sz, sizeof sz) == NO_ERROR ? sz : "";
}

std::vector<std::string> QueuePaths()
{
    std::vector<std::string> v;
    for (PSONGNODE p = rootSong; p; p = p->next)
        v.push_back(StoredPath(p->pszFile));
    return v;
}

class OpenFileTest : public mw::MainWindow {
protected:
    void SetUp() override
    {
        oldCwd = fs::current_path();
        mw::MainWindow::SetUp();
        dir = fs::canonical(qxtest::TestCaseDir()).string();
        fs::create_directories(dir + "/mods");
        Open();
    }
    void TearDown() override
    {
        // The profile is opened in the current directory at every set-up.
        fs::current_path(oldCwd);
        hwndQueView = 0;
        mw::MainWindow::TearDown();
    }
    void SetDefaultPath(const std::string &path)
    {
        free(GenOptions.DefaultPath);
        GenOptions.DefaultPath = strdup(path.c_str());
    }
    // The main window's Open button.
    void PressOpen()
    {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_OPEN), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        qxt::pumpIdle();
    }
    std::string Profile() const { return qxtest::ReadFile(mw::TestDir() + "/Quavix.ini"); }

    std::string dir;
    fs::path oldCwd;
    qxt::FileDialogScript dialogs;
};

// The Open button asks for one file when a pick replaces the queue, for
// several otherwise, and plays the module picked.
TEST_F(OpenFileTest, OpenButtonAsksForModulesAndSongLists)
{
    const std::string song = modgen::writeSong(dir + "/mods", "tune.xm", "Tune", 30);
    SetDefaultPath(dir + "/mods");
    struct Case {
        LONG action;
        ULONG flags;
    };
    for (const Case &c : {Case{0, 0x101u}, Case{1, 0x501u}, Case{2, 0x501u}}) {
        SCOPED_TRACE(c.action);
        GenOptions.NewAction = c.action;
        dialogs.seen.clear();
        dialogs.cancel();
        PressOpen();
        ASSERT_EQ(dialogs.seen.size(), 1u);
        const qxt::FileDlgSeen &s = dialogs.seen[0];
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.title, "Select a song");
        EXPECT_EQ(s.fullFile, kMask);
        EXPECT_EQ(s.okButton, "");
        EXPECT_EQ(s.owner, hwnd);
        EXPECT_EQ(s.parent, HWND_DESKTOP);
        EXPECT_EQ(s.folder, dir + "/mods");
    }

    GenOptions.NewAction = 0;
    dialogs.pick({"tune.xm"});
    PressOpen();
    EXPECT_EQ(QueuePaths(), std::vector<std::string>{song});
    EXPECT_TRUE(qxt::pumpUntil([] { return Player_Active() && Player_GetModule(); })) << "the pick did not play";
    EXPECT_TRUE(boxes.empty());
}

// Each pick is one queue command or one song list load, in the dialog's
// order; DefaultPath becomes the folder of the first and is saved.
TEST_F(OpenFileTest, PicksAreQueuedInListOrder)
{
    GenOptions.AutoPlay = 0;
    GenOptions.NewAction = 1;
    SetDefaultPath(dir);
    qxtest::WriteFile(dir + "/mods/first.lst", "/l/one.xm\r\n/l/two.it\r\n");
    qxtest::WriteFile(dir + "/mods/second.Acl", "/l/three.mod\n");
    dialogs.pick({dir + "/mods/a.xm", dir + "/mods/first.lst", "/elsewhere/b.MOD", dir + "/mods/second.Acl"});
    PressOpen();
    EXPECT_EQ(QueuePaths(), (std::vector<std::string>{dir + "/mods/a.xm", "/l/one.xm", "/l/two.it", "/elsewhere/b.MOD",
                                                      "/l/three.mod"}));
    EXPECT_EQ(usSongCount, 5);
    EXPECT_STREQ(GenOptions.DefaultPath, (dir + "/mods").c_str());
    // The profile stays where the program started, whatever folder the dialog was in.
    EXPECT_NE(Profile().find("DefaultPath=\"" + dir + "/mods\"\n"), std::string::npos) << Profile();
    EXPECT_EQ(fs::current_path().string(), dir);
    EXPECT_FALSE(fs::exists(dir + "/Quavix.ini"));

    // A song list always adds to the queue, also where a module would replace it.
    GenOptions.NewAction = 0;
    dialogs.pick({dir + "/mods/second.Acl"});
    PressOpen();
    EXPECT_EQ(QueuePaths().size(), 6u);
    EXPECT_EQ(QueuePaths().back(), "/l/three.mod");
    dialogs.pick({dir + "/mods/c.xm"});
    PressOpen();
    EXPECT_EQ(QueuePaths(), std::vector<std::string>{dir + "/mods/c.xm"});
    EXPECT_TRUE(boxes.empty());
}

// Cancelling changes nothing but the current directory: nothing queued, no
// profile write, DefaultPath kept.
TEST_F(OpenFileTest, CancelChangesOnlyTheFolder)
{
    GenOptions.AutoPlay = 0;
    SetDefaultPath(dir + "/mods");
    SaveINI();
    const std::string before = Profile();
    GenOptions.QueueLooping = 1;  // changed but not saved: a profile write would show it
    dialogs.cancel();
    PressOpen();
    EXPECT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(rootSong, nullptr);
    EXPECT_STREQ(GenOptions.DefaultPath, (dir + "/mods").c_str());
    EXPECT_EQ(Profile(), before);
    EXPECT_EQ(fs::current_path().string(), dir + "/mods");
}

// The dialog opens in DefaultPath, or in the home folder when that is gone;
// a pick in the root keeps "/" as the folder.
TEST_F(OpenFileTest, FolderComesFromDefaultPathAndThePick)
{
    GenOptions.AutoPlay = 0;
    struct Case {
        std::string defaultPath;
        std::string opensIn;
        std::string pick;
        std::string remembered;
    };
    const std::vector<Case> cases = {
        {dir + "/mods", dir + "/mods", dir + "/a.xm", dir},
        {dir, dir, "/a.mod", "/"},
        {"/", "/", dir + "/mods/b.xm", dir + "/mods"},
        {dir + "/missing", Home(), dir + "/mods/c.xm", dir + "/mods"},
        {"", Home(), dir + "/mods/d.xm", dir + "/mods"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.defaultPath);
        SetDefaultPath(c.defaultPath);
        dialogs.seen.clear();
        dialogs.pick({c.pick});
        PressOpen();
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].folder, c.opensIn);
        EXPECT_STREQ(GenOptions.DefaultPath, c.remembered.c_str());
        EXPECT_EQ(QueuePaths().back(), c.pick);
    }
}

// Several files inserted after one reference entry end up in the reverse
// order of the list: after the current entry for QC_ADDFILE with NewAction 2,
// after the queue view's cursor entry for QC_INSERTFILE.
TEST_F(OpenFileTest, InsertedPicksComeInReverseOrder)
{
    GenOptions.AutoPlay = 0;
    GenOptions.NewAction = 1;
    for (const char *p : {"/q/first.xm", "/q/second.xm", "/q/third.xm"}) {
        std::string stored = StoredName(p);
        Cmd(QC_ADDFILE, MPFROMP(stored.c_str()));
    }
    ASSERT_EQ(curSong, rootSong);
    GenOptions.NewAction = 2;
    dialogs.pick({"/p/a.xm", "/p/b.xm", "/p/c.xm"});
    PressOpen();
    EXPECT_EQ(QueuePaths(), (std::vector<std::string>{"/q/first.xm", "/p/c.xm", "/p/b.xm", "/p/a.xm", "/q/second.xm",
                                                      "/q/third.xm"}));

    // From the queue view: its frame owns the dialog, the main window gets
    // the commands, and the cursor entry is the reference.
    qxt::MsgLog viewLog;
    PSONGNODE cursor = SLLast();
    HWND frame = qxt::createRecorder(viewLog, HWND_DESKTOP, 0, 0, 10, 10, 0, 2, 0,
                                     [cursor](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *result) {
                                         *result = msg == QVM_QUERYCURSOR ? MRFROMP(cursor) : MRVOID;
                                         return msg == QVM_QUERYCURSOR || msg == QVM_ADDSONG;
                                     });
    hwndQueView = frame;
    dialogs.seen.clear();
    dialogs.pick({"/v/x.xm", "/v/y.xm"});
    OpenFile(frame, QC_INSERTFILE);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].owner, frame);
    EXPECT_EQ(QueuePaths().back(), "/v/x.xm");
    EXPECT_EQ(QueuePaths()[QueuePaths().size() - 2], "/v/y.xm");
    EXPECT_EQ(viewLog.count(QVM_QUERYCURSOR), 2u);
    EXPECT_EQ(usSongCount, 8);
    hwndQueView = 0;
    WinDestroyWindow(frame);
}

// Appending from another owner: a file that fails to load is reported by a
// box of the main window, not of the dialog's owner.
TEST_F(OpenFileTest, CommandsGoToTheMainWindowWhateverOwnsTheDialog)
{
    qxt::MsgLog otherLog;
    HWND other = qxt::createRecorder(otherLog, HWND_DESKTOP, 0, 0, 10, 10, 0, 3);
    const std::string broken = dir + "/mods/broken.xm";
    qxtest::WriteFile(broken, "not a module");
    dialogs.pick({broken});
    OpenFile(other, QC_APPENDFILE);
    EXPECT_EQ(QueuePaths(), std::vector<std::string>{broken});
    ASSERT_TRUE(qxt::pumpUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, "Error Loading Module.\n(broken.xm)");
    EXPECT_EQ(boxes[0].owner, hwnd);
    WinDestroyWindow(other);
}

}  // namespace
