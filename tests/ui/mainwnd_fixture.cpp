// The real main window and engine set-up shared by the main window tests.
#include "mainwnd_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <QImage>
#include <QString>

#include "modgen.h"
#include "testpulse.h"
#include "render.h"
#include "resources.h"
#include "winloop.h"
#include "testdir.h"

HAB hab = 0;

namespace mw {

namespace {
HMQ hmq = 0;
std::unique_ptr<testpulse::Server> pulse;
// Where other parts of the program find the main window.
alignas(8) ULONG aulShared[256];
}  // namespace

std::string TestDir() { return qxtest::TempDir(); }

std::string MakeModule(const std::string &file, const std::string &title, double seconds)
{
    return modgen::writeSong(TestDir(), file, title, seconds);
}

std::vector<std::string> QueueNames()
{
    std::vector<std::string> names;
    for (PSONGNODE p = rootSong; p; p = p->next)
        names.push_back(FNOnly(p->pszFile));
    return names;
}

void MainWindow::SetUpTestSuite()
{
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    RegisterResources();
    WinRegisterClass(hab, "QXInfoZone", fnInfoZone, CS_SYNCPAINT, 0);
    WinRegisterClass(hab, "QXVolumeCtrl", fnVolumeCtrl, CS_SYNCPAINT, 0);
    if (chdir(TestDir().c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << TestDir();
    std::string error;
    pulse = testpulse::Server::start(TestDir(), 1, &error);
    if (!pulse)
        ADD_FAILURE() << error;
    SharedHwnd = aulShared;
    MikMod_InitThreads();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();
}

void MainWindow::TearDownTestSuite()
{
    // As the program's end does: after a close, no queue command frees the module.
    EngineExit();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    pulse.reset();
}

void MainWindow::SetUp()
{
    std::filesystem::remove(TestDir() + "/Quavix.ini");
    LoadINI();
    swpWinPos = SWP{};
    swpWinPos.x = 100;
    swpWinPos.y = 300;
    boxes.clear();
    qxt::answerMessageBoxes([this](const qxt::BoxSeen &b) {
        boxes.push_back(b);
        return ULONG(MBID_OK);
    });
}

void MainWindow::TearDown()
{
    Close();
    qxt::answerMessageBoxes(nullptr);
    if (hINIFile) {
        PrfCloseProfile(hINIFile);
        hINIFile = 0;
    }
}

void MainWindow::Open()
{
    hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, fnMainWnd, 0, IDD_MAINWND, nullptr);
    ASSERT_TRUE(hwnd);
    *static_cast<HWND *>(SharedHwnd) = hwnd;
    qxt::pumpIdle();
}

void MainWindow::Close()
{
    if (!hwnd)
        return;
    Cmd(QC_STOP);
    qxt::pumpUntil([] { return tid.load() == 0; });
    qxt::pumpIdle();
    Cmd(QC_STOP);
    qxt::pumpIdle();
    WinDestroyWindow(hwnd);
    hwnd = 0;
    qxt::pumpIdle();
}

MRESULT MainWindow::Cmd(ULONG code, MPARAM arg) { return WinSendMsg(hwnd, WMU_QUEUECMD, arg, MPFROMLONG(code)); }

void MainWindow::Play(const std::string &path)
{
    std::string stored = StoredName(path);
    Cmd(QC_ADDFILE, MPFROMP(stored.c_str()));
    // The host reports its song active a moment before the player thread's
    // Player_Start has returned and the module is the playing one.
    ASSERT_TRUE(qxt::pumpUntil([] { return Player_Active() && Player_GetModule(); })) << "the song did not start";
}

SWP MainWindow::Pos(HWND h) const
{
    SWP swp{};
    WinQueryWindowPos(h, &swp);
    return swp;
}

void MainWindow::Screenshot(const std::string &name)
{
    qxt::pumpIdle();
    std::string path = TestDir() + "/" + name + ".png";
    EXPECT_TRUE(qxt::renderWindowToPng(hwnd, path)) << path;
    // And at twice the size, pixel for pixel, for looking at the details.
    const QImage img = qxt::renderWindow(hwnd);
    img.scaled(img.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QString::fromStdString(TestDir() + "/" + name + "@2x.png"));
}

}  // namespace mw
