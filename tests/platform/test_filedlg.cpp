// The file dialog: the toolkit's dialog driven as a user would (what it lists
// for a mask, picking one or several files, a name to save under, cancel),
// and the scripted answers tests give in its place.
#include "pm.h"

#include "filedlg_hook.h"
#include "qt/wininternal.h"
#include "testdir.h"
#include "winloop.h"
#include "winsetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Drawing texts makes Qt ask fontconfig for fallback fonts, and fontconfig
// keeps a pattern of that answer for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace fs = std::filesystem;

namespace {

const char kMask[] = "*.LST;*.xm;*.MOD;*.IT;";

int handledWhileOpen = 0;

MRESULT CountProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_USER + 1) {
        handledWhileOpen++;
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The names the dialog lists as pickable in its folder, sorted.
std::vector<std::string> Listed(QFileDialog *dlg)
{
    std::vector<std::string> names;
    auto *view = dlg->findChild<QListView *>("listView");
    if (!view || !view->model())
        return names;
    QAbstractItemModel *m = view->model();
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < m->rowCount(root); r++) {
        const QModelIndex i = m->index(r, 0, root);
        if (m->flags(i) & Qt::ItemIsEnabled)
            names.push_back(m->data(i).toString().toStdString());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Once a file dialog shows and ready(dialog) holds, act(dialog) plays the
// user. A dialog that never gets ready is acted on after a few seconds all
// the same, so that a fault fails the checks instead of hanging the test.
void WhenShown(std::function<bool(QFileDialog *)> ready, std::function<void(QFileDialog *)> act)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, ready, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<QFileDialog *>(w);
            if (!dlg || !dlg->isVisible())
                continue;
            if (!ready(dlg) && ++*tries < 500)
                return;
            timer->stop();
            timer->deleteLater();
            act(dlg);
            return;
        }
    });
    timer->start(10);
}

// Presses the dialog's OK button.
void PressOk(QFileDialog *dlg)
{
    if (auto *box = dlg->findChild<QDialogButtonBox *>("buttonBox"))
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                b->click();
}

// Types the names into the dialog's name field and presses OK.
void Type(QFileDialog *dlg, const QString &names)
{
    if (auto *edit = dlg->findChild<QLineEdit *>("fileNameEdit"))
        edit->setText(names);
    PressOk(dlg);
}

class FileDlg : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qxt::testQueue();
        WinRegisterClass(qxt::testHab(), "QXFileDlgOwner", CountProc, 0, 0);
    }
    void SetUp() override
    {
        dir = fs::canonical(qxtest::TestCaseDir()).string();
        oldCwd = fs::current_path();
        fs::current_path(dir);
        owner = WinCreateWindow(HWND_DESKTOP, "QXFileDlgOwner", "owner", WS_VISIBLE, 10, 10, 200, 100, 0, HWND_TOP, 1,
                                nullptr, nullptr);
        ASSERT_TRUE(owner);
        qxt::pumpIdle();
    }
    void TearDown() override
    {
        WinDestroyWindow(owner);
        qxt::pumpIdle();
        fs::current_path(oldCwd);
    }
    void Touch(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            qxtest::WriteFile(dir + "/" + n, "x");
    }
    FILEDLG Record(ULONG fl, const char *pszFullFile, const char *pszTitle = "Select a song")
    {
        FILEDLG fd;
        memset(&fd, 0, sizeof fd);
        fd.cbSize = sizeof fd;
        fd.fl = fl;
        fd.pszTitle = pszTitle;
        strcpy(fd.szFullFile, pszFullFile);
        return fd;
    }
    static std::vector<std::string> List(const FILEDLG &fd)
    {
        std::vector<std::string> v;
        for (ULONG i = 0; i < fd.ulFQFCount; i++)
            v.push_back(fd.papszFQFilename[i]);
        return v;
    }
    std::string dir;
    fs::path oldCwd;
    HWND owner = 0;
};

// The mask's patterns match names in any letter case, and only whole
// extensions; the dialog is modal to its owner, starts in the current
// directory and keeps the owner's messages flowing.
TEST_F(FileDlg, MaskMatchesEveryPatternInAnyCase)
{
    Touch({"A.XM", "b.xm", "C.Mod", "LIST.lst", "mixed.It", "notes.txt", "x.XMX", "mod"});
    const std::vector<std::string> want = {"A.XM", "C.Mod", "LIST.lst", "b.xm", "mixed.It"};
    std::vector<std::string> listed;
    QString title, folder;
    bool modalToOwner = false;
    WhenShown([&](QFileDialog *dlg) { return Listed(dlg) == want; },
              [&](QFileDialog *dlg) {
                  listed = Listed(dlg);
                  title = dlg->windowTitle();
                  folder = dlg->directory().absolutePath();
                  modalToOwner =
                      dlg->windowModality() == Qt::WindowModal && dlg->parentWidget() == qxp::windowWidget(owner);
                  dlg->reject();
              });
    handledWhileOpen = 0;
    WinPostMsg(owner, WM_USER + 1, MPVOID, MPVOID);
    FILEDLG fd = Record(FDS_CENTER | FDS_OPEN_DIALOG | FDS_MULTIPLESEL, kMask);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, LONG(DID_CANCEL));
    EXPECT_EQ(listed, want);
    EXPECT_EQ(title.toStdString(), "Select a song");
    EXPECT_EQ(folder.toStdString(), dir);
    EXPECT_TRUE(modalToOwner);
    EXPECT_EQ(handledWhileOpen, 1);
    EXPECT_EQ(fd.papszFQFilename, nullptr);
    EXPECT_EQ(fd.ulFQFCount, 0u);
}

TEST_F(FileDlg, MultipleSelectionGivesEveryPickInOrder)
{
    Touch({"A.XM", "b.xm", "C.Mod", "LIST.lst"});
    WhenShown([](QFileDialog *dlg) { return Listed(dlg).size() == 4; },
              [](QFileDialog *dlg) { Type(dlg, "\"LIST.lst\" \"A.XM\" \"b.xm\""); });
    FILEDLG fd = Record(FDS_CENTER | FDS_OPEN_DIALOG | FDS_MULTIPLESEL, kMask);
    const HWND h = WinFileDlg(HWND_DESKTOP, owner, &fd);
    EXPECT_NE(h, NULLHANDLE);
    EXPECT_FALSE(WinIsWindow(0, h));  // the dialog is gone once the call returns
    ASSERT_EQ(fd.lReturn, LONG(DID_OK));
    EXPECT_EQ(fd.lSRC, FDS_SUCCESSFUL);
    EXPECT_EQ(List(fd), (std::vector<std::string>{dir + "/LIST.lst", dir + "/A.XM", dir + "/b.xm"}));
    EXPECT_EQ(std::string(fd.szFullFile), dir + "/LIST.lst");
    EXPECT_TRUE(WinFreeFileDlgList(fd.papszFQFilename));
    // A list is freed once; a pointer that is no list is refused.
    EXPECT_FALSE(WinFreeFileDlgList(fd.papszFQFilename));
    PSZ apszNotAList[1] = {nullptr};
    EXPECT_FALSE(WinFreeFileDlgList(apszNotAList));
    EXPECT_TRUE(WinFreeFileDlgList(nullptr));
}

TEST_F(FileDlg, SingleSelectionGivesOnePathAndNoList)
{
    Touch({"C.Mod", "b.xm"});
    WhenShown([](QFileDialog *dlg) { return Listed(dlg).size() == 2; }, [](QFileDialog *dlg) { Type(dlg, "C.Mod"); });
    FILEDLG fd = Record(FDS_CENTER | FDS_OPEN_DIALOG, kMask);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    ASSERT_EQ(fd.lReturn, LONG(DID_OK));
    EXPECT_EQ(std::string(fd.szFullFile), dir + "/C.Mod");
    EXPECT_EQ(fd.papszFQFilename, nullptr);
    EXPECT_EQ(fd.ulFQFCount, 0u);
}

// A name without wildcards is the name offered; the pick need not exist.
TEST_F(FileDlg, SaveAsOffersTheDefaultName)
{
    QString offered, okText;
    WhenShown([](QFileDialog *) { return true; },
              [&](QFileDialog *dlg) {
                  if (auto *edit = dlg->findChild<QLineEdit *>("fileNameEdit"))
                      offered = edit->text();
                  okText = dlg->labelText(QFileDialog::Accept);
                  PressOk(dlg);
              });
    FILEDLG fd = Record(FDS_SAVEAS_DIALOG | FDS_CENTER, "UNNAMED.LST", "Song List file to save...");
    fd.pszOKButton = "Write";
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    EXPECT_EQ(offered.toStdString(), "UNNAMED.LST");
    EXPECT_EQ(okText.toStdString(), "Write");
    ASSERT_EQ(fd.lReturn, LONG(DID_OK));
    EXPECT_EQ(std::string(fd.szFullFile), dir + "/UNNAMED.LST");
    EXPECT_FALSE(fs::exists(dir + "/UNNAMED.LST"));  // the dialog writes nothing
}

// An owner destroyed while its dialog is open takes the dialog with it: the
// call returns as cancelled.
TEST_F(FileDlg, DialogGoesWithItsOwner)
{
    Touch({"A.XM"});
    const HWND doomed = owner;
    WhenShown([](QFileDialog *) { return true; }, [doomed](QFileDialog *) { WinDestroyWindow(doomed); });
    FILEDLG fd = Record(FDS_CENTER | FDS_OPEN_DIALOG | FDS_MULTIPLESEL, kMask);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, LONG(DID_CANCEL));
    EXPECT_EQ(fd.papszFQFilename, nullptr);
    EXPECT_FALSE(WinIsWindow(0, doomed));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QFileDialog *>(w), nullptr) << "a dialog is left";
}

TEST_F(FileDlg, ScriptedAnswersStandInForTheDialog)
{
    fs::create_directory(dir + "/mods");
    fs::current_path(dir + "/mods");
    qxt::FileDialogScript script;
    script.pick({"one.xm", "/elsewhere/two.mod", "../three.lst"});
    script.pick({"first.xm", "second.xm"});
    script.cancel();

    FILEDLG fd = Record(FDS_CENTER | FDS_OPEN_DIALOG | FDS_MULTIPLESEL, kMask);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    ASSERT_EQ(fd.lReturn, LONG(DID_OK));
    EXPECT_EQ(List(fd), (std::vector<std::string>{dir + "/mods/one.xm", "/elsewhere/two.mod", dir + "/three.lst"}));
    EXPECT_EQ(std::string(fd.szFullFile), dir + "/mods/one.xm");
    WinFreeFileDlgList(fd.papszFQFilename);

    // Without multiple selection, only the first name is taken.
    fd = Record(FDS_CENTER | FDS_OPEN_DIALOG, kMask);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    ASSERT_EQ(fd.lReturn, LONG(DID_OK));
    EXPECT_EQ(std::string(fd.szFullFile), dir + "/mods/first.xm");
    EXPECT_EQ(fd.papszFQFilename, nullptr);

    fd = Record(FDS_SAVEAS_DIALOG | FDS_CENTER, "UNNAMED.LST", "Song List file to save...");
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, LONG(DID_CANCEL));
    EXPECT_EQ(std::string(fd.szFullFile), "UNNAMED.LST");

    // An empty script cancels.
    fd = Record(FDS_OPEN_DIALOG, kMask);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, LONG(DID_CANCEL));

    ASSERT_EQ(script.seen.size(), 4u);
    const qxt::FileDlgSeen &s = script.seen[2];
    EXPECT_EQ(s.title, "Song List file to save...");
    EXPECT_EQ(s.flags, FDS_SAVEAS_DIALOG | FDS_CENTER);
    EXPECT_EQ(s.fullFile, "UNNAMED.LST");
    EXPECT_EQ(s.folder, dir + "/mods");
    EXPECT_EQ(s.owner, owner);
    EXPECT_EQ(s.parent, HWND_DESKTOP);
    EXPECT_EQ(script.seen[0].fullFile, kMask);
    EXPECT_EQ(script.seen[0].flags, FDS_CENTER | FDS_OPEN_DIALOG | FDS_MULTIPLESEL);
    EXPECT_EQ(script.seen[1].flags, FDS_CENTER | FDS_OPEN_DIALOG);
}

// A record the call cannot use, or a thread without windows, fails the call.
TEST_F(FileDlg, FailsWithoutAUsableRecordOrWindows)
{
    FILEDLG fd = Record(FDS_OPEN_DIALOG, kMask);
    fd.cbSize = 12;
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lSRC, FDS_ERR_INVALID_PARAMETERS);
    fd = Record(FDS_SAVEAS_DIALOG | FDS_MULTIPLESEL, "UNNAMED.LST");
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lSRC, FDS_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner, nullptr), NULLHANDLE);

    HWND h = 1;
    fd = Record(FDS_OPEN_DIALOG, kMask);
    std::thread([&] { h = WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd); }).join();
    EXPECT_EQ(h, NULLHANDLE);
    EXPECT_EQ(fd.lSRC, FDS_ERR_NO_TOOLKIT);
    EXPECT_EQ(fd.lReturn, 0);
}

}  // namespace
