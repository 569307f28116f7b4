// Running the settings notebook from the real main window for its tests.
#include "notebook_fixture.h"

#include <deque>

#include "keyboard.h"
#include "mouse.h"
#include "testdir.h"
#include "winloop.h"

namespace nb {

namespace {

// Carries no parameters: the handler takes its work from the front of gScripts.
#define TRM_RUN (WM_USER + 77)

// An empty ready means the script runs at its first message. tries counts the messages that found
// it not ready.
struct Script {
    std::function<bool()> ready;
    std::function<void()> run;
    int tries = 0;
};
// First in, first out, with one TRM_RUN posted for each entry; a repost for an entry that is not
// ready replaces the message just consumed, so the two stay in step.
std::deque<Script> gScripts;
HWND hwndRunner = 0;

// Runs the next script each time it is posted, inside whichever loop
// dispatches it; one that is not ready yet is posted again, behind what the
// queue holds, a bounded number of times.
MRESULT fnRunner(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == TRM_RUN && !gScripts.empty()) {
        // The bound keeps a condition that never holds from spinning for ever: the first 99999
        // failed looks post again, the 100000th falls through, fails the expectation below and
        // still runs the script.
        if (gScripts.front().ready && !gScripts.front().ready() && ++gScripts.front().tries < 100000) {
            WinPostMsg(hwnd, TRM_RUN, MPVOID, MPVOID);
            return 0;
        }
        // Taken off the queue before it runs, because a script may call Later and open a modal
        // loop of its own. That loop dispatches the next TRM_RUN here while this call is still
        // active, and must find the next script at the front.
        Script script = std::move(gScripts.front());
        gScripts.pop_front();
        // Asks ready() a second time, so a condition must bear being called repeatedly.
        EXPECT_TRUE(!script.ready || script.ready()) << "what the script waited for did not come";
        script.run();
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void Notebook::SetUpTestSuite()
{
    mw::MainWindow::SetUpTestSuite();
    WinRegisterClass(hab, "QXTestRunner", fnRunner, 0, 0);
}

void Notebook::TearDown()
{
    // A notebook left by a failed test goes before the base class takes the main window down.
    if (hwndNoteBook)
        WinDestroyWindow(hwndNoteBook);
    mw::MainWindow::TearDown();
}

void Notebook::Later(std::function<void()> script, std::function<bool()> ready)
{
    if (!hwndRunner)
        hwndRunner =
            WinCreateWindow(HWND_DESKTOP, "QXTestRunner", nullptr, 0, 0, 0, 1, 1, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_TRUE(hwndRunner);
    // Queued before the message is posted; the script runs when some loop dispatches it, not in
    // this call.
    gScripts.push_back(Script{std::move(ready), std::move(script)});
    WinPostMsg(hwndRunner, TRM_RUN, MPVOID, MPVOID);
}

void Notebook::RunSettings(const std::function<void()> &script)
{
    // The script has to be queued before the command is sent, since that send returns only when
    // the notebook's modal loop has ended.
    Later([this, script] {
        EXPECT_TRUE(qxt::pumpUntil([] { return hwndNoteBook && WinIsWindowVisible(hwndNoteBook); }))
            << "the notebook did not show";
        qxt::pumpIdle();
        if (hwndNoteBook)
            script();
        // Dismissed, it goes once this returns to its modal loop.
        if (hwndNoteBook && WinIsWindowVisible(hwndNoteBook)) {
            ADD_FAILURE() << "the script left the notebook open";
            WinSendMsg(hwndNoteBook, WM_COMMAND, MPFROMSHORT(IDC_SETTINGS_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        }
    });
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_SETTINGS), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    EXPECT_EQ(hwndNoteBook, 0u);
    EXPECT_TRUE(gScripts.empty());
    // Scripts left over would otherwise run in the next test, out of step with its messages.
    gScripts.clear();
    qxt::pumpIdle();
}

HWND Notebook::Book() const { return WinWindowFromID(hwndNoteBook, IDC_SETTINGS_BOOK); }

HWND Notebook::Page(int index) const
{
    ULONG ulPage = LONGFROMMR(WinSendMsg(Book(), BKM_QUERYPAGEID, MPVOID, MPFROM2SHORT(BKA_FIRST, 0)));
    // A page id of 0, past the last page, ends the walk early.
    for (int i = 0; i < index && ulPage; ++i)
        ulPage = LONGFROMMR(WinSendMsg(Book(), BKM_QUERYPAGEID, MPFROMLONG(ulPage), MPFROM2SHORT(BKA_NEXT, 0)));
    return HWNDFROMMP(WinSendMsg(Book(), BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(ulPage), MPVOID));
}

void Notebook::TurnTo(int page)
{
    ULONG ulPage = LONGFROMMR(WinSendMsg(Book(), BKM_QUERYPAGEID, MPVOID, MPFROM2SHORT(BKA_FIRST, 0)));
    for (int i = 0; i < page && ulPage; ++i)
        ulPage = LONGFROMMR(WinSendMsg(Book(), BKM_QUERYPAGEID, MPFROMLONG(ulPage), MPFROM2SHORT(BKA_NEXT, 0)));
    WinSendMsg(Book(), BKM_TURNTOPAGE, MPFROMLONG(ulPage), MPVOID);
    qxt::pumpIdle();
}

// The point is relative to the control: one of 80 by 24 is clicked at (40, 12). A failed assertion
// leaves this method, not the calling script.
void Notebook::Click(HWND hwndCtl)
{
    ASSERT_TRUE(hwndCtl);
    ASSERT_TRUE(WinIsWindowVisible(hwndCtl));
    RECTL rcl{};
    WinQueryWindowRect(hwndCtl, &rcl);
    qxt::Mouse mouse;
    EXPECT_TRUE(mouse.click(hwndCtl, rcl.xRight / 2, rcl.yTop / 2));
    qxt::pumpIdle();
}

void Notebook::ClickOk() { Click(WinWindowFromID(hwndNoteBook, IDC_SETTINGS_OK)); }

void Notebook::Key(HWND hwndCtl, int key)
{
    ASSERT_TRUE(hwndCtl);
    WinSetFocus(HWND_DESKTOP, hwndCtl);
    qxt::pumpIdle();
    qxt::Key k;
    k.key = key;
    EXPECT_TRUE(qxt::typeKey(k));
    qxt::pumpIdle();
}

BOOL Notebook::Checked(int page, ULONG id) const
{
    // Unchecked (0) and indeterminate (2) both give FALSE.
    return SHORT1FROMMR(WinSendMsg(Ctl(page, id), BM_QUERYCHECK, MPVOID, MPVOID)) == 1;
}

LONG Notebook::SpinValue(int page, ULONG id) const
{
    LONG l = -1;
    if (!WinSendMsg(Ctl(page, id), SPBM_QUERYVALUE, MPFROMP(&l), MPFROM2SHORT(0, SPBQ_DONOTUPDATE)))
        return -1;
    return l;
}

LONG Notebook::Selected(int page, ULONG id) const
{
    // The cast restores the sign: a reply of 0xFFFF for no selection becomes -1, not 65535.
    return static_cast<SHORT>(SHORT1FROMMR(
        WinSendMsg(Ctl(page, id), LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID)));
}

LONG Notebook::ItemCount(int page, ULONG id) const
{
    return LONGFROMMR(WinSendMsg(Ctl(page, id), LM_QUERYITEMCOUNT, MPVOID, MPVOID));
}

std::string Notebook::ItemText(int page, ULONG id, LONG index) const
{
    char sz[100] = "";
    WinSendMsg(Ctl(page, id), LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), sizeof sz), MPFROMP(sz));
    return sz;
}

std::string Notebook::Text(int page, ULONG id) const
{
    char sz[600] = "";
    WinQueryDlgItemText(Page(page), id, sizeof sz, sz);
    return sz;
}

// Presses Up until the starting value comes back, so three texts give 3 and the control ends where
// it began. Gives -1 when 20 presses do not bring it back.
int Notebook::CycleLength(int page, ULONG id)
{
    const LONG lStart = SpinValue(page, id);
    if (lStart < 0)
        return 0;
    for (int n = 1; n <= 20; ++n) {
        Key(Ctl(page, id), Qt::Key_Up);
        if (SpinValue(page, id) == lStart)
            return n;
    }
    return -1;
}

// Scans the file line by line and looks for the key in the [Quavix] section alone; of repeated
// keys the last one counts. The "=" is part of the comparison, so "ExtMixer" does not match
// "ExtMixerTask=".
std::string Notebook::ProfileValue(const std::string &key)
{
    const std::string text = qxtest::ReadFile(ProfilePath());
    std::string value = "(none)";
    bool fInApp = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line[0] == '[')
            fInApp = line == "[Quavix]";
        else if (fInApp && line.compare(0, key.size() + 1, key + "=") == 0)
            value = line.substr(key.size() + 1);
    }
    return value;
}

}  // namespace nb
