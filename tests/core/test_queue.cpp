// The queue list operations and what they tell an open queue view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "addresscap.h"
#include "messages.h"
#include "pm.h"
#include "queue.h"
#include "msglog.h"
#include "storedname.h"

namespace {

struct ViewMsg {
    ULONG msg;
    PSONGNODE entry;
    PSONGNODE after;
};
qxt::MsgLog viewRecords;

// What the view was told, in order.
std::vector<ViewMsg> ViewLog()
{
    std::vector<ViewMsg> v;
    for (const qxt::MsgRecord &r : viewRecords.only({QVM_ADDSONG, QVM_REMOVEALL}))
        v.push_back({r.msg, static_cast<PSONGNODE>(PVOIDFROMMP(r.mp1)), static_cast<PSONGNODE>(PVOIDFROMMP(r.mp2))});
    return v;
}

std::vector<std::string> Names()
{
    std::vector<std::string> v;
    for (PSONGNODE p = rootSong; p; p = p->next) {
        v.push_back(p->pszFile);
        if (p->next) {
            EXPECT_EQ(p->next->prev, p);
        }
    }
    return v;
}

class Queue : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
    }
    static void TearDownTestSuite()
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    void SetUp() override
    {
        hwndQueView = 0;
        SLDeleteAll();
        viewRecords.clear();
    }
    void TearDown() override
    {
        if (hwndQueView)
            WinDestroyWindow(hwndQueView);
        hwndQueView = 0;
        SLDeleteAll();
    }
    void OpenView()
    {
        hwndQueView = qxt::createRecorder(viewRecords, HWND_DESKTOP, 0, 0, 10, 10, 0, 1, 0,
                                          [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *result) {
                                              *result = 0;
                                              return msg == QVM_ADDSONG || msg == QVM_REMOVEALL;
                                          });
    }
    static HAB hab;
    static HMQ hmq;
};
HAB Queue::hab = 0;
HMQ Queue::hmq = 0;

TEST_F(Queue, AppendCopiesTheNameAndTellsTheView)
{
    OpenView();
    char buffer[64] = "\"/mods/one.xm";
    SLAppend(buffer);
    strcpy(buffer, "\"/mods/two.xm");  // a reused buffer, as drops do
    SLAppend(buffer);
    SLAppend("\"/mods/three.xm");
    SLAppend("\"/mods/four.xm");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"\"/mods/one.xm", "\"/mods/two.xm", "\"/mods/three.xm", "\"/mods/four.xm"}));
    EXPECT_EQ(SLLast()->pszFile, std::string("\"/mods/four.xm"));
    ASSERT_EQ(ViewLog().size(), 4u);
    EXPECT_EQ(ViewLog()[0].entry, rootSong);
    EXPECT_EQ(ViewLog()[0].after, nullptr);
    EXPECT_EQ(ViewLog()[3].after, nullptr);  // appends always say "at the end"
    EXPECT_EQ(rootSong->fPlayed, 0u);
    EXPECT_STREQ(rootSong->pszPlayer, "");
}

TEST_F(Queue, InsertAfterAnchorAndIntoAnEmptyQueue)
{
    OpenView();
    SLInsert("\"/a.xm", reinterpret_cast<PSONGNODE>(0x1));  // anchor ignored in an empty queue
    ASSERT_NE(rootSong, nullptr);
    EXPECT_EQ(ViewLog().back().after, nullptr);
    SLInsert("\"/c.xm", rootSong);
    PSONGNODE last = SLLast();
    EXPECT_EQ(ViewLog().back().after, rootSong);
    SLInsert("\"/b.xm", rootSong);
    SLInsert("\"/d.xm", last);  // after the last: becomes the last
    EXPECT_EQ(ViewLog().back().after, last);
    EXPECT_EQ(Names(), (std::vector<std::string>{"\"/a.xm", "\"/b.xm", "\"/c.xm", "\"/d.xm"}));
    EXPECT_EQ(SLLast()->next, nullptr);
    EXPECT_STREQ(SLLast()->pszFile, "\"/d.xm");
    // No anchor in a non-empty queue: at the end.
    SLInsert("\"/e.xm", nullptr);
    EXPECT_STREQ(SLLast()->pszFile, "\"/e.xm");
}

TEST_F(Queue, UnlinkFirstMiddleLastAndOnly)
{
    for (const char *n : {"\"/1", "\"/2", "\"/3", "\"/4"})
        SLAppend(n);
    SLUnlink(rootSong->next);  // middle
    SLUnlink(rootSong);        // first
    SLUnlink(SLLast());        // last
    EXPECT_EQ(Names(), std::vector<std::string>{"\"/3"});
    EXPECT_EQ(rootSong->prev, nullptr);
    SLUnlink(rootSong);  // only
    EXPECT_EQ(rootSong, nullptr);
    SLAppend("\"/5");  // the tail was forgotten with it
    EXPECT_EQ(Names(), std::vector<std::string>{"\"/5"});
    EXPECT_EQ(SLLast(), rootSong);
}

TEST_F(Queue, DeleteAllTellsAnOpenViewOnly)
{
    SLDeleteAll();
    EXPECT_TRUE(ViewLog().empty());  // view closed: nothing sent
    OpenView();
    SLDeleteAll();  // sent even when already empty
    ASSERT_EQ(ViewLog().size(), 1u);
    EXPECT_EQ(ViewLog()[0].msg, ULONG(QVM_REMOVEALL));
}

TEST_F(Queue, AnEntryThatFindsNoMemoryIsNotAddedAndTheCallerIsTold)
{
    if (!qxtest::kAllocationsCanFail)
        GTEST_SKIP() << "the sanitizers' allocators end the process instead of returning null";
    // A name larger than the memory left: its copy cannot be made.
    const std::string huge = "\"/" + std::string(48 << 20, 'x');
    struct Case {
        const char *what;
        std::vector<std::string> before;
        bool insert;
        bool anchorFirst;
    } cases[] = {
        {"append to an empty queue", {}, false, false},
        {"append", {"\"/a.xm", "\"/b.xm"}, false, false},
        {"insert into an empty queue", {}, true, false},
        {"insert after the first", {"\"/a.xm", "\"/b.xm"}, true, true},
        {"insert without an anchor", {"\"/a.xm"}, true, false},
    };
    OpenView();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SLDeleteAll();
        for (const std::string &n : c.before)
            ASSERT_TRUE(SLAppend(n.c_str()));
        viewRecords.clear();
        const PSONGNODE pLast = SLLast();
        BOOL fAdded = TRUE;
        {
            qxtest::AddressSpaceCap cap(8 << 20);
            ASSERT_TRUE(cap.ok());
            fAdded = c.insert ? SLInsert(huge.c_str(), c.anchorFirst ? rootSong : nullptr) : SLAppend(huge.c_str());
        }
        EXPECT_FALSE(fAdded);
        EXPECT_EQ(Names(), c.before);
        EXPECT_EQ(SLLast(), pLast);
        EXPECT_TRUE(ViewLog().empty());
        // The queue goes on as before once memory is there.
        ASSERT_TRUE(SLAppend("\"/z.xm"));
        EXPECT_STREQ(SLLast()->pszFile, "\"/z.xm");
        EXPECT_EQ(Names().size(), c.before.size() + 1);
    }
}

TEST(FNOnly, FileNamePart)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"\"/home/user/mods/song.xm", "song.xm"},
        {"/home/user/mods/", ""},
        {"\"song.xm", "\"song.xm"},
        {"", ""},
        {"/x", "x"},
    };
    for (const Case &c : cases) {
        PCSZ result = FNOnly(c.in);
        EXPECT_STREQ(result, c.out) << c.in;
        EXPECT_GE(result, c.in);  // points into the text
    }
}

// Both ways of building a stored name give the form a second copy and a drop
// send, and stripping it gives back the path; the file name part the info
// zone shows is the same for the stored name and its path.
TEST(StoredName, BuiltAndStrippedBothWays)
{
    struct Case {
        const char *path, *stored;
    } cases[] = {
        {"/home/user/mods/song.xm", "\"/home/user/mods/song.xm"},
        {"/a \"b\".mod", "\"/a \"b\".mod"},
        {"/", "\"/"},
        {"", "\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string stored = StoredName(c.path);
        EXPECT_EQ(stored, c.stored);
        char buf[64];
        strcpy(BeginStoredName(buf), c.path);
        EXPECT_STREQ(buf, c.stored);
        EXPECT_STREQ(StoredPath(stored.c_str()), c.path);
        EXPECT_EQ(StoredPath(stored.c_str()), stored.c_str() + 1);  // points into the text
        if (c.path[0] == '/') {
            EXPECT_STREQ(FNOnly(stored.c_str()), FNOnly(c.path));
        }
    }
    char empty[2] = {'x', 'x'};
    EXPECT_EQ(BeginStoredName(empty), empty + 1);
    EXPECT_EQ(empty[1], 0);  // a path composed behind the mark may be empty
}

}  // namespace
