// The main window's commands and gestures: delete with and without
// confirmation, files dropped on it and on its children, the popup menu.
#include "mainwnd_fixture.h"

#include <filesystem>

#include "gestures.h"
#include "mouse.h"
#include "winloop.h"

namespace {

using mw::MainWindow;

// The send returns after the window has handled the command; the pump then runs whatever that
// handling posted. The source goes into the low half of mp2, which is how the window can tell a
// menu choice from a push button.
void Command(HWND hwnd, USHORT id, USHORT source)
{
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(source, TRUE));
    qxt::pumpIdle();
}

// The fixture's SetUp records each box in boxes and answers it with OK, so the test never waits
// for a user.
TEST_F(MainWindow, DeleteWithoutAnEntrySaysSo)
{
    Open();
    Command(hwnd, ID_DELETE, CMDSRC_MENU);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "There is no file to delete!");
    EXPECT_EQ(boxes[0].title, "Quavix: Error!");
    EXPECT_EQ(boxes[0].owner, hwnd);
}

TEST_F(MainWindow, DeleteRemovesTheEntryAndTheFileOnlyWhenConfirmed)
{
    struct Case {
        LONG confirm;
        ULONG answer;
        bool deleted;
    };
    // With ConfirmDel 0 no box is expected, so that row's answer goes unused.
    const Case cases[] = {{0, MBID_OK, true}, {1, MBID_NO, false}, {1, MBID_YES, true}};
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE("ConfirmDel " + std::to_string(c.confirm) + ", answer " + std::to_string(c.answer));
        const std::string doomed = mw::MakeModule("doomed.xm", "doomed", 30);
        const std::string kept = mw::MakeModule("kept.xm", "kept", 30);
        GenOptions.ConfirmDel = c.confirm;
        // 1 appends, so the second file lines up behind the playing one instead of replacing it.
        GenOptions.NewAction = 1;
        Play(doomed);
        std::string stored = StoredName(kept);
        Cmd(QC_ADDFILE, MPFROMP(stored.c_str()));
        boxes.clear();
        // This takes the place of the fixture's handler, which would answer OK, and still records
        // the box so the checks below can read it.
        qxt::answerMessageBoxes([&](const qxt::BoxSeen &b) {
            boxes.push_back(b);
            return c.answer;
        });
        Command(hwnd, ID_DELETE, CMDSRC_MENU);
        if (c.confirm) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Delete the File!\ndoomed.xm\nAre you sure?");
            EXPECT_EQ(boxes[0].title, "Quavix: Warning!");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // The file may go a little after the command returns, hence the wait of up to 5 seconds.
        // Where it must stay, 300 ms gives a wrong deletion time to show. The result is ignored
        // because the next line checks the file itself.
        qxt::pumpUntil([&] { return !std::filesystem::exists(doomed); }, c.deleted ? 5000 : 300);
        EXPECT_EQ(std::filesystem::exists(doomed), !c.deleted);
        const std::vector<std::string> want =
            c.deleted ? std::vector<std::string>{"kept.xm"} : std::vector<std::string>{"doomed.xm", "kept.xm"};
        EXPECT_EQ(mw::QueueNames(), want);
        EXPECT_TRUE(std::filesystem::exists(kept));
        // The first stop ends the song, and the second clears the list once the player thread is
        // gone (tid 0). The window stays open across the cases, so leftovers would spoil the next
        // queue comparison.
        Cmd(QC_STOP);
        qxt::pumpUntil([] { return tid.load() == 0; });
        Cmd(QC_STOP);
        qxt::pumpIdle();
    }
}

TEST(DeleteQuestion, ALongNameIsCutAndTheQuestionKept)
{
    char sz[100];
    // 68 is the longest name that fits: 17 characters before it, 14 after it and the closing null
    // make exactly 100.
    const std::string fits(68, 'a');
    FormatDeleteQuestion(sz, sizeof(sz), fits.c_str());
    EXPECT_EQ(std::string(sz), "Delete the File!\n" + fits + "\nAre you sure?");
    const std::string tooLong(300, 'b');
    FormatDeleteQuestion(sz, sizeof(sz), tooLong.c_str());
    // A longer name gets the same 68 places, 65 for its start and 3 for the dots, so the question
    // after it survives.
    EXPECT_EQ(std::string(sz), "Delete the File!\n" + std::string(65, 'b') + "...\nAre you sure?");
}

TEST_F(MainWindow, DroppedFilesAreQueuedInOrderOnTheWindowAndOnItsChildren)
{
    // Without AutoPlay the drops just fill the queue and no song starts while it is compared.
    GenOptions.AutoPlay = 0;
    Open();
    const std::vector<std::string> three = {mw::MakeModule("one.xm", "one", 5), mw::MakeModule("two.xm", "two", 5),
                                            mw::MakeModule("three.xm", "three", 5)};
    struct Case {
        const char *where;
        HWND target;
        LONG x, y;
        LONG newAction;
        std::vector<std::string> queued;
    };
    // The table is built after Open because it holds live window handles. Positions are relative
    // to each target. In replace mode one drop of three files leaves just the first.
    const Case cases[] = {
        {"window, append", hwnd, 300, 20, 1, {"one.xm", "two.xm", "three.xm"}},
        {"window, replace", hwnd, 300, 20, 0, {"one.xm"}},
        {"info zone", Item(ID_INFOZONE), 250, 40, 1, {"one.xm", "two.xm", "three.xm"}},
        {"volume control", Item(ID_VOLUME), 50, 10, 1, {"one.xm", "two.xm", "three.xm"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // Empties the queue between cases. Otherwise the one.xm left by the replace case would
        // make four entries in the info zone case.
        Cmd(QC_STOP);
        Cmd(QC_STOP);
        GenOptions.NewAction = c.newAction;
        EXPECT_TRUE(qxt::dropFiles(c.target, c.x, c.y, three));
        EXPECT_EQ(mw::QueueNames(), c.queued);
        // Each entry is the quotation mark, the folder and the name.
        if (rootSong) {
            EXPECT_EQ(std::string(rootSong->pszFile), StoredName(three[0]));
        }
    }
}

TEST_F(MainWindow, ALongDroppedPathIsQueuedWholeAndOneTooLongForAnyFolderIsLeftOut)
{
    GenOptions.AutoPlay = 0;
    GenOptions.NewAction = 1;
    Open();
    // Names need not exist to be queued; what matters is that none is cut.
    const std::string deep = "/" + std::string(300, 'd') + "/song.xm";
    // At 5009 characters this is beyond the 4096 that Linux allows a path. It sits between two
    // good names to show that skipping it does not end the drop.
    const std::string absurd = "/" + std::string(5000, 'x') + "/song.xm";
    EXPECT_TRUE(qxt::dropFiles(hwnd, 300, 20, {deep, absurd, "/tmp/after.xm"}));
    // Must stop the test on failure, since the lines below follow rootSong and its next pointer.
    ASSERT_EQ(mw::QueueNames().size(), 2u);
    EXPECT_EQ(std::string(rootSong->pszFile), StoredName(deep));
    EXPECT_EQ(std::string(rootSong->next->pszFile), StoredName("/tmp/after.xm"));
}

TEST_F(MainWindow, ThePopupMenuComesWithTheRightButtonAndItsSongCommandsAlwaysPass)
{
    // Appending keeps the first song current, so the song number starts at 1 with a second song to
    // move on to.
    GenOptions.NewAction = 1;
    Open();
    Play(mw::MakeModule("first.xm", "first", 60));
    const std::string second = StoredName(mw::MakeModule("second.xm", "second", 60));
    Cmd(QC_ADDFILE, MPFROMP(second.c_str()));
    ASSERT_EQ(usSongNum, 1);

    // A push-button command after a hold (flag 0) is dropped; the menu's passes.
    sCtrlButtonClk = 0;
    Command(hwnd, ID_NEXT, CMDSRC_PUSHBUTTON);
    EXPECT_EQ(usSongNum, 1);

    qxt::Mouse mouse;
    // Button 2 is the right one. The flag is still 0 from above, so the menu's Next Song gets
    // through where the push button's did not.
    ASSERT_TRUE(mouse.click(hwnd, 300, 20, 2));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qxt::menuShown(hwndPopup); }));
    ASSERT_TRUE(qxt::chooseMenuItem(hwndPopup, "Next Song"));
    ASSERT_TRUE(qxt::pumpUntil([] { return usSongNum == 2; }));
    EXPECT_FALSE(qxt::menuShown(hwndPopup));

    // Over the info zone the right button opens the same menu.
    ASSERT_TRUE(mouse.click(Item(ID_INFOZONE), 100, 50, 2));
    ASSERT_TRUE(qxt::pumpUntil([&] { return qxt::menuShown(hwndPopup); }));
    ASSERT_TRUE(qxt::chooseMenuItem(hwndPopup, "Mini View"));
    // The choice may take effect after the call returns, so the height is read once the setting
    // has changed.
    ASSERT_TRUE(qxt::pumpUntil([] { return GenOptions.MiniView == 1; }));
    EXPECT_EQ(Pos(hwnd).cy, 74);
}

}  // namespace
