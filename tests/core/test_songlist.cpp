// Song list files on real files: which names are lists, what a list queues
// (through the queue commands), what saving writes and how a failed save
// leaves the old file and tells the user.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "filedlg_hook.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "modgen.h"
#include "msgbox_hook.h"
#include "msglog.h"
#include "pm.h"
#include "queue.h"
#include "songlist.h"
#include "storedname.h"
#include "testdir.h"

namespace fs = std::filesystem;
using qxtest::ListDir;
using qxtest::ReadFile;
using qxtest::WriteFile;

namespace {

// The bytes of a literal, zero bytes within it included.
template <size_t N>
std::string Bytes(const char (&a)[N])
{
    // N counts the literal's closing zero, so N - 1 drops that one and keeps the zeros inside.
    // Built from the pointer alone, the string would stop at the first zero, and the case
    // "/m/b\0.mod" would turn into a file that ends in "/m/b".
    return std::string(a, N - 1);
}

// Walks the real list from rootSong and strips the stored-name mark, so the result compares
// directly with the plain paths written in a list file.
std::vector<std::string> QueuePaths()
{
    std::vector<std::string> v;
    for (PSONGNODE p = rootSong; p; p = p->next)
        v.push_back(StoredPath(p->pszFile));
    return v;
}

class SongList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        // The class has to be registered before SetUp creates a window of it; once for the whole
        // suite is enough.
        WinRegisterClass(hab, "QXListMain", WinDefWindowProc, 0, 0);
    }
    static void TearDownTestSuite()
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    void SetUp() override
    {
        dir = qxtest::TestCaseDir();
        // Some tests change into their own folder to use relative names. TearDown goes back to
        // this one so that the next test does not start in the wrong place.
        oldCwd = fs::current_path();
        hwnd = WinCreateWindow(HWND_DESKTOP, "QXListMain", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
        // The defaults go in before AutoPlay is turned off, since set afterwards they could turn
        // it on again.
        SetDefaultOptions();
        // Nothing plays: the lists name files that need not exist.
        GenOptions.AutoPlay = 0;
        boxes.clear();
        qxt::answerMessageBoxes([this](const qxt::BoxSeen &b) {
            boxes.push_back(b);
            return ULONG(MBID_OK);
        });
    }
    void TearDown() override
    {
        // QC_STOP takes a playing queue to stopped and a stopped one to empty, and does nothing to
        // an empty one. Two of them therefore empty the queue from whichever state the test left.
        HandleCmd(hwnd, MPVOID, QC_STOP);
        HandleCmd(hwnd, MPVOID, QC_STOP);
        if (hwndQueView)
            WinDestroyWindow(hwndQueView);
        hwndQueView = 0;
        WinDestroyWindow(hwnd);
        // The handler captures this fixture, so it has to be taken out before the fixture object
        // goes away.
        qxt::answerMessageBoxes(nullptr);
        fs::current_path(oldCwd);
    }
    // Writes a song list and loads it.
    void Load(const std::string &bytes, const std::string &name = "songs.lst")
    {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(WriteFile(path, bytes));
        LoadLST(hwnd, StoredName(path).c_str(), QC_ADDFILE);
    }
    // Goes through the append command and not SLAppend, so that the count, the selection and the
    // play state follow the list. The temporary stored name lives until HandleCmd returns.
    void Queue(const std::vector<std::string> &paths)
    {
        for (const std::string &p : paths)
            HandleCmd(hwnd, MPFROMP(StoredName(p).c_str()), QC_APPENDFILE);
    }

    static HAB hab;
    static HMQ hmq;
    std::string dir;
    fs::path oldCwd;
    HWND hwnd = 0;
    std::vector<qxt::BoxSeen> boxes;
};
HAB SongList::hab = 0;
HMQ SongList::hmq = 0;

// The ending decides, in upper or lower case, and its dot is part of it: "LST" and "mylistlst" are
// no lists, while a bare ".acl" is one. An ending further inside, as in "list.lst.xm", or a folder
// named lst does not count.
TEST_F(SongList, NamesEndingInLstOrAclAreLists)
{
    struct Case {
        const char *name;
        BOOL list;
    };
    const Case cases[] = {
        {"MYLIST.LST", TRUE},
        {"mylist.Lst", TRUE},
        {"TUNES.ACL", TRUE},
        {"\"/mods/a.lSt", TRUE},
        {".acl", TRUE},
        {"SONG.XM", FALSE},
        {"LST", FALSE},
        {"", FALSE},
        {"list.lst.xm", FALSE},
        {"mylistlst", FALSE},
        {"\"/mods/lst/a.mod", FALSE},
        {"a.ls", FALSE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isSongList(c.name), c.list) << c.name;
}

// Every line that is a path is queued whole, in file order; the first line
// that is not ends the reading, and nothing after it is queued.
TEST_F(SongList, LoadQueuesThePathLines)
{
    // Lengths on both sides of the limit: pathOfLongest is a slash and CCHMAXPATH - 2 letters, so
    // it fits a CCHMAXPATH buffer together with its closing zero. tooLong is one character longer
    // and no longer fits.
    const std::string longest(CCHMAXPATH - 1, 'x');
    const std::string pathOfLongest = "/" + longest.substr(1);
    const std::string tooLong = "/" + std::string(CCHMAXPATH - 1, 'y');
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> queued;
    };
    // A leading slash is what makes a line a path, so relative and drive paths end the reading
    // like an empty line does. A CR belongs to the line end just before the LF; elsewhere it stays
    // in the path, as trailing blanks do.
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"three CR LF lines", "/m/a.xm\r\n/m/b.mod\r\n/m/c.it\r\n", {"/m/a.xm", "/m/b.mod", "/m/c.it"}},
        {"LF lines", "/m/a.xm\n/m/b.mod\n/m/c.it\n", {"/m/a.xm", "/m/b.mod", "/m/c.it"}},
        {"last line without a line end", "/m/a.xm\r\n/m/b.mod\r\n/m/c.it", {"/m/a.xm", "/m/b.mod", "/m/c.it"}},
        {"an empty second line", "/m/a.xm\r\n\r\n/m/c.it\r\n", {"/m/a.xm"}},
        {"a relative path", "/m/a.xm\r\nb.mod\r\n/m/c.it\r\n", {"/m/a.xm"}},
        {"a drive path", "C:\\MODS\\A.XM\r\n/m/b.mod\r\n", {}},
        {"blanks are part of the path", "/m/a b.xm \r\n", {"/m/a b.xm "}},
        {"a lone CR in the path", "/m/a\r.xm\n", {"/m/a\r.xm"}},
        {"the longest path", pathOfLongest + "\r\n/m/b.mod\r\n", {pathOfLongest, "/m/b.mod"}},
        {"an over-long line", "/m/a.xm\r\n" + tooLong + "\r\n/m/c.it\r\n", {"/m/a.xm"}},
        {"an over-long last line", "/m/a.xm\n" + tooLong, {"/m/a.xm"}},
        {"a zero byte in a line", Bytes("/m/a.xm\r\n/m/b\0.mod\r\n/m/c.it\r\n"), {"/m/a.xm"}},
        {"binary data",
         Bytes("\x7f"
               "ELF\x02\x01\x01\0\0\0/m/a.xm\n"),
         {}},
        {"binary data after a slash", Bytes("/\0\x01\x02\xff\n/m/a.xm\n"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One stop is enough here: with AutoPlay off the previous case left the queue stopped or
        // empty, never playing.
        HandleCmd(hwnd, MPVOID, QC_STOP);
        Load(c.bytes);
        EXPECT_EQ(QueuePaths(), c.queued);
        // The counter is kept apart from the list itself, so both are compared.
        EXPECT_EQ(usSongCount, c.queued.size());
    }
    EXPECT_TRUE(boxes.empty());
}

// A module picked by mistake, a folder, a file that is not there: nothing
// is queued and nothing is said.
TEST_F(SongList, LoadOfWhatIsNoListQueuesNothing)
{
    // The name ends in .lst, so isSongList would accept it and the content has to decide. An XM
    // file opens with the text "Extended Module:" and not with a slash, so its first line is
    // already no path.
    modgen::ModuleDesc tune;
    tune.songName = "not a list";
    const std::string module = modgen::writeFile(dir, "module.lst", modgen::build(modgen::Format::XM, tune));
    fs::create_directory(dir + "/folder.lst");
    // The folder is a failure of its own: on Linux it can be opened for reading and fails at the
    // first read, while the missing file fails at the open.
    for (const std::string &path : {module, dir + "/folder.lst", dir + "/missing.lst"}) {
        SCOPED_TRACE(path);
        LoadLST(hwnd, StoredName(path).c_str(), QC_ADDFILE);
        EXPECT_EQ(rootSong, nullptr);
        EXPECT_EQ(usSongCount, 0);
    }
    EXPECT_TRUE(boxes.empty());
}

// Lists always add to the queue: appended, also when NewAction replaces the
// queue, and inserted after the queue view's cursor entry when NewAction is 2.
TEST_F(SongList, LoadAddsByNewAction)
{
    const std::string list = "/m/a.xm\r\n/m/b.xm\r\n/m/c.xm\r\n";
    // A single file added to a stopped queue under NewAction 0 replaces the queue. If the lines of
    // a list did the same, just the last one, c.xm, would be left; here 0 and 1 must give the same
    // five entries.
    for (LONG action : {0, 1}) {
        SCOPED_TRACE(action);
        HandleCmd(hwnd, MPVOID, QC_STOP);
        GenOptions.NewAction = action;
        Queue({"/m/first.xm", "/m/second.xm"});
        Load(list);
        EXPECT_EQ(QueuePaths(),
                  (std::vector<std::string>{"/m/first.xm", "/m/second.xm", "/m/a.xm", "/m/b.xm", "/m/c.xm"}));
    }

    HandleCmd(hwnd, MPVOID, QC_STOP);
    GenOptions.NewAction = 1;
    Queue({"/m/first.xm", "/m/second.xm"});
    qxt::MsgLog view;
    // Acts as the open queue view and reports the first entry as its cursor whenever it is asked.
    // It is created after the two appends, so the log holds what the loading sends.
    hwndQueView = qxt::createRecorder(view, HWND_DESKTOP, 0, 0, 10, 10, 0, 2, 0,
                                      [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *result) {
                                          *result = msg == QVM_QUERYCURSOR ? MRFROMP(rootSong) : MRVOID;
                                          return msg == QVM_QUERYCURSOR || msg == QVM_ADDSONG;
                                      });
    GenOptions.NewAction = 2;
    Load(list);
    // The cursor stays on first.xm, and each line goes right behind it: first a second, then first
    // b a second, then first c b a second. That is why the list comes out reversed.
    EXPECT_EQ(QueuePaths(), (std::vector<std::string>{"/m/first.xm", "/m/c.xm", "/m/b.xm", "/m/a.xm", "/m/second.xm"}));
    // Three lines, three questions: the cursor is asked for anew for each line.
    EXPECT_EQ(view.count(QVM_QUERYCURSOR), 3u);
    EXPECT_EQ(usSongCount, 5);
}

// Into an empty queue, the first line goes through the queue's add rules:
// it becomes the selection, numbered 1.
TEST_F(SongList, LoadIntoAnEmptyQueueSelectsTheFirstLine)
{
    Load("/m/a.xm\r\n/m/b.xm\r\n");
    ASSERT_NE(curSong, nullptr);
    EXPECT_STREQ(StoredPath(curSong->pszFile), "/m/a.xm");
    EXPECT_EQ(usSongNum, 1);
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
}

TEST_F(SongList, SaveWritesEveryPathThenLoadsBack)
{
    // A blank, a two-byte UTF-8 letter and a path with an empty file name: saving must copy the
    // bytes as they are and not check that the files exist.
    const std::vector<std::string> paths = {"/m/one.xm", "/home/u/My Mods/t\xc3\xa9te.mod", "/m/"};
    Queue(paths);
    qxt::FileDialogScript dialogs;
    dialogs.pick({dir + "/saved.lst"});
    SaveLST(hwnd, rootSong);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    // A reference into the dialog log, to be used before the second save below adds another entry,
    // which may move this one.
    const qxt::FileDlgSeen &asked = dialogs.seen[0];
    EXPECT_EQ(asked.title, "Song List file to save...");
    EXPECT_EQ(asked.flags, FDS_SAVEAS_DIALOG | FDS_CENTER);
    EXPECT_EQ(asked.fullFile, "UNNAMED.LST");
    EXPECT_EQ(asked.owner, hwnd);
    EXPECT_EQ(asked.parent, HWND_DESKTOP);
    EXPECT_EQ(ReadFile(dir + "/saved.lst"), "/m/one.xm\r\n/home/u/My Mods/t\xc3\xa9te.mod\r\n/m/\r\n");
    // A single name in the folder shows that saving leaves no helper file behind.
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"saved.lst"});

    // With NewAction 1 the reloaded lines go behind the three already queued, which gives the same
    // three paths twice.
    GenOptions.NewAction = 1;
    LoadLST(hwnd, StoredName(dir + "/saved.lst").c_str(), QC_ADDFILE);
    std::vector<std::string> twice = paths;
    twice.insert(twice.end(), paths.begin(), paths.end());
    EXPECT_EQ(QueuePaths(), twice);

    // From an entry on, as the caller asks; an existing file is replaced.
    dialogs.pick({dir + "/saved.lst"});
    // Starts at the third of six entries, so four lines are written. The three lines of the first
    // save must be gone, not continued.
    SaveLST(hwnd, rootSong->next->next);
    EXPECT_EQ(ReadFile(dir + "/saved.lst"), "/m/\r\n/m/one.xm\r\n/home/u/My Mods/t\xc3\xa9te.mod\r\n/m/\r\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SongList, SaveOfAnEmptyQueueMakesAnEmptyFile)
{
    qxt::FileDialogScript dialogs;
    // A relative name, which is resolved against the current folder; hence the change of folder
    // before the save.
    dialogs.pick({"empty.lst"});
    fs::current_path(dir);
    SaveLST(hwnd, rootSong);
    ASSERT_TRUE(fs::exists(dir + "/empty.lst"));
    EXPECT_EQ(fs::file_size(dir + "/empty.lst"), 0u);
}

TEST_F(SongList, CancelledSaveWritesNothing)
{
    Queue({"/m/a.xm"});
    // This is the name the dialog proposes, placed in the current folder. A save that overlooked
    // the cancel and used the proposal would overwrite it.
    WriteFile(dir + "/UNNAMED.LST", "old\r\n");
    fs::current_path(dir);
    qxt::FileDialogScript dialogs;
    dialogs.cancel();
    SaveLST(hwnd, rootSong);
    EXPECT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"UNNAMED.LST"});
    EXPECT_EQ(ReadFile(dir + "/UNNAMED.LST"), "old\r\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SongList, SaveThroughALinkKeepsTheLink)
{
    Queue({"/m/a.xm"});
    fs::create_directory(dir + "/real");
    WriteFile(dir + "/real/target.lst", "old\r\n");
    fs::create_symlink("real/target.lst", dir + "/link.lst");
    qxt::FileDialogScript dialogs;
    dialogs.pick({dir + "/link.lst"});
    SaveLST(hwnd, rootSong);
    // Renaming a new file onto the link's own path would replace the link with a plain file and
    // leave the old text in the target, so both are checked.
    EXPECT_TRUE(fs::is_symlink(dir + "/link.lst"));
    EXPECT_EQ(ReadFile(dir + "/real/target.lst"), "/m/a.xm\r\n");
}

// A write that cannot be completed leaves the old file as it was, leaves
// nothing beside it, and says so in a box owned by the dialog's owner.
TEST_F(SongList, FailedSaveKeepsTheOldFileAndSaysSo)
{
    // The first path has 206 characters, so the list comes to 217 bytes with its line ends. That
    // is well over the 64 bytes the full disk case allows.
    Queue({"/m/" + std::string(200, 'a') + ".xm", "/m/b.xm"});
    const std::string target = dir + "/kept.lst";
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Writing past RLIMIT_FSIZE raises this signal, which by default ends the process. When it is
    // ignored, the write fails with an error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    struct Case {
        const char *what;
        std::string pick;
        std::function<void()> breakIt, mendIt;
        const char *reason;
    };
    std::vector<Case> cases = {
        {"full disk", target,
         [&] {
             // Lowers the soft limit alone. The hard limit stays as it was, so the process may
             // raise the soft one again afterwards without being root.
             rlimit small = oldLimit;
             small.rlim_cur = 64;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &oldLimit); }, "The disk is full"},
        {"missing folder", dir + "/gone/list.lst", [] {}, [] {}, "The folder does not exist"},
    };
    // Root is not held back by folder permissions, so for root this save would succeed.
    if (geteuid() != 0)
        cases.push_back({"read-only folder", target,
                         [&] { fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec); },
                         [&] { fs::permissions(dir, fs::perms::owner_all); }, "Writing there is not allowed"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        WriteFile(target, "/old/list.xm\r\n");
        qxt::FileDialogScript dialogs;
        dialogs.pick({c.pick});
        c.breakIt();
        SaveLST(hwnd, rootSong);
        // Mended before the checks, because they read the folder and a failing ASSERT leaves the
        // test at once. The file size limit also applies to the whole process.
        c.mendIt();
        EXPECT_EQ(ReadFile(target), "/old/list.xm\r\n");
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"kept.lst"});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Quavix: Error!");
        EXPECT_EQ(boxes[0].owner, hwnd);
        // The mask keeps the button choice and leaves out the other style bits.
        EXPECT_EQ(boxes[0].style & 0x000Fu, MB_OK);
        EXPECT_EQ(boxes[0].text,
                  "Unable to save the song list\n" + c.pick + "\n" + c.reason + "; the file was left as it was.");
    }
}

}  // namespace
