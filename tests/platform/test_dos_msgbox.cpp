// Threads, file deletion and priorities of the control-program layer, and
// real message boxes answered by clicking their buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pm.h"
#include "winloop.h"
#include "testdir.h"

namespace fs = std::filesystem;

namespace {

std::string TempDir() { return qxtest::TempDir("dos"); }

std::atomic<TID> tidSeen{0};
std::atomic<TID> *ptidShared = nullptr;
std::atomic<bool> threadDone{false};

void ReadOwnId(PVOID)
{
    // Runs with the id already stored, however fast it starts.
    tidSeen = ptidShared->load();
    ptidShared->store(0);
    threadDone = true;
}

TEST(Dos, ThreadIdIsStoredBeforeTheThreadRuns)
{
    for (int i = 0; i < 50; i++) {
        std::atomic<TID> tid{0};
        ptidShared = &tid;
        tidSeen = 0;
        threadDone = false;
        ASSERT_EQ(DosCreateThread(&tid, ReadOwnId, nullptr, 0, 8192), NO_ERROR);
        while (!threadDone)
            DosSleep(1);
        EXPECT_NE(tidSeen.load(), 0u);
        EXPECT_EQ(tid.load(), 0u);  // the thread's clear is not overwritten
    }
    TID plain = 0;
    EXPECT_EQ(DosCreateThread(&plain, nullptr, nullptr, 0, 8192), ERROR_INVALID_PARAMETER);
}

std::atomic<bool> threadGone{false};

// Marks its thread gone from its thread-local destructor, the last of the
// thread's own code to run, and takes its time doing so.
struct LastWords {
    ~LastWords()
    {
        DosSleep(20);
        threadGone = true;
    }
};

void Linger(PVOID)
{
    thread_local LastWords words;
    (void)&words;
    DosSleep(30);
}

// A waited-for thread has run to its very end, past its procedure's return;
// one that ended by itself can still be waited for, once.
TEST(Dos, WaitThreadReturnsOnceTheThreadIsGone)
{
    for (bool endFirst : {false, true}) {
        SCOPED_TRACE(endFirst ? "ended before the wait" : "running at the wait");
        threadGone = false;
        TID id = 0;
        ASSERT_EQ(DosCreateThread(&id, Linger, nullptr, 0, 8192), NO_ERROR);
        if (endFirst)
            while (!threadGone)
                DosSleep(1);
        TID waited = id;
        ASSERT_EQ(DosWaitThread(&waited, DCWW_WAIT), NO_ERROR);
        EXPECT_TRUE(threadGone);
        EXPECT_EQ(DosWaitThread(&waited, DCWW_WAIT), ERROR_INVALID_THREADID);
    }
    TID none = 0;
    EXPECT_EQ(DosWaitThread(&none, DCWW_WAIT), ERROR_INVALID_PARAMETER);
}

TEST(Dos, DeleteReturnCodes)
{
    std::string dir = TempDir();
    std::string file = dir + "/victim.xm";
    std::ofstream(file) << "x";
    fs::create_directories(dir + "/folder");
    struct Case {
        std::string path;
        APIRET rc;
    } cases[] = {
        {file, NO_ERROR},
        {file, ERROR_FILE_NOT_FOUND},                   // already gone
        {dir + "/missing/x.xm", ERROR_FILE_NOT_FOUND},  // Linux says ENOENT for a missing folder too
        {file + "2/inside", ERROR_PATH_NOT_FOUND},      // a file where a folder should be
        {dir + "/folder", ERROR_ACCESS_DENIED},         // a folder is not a file
        {std::string(5000, 'a'), ERROR_FILENAME_EXCED_RANGE},
        {"", ERROR_FILE_NOT_FOUND},
    };
    std::ofstream(file + "2") << "x";
    for (const Case &c : cases)
        EXPECT_EQ(DosDelete(c.path.c_str()), c.rc) << c.path.substr(0, 80);
    EXPECT_TRUE(fs::exists(dir + "/folder"));
}

TEST(Dos, PriorityOnlyForTheCallingThread)
{
    EXPECT_EQ(DosSetPriority(PRTYS_PROCESS, PRTYC_TIMECRITICAL, -31, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0), NO_ERROR);
    std::atomic<APIRET> rc{99};
    std::atomic<bool> done{false};
    static std::atomic<APIRET> *prc;
    static std::atomic<bool> *pdone;
    prc = &rc;
    pdone = &done;
    TID tid = 0;
    DosCreateThread(
        &tid,
        [](PVOID) {
            prc->store(DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, -31, 0));
            pdone->store(true);
        },
        nullptr, 0, 8192);
    while (!done)
        DosSleep(1);
    // Real-time scheduling needs the right to it; without, the caller is told.
    if (geteuid() == 0)
        EXPECT_EQ(rc.load(), NO_ERROR);
    else
        EXPECT_TRUE(rc.load() == NO_ERROR || rc.load() == ERROR_ACCESS_DENIED);
}

std::vector<QMSG> notified;
MRESULT NotifyProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_MSGBOXDISMISS) {
        notified.push_back(QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}, 0});
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Clicks the button with this text on the first message box that shows.
void ClickSoon(const QString &text)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            for (QAbstractButton *b : box->buttons()) {
                if (b->text().remove('&').trimmed() == text) {
                    timer->stop();
                    timer->deleteLater();
                    b->click();
                    return;
                }
            }
        }
    });
    timer->start(20);
}

class Boxes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "QXNotify", NotifyProc, 0, 0);
    }
    static void TearDownTestSuite()
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    static HAB hab;
    static HMQ hmq;
};
HAB Boxes::hab = 0;
HMQ Boxes::hmq = 0;

TEST_F(Boxes, ModalBoxReturnsTheClickedButtonAndKeepsMessagesFlowing)
{
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, "QXNotify", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
    // A message posted before the box is handled while the box waits.
    WinPostMsg(hwnd, WM_MSGBOXDISMISS, MPFROMHWND(7), MPFROMLONG(42));
    notified.clear();
    ClickSoon("No");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, hwnd, "Delete?", "Quavix: Warning!", 0, MB_YESNO | MB_MOVEABLE), MBID_NO);
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(LONGFROMMP(notified[0].mp2), 42u);
    ClickSoon("Yes");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, hwnd, "Delete?", "Quavix: Warning!", 0, MB_YESNO | MB_MOVEABLE), MBID_YES);
    ClickSoon("OK");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, hwnd, "Done", "Quavix: Error!", 0, MB_MOVEABLE), MBID_OK);
    WinDestroyWindow(hwnd);
}

TEST_F(Boxes, NonModalBoxReturnsAtOnceAndPostsItsDismissal)
{
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, "QXNotify", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
    notified.clear();
    union {
        MB2INFO info;
        BYTE ab[100];
    } mb{};
    mb.info.cb = 100;
    mb.info.cButtons = 1;
    mb.info.flStyle = MB_NONMODAL | MB_MOVEABLE | MB_WARNING;
    mb.info.hwndNotify = hwnd;
    strcpy(mb.info.mb2d[0].achText, "    OK    ");
    mb.info.mb2d[0].idButton = 1;
    WinMessageBox2(HWND_DESKTOP, hwnd, "Error Loading Module.\n(x.xm)", "Quavix: Error!", 0, &mb.info);
    EXPECT_TRUE(notified.empty());  // nothing answered yet: the call did not wait
    ClickSoon("OK");
    ASSERT_TRUE(qxt::pumpUntil([] { return !notified.empty(); }));
    EXPECT_EQ(notified[0].hwnd, hwnd);
    EXPECT_EQ(LONGFROMMP(notified[0].mp2), 1u);
    WinDestroyWindow(hwnd);
}

}  // namespace
