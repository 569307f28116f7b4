// The test main window and engine set-up shared by the queue command tests.
#include "spine_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "modgen.h"
#include "winloop.h"
#include "testdir.h"

namespace spine {

// The window procedures below write what they receive into this one record; tests read it, and
// Reset empties it between them.
Recorder rec;
HWND hwndMain = 0;
// SetUp calls this once, just before the engine starts, so it has to be set before the tests begin
// running.
void (*pfnBeforeEngine)() = nullptr;

static HAB hab = 0;
static HMQ hmq = 0;
// Holds the play button's control data between messages, so a caller that queries it, changes the
// image and sets it again gets back what it stored.
static BTNCDATA btnData;
// Backs SharedHwnd. SetUp puts the main window in slot 0, and the other slots start at 0.
alignas(8) static ULONG aulShared[256];

// Passes queue commands and song ends to the real HandleCmd, so the tests drive the program's own
// queue logic through an ordinary window.
static MRESULT TestMainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WMU_QUEUECMD: return HandleCmd(hwnd, mp1, LONGFROMMP(mp2));
    case WMU_SONGENDED:
        // Checked before HandleCmd runs, so it sees the thread id as the message found it. One
        // violation keeps the flag false until Reset.
        if (tid.load() != 0)
            rec.tidWasClearAtEveryEnd = false;
        rec.ends++;
        return HandleCmd(hwnd, mp1, QC_SONGENDED);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

static MRESULT ZoneProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The test relies on the IZM_ messages being numbered in one run between these two; all of
    // them are recorded and go no further.
    if (msg >= IZM_SETTITLE && msg <= IZM_TOGGLEPAUSE) {
        ZoneMsg z{msg, LONGFROMMP(mp1), false, "", ""};
        if (msg == IZM_SETTITLE) {
            // The texts are copied into strings, since the sender's pointers need not stay valid
            // after the message.
            if (mp1) {
                z.hasTitle = true;
                z.title = static_cast<const char *>(PVOIDFROMMP(mp1));
            }
            // Only a title that comes with a second text counts as a song start; a title alone
            // goes into rec.zone and not into rec.started.
            if (mp2) {
                z.second = static_cast<const char *>(PVOIDFROMMP(mp2));
                rec.started.push_back(z.title);
                // The callback runs inside the sender's call, when rec.started already has this
                // title but rec.zone does not yet have the message.
                if (rec.onTitle)
                    rec.onTitle(z.title);
            }
        }
        rec.zone.push_back(z);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

static MRESULT ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_QUERYWINDOWPARAMS || msg == WM_SETWINDOWPARAMS) {
        WNDPARAMS *pwp = static_cast<WNDPARAMS *>(PVOIDFROMMP(mp1));
        // Copies only when control data is asked for and the caller's buffer can hold all of it;
        // otherwise the message is still answered with TRUE.
        if (pwp && (pwp->fsStatus & WPM_CTLDATA) && pwp->pCtlData && pwp->cbCtlData >= sizeof(BTNCDATA)) {
            if (msg == WM_QUERYWINDOWPARAMS) {
                memcpy(pwp->pCtlData, &btnData, sizeof(BTNCDATA));
            } else {
                memcpy(&btnData, pwp->pCtlData, sizeof(BTNCDATA));
                // Each set is recorded, even when the image is the same as before, so tests can
                // count redundant updates.
                rec.faces.push_back(static_cast<HBITMAP>(btnData.hImage));
            }
        }
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

static MRESULT PopupProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == MM_SETITEMTEXT && SHORT1FROMMP(mp1) == ID_PLAY) {
        rec.items.push_back(static_cast<const char *>(PVOIDFROMMP(mp2)));
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

static MRESULT SamplesProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == MIM_UPDATE || msg == MIM_CLEAR) {
        rec.samplesMsgs.push_back(msg);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::string TestDir() { return qxtest::TempDir(); }

std::string MakeModule(const std::string &file, const std::string &title, double seconds)
{
    return modgen::writeSong(TestDir(), file, title, seconds);
}

std::string MakeBroken(const std::string &file)
{
    modgen::ModuleDesc desc;
    desc.songName = "broken";
    auto bytes = modgen::wrongMagic(modgen::Format::XM, modgen::build(modgen::Format::XM, desc));
    return modgen::writeFile(TestDir(), file, bytes);
}

// Sends rather than posts, so HandleCmd has finished and its result is returned without pumping
// messages. The packing matches TestMainProc: argument in mp1, code in mp2.
MRESULT Cmd(ULONG code, MPARAM arg) { return WinSendMsg(hwndMain, WMU_QUEUECMD, arg, MPFROMLONG(code)); }

// The pointer is good only for the duration of the call, which suffices because the send is
// synchronous.
MRESULT Cmd(ULONG code, const std::string &stored) { return Cmd(code, MPFROMP(stored.c_str())); }

bool RunUntil(const std::function<bool()> &pred, int ms) { return qxt::pumpUntil(pred, ms); }

void Settle()
{
    // Settled: nothing queued for a while, no change waiting for a report,
    // and a player thread only where a song plays.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    QMSG qmsg;
    // Needs 20 quiet passes in a row, about 40 ms at 2 ms each. After 15 seconds it gives up
    // without reporting a failure.
    for (int idle = 0; idle < 20 && std::chrono::steady_clock::now() < end;) {
        if (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
            WinDispatchMsg(hab, &qmsg);
            // A dispatched message may cause further ones, so the count starts again.
            idle = 0;
        } else {
            DosSleep(2);
            bool still = playState != PS_CHANGING && (tid.load() == 0 || playState == PS_PLAYING);
            idle = still ? idle + 1 : 0;
        }
    }
}

// The alias is looked up among the registered drivers, so this works only after
// MikMod_RegisterAllDrivers.
void UseDriver(const char *alias) { md_device = static_cast<UWORD>(MikMod_DriverFromAlias(alias)); }

// Returns the program to a known idle state between tests. Messages still queued at the first stop
// reach HandleCmd only during Settle, so the second stop acts after them.
void Reset()
{
    Cmd(QC_STOP);
    Settle();
    Cmd(QC_STOP);
    Settle();
    // Only the options listed here are restored; a test that changes another has to put it back
    // itself.
    GenOptions.NewAction = 1;
    GenOptions.AutoPlay = 1;
    GenOptions.QueueLooping = 0;
    GenOptions.AutoClearQueue = 1;
    GenOptions.RandomizeQue = 0;
    GenOptions.DisIntLoops = 0;
    GenOptions.UseTimeCritical = 0;
    hwndSamples = 0;
    hwndQueView = 0;
    // A fixed seed makes random choices repeat from test to test.
    QXSeedRandom(17);
    // Comes last, so that whatever the two stops recorded is not left for the next test.
    rec.clear();
    rec.tidWasClearAtEveryEnd = true;
}

// One process-wide window set-up: the engine registers its drivers once.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The message queue needs the anchor block, and the windows need the queue, hence this
        // order.
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "QXTestMain", TestMainProc, 0, 0);
        WinRegisterClass(hab, "QXTestZone", ZoneProc, 0, 0);
        WinRegisterClass(hab, "QXTestButton", ButtonProc, 0, 0);
        WinRegisterClass(hab, "QXTestPopup", PopupProc, 0, 0);
        WinRegisterClass(hab, "QXTestSamples", SamplesProc, 0, 0);
        hwndMain = WinCreateWindow(HWND_DESKTOP, "QXTestMain", "main", 0, 0, 0, 326, 110, 0, HWND_TOP, IDD_MAINWND,
                                   nullptr, nullptr);
        WinCreateWindow(hwndMain, "QXTestZone", "", 0, 6, 42, 200, 40, hwndMain, HWND_TOP, ID_INFOZONE, nullptr,
                        nullptr);
        WinCreateWindow(hwndMain, "QXTestButton", "", 0, 100, 5, 20, 20, hwndMain, HWND_TOP, ID_PLAY, nullptr, nullptr);
        hwndPopup = WinCreateWindow(HWND_DESKTOP, "QXTestPopup", "", 0, 0, 0, 10, 10, 0, HWND_TOP, IDM_MAINPOPUP,
                                    nullptr, nullptr);
        // The bitmap ids themselves serve as handles, so tests can compare rec.faces with BMP_PLAY
        // and BMP_PAUSE directly.
        hbmpPlay = BMP_PLAY;
        hbmpPause = BMP_PAUSE;
        aulShared[0] = hwndMain;
        SharedHwnd = aulShared;

        // Each message box is recorded and answered with OK, so no test waits for a user.
        qxt::answerMessageBoxes([](const qxt::BoxSeen &box) {
            rec.boxes.push_back(box);
            return MBID_OK;
        });

        // The wave writer writes into the folder the program started the
        // engine in, as the program does at its start.
        if (chdir(TestDir().c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << TestDir();
        if (pfnBeforeEngine)
            pfnBeforeEngine();
        // Thread support is set up before any other engine call, and the drivers are registered
        // before UseDriver looks one up.
        MikMod_InitThreads();
        MikMod_RegisterAllDrivers();
        MikMod_RegisterAllLoaders();
        strcpy(szDrvCmds, "device=0,share=N,buffer=13");
        UseDriver("nosound");
    }
    void TearDown() override
    {
        // Playback must stop while the windows and the queue still exist, and the message box
        // handler stays until then. The rest is taken down in the reverse of the order it was
        // built.
        Reset();
        qxt::answerMessageBoxes(nullptr);
        WinDestroyWindow(hwndPopup);
        WinDestroyWindow(hwndMain);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
};

// The caller owns the window. Neither this function nor Reset ties its lifetime to hwndSamples: it
// is not set here, and Reset zeroes it without destroying the window.
HWND CreateSamplesWindow()
{
    return WinCreateWindow(HWND_DESKTOP, "QXTestSamples", "", 0, 0, 0, 10, 10, 0, HWND_TOP, IDD_MODINFO_PAGE, nullptr,
                           nullptr);
}

// Registers the set-up during static initialisation, before the tests run. GoogleTest owns and
// deletes the object; the pointer exists only to make the call happen.
[[maybe_unused]] static ::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace spine
