// Message boxes on Qt: the modal WinMessageBox runs the thread's messages
// while it waits; the non-modal WinMessageBox2 posts its answer.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <mutex>

#include "msgboxhook.h"
#include "pm.h"
#include "text.h"
#include "wininternal.h"

namespace {

// Function-local, so that a hook set from another file's static
// initialiser is not wiped out by this file's own initialisation.
struct Hook {
    // Guards fn, which may be set on one thread while a message box reads it on another.
    std::mutex m;
    std::function<ULONG(const qxp::MessageBoxSeen &)> fn;
};
Hook &hook()
{
    static Hook h;
    return h;
}

// Returns a copy taken under the lock, so the hook itself runs unlocked and may open a message box
// or replace the hook without deadlock.
std::function<ULONG(const qxp::MessageBoxSeen &)> currentHook()
{
    std::lock_guard<std::mutex> lk(hook().m);
    return hook().fn;
}

// Order in a list of these matters: the first button becomes the default, and the last one's id is
// the fallback answer.
struct ButtonDef {
    QString text;
    ULONG id;
    QMessageBox::ButtonRole role;
};

std::vector<ButtonDef> StandardButtons(ULONG flStyle)
{
    switch (flStyle & 0x000Fu) {
    case MB_OKCANCEL:
        return {{"OK", MBID_OK, QMessageBox::AcceptRole}, {"Cancel", MBID_CANCEL, QMessageBox::RejectRole}};
    case MB_YESNO: return {{"&Yes", MBID_YES, QMessageBox::YesRole}, {"&No", MBID_NO, QMessageBox::NoRole}};
    // Any other button style gets a lone OK, so this list is never empty.
    default: return {{"OK", MBID_OK, QMessageBox::AcceptRole}};
    }
}

QMessageBox::Icon IconOf(ULONG flStyle)
{
    switch (flStyle & 0x00F0u) {
    case MB_WARNING: return QMessageBox::Warning;
    case MB_ERROR: return QMessageBox::Critical;
    case MB_INFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Builds the box; *ids maps each button to its answer.
QMessageBox *MakeBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG flStyle,
                     const std::vector<ButtonDef> &buttons, std::shared_ptr<std::map<QAbstractButton *, ULONG>> ids)
{
    QWidget *owner = hwndOwner && hwndOwner != HWND_DESKTOP ? qxp::windowWidget(hwndOwner) : nullptr;
    auto *box = new QMessageBox(owner);
    // The box deletes itself once closed, so the callers don't delete it and must not use it after
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(qxp::textFromBytes(pszCaption));
    box->setText(qxp::textFromBytes(pszText));
    // Without this Qt guesses the format, and a text with tags in it could be shown as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(IconOf(flStyle));
    for (const ButtonDef &b : buttons)
        (*ids)[box->addButton(b.text, b.role)] = b.id;
    // The cast holds because addButton with a text and a role creates a QPushButton. With an empty
    // list QMessageBox adds an OK of its own when shown; that one is not in ids, so it answers
    // with the fallback.
    if (!buttons.empty())
        box->setDefaultButton(static_cast<QPushButton *>(box->buttons().first()));
    return box;
}

// A null clicked button, or one missing from ids, gives the fallback.
ULONG AnswerOf(QMessageBox *box, const std::map<QAbstractButton *, ULONG> &ids, ULONG fallback)
{
    auto it = ids.find(box->clickedButton());
    return it != ids.end() ? it->second : fallback;
}

// Blocks its caller but not the thread: other windows' handlers can run before it returns, so
// callers should hold no lock that those need.
ULONG RunModal(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG flStyle, const std::vector<ButtonDef> &buttons)
{
    auto ids = std::make_shared<std::map<QAbstractButton *, ULONG>>();
    QMessageBox *box = MakeBox(hwndOwner, pszText, pszCaption, flStyle, buttons, ids);
    box->setWindowModality(Qt::ApplicationModal);

    // Escape or the close button answers like the last button (Cancel, No, OK).
    auto answer = std::make_shared<ULONG>(MBID_ERROR);
    // Shared with the handler and the loop's condition, since the handler can still run after the
    // loop has ended, when close() is called below.
    auto done = std::make_shared<bool>(false);
    ULONG fallback = buttons.empty() ? MBID_OK : buttons.back().id;
    HMQ hmq = qxp::currentQueueHandle();
    QObject::connect(box, &QMessageBox::finished, box, [box, ids, answer, done, fallback, hmq](int) {
        *answer = AnswerOf(box, *ids, fallback);
        *done = true;
        // Wakes the loop below, which waits for the thread's messages.
        WinPostQueueMsg(hmq, WM_NULL, MPVOID, MPVOID);
    });
    box->show();
    // The box takes the keyboard, so Return answers it, not a window behind.
    box->activateWindow();
    qxp::runNestedLoop([done] { return *done; });
    if (!*done) {
        // WM_QUIT came first: the box goes with the program.
        box->close();
        // Returned as it is, because close() may have run the handler and put the fallback in
        // *answer.
        return MBID_ERROR;
    }
    // Read from the shared value, as the box may be gone by now.
    return *answer;
}

}  // namespace

namespace qxp {

// An empty function removes the hook, and real boxes are shown again.
void setMessageBoxHook(std::function<ULONG(const MessageBoxSeen &)> fn)
{
    std::lock_guard<std::mutex> lk(hook().m);
    hook().fn = std::move(fn);
}

}  // namespace qxp

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle)
{
    // The hook comes before the thread check, so it also answers on threads that can't show
    // widgets. Null strings reach it as empty ones.
    if (auto fn = currentHook())
        return fn({hwndOwner, pszCaption ? pszCaption : "", pszText ? pszText : "", flStyle, false, "", hwndParent,
                   idWindow});
    if (!qxp::toolkitThread())
        return MBID_ERROR;
    return RunModal(hwndOwner, pszText, pszCaption, flStyle, StandardButtons(flStyle));
}

// A modal box returns the chosen id. A non-modal one returns MBID_OK at once and later posts
// WM_MSGBOXDISMISS to hwndNotify with the id in mp2.
ULONG WinMessageBox2(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                     const MB2INFO *pmb2info)
{
    if (!pmb2info)
        return MBID_ERROR;
    std::vector<ButtonDef> buttons;
    std::string names;
    // mb2d must hold cButtons entries; those past the sixteenth are ignored.
    for (ULONG i = 0; i < pmb2info->cButtons && i < 16; i++) {
        const MB2D &d = pmb2info->mb2d[i];
        // strnlen, because a text that fills achText has no terminating zero.
        std::string text(d.achText, strnlen(d.achText, sizeof(d.achText)));
        // The hook sees the untrimmed texts joined by bars, as in "Retry|Stop"; the box shows them
        // trimmed.
        names += (i ? "|" : "") + text;
        buttons.push_back({qxp::textFromBytes(text.c_str()).trimmed(), d.idButton, QMessageBox::AcceptRole});
    }
    bool nonModal = (pmb2info->flStyle & MB_NONMODAL) != 0;
    // Copied out because the finished handler runs after this call has returned, when the caller's
    // structure may be gone.
    HWND hwndNotify = pmb2info->hwndNotify;

    if (auto fn = currentHook()) {
        ULONG answer = fn({hwndOwner, pszCaption ? pszCaption : "", pszText ? pszText : "", pmb2info->flStyle, nonModal,
                           names, hwndParent, idWindow});
        if (!nonModal)
            return answer;
        // Follows the path of a real non-modal box, so the caller gets its answer by message here
        // too.
        WinPostMsg(hwndNotify, WM_MSGBOXDISMISS, MPVOID, MPFROMLONG(answer));
        return MBID_OK;
    }
    if (!qxp::toolkitThread())
        return MBID_ERROR;
    if (!nonModal)
        return RunModal(hwndOwner, pszText, pszCaption, pmb2info->flStyle, buttons);

    auto ids = std::make_shared<std::map<QAbstractButton *, ULONG>>();
    QMessageBox *box = MakeBox(hwndOwner, pszText, pszCaption, pmb2info->flStyle, buttons, ids);
    box->setWindowModality(Qt::NonModal);
    ULONG fallback = buttons.empty() ? MBID_OK : buttons.back().id;
    // The lambda holds ids by shared pointer, which keeps the map alive until the box is answered.
    QObject::connect(box, &QMessageBox::finished, box, [box, ids, hwndNotify, fallback](int) {
        WinPostMsg(hwndNotify, WM_MSGBOXDISMISS, MPVOID, MPFROMLONG(AnswerOf(box, *ids, fallback)));
    });
    box->show();
    // The box takes the keyboard, so Return answers it, not a window behind.
    box->activateWindow();
    // Says that the box is up, not that OK was pressed.
    return MBID_OK;
}
