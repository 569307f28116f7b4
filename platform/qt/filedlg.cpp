// The file dialog on Qt: the toolkit's own (non-native) file dialog, modal to
// its owner, run in a nested loop of the thread's messages like a message box.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "filedlghook.h"
#include "pm.h"
#include "text.h"
#include "wininternal.h"

static_assert(CCHMAXPATH >= PATH_MAX, "szFullFile holds every path the system takes");

namespace {

const char kHandleClass[] = "#QXFileDialog";

struct Hook {
    std::mutex m;
    std::function<qxp::FileDialogAnswer(const qxp::FileDialogSeen &)> fn;
};
Hook &hook()
{
    static Hook h;
    return h;
}

std::function<qxp::FileDialogAnswer(const qxp::FileDialogSeen &)> currentHook()
{
    std::lock_guard<std::mutex> lk(hook().m);
    return hook().fn;
}

// The lists WinFileDlg handed out and WinFreeFileDlgList has not freed,
// with their lengths.
std::mutex gListsLock;
std::map<PSZ *, ULONG> gLists;

QString Local(const char *psz) { return qxp::textFromBytes(psz); }

bool IsMask(const QString &text) { return text.contains('*') || text.contains('?'); }

// The dialog's result: picked files as the toolkit gives them, absolute.
struct Picked {
    bool ok = false;
    QStringList files;
};

// Runs the toolkit's dialog; false when it was not ended, by the user or by
// its owner's end (the program is quitting).
bool RunDialog(HWND hwndOwner, const FILEDLG &fd, const QString &text, const QString &folder, Picked *out)
{
    QWidget *owner = hwndOwner && hwndOwner != HWND_DESKTOP ? qxp::windowWidget(hwndOwner) : nullptr;
    if (owner)
        owner = owner->window();
    const bool save = (fd.fl & FDS_SAVEAS_DIALOG) != 0;
    auto *dlg = new QFileDialog(owner);
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (fd.pszTitle)
        dlg->setWindowTitle(Local(fd.pszTitle));
    if (fd.pszOKButton)
        dlg->setLabelText(QFileDialog::Accept, Local(fd.pszOKButton));
    dlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        dlg->setFileMode(QFileDialog::AnyFile);
        // Saving over a file asks nothing: the caller replaces it.
        dlg->setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dlg->setFileMode((fd.fl & FDS_MULTIPLESEL) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dlg->setDirectory(folder);
    if (IsMask(text)) {
        QStringList patterns;
        for (const QString &part : text.split(';', Qt::SkipEmptyParts))
            if (!part.trimmed().isEmpty())
                patterns << part.trimmed();
        dlg->setNameFilters({patterns.join(' '), "*"});
        // Masks match names in any letter case.
        dlg->setFilter(dlg->filter() & ~QDir::CaseSensitive);
    } else if (!text.isEmpty()) {
        dlg->selectFile(text);
    }

    // Ended by the user, or gone with its owner (which cancels it).
    auto done = std::make_shared<bool>(false);
    auto picked = std::make_shared<Picked>();
    HMQ hmq = qxp::currentQueueHandle();
    auto end = [done, hmq] {
        *done = true;
        WinPostQueueMsg(hmq, WM_NULL, MPVOID, MPVOID);
    };
    QObject::connect(dlg, &QDialog::finished, dlg, [dlg, picked, end](int result) {
        picked->ok = result == QDialog::Accepted;
        if (picked->ok)
            picked->files = dlg->selectedFiles();
        end();
    });
    QObject::connect(dlg, &QObject::destroyed, end);
    QPointer<QFileDialog> guard(dlg);
    dlg->show();
    qxp::runNestedLoop([done] { return *done; });
    const bool ended = *done;
    if (guard) {
        QObject::disconnect(guard, nullptr, nullptr, nullptr);
        delete guard.data();
    }
    if (ended)
        *out = *picked;
    return ended;
}

// A copy of one path in the C heap; null when it does not fit or memory ran out.
PSZ CopyPath(const QByteArray &path)
{
    if (path.isEmpty() || path.size() >= CCHMAXPATH)
        return nullptr;
    auto psz = static_cast<PSZ>(std::malloc(static_cast<size_t>(path.size()) + 1));
    if (psz)
        std::memcpy(psz, path.constData(), static_cast<size_t>(path.size()) + 1);
    return psz;
}

void FreeList(PSZ *apsz, ULONG c)
{
    for (ULONG i = 0; i < c; i++)
        std::free(apsz[i]);
    std::free(apsz);
}

// Fills the record's results from the picked paths; false when none fits.
bool Deliver(FILEDLG *pfild, const QStringList &files)
{
    const bool multiple = (pfild->fl & FDS_MULTIPLESEL) != 0;
    std::vector<QByteArray> paths;
    for (const QString &f : files) {
        QByteArray path = QFile::encodeName(QDir::cleanPath(f));
        if (!path.isEmpty() && path.size() < CCHMAXPATH)
            paths.push_back(path);
        if (!multiple && !paths.empty())
            break;
    }
    if (paths.empty())
        return false;
    std::memcpy(pfild->szFullFile, paths[0].constData(), static_cast<size_t>(paths[0].size()) + 1);
    if (!multiple)
        return true;
    auto apsz = static_cast<PSZ *>(std::calloc(paths.size(), sizeof(PSZ)));
    if (!apsz)
        return false;
    for (size_t i = 0; i < paths.size(); i++) {
        apsz[i] = CopyPath(paths[i]);
        if (!apsz[i]) {
            FreeList(apsz, static_cast<ULONG>(i));
            return false;
        }
    }
    const ULONG c = static_cast<ULONG>(paths.size());
    {
        std::lock_guard<std::mutex> lk(gListsLock);
        gLists[apsz] = c;
    }
    pfild->papszFQFilename = apsz;
    pfild->ulFQFCount = c;
    return true;
}

}  // namespace

namespace qxp {

void setFileDialogHook(std::function<FileDialogAnswer(const FileDialogSeen &)> fn)
{
    std::lock_guard<std::mutex> lk(hook().m);
    hook().fn = std::move(fn);
}

}  // namespace qxp

HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild)
{
    if (!pfild)
        return NULLHANDLE;
    pfild->lReturn = 0;
    pfild->papszFQFilename = nullptr;
    pfild->ulFQFCount = 0;
    if (pfild->cbSize != sizeof(FILEDLG) || ((pfild->fl & FDS_SAVEAS_DIALOG) && (pfild->fl & FDS_MULTIPLESEL))) {
        pfild->lSRC = FDS_ERR_INVALID_PARAMETERS;
        return NULLHANDLE;
    }
    pfild->lSRC = FDS_SUCCESSFUL;
    const std::string given(pfild->szFullFile, strnlen(pfild->szFullFile, CCHMAXPATH));
    const QString text = QString::fromLocal8Bit(given.data(), static_cast<qsizetype>(given.size()));
    const QString folder = QDir::currentPath();

    auto fn = currentHook();
    if (!fn && !qxp::toolkitThread()) {
        pfild->lSRC = FDS_ERR_NO_TOOLKIT;
        return NULLHANDLE;
    }
    // The dialog's own handle, for the caller to tell a shown dialog from
    // one that failed; it is gone once the call returns.
    WinRegisterClass(0, kHandleClass, WinDefWindowProc, 0, 0);
    const HWND hwndDlg = WinCreateWindow(HWND_OBJECT, kHandleClass, pfild->pszTitle, 0, 0, 0, 0, 0, hwndOwner, HWND_TOP,
                                         0, nullptr, nullptr);
    if (!hwndDlg) {
        pfild->lSRC = FDS_ERR_NO_TOOLKIT;
        return NULLHANDLE;
    }

    Picked picked;
    bool ended = true;
    if (fn) {
        qxp::FileDialogSeen seen;
        seen.parent = hwndParent;
        seen.owner = hwndOwner;
        seen.title = pfild->pszTitle ? pfild->pszTitle : "";
        seen.okButton = pfild->pszOKButton ? pfild->pszOKButton : "";
        seen.flags = pfild->fl;
        seen.fullFile = given;
        seen.folder = QFile::encodeName(folder).toStdString();
        const qxp::FileDialogAnswer answer = fn(seen);
        picked.ok = answer.ok && !answer.names.empty();
        for (const std::string &name : answer.names)
            picked.files << QDir(folder).absoluteFilePath(QFile::decodeName(name.c_str()));
    } else {
        ended = RunDialog(hwndOwner, *pfild, text, folder, &picked);
    }
    WinDestroyWindow(hwndDlg);

    if (!ended)
        return NULLHANDLE;
    if (!picked.ok) {
        pfild->lReturn = DID_CANCEL;
        return hwndDlg;
    }
    if (!Deliver(pfild, picked.files)) {
        pfild->lSRC = FDS_ERR_PATH_TOO_LONG;
        return NULLHANDLE;
    }
    pfild->lReturn = DID_OK;
    return hwndDlg;
}

BOOL WinFreeFileDlgList(PSZ *papszFQFilename)
{
    if (!papszFQFilename)
        return TRUE;
    ULONG c = 0;
    {
        std::lock_guard<std::mutex> lk(gListsLock);
        auto it = gLists.find(papszFQFilename);
        if (it == gLists.end())
            return FALSE;
        c = it->second;
        gLists.erase(it);
    }
    FreeList(papszFQFilename, c);
    return TRUE;
}
