// The settings dialogs' controls and dialog behaviour on real windows from
// templates: check boxes and radio groups, entry fields, spin buttons,
// drop-down lists, list box notifications, a dialog's keyboard, a notebook's top page following its dialog, statics
// that leave the pointer to what lies below, and what screen readers read.
#include "pm.h"

#include "keyboard.h"
#include "mouse.h"
#include "msglog.h"
#include "render.h"
#include "resources.h"
#include "winloop.h"
#include "winsetup.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleValueInterface>
#include <QFontMetrics>
#include <QListWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// LeakSanitizer finds this hook by its name, so it needs C linkage. The returned line drops leak
// reports whose call stack passes through libfontconfig; other leaks are still reported.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using qxt::Key;
using qxt::MsgLog;
using qxt::MsgRecord;

namespace {

// The form: every kind of control, in the order a settings page has them.
enum : ULONG {
    // Each of these ids names a template that SetUpTestSuite registers. kModal and kSysModal share
    // one item table.
    kForm = 62000,
    kBookDlg = 62001,
    kPage = 62002,
    kModal = 62003,
    kSysModal = 62004,
};
// Counting from 10 makes ID_OK 28 and ID_CANCEL 29, so a press of the Cancel button can be told
// from Escape's DID_CANCEL, which is 2. Some ids are used in more than one template: ID_OK is in
// the form, the notebook dialog and the modal one. An id therefore means something only together
// with its dialog.
enum : ULONG {
    ID_CHECK = 10,
    ID_PLAIN_CHECK,
    ID_RADIO1,
    ID_RADIO2,
    ID_RADIO3,
    ID_GROUP2,
    ID_RADIO4,
    ID_RADIO5,
    ID_BOX,
    ID_BOXED,
    ID_LABEL,
    ID_ENTRY,
    ID_SPINLABEL,
    ID_SPIN,
    ID_TEXTSPIN,
    ID_COMBOLABEL,
    ID_COMBO,
    ID_LIST,
    ID_OK,
    ID_CANCEL,
    ID_BOOK,
    ID_PAGE_CHECK,
    ID_PAGE_ENTRY,
    ID_NAME,
};

// WS_GROUP makes the item start a new group that runs up to the next item with WS_GROUP. A lone
// control thus gets a group of its own, while a radio button without the style joins the group
// before it.
const ULONG kTab = WS_VISIBLE | WS_TABSTOP | WS_GROUP;
// The order here matters: it is the Tab order, it sets the radio groups, and it puts each label
// just before the control it names. ID_RADIO1 to ID_RADIO3 are one group, ended by the WS_GROUP of
// ID_GROUP2; ID_RADIO4 and ID_RADIO5 are the next. Positions are dialog units counted from the
// bottom left, so y falls as the form is read downwards.
const DLGTITEM kFormItems[] = {
    {WC_BUTTON, ID_CHECK, "Auto Play", 4, 150, 70, 10, kTab | BS_AUTOCHECKBOX, "8.Helv"},
    {WC_BUTTON, ID_PLAIN_CHECK, "Manual", 80, 150, 70, 10, kTab | BS_CHECKBOX, "8.Helv"},
    {WC_BUTTON, ID_RADIO1, "No Queuing", 4, 138, 70, 10, kTab | BS_AUTORADIOBUTTON, "8.Helv"},
    {WC_BUTTON, ID_RADIO2, "Append", 4, 128, 70, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, "8.Helv"},
    {WC_BUTTON, ID_RADIO3, "Insert", 4, 118, 70, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, "8.Helv"},
    {WC_STATIC, ID_GROUP2, "Second", 80, 110, 70, 36, WS_VISIBLE | WS_GROUP | SS_GROUPBOX, "8.Helv"},
    {WC_BUTTON, ID_RADIO4, "Left", 84, 128, 60, 10, kTab | BS_AUTORADIOBUTTON, "8.Helv"},
    {WC_BUTTON, ID_RADIO5, "Right", 84, 118, 60, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, "8.Helv"},
    // A group box drawn over the check box it frames.
    {WC_STATIC, ID_BOX, "Look", 150, 100, 70, 50, WS_VISIBLE | WS_GROUP | SS_GROUPBOX, "8.Helv"},
    {WC_BUTTON, ID_BOXED, "Boxed", 154, 120, 60, 10, kTab | BS_AUTOCHECKBOX, "8.Helv"},
    {WC_STATIC, ID_LABEL, "Mixer Executable ", 4, 100, 100, 8, WS_VISIBLE | SS_TEXT, "8.Helv"},
    {WC_ENTRYFIELD, ID_ENTRY, nullptr, 4, 90, 120, 9, kTab | ES_AUTOSCROLL | ES_MARGIN, "8.Helv"},
    {WC_STATIC, ID_SPINLABEL, "Frequency", 4, 78, 60, 8, WS_VISIBLE | SS_GROUPBOX, "8.Helv"},
    {WC_SPINBUTTON, ID_SPIN, nullptr, 4, 66, 60, 12, kTab | SPBS_MASTER | SPBS_READONLY | SPBS_NUMERICONLY, "8.Helv"},
    {WC_SPINBUTTON, ID_TEXTSPIN, nullptr, 80, 66, 60, 12, kTab | SPBS_MASTER, "8.Helv"},
    {WC_STATIC, ID_COMBOLABEL, "Driver", 4, 56, 60, 8, WS_VISIBLE | SS_TEXT, "8.Helv"},
    {WC_COMBOBOX, ID_COMBO, nullptr, 4, 20, 80, 36, kTab | CBS_DROPDOWNLIST, "8.Helv"},
    {WC_LISTBOX, ID_LIST, nullptr, 100, 20, 80, 36, kTab, "8.Helv"},
    {WC_BUTTON, ID_OK, "OK", 4, 2, 40, 12, kTab | BS_PUSHBUTTON | BS_DEFAULT, "8.Helv"},
    {WC_BUTTON, ID_CANCEL, "Cancel", 50, 2, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "8.Helv"},
};

// A notebook dialog and its page, as the settings have them.
const DLGTITEM kBookItems[] = {
    {WC_NOTEBOOK, ID_BOOK, nullptr, 0, 16, 200, 120, kTab | BKS_TABBEDDIALOG, nullptr},
    {WC_BUTTON, ID_OK, "OK", 0, 0, 40, 12, kTab | BS_PUSHBUTTON | BS_DEFAULT, nullptr},
};
// The last item carries a foreground colour, 0xC81E1E, and a large font. The statics test counts
// pixels of exactly that colour, so a change here must be made there too.
const DLGTITEM kPageItems[] = {
    {WC_BUTTON, ID_PAGE_CHECK, "Loop Queue", 4, 40, 70, 10, kTab | BS_AUTOCHECKBOX, "8.Helv"},
    {WC_STATIC, ID_LABEL, "Mixer Window List Entry", 4, 28, 100, 8, WS_VISIBLE | SS_TEXT, "8.Helv"},
    {WC_ENTRYFIELD, ID_PAGE_ENTRY, nullptr, 4, 18, 100, 9, kTab | ES_MARGIN, "8.Helv"},
    {WC_STATIC, ID_NAME, "Quavix", 4, 2, 100, 14, WS_VISIBLE | SS_TEXT, "20.Helv", -1, 0xC81E1E},
};

// ID_CHECK comes first so that a run begins with the focus on it, which the modal test checks
// through focusAtStart. ID_OK has BS_DEFAULT and is what Enter is expected to press from the check
// box and the list.
const DLGTITEM kModalItems[] = {
    {WC_BUTTON, ID_CHECK, "Auto Play", 4, 30, 70, 10, kTab | BS_AUTOCHECKBOX, "8.Helv"},
    {WC_LISTBOX, ID_LIST, nullptr, 4, 14, 70, 16, kTab, "8.Helv"},
    {WC_BUTTON, ID_OK, "Select", 4, 0, 40, 12, kTab | BS_PUSHBUTTON | BS_DEFAULT, "8.Helv"},
    {WC_BUTTON, ID_CANCEL, "Cancel", 50, 0, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "8.Helv"},
};

// The message is sent, not posted, so its effect is there when the call returns and a check may
// follow without running the queue.
MRESULT send(HWND h, ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) { return WinSendMsg(h, msg, mp1, mp2); }
// 0 is unchecked and 1 is checked.
LONG checkOf(HWND h) { return static_cast<LONG>(LONGFROMMR(send(h, BM_QUERYCHECK))); }
// Reads the spin button's value as a number. For one that holds texts this is the index of the
// text shown, so "16 kb" in a list of three reads as 2.
LONG spinValue(HWND h)
{
    // A start value that no test expects: a query that wrote nothing would show as -99, apart from
    // the -1 that a control without texts gives.
    LONG v = -99;
    // The buffer length of 0 asks for the LONG value; a length above 0 asks for the text, as the
    // test of texts does with its own buffer.
    send(h, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    return v;
}
// Gets the text of the control with this id. The returned length builds the string, so the result
// holds the bytes as they came, even where they are not UTF-8.
std::string textOf(HWND dlg, ULONG id)
{
    char buf[256];
    const ULONG n = WinQueryDlgItemText(dlg, id, sizeof buf, buf);
    return std::string(buf, n);
}
// Qt keeps the interface in its own cache, so callers use the pointer without deleting it.
QAccessibleInterface *accessible(HWND h) { return QAccessible::queryAccessibleInterface(qxp::windowWidget(h)); }

// The WM_CONTROL notifications a log holds, as (id, code).
std::vector<std::pair<USHORT, USHORT>> notes(const MsgLog &log)
{
    // The first parameter of WM_CONTROL packs two halves: the control's id in the low word and the
    // notification code in the high one. The order of the log is kept, so tests can compare whole
    // sequences.
    std::vector<std::pair<USHORT, USHORT>> out;
    for (const MsgRecord &r : log.only({WM_CONTROL}))
        out.emplace_back(SHORT1FROMMP(r.mp1), SHORT2FROMMP(r.mp1));
    return out;
}
using Notes = std::vector<std::pair<USHORT, USHORT>>;

// Fixture for the tests on real windows. A test loads a dialog, hands it to keep() for removal,
// and compares what the log recorded with what it expects. The templates are registered once for
// the suite; the log and the list of windows are new for each test.
class Form : public ::testing::Test {
protected:
    // The templates are static, so the addresses passed on registration stay valid after this
    // function returns.
    static void SetUpTestSuite()
    {
        qxt::testQueue();
        RegisterResources();
        // WS_VISIBLE shows the form as soon as it is loaded, so loadForm needs no WinShowWindow.
        // The item count is computed here, while the smaller templates below write theirs out.
        static const DLGTEMPLATE form{kForm,
                                      20,
                                      20,
                                      230,
                                      164,
                                      WS_VISIBLE | FS_DLGBORDER,
                                      FCF_TASKLIST,
                                      "Form",
                                      nullptr,
                                      850,
                                      sizeof kFormItems / sizeof kFormItems[0],
                                      kFormItems};
        // The 2 is the number of entries in kBookItems and must follow that table. Without
        // WS_VISIBLE the dialog loads hidden, which leaves time to insert its page before a test
        // shows it.
        static const DLGTEMPLATE book{kBookDlg,     20,     20,      200, 136, FS_DLGBORDER,
                                      FCF_TASKLIST, "Book", nullptr, 850, 2,   kBookItems};
        // The 4 is the number of entries in kPageItems. The page has WS_VISIBLE itself, but sits
        // inside a dialog that is still hidden when buildBook loads it.
        static const DLGTEMPLATE page{kPage, 0, 0, 150, 60, WS_VISIBLE, 0, "Page", nullptr, 850, 4, kPageItems};
        static const DLGTEMPLATE modal{kModal,       30,      30,      100, 44, FS_DLGBORDER,
                                       FCF_TASKLIST, "Modal", nullptr, 850, 4,  kModalItems};
        // Uses the items of the plain modal dialog and adds FS_SYSMODAL, the style whose effect
        // the system-modal test compares between the two.
        static const DLGTEMPLATE sysModal{
            kSysModal,     30,      30,  100, 44,         FS_DLGBORDER | FS_SYSMODAL, FCF_TASKLIST,
            "Window List", nullptr, 850, 4,   kModalItems};
        ASSERT_TRUE(WinRegisterDlgTemplate(kForm, &form));
        ASSERT_TRUE(WinRegisterDlgTemplate(kBookDlg, &book));
        ASSERT_TRUE(WinRegisterDlgTemplate(kPage, &page));
        ASSERT_TRUE(WinRegisterDlgTemplate(kModal, &modal));
        ASSERT_TRUE(WinRegisterDlgTemplate(kSysModal, &sysModal));
    }
    // Recording stops before the window is destroyed. Handlers given to loadForm may hold
    // references to locals of the test body, which are gone by now, and destroying a window sends
    // it further messages.
    void TearDown() override
    {
        // The newest window goes first. WinIsWindow skips those a test destroyed itself, so a test
        // may both keep a window and destroy it.
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            if (WinIsWindow(0, *it)) {
                qxt::stopRecording(*it);
                WinDestroyWindow(*it);
            }
        qxt::pumpIdle();
    }
    // Remembers a window for TearDown and hands it back, so the call can wrap the one that loads
    // it. A null handle from a failed load is passed through but not stored, leaving the test to
    // assert on it.
    HWND keep(HWND h)
    {
        if (h)
            windows_.push_back(h);
        return h;
    }
    // The form, recording what its controls tell it.
    HWND loadForm(qxt::MsgHandler handler = nullptr)
    {
        const HWND dlg = keep(WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, kForm, nullptr));
        // Recording starts after the load, so messages sent while the form was being created are
        // not in the log. What showing it queued is run by pumpIdle and then cleared, and a test
        // begins with an empty log.
        if (dlg)
            qxt::recordWindow(dlg, log, std::move(handler));
        qxt::pumpIdle();
        log.clear();
        return dlg;
    }
    // True once the queue reports h as the focus window; false if the request is refused or the
    // focus does not arrive in time. pumpIdle is part of the condition so that what the focus
    // change queued is handled before the caller types.
    static bool focus(HWND h)
    {
        return WinSetFocus(HWND_DESKTOP, h) && qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == h; }, 3000) &&
               qxt::pumpIdle() >= 0;
    }
    // Runs the queue until everything the input queued has been handled.
    void settle(HWND dlg)
    {
        // The marker is posted behind the pending work, and seeing it handled shows the queue has
        // got that far. The wait needs dlg to be recorded into this fixture's log; otherwise the
        // marker is not counted and the assertion fails.
        const ULONG marker = WM_USER + 99;
        // Counted before posting, because earlier calls may have left markers in the log: with two
        // already there, the wait is for a third.
        const std::size_t before = log.count(marker);
        WinPostMsg(dlg, marker, nullptr, nullptr);
        ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(marker) > before; }));
        qxt::pumpIdle();
    }
    // The text comes before the modifiers here, unlike the field order of Key. It is the character
    // the key enters; keys that enter none, such as the arrows, leave it empty.
    static bool type(int key, const QString &text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        return qxt::typeKey(Key{key, mods, text});
    }
    // Windows recorded with this log share it, so its order holds across them. Tests clear it
    // before the step they want to look at.
    MsgLog log;
    std::vector<HWND> windows_;
};

// --- Check boxes and radio buttons.

TEST_F(Form, CheckBoxesChangeBeforeTheOwnerHearsAndOnlyFromTheUser)
{
    // Holds the check state as the owner reads it from inside the notification. Had the button
    // told its owner before changing, an auto check box would give 0, 1, 0 here in place of 1, 0,
    // 1.
    std::vector<LONG> seenAtNote;
    const HWND dlg = loadForm([&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *) {
        if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == BN_CLICKED)
            seenAtNote.push_back(checkOf(HWNDFROMMP(mp2)));
        return false;
    });
    ASSERT_TRUE(dlg);
    const HWND autoBox = WinWindowFromID(dlg, ID_CHECK), plain = WinWindowFromID(dlg, ID_PLAIN_CHECK);
    // The handler reads the state but sets nothing. The auto box therefore alternates by itself,
    // while the BS_CHECKBOX one stays at 0 and still sends a notification for each of its three
    // clicks.
    struct Case {
        const char *what;
        HWND box;
        std::vector<LONG> states;  // after each of three clicks
    } cases[] = {
        {"auto check box", autoBox, {1, 0, 1}},
        {"check box: the owner sets it", plain, {0, 0, 0}},
    };
    qxt::Mouse mouse;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both boxes start from 0, and the log is cleared afterwards so that what is compared
        // comes from the clicks.
        send(c.box, BM_SETCHECK, MPFROMSHORT(0));
        log.clear();
        seenAtNote.clear();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(mouse.click(c.box, 5, 5));
            settle(dlg);
        }
        EXPECT_EQ(seenAtNote, c.states);
        const USHORT id = WinQueryWindowUShort(c.box, QWS_ID);
        EXPECT_EQ(notes(log), (Notes{{id, BN_CLICKED}, {id, BN_CLICKED}, {id, BN_CLICKED}}));
    }
    // Space toggles as a click does; the program's changes are never told.
    ASSERT_TRUE(focus(autoBox));
    // The third click left the auto box checked, so it is cleared again for Space to have a change
    // to make.
    send(autoBox, BM_SETCHECK, MPFROMSHORT(0));
    log.clear();
    ASSERT_TRUE(type(Qt::Key_Space, " "));
    settle(dlg);
    EXPECT_EQ(checkOf(autoBox), 1);
    EXPECT_EQ(notes(log), (Notes{{ID_CHECK, BN_CLICKED}}));
    log.clear();
    // BM_SETCHECK returns the state before the change: Space left it at 1, so the call gives 1 and
    // the box then reads 0. The log was cleared just before, so the empty log checked further down
    // covers this change as well as the click on the disabled box.
    EXPECT_EQ(LONGFROMMR(send(autoBox, BM_SETCHECK, MPFROMSHORT(0))), 1u);
    EXPECT_EQ(checkOf(autoBox), 0);
    // A disabled box takes no clicks.
    WinEnableWindow(autoBox, FALSE);
    ASSERT_TRUE(mouse.click(autoBox, 5, 5));
    settle(dlg);
    EXPECT_EQ(checkOf(autoBox), 0);
    EXPECT_TRUE(notes(log).empty());
    // Made disabled by its style, it is so for the pointer too.
    const HWND made = WinCreateWindow(dlg, WC_BUTTON, "Made disabled", WS_VISIBLE | WS_DISABLED | BS_AUTOCHECKBOX, 300,
                                      10, 100, 16, dlg, HWND_TOP, 77, nullptr, nullptr);
    // Created as a child of dlg, it is destroyed with the form and needs no keep().
    ASSERT_TRUE(made);
    EXPECT_FALSE(qxp::windowWidget(made)->isEnabled());
    ASSERT_TRUE(mouse.click(made, 5, 5));
    settle(dlg);
    EXPECT_EQ(checkOf(made), 0);
    EXPECT_TRUE(notes(log).empty());
    // BM_CLICK presses it as the user would.
    WinEnableWindow(autoBox, TRUE);
    // State and notification are checked with no settle() in between, so the click has to be
    // complete when the send returns.
    send(autoBox, BM_CLICK);
    EXPECT_EQ(checkOf(autoBox), 1);
    EXPECT_EQ(notes(log), (Notes{{ID_CHECK, BN_CLICKED}}));
}

TEST_F(Form, RadioGroupsAreExclusiveAndTheArrowsMoveWithinOne)
{
    const HWND dlg = loadForm();
    ASSERT_TRUE(dlg);
    HWND r[6] = {};
    // The unused 0 in front lets r[1] to r[5] and ids[1] to ids[5] carry the numbers of the
    // ID_RADIO names.
    const ULONG ids[] = {0, ID_RADIO1, ID_RADIO2, ID_RADIO3, ID_RADIO4, ID_RADIO5};
    for (int i = 1; i <= 5; ++i)
        r[i] = WinWindowFromID(dlg, ids[i]);
    // A check in the second group first, so that the steps below can show that changes in the
    // first group leave it alone. The first group has none yet, hence the index of -1.
    send(r[4], BM_SETCHECK, MPFROMSHORT(1));
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(r[1], BM_QUERYCHECKINDEX))), -1);
    qxt::Mouse mouse;
    // In this order each click lands on a button that is not checked, so each one has to move the
    // check.
    for (int i : {2, 1, 3}) {
        ASSERT_TRUE(mouse.click(r[i], 5, 5));
        settle(dlg);
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(checkOf(r[j]), j == i ? 1 : 0) << "clicked " << i << ", button " << j;
        // Any member of a group can be asked; the answer counts from 0 within that group. After a
        // click on button 3, r[2] answers 2.
        EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(r[2], BM_QUERYCHECKINDEX))), i - 1);
        EXPECT_EQ(checkOf(r[4]), 1) << "the other group keeps its check";
    }
    // The program checking one clears the others of an auto group.
    send(r[1], BM_SETCHECK, MPFROMSHORT(1));
    EXPECT_EQ(checkOf(r[3]), 0);
    // Asked of r[5], the answer is about the second group, where r[4] is the first button: 0, not
    // 3.
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(r[5], BM_QUERYCHECKINDEX))), 0);

    // Down and up move the check and the focus, wrapping inside the group.
    ASSERT_TRUE(focus(r[1]));
    // From button 1 the keys lead to 2, 3, round to 1, back round to 3, then 2. Left moves as Up
    // does.
    struct Step {
        int key;
        int to;
    } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 1}, {Qt::Key_Up, 3}, {Qt::Key_Left, 2}};
    for (const Step &s : steps) {
        log.clear();
        ASSERT_TRUE(type(s.key));
        ASSERT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == r[s.to]; }));
        settle(dlg);
        EXPECT_EQ(checkOf(r[s.to]), 1);
        EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(r[1], BM_QUERYCHECKINDEX))), s.to - 1);
        // One notification for each key, from the button that gains the check. The one that loses
        // it reports nothing.
        EXPECT_EQ(notes(log), (Notes{{static_cast<USHORT>(ids[s.to]), BN_CLICKED}}));
    }
    EXPECT_EQ(checkOf(r[4]), 1);
}

// --- Entry fields.

TEST_F(Form, EntryFieldTextIsItsBytesCutToTheLimitWhereACharacterStarts)
{
    const HWND dlg = loadForm();
    const HWND ef = WinWindowFromID(dlg, ID_ENTRY);
    ASSERT_TRUE(ef);
    // Limits count bytes, not characters. "abcd" with an e acute is 6 bytes: a limit of 5 would
    // split the last character, so 4 bytes are kept, and a limit of 6 keeps them all. Two euro
    // signs are 3 bytes each, so a limit of 4 keeps one.
    struct Case {
        USHORT limit;  // 0: the default
        const char *text;
        const char *kept;
    } cases[] = {
        {0, "0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
        {5, "abcd\xc3\xa9", "abcd"},  // the e acute would end past the limit
        {6, "abcd\xc3\xa9", "abcd\xc3\xa9"},
        {4, "\xe2\x82\xac\xe2\x82\xac", "\xe2\x82\xac"},
        {3, "ab", "ab"},
        {0, "/usr/bin/m\xe9lange", "/usr/bin/m\xe9lange"},  // not UTF-8: kept as given
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The limit stays with the field from one case to the next, so it is set each time, with 0
        // sent as 32. The first text has 40 digits and comes back with 32.
        send(ef, EM_SETTEXTLIMIT, MPFROMSHORT(c.limit ? c.limit : 32));
        ASSERT_TRUE(WinSetDlgItemText(dlg, ID_ENTRY, c.text));
        EXPECT_EQ(textOf(dlg, ID_ENTRY), c.kept);
        char buf[64];
        EXPECT_EQ(WinQueryWindowText(ef, sizeof buf, buf), static_cast<LONG>(std::strlen(c.kept)));
    }
    // A lower limit cuts the text there is.
    WinSetDlgItemText(dlg, ID_ENTRY, "abcdef");
    // The new limit applies at once to text already in the field: "abcdef" becomes "abc" without a
    // further WM_CONTROL.
    send(ef, EM_SETTEXTLIMIT, MPFROMSHORT(3));
    EXPECT_EQ(textOf(dlg, ID_ENTRY), "abc");
    EXPECT_TRUE(notes(log).empty()) << "the program's changes are not told";
    EXPECT_FALSE(LONGFROMMR(send(ef, EM_QUERYCHANGED)));
}

TEST_F(Form, TypingIntoAnEntryFieldStopsAtTheLimitAndTellsTheOwner)
{
    const HWND dlg = loadForm();
    const HWND ef = WinWindowFromID(dlg, ID_ENTRY);
    send(ef, EM_SETTEXTLIMIT, MPFROMSHORT(5));
    WinSetDlgItemText(dlg, ID_ENTRY, "abc");
    ASSERT_TRUE(focus(ef));
    log.clear();
    ASSERT_TRUE(type(Qt::Key_D, "d"));
    settle(dlg);
    EXPECT_EQ(textOf(dlg, ID_ENTRY), "abcd");
    EXPECT_EQ(notes(log), (Notes{{ID_ENTRY, EN_CHANGE}}));
    // Asking also resets the mark: the first query reports the typed letter, and the second
    // reports no change since.
    EXPECT_TRUE(LONGFROMMR(send(ef, EM_QUERYCHANGED)));
    EXPECT_FALSE(LONGFROMMR(send(ef, EM_QUERYCHANGED)));
    // Two more bytes would pass the limit: the e acute is refused, an x fits.
    log.clear();
    // The e acute is one key but two bytes, and 4 + 2 passes the limit of 5. It is refused whole,
    // not cut, and the owner is not told.
    ASSERT_TRUE(type(Qt::Key_Eacute, QString(QChar(0xE9))));
    settle(dlg);
    EXPECT_EQ(textOf(dlg, ID_ENTRY), "abcd");
    EXPECT_TRUE(notes(log).empty());
    // The x brings the text to 5 bytes and the y finds no room, so two keys give one EN_CHANGE.
    ASSERT_TRUE(type(Qt::Key_X, "x"));
    ASSERT_TRUE(type(Qt::Key_Y, "y"));
    settle(dlg);
    EXPECT_EQ(textOf(dlg, ID_ENTRY), "abcdx");
    EXPECT_EQ(notes(log), (Notes{{ID_ENTRY, EN_CHANGE}}));
}

// --- Spin buttons.

TEST_F(Form, SpinButtonStepsWrapBetweenTheLimitsBeforeTheOwnerHears)
{
    // Filled from inside the notification, so each entry is the value an owner would read at that
    // moment. It must already be the stepped one.
    std::vector<LONG> seenAtNote;
    const HWND dlg = loadForm([&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *) {
        if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == ID_SPIN)
            seenAtNote.push_back(spinValue(HWNDFROMMP(mp2)));
        return false;
    });
    const HWND spin = WinWindowFromID(dlg, ID_SPIN);
    ASSERT_TRUE(spin);
    // The upper limit comes first, then the lower.
    send(spin, SPBM_SETLIMITS, MPFROMLONG(3), MPFROMLONG(0));
    send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(2));
    EXPECT_TRUE(notes(log).empty()) << "the program's changes are not told";
    ASSERT_TRUE(focus(spin));
    // From 2 between the limits 0 and 3: up to 3, up round to 0, down round to 3, down to 2.
    struct Step {
        int key;
        LONG want;
        USHORT code;
    } steps[] = {{Qt::Key_Up, 3, SPBN_UPARROW},
                 {Qt::Key_Up, 0, SPBN_UPARROW},
                 {Qt::Key_Down, 3, SPBN_DOWNARROW},
                 {Qt::Key_Down, 2, SPBN_DOWNARROW}};
    for (const Step &s : steps) {
        log.clear();
        seenAtNote.clear();
        ASSERT_TRUE(type(s.key));
        settle(dlg);
        EXPECT_EQ(seenAtNote, std::vector<LONG>{s.want});
        EXPECT_EQ(notes(log), (Notes{{ID_SPIN, s.code}}));
        EXPECT_EQ(spinValue(spin), s.want);
    }
    // The pointer on the arrows: the upper half steps up, the lower down.
    SWP swp{};
    WinQueryWindowPos(spin, &swp);
    qxt::Mouse mouse;
    log.clear();
    // Window coordinates count up from the bottom: cy - 3 is close to the top edge, and 2 is close
    // to the lower one. cx - 4 lies at the right, where the arrows are.
    ASSERT_TRUE(mouse.click(spin, swp.cx - 4, swp.cy - 3));
    settle(dlg);
    EXPECT_EQ(spinValue(spin), 3);
    ASSERT_TRUE(mouse.click(spin, swp.cx - 4, 2));
    settle(dlg);
    EXPECT_EQ(spinValue(spin), 2);
    EXPECT_EQ(notes(log), (Notes{{ID_SPIN, SPBN_UPARROW}, {ID_SPIN, SPBN_DOWNARROW}}));
    // Read-only: digits typed change nothing.
    log.clear();
    ASSERT_TRUE(type(Qt::Key_1, "1"));
    settle(dlg);
    EXPECT_EQ(spinValue(spin), 2);
    EXPECT_TRUE(notes(log).empty());
    // Values set are kept within the limits.
    send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(77));
    EXPECT_EQ(spinValue(spin), 3);
    // Setting a value clamps where stepping wraps: 77 becomes 3 and -5 becomes 0. The cast carries
    // the sign bits through the message parameter, and the control has to read them as negative;
    // taken as a large number, -5 would end at 3.
    send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(static_cast<ULONG>(-5)));
    EXPECT_EQ(spinValue(spin), 0);
}

// Shows that a value set during the notification is the one that stays. If the control stored its
// own step after telling the owner, the results would be the plain neighbours, such as 44101 after
// the first key.
TEST_F(Form, AnOwnerSettingAValueInItsHandlerWins)
{
    // As the player page steps its frequency: it reads the value the step
    // made and sets one of its own, 1954 further, wrapping at the limits.
    const HWND dlg = loadForm([](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *) {
        if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == ID_SPIN) {
            const HWND spin = HWNDFROMMP(mp2);
            const LONG v = spinValue(spin);
            LONG next = v;
            // The limits 4999 and 44101 lie one outside the wanted range of 5000 to 44100, so that
            // stepping onto one signals the wrap. From 44100, Up gives 44101 and the handler sets
            // 5000; the next Up gives 5001, and 5001 + 1954 is 6955. Down from 5000 gives 4999,
            // which becomes 44100.
            if (SHORT2FROMMP(mp1) == SPBN_UPARROW)
                next = v == 44101 ? 5000 : v + 1954;
            else if (SHORT2FROMMP(mp1) == SPBN_DOWNARROW)
                next = v == 4999 ? 44100 : v - 1954;
            // For a code that is neither arrow, next is still v, so the value is set to what it
            // already was.
            send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(static_cast<ULONG>(next)));
        }
        return false;
    });
    const HWND spin = WinWindowFromID(dlg, ID_SPIN);
    send(spin, SPBM_SETLIMITS, MPFROMLONG(44101), MPFROMLONG(4999));
    send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(44100));
    ASSERT_TRUE(focus(spin));
    struct Step {
        int key;
        LONG want;
    } steps[] = {{Qt::Key_Up, 5000},    {Qt::Key_Up, 6955},    {Qt::Key_Down, 5000},
                 {Qt::Key_Down, 44100}, {Qt::Key_Down, 42145}, {Qt::Key_Down, 40190}};
    for (const Step &s : steps) {
        ASSERT_TRUE(type(s.key));
        settle(dlg);
        EXPECT_EQ(spinValue(spin), s.want);
    }
    // The log is not cleared in the loop, so six keys must add up to six notifications. If the
    // handler's own changes were told as well, each would call the handler again.
    EXPECT_EQ(log.count(WM_CONTROL), 6u) << "the owner's own changes are not told";
}

TEST_F(Form, SpinButtonOfTextsCopiesThemAndMayHaveNone)
{
    const HWND dlg = loadForm();
    const HWND spin = WinWindowFromID(dlg, ID_TEXTSPIN);
    char a[] = "4 kb", b[] = "8 kb", c[] = "16 kb";
    const char *texts[] = {a, b, c};
    ASSERT_TRUE(LONGFROMMR(send(spin, SPBM_SETARRAY, MPFROMP(texts), MPFROMLONG(3))));
    // The effect shows further down, where wrapping to the first text must still read "4 kb" and
    // not "X kb".
    a[0] = 'X';  // copied: the caller's array may change
    send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(2));
    char buf[16] = {};
    EXPECT_TRUE(LONGFROMMR(send(spin, SPBM_QUERYVALUE, MPFROMP(buf), MPFROM2SHORT(sizeof buf, SPBQ_DONOTUPDATE))));
    EXPECT_STREQ(buf, "16 kb");
    // Indexes run from 0 to 2 for three texts. One past the end is refused and the value stays,
    // unlike a number, which is clamped to the limits.
    EXPECT_FALSE(LONGFROMMR(send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(3)))) << "no such index";
    EXPECT_EQ(spinValue(spin), 2);
    ASSERT_TRUE(focus(spin));
    ASSERT_TRUE(type(Qt::Key_Up));
    settle(dlg);
    EXPECT_EQ(spinValue(spin), 0) << "wraps to the first text";
    send(spin, SPBM_QUERYVALUE, MPFROMP(buf), MPFROM2SHORT(sizeof buf, SPBQ_DONOTUPDATE));
    EXPECT_STREQ(buf, "4 kb");
    ASSERT_TRUE(type(Qt::Key_Down));
    settle(dlg);
    EXPECT_EQ(spinValue(spin), 2);
    // No texts at all: nothing shown, no value.
    ASSERT_TRUE(LONGFROMMR(send(spin, SPBM_SETARRAY, MPVOID, MPFROMLONG(0))));
    // The query writes -1 into the variable and also returns false, which the next check confirms.
    // Stepping has nowhere to go and leaves it at -1.
    EXPECT_EQ(spinValue(spin), -1);
    LONG v = 0;
    EXPECT_FALSE(LONGFROMMR(send(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE))));
    ASSERT_TRUE(type(Qt::Key_Up));
    settle(dlg);
    EXPECT_EQ(spinValue(spin), -1);
    // One that takes typing: a number as digits are typed.
    send(spin, SPBM_SETLIMITS, MPFROMLONG(100), MPFROMLONG(0));
    // Setting limits turns the control from texts back to numbers. The first digit typed replaces
    // the 5, so 4 and 2 give 42, and each digit is told as one SPBN_CHANGE.
    send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(5));
    log.clear();
    ASSERT_TRUE(type(Qt::Key_4, "4"));
    ASSERT_TRUE(type(Qt::Key_2, "2"));
    settle(dlg);
    EXPECT_EQ(spinValue(spin), 42);
    EXPECT_EQ(notes(log), (Notes{{ID_TEXTSPIN, SPBN_CHANGE}, {ID_TEXTSPIN, SPBN_CHANGE}}));
}

// --- Drop-down lists and list boxes.

TEST_F(Form, DropDownListTellsOnlyWhatTheUserPicks)
{
    const HWND dlg = loadForm();
    const HWND combo = WinWindowFromID(dlg, ID_COMBO);
    ASSERT_TRUE(combo);
    // The closed field: the top of the template's rectangle, one line high.
    LONG cy = 36, y = 20;
    // Converts in place, with the units of this template. The 36 units are the height of the field
    // together with its dropped list, so the closed field must be less than half of that.
    WinDlgUnitsToPixels(kForm, nullptr, &cy);
    WinDlgUnitsToPixels(kForm, nullptr, &y);
    SWP swp{};
    WinQueryWindowPos(combo, &swp);
    EXPECT_LT(swp.cy, cy / 2);
    EXPECT_GT(swp.cy, 8);
    // With y counted upwards, y + cy is a top edge. The closed field has to share it with the
    // template's rectangle, though the height differs.
    EXPECT_NEAR(swp.y + swp.cy, y + cy, 3);  // the frame's border aside

    for (const char *t : {"PulseAudio", "ALSA", "Wave file"})
        send(combo, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(t));
    EXPECT_EQ(LONGFROMMR(send(combo, LM_QUERYITEMCOUNT)), 3u);
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(combo, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST)))), LIT_NONE);
    ASSERT_TRUE(LONGFROMMR(send(combo, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE))));
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(combo, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST)))), 0);
    char buf[32];
    // The first parameter holds the item's index and the buffer size. The result is the length
    // copied, 9 for "Wave file"; LM_QUERYITEMTEXTLENGTH below gives 4 for "ALSA" without copying.
    EXPECT_EQ(LONGFROMMR(send(combo, LM_QUERYITEMTEXT, MPFROM2SHORT(2, sizeof buf), MPFROMP(buf))), 9u);
    EXPECT_STREQ(buf, "Wave file");
    EXPECT_EQ(LONGFROMMR(send(combo, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(1))), 4u);
    settle(dlg);
    EXPECT_TRUE(notes(log).empty());

    ASSERT_TRUE(focus(combo));
    // Down on the closed list moves the selection from 0 to 1 at once, without dropping the list,
    // and counts as a pick by the user.
    ASSERT_TRUE(type(Qt::Key_Down));
    settle(dlg);
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(combo, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST)))), 1);
    EXPECT_EQ(notes(log), (Notes{{ID_COMBO, CBN_LBSELECT}}));
    EXPECT_TRUE(LONGFROMMR(send(combo, LM_DELETEALL)));
    EXPECT_EQ(LONGFROMMR(send(combo, LM_QUERYITEMCOUNT)), 0u);
}

TEST_F(Form, ListBoxTellsSelectionAndEnterFromTheUser)
{
    const HWND dlg = loadForm();
    const HWND lb = WinWindowFromID(dlg, ID_LIST);
    for (const char *t : {"Mixer", "Editor", "Shell"})
        send(lb, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(t));
    send(lb, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
    settle(dlg);
    EXPECT_TRUE(notes(log).empty()) << "the program's selection is not told";
    SWP swp{};
    WinQueryWindowPos(lb, &swp);
    auto *view = qobject_cast<QListWidget *>(qxp::windowWidget(lb));
    ASSERT_TRUE(view);
    // The middle of the second row, in window coordinates.
    const QPoint mid = view->viewport()->mapTo(view, view->visualItemRect(view->item(1)).center());
    // Qt counts y from the top and the window calls from the bottom, hence the flip: in a window
    // 50 pixels high, Qt's 10 becomes 39.
    const LONG rowX = mid.x(), rowY = swp.cy - 1 - mid.y();
    qxt::Mouse mouse;
    ASSERT_TRUE(mouse.click(lb, rowX, rowY));
    settle(dlg);
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(lb, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST)))), 1);
    EXPECT_EQ(notes(log), (Notes{{ID_LIST, LN_SELECT}}));
    log.clear();
    ASSERT_TRUE(mouse.click(lb, rowX, rowY));  // no change
    settle(dlg);
    EXPECT_TRUE(notes(log).empty());
    // The row is selected already, so the double click reports LN_ENTER without another LN_SELECT.
    ASSERT_TRUE(mouse.doubleClick(lb, rowX, rowY));
    settle(dlg);
    EXPECT_EQ(notes(log), (Notes{{ID_LIST, LN_ENTER}}));
    log.clear();
    ASSERT_TRUE(focus(lb));
    ASSERT_TRUE(type(Qt::Key_Down));
    // Return acts on the row Down has just moved to, so LN_SELECT must come before LN_ENTER.
    ASSERT_TRUE(type(Qt::Key_Return, "\r"));
    settle(dlg);
    EXPECT_EQ(notes(log), (Notes{{ID_LIST, LN_SELECT}, {ID_LIST, LN_ENTER}}));
    // A modeless dialog: Enter presses no button.
    EXPECT_EQ(log.count(WM_COMMAND), 0u);
}

// --- Statics.

TEST_F(Form, AGroupBoxLeavesClicksToWhatItFramesAndStaticsDrawTheirColour)
{
    const HWND dlg = loadForm();
    const HWND boxed = WinWindowFromID(dlg, ID_BOXED);
    ASSERT_TRUE(boxed);
    qxt::Mouse mouse;
    ASSERT_TRUE(mouse.click(boxed, 5, 5));
    settle(dlg);
    EXPECT_EQ(checkOf(boxed), 1);
    EXPECT_EQ(notes(log), (Notes{{ID_BOXED, BN_CLICKED}}));
    // The box shows what it frames: the check box's tick is seen through it.
    const QImage img = qxt::renderWindow(dlg);
    SWP b{};
    WinQueryWindowPos(boxed, &b);
    // Counts pixels darker than 80 on a scale from 0 for black to 255 for white, within the check
    // box's rectangle. A group box painted over it as a filled area would leave few or none.
    int dark = 0;
    for (LONG x = b.x; x < b.x + b.cx; ++x)
        for (LONG y = b.y; y < b.y + b.cy; ++y)
            if (qGray(qxt::pixelAt(img, x, y)) < 80)
                ++dark;
    EXPECT_GT(dark, 10) << "the box hides its check box";

    // A static's foreground colour, as the About page's name has it.
    const HWND page = keep(WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, kPage, nullptr));
    qxt::pumpIdle();
    const QImage name = qxt::renderWindow(WinWindowFromID(page, ID_NAME));
    int red = 0;
    for (int y = 0; y < name.height(); ++y)
        for (int x = 0; x < name.width(); ++x)
            if ((name.pixel(x, y) & 0xFFFFFF) == 0xC81E1Eu)
                ++red;
    EXPECT_GT(red, 20);
}

// --- A dialog's keyboard.

TEST_F(Form, TabFollowsTheTemplateAndEntersARadioGroupAtItsCheck)
{
    const HWND dlg = loadForm();
    // The third button is checked, not the first, so that entering at the check differs from
    // entering at the group's start.
    send(WinWindowFromID(dlg, ID_RADIO3), BM_SETCHECK, MPFROMSHORT(1));
    send(WinWindowFromID(dlg, ID_RADIO4), BM_SETCHECK, MPFROMSHORT(1));
    WinEnableWindow(WinWindowFromID(dlg, ID_TEXTSPIN), FALSE);  // skipped
    ASSERT_TRUE(focus(WinWindowFromID(dlg, ID_CHECK)));
    // ID_RADIO1 and ID_RADIO2 are missing because the group is entered at ID_RADIO3. The statics
    // take no focus, the text spin button is disabled, and the last step wraps from ID_CANCEL to
    // the first control.
    const ULONG forward[] = {ID_PLAIN_CHECK, ID_RADIO3, ID_RADIO4, ID_BOXED,  ID_ENTRY, ID_SPIN,
                             ID_COMBO,       ID_LIST,   ID_OK,     ID_CANCEL, ID_CHECK};
    for (ULONG id : forward) {
        ASSERT_TRUE(type(Qt::Key_Tab, "\t"));
        const HWND want = WinWindowFromID(dlg, id);
        EXPECT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == want; }, 3000))
            << "to " << id << ", at " << WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID);
    }
    // Back from inside the group: not to the group's own first button.
    ASSERT_TRUE(focus(WinWindowFromID(dlg, ID_RADIO2)));
    // From ID_RADIO2 one step leaves the group for ID_PLAIN_CHECK. The last step wraps from the
    // first control back to ID_CANCEL.
    const ULONG backward[] = {ID_PLAIN_CHECK, ID_CHECK, ID_CANCEL};
    for (ULONG id : backward) {
        // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier set.
        ASSERT_TRUE(type(Qt::Key_Backtab, QString(), Qt::ShiftModifier));
        const HWND want = WinWindowFromID(dlg, id);
        EXPECT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == want; }, 3000))
            << "to " << id << ", at " << WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID);
    }
}

// A notebook dialog with one page loaded into it, as the settings build theirs.
struct BookDialog {
    HWND dlg = 0, book = 0, page = 0;
    ULONG pageId = 0;
};
// Loads the dialog, finds the notebook in it, loads the page as a child of the dialog and ties it
// to an inserted notebook page. The dialog is left hidden, and the caller must keep or destroy
// b.dlg; the page goes with it. A given dlgProc gets its WM_INITDLG during this call.
BookDialog buildBook(PFNWP dlgProc = nullptr)
{
    BookDialog b;
    b.dlg = WinLoadDlg(HWND_DESKTOP, 0, dlgProc, 0, kBookDlg, nullptr);
    b.book = WinWindowFromID(b.dlg, ID_BOOK);
    b.page = WinLoadDlg(b.dlg, HWND_DESKTOP, nullptr, 0, kPage, nullptr);
    // The id returned here is what the next two messages use to name the page, so the insertion
    // has to come first.
    b.pageId = LONGFROMMR(
        send(b.book, BKM_INSERTPAGE, MPVOID, MPFROM2SHORT(BKA_MAJOR | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON, BKA_LAST)));
    send(b.book, BKM_SETTABTEXT, MPFROMLONG(b.pageId), MPFROMP("~General"));
    send(b.book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(b.pageId), MPFROMHWND(b.page));
    return b;
}

TEST_F(Form, TabRunsThroughTheTopPageThenTheTabsThenTheButtons)
{
    const BookDialog b = buildBook();
    // Keeping the dialog is enough: its page is a child and is destroyed along with it.
    keep(b.dlg);
    ASSERT_TRUE(b.page);
    WinShowWindow(b.dlg, TRUE);
    qxt::pumpIdle();
    const HWND check = WinWindowFromID(b.page, ID_PAGE_CHECK), entry = WinWindowFromID(b.page, ID_PAGE_ENTRY);
    const HWND ok = WinWindowFromID(b.dlg, ID_OK);
    ASSERT_TRUE(focus(check));
    // The notebook window itself is the stop for the tabs, between the page's last control and the
    // dialog's button. From the button, Tab returns to the first control on the page.
    for (HWND want : {entry, b.book, ok, check}) {
        ASSERT_TRUE(type(Qt::Key_Tab, "\t"));
        EXPECT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == want; }, 3000))
            << std::hex << "want " << want << " got " << WinQueryFocus(HWND_DESKTOP);
    }
    for (HWND want : {ok, b.book, entry}) {
        ASSERT_TRUE(type(Qt::Key_Backtab, QString(), Qt::ShiftModifier));
        EXPECT_TRUE(qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == want; }, 3000))
            << std::hex << "want " << want << " got " << WinQueryFocus(HWND_DESKTOP);
    }
}

// Keys a modal dialog's run types into it once it shows.
struct ModalScript {
    std::vector<Key> keys;
    ULONG focusId = ID_CHECK;
    HWND other = 0;           // a window a system-modal run holds
    bool otherHeld = false;   // it was disabled while the dialog ran
    USHORT focusAtStart = 0;  // the id of the control the run began at
    HWND focusHwnd = 0;       // the control to type into, when not the dialog's own
    // The ids of the WM_COMMAND messages the dialog received, in order of arrival.
    std::vector<ULONG> commands;
    // Tests assign a new object before each run, which also resets the results the previous run
    // left in the other fields.
    ModalScript(std::vector<Key> k = {}, ULONG id = ID_CHECK, HWND o = 0) : keys(std::move(k)), focusId(id), other(o) {}
} gScript;

// Differs from the button ids and the DID_ values the tests expect, so a run ended by the timer
// fails the comparison of its result.
const ULONG kKeysDidNothing = 999;

// Window procedure for the modal runs, playing gScript. WM_INITDLG posts a message to itself, and
// that message notes the starting state, moves the focus and types the keys. Messages it does not
// finish go on to WinDefDlgProc, which ends the dialog on WM_COMMAND with that command's id.
MRESULT fnScripted(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        // Posted, not done here, because the dialog's own message loop is not running yet during
        // WM_INITDLG. The keys would come before there was a run to end.
        WinPostMsg(hwnd, WM_USER + 1, nullptr, nullptr);
        // A run the keys fail to end ends with a value no key gives, rather
        // than never.
        WinStartTimer(qxt::testHab(), hwnd, 1, 20000);
    } else if (msg == WM_USER + 1) {
        // Has to be read during the run: by the time the modal call returns, the other window is
        // expected to be enabled again.
        gScript.otherHeld = gScript.other && !WinIsWindowEnabled(gScript.other);
        // The focus reaches the toolkit once the dialog is active.
        qxp::pumpToolkit();
        qxt::pumpUntil(
            [&] {
                // Climbs from the focus window through its parents until one is a direct child of
                // the dialog. A control on a notebook page lies deeper than that, so comparing its
                // own parent would not do.
                for (HWND h = WinQueryFocus(HWND_DESKTOP); h && h != HWND_DESKTOP; h = WinQueryWindow(h, QW_PARENT))
                    if (WinQueryWindow(h, QW_PARENT) == hwnd)
                        return true;
                return false;
            },
            3000);
        // Noted before the script moves the focus, so it tells where the dialog put it by itself.
        gScript.focusAtStart = WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID);
        const HWND f = gScript.focusHwnd ? gScript.focusHwnd : WinWindowFromID(hwnd, gScript.focusId);
        WinSetFocus(HWND_DESKTOP, f);
        qxt::pumpUntil([&] { return WinQueryFocus(HWND_DESKTOP) == f; }, 3000);
        for (const Key &k : gScript.keys)
            qxt::typeKey(k);
        return nullptr;
    } else if (msg == WM_TIMER && SHORT1FROMMP(mp1) == 1) {
        // The timer is stopped before the dialog is dismissed, so it cannot fire again on a dialog
        // that has ended.
        WinStopTimer(qxt::testHab(), hwnd, 1);
        WinDismissDlg(hwnd, kKeysDidNothing);
        return nullptr;
    } else if (msg == WM_COMMAND) {
        // Only noted here; the message still falls through to WinDefDlgProc, without which the
        // dialog would stay open until the timer.
        gScript.commands.push_back(SHORT1FROMMP(mp1));
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(Form, EnterAndEscapeEndAModalDialog)
{
    const Key enter{Qt::Key_Return, Qt::NoModifier, "\r"}, esc{Qt::Key_Escape, Qt::NoModifier, "\x1b"};
    // On the Cancel button Enter gives ID_CANCEL, the button's own id, while Escape gives
    // DID_CANCEL with no button pressed.
    struct Case {
        const char *what;
        ULONG focusId;
        Key key;
        ULONG result;
    } cases[] = {
        {"enter on a check box presses the default button", ID_CHECK, enter, ID_OK},
        {"enter on a push button presses it", ID_CANCEL, enter, ID_CANCEL},
        {"enter on the list presses the default button", ID_LIST, enter, ID_OK},
        {"escape cancels", ID_CHECK, esc, DID_CANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gScript = ModalScript({c.key}, c.focusId);
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, fnScripted, 0, kModal, nullptr), c.result);
        // Exactly one command, with the same id as the result: the key must not press two buttons
        // or send its command twice.
        EXPECT_EQ(gScript.commands, std::vector<ULONG>{c.result});
        EXPECT_EQ(gScript.focusAtStart, ID_CHECK) << "starts at the first tab stop";
    }
}

TEST_F(Form, EnterAndEscapeOnANotebookPageEndItsModalDialog)
{
    const Key enter{Qt::Key_Return, Qt::NoModifier, "\r"}, esc{Qt::Key_Escape, Qt::NoModifier, "\x1b"};
    for (const Key &k : {enter, esc}) {
        SCOPED_TRACE(k.key);
        const BookDialog b = buildBook(fnScripted);
        keep(b.dlg);
        ASSERT_TRUE(b.page);
        // buildBook has already run WM_INITDLG, which posted the script's message, but that waits
        // in the queue until WinProcessDlg. Do not pump between the two calls, or the script of
        // the previous run would be played.
        gScript = ModalScript({k});
        gScript.focusHwnd = WinWindowFromID(b.page, ID_PAGE_ENTRY);
        EXPECT_EQ(WinProcessDlg(b.dlg), k.key == Qt::Key_Escape ? DID_CANCEL : ID_OK);
        // WinProcessDlg ends the run but leaves the window, unlike WinDlgBox, so each round
        // destroys its own dialog.
        WinDestroyWindow(b.dlg);
    }
}

TEST_F(Form, ASystemModalDialogHoldsEveryOtherWindow)
{
    const HWND other = keep(WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, kForm, nullptr));
    qxt::pumpIdle();
    gScript = ModalScript({Key{Qt::Key_Escape, Qt::NoModifier, "\x1b"}}, ID_CHECK, other);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, fnScripted, 0, kSysModal, nullptr), DID_CANCEL);
    EXPECT_TRUE(gScript.otherHeld);
    EXPECT_TRUE(WinIsWindowEnabled(other));
    // An ordinary modal dialog without an owner holds nothing.
    gScript = ModalScript({Key{Qt::Key_Escape, Qt::NoModifier, "\x1b"}}, ID_CHECK, other);
    // The same script as before with the dialog as the one difference. otherHeld starts as false
    // again in the new object, so a true left over from the first run cannot reach the check.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, fnScripted, 0, kModal, nullptr), DID_CANCEL);
    EXPECT_FALSE(gScript.otherHeld);
}

TEST_F(Form, EnterAndEscapeLeaveAModelessDialogAlone)
{
    const HWND dlg = loadForm();
    for (ULONG id : {ULONG(ID_CHECK), ULONG(ID_ENTRY), ULONG(ID_LIST)}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(focus(WinWindowFromID(dlg, id)));
        ASSERT_TRUE(type(Qt::Key_Escape, "\x1b"));
        ASSERT_TRUE(type(Qt::Key_Return, "\r"));
        settle(dlg);
        EXPECT_TRUE(WinIsWindowVisible(dlg));
        // The log is not cleared between the rounds, so this counts commands from all the controls
        // tried so far.
        EXPECT_EQ(log.count(WM_COMMAND), 0u);
    }
}

TEST_F(Form, TheTopPageIsToldOnceWhenItsDialogLeavesTheScreen)
{
    MsgLog pageLog;
    BookDialog b = buildBook();
    keep(b.dlg);
    qxt::recordWindow(b.page, pageLog);
    // Both windows write to one log, which lets the order of their messages be compared further
    // down.
    qxt::recordWindow(b.dlg, pageLog);
    WinShowWindow(b.dlg, TRUE);
    qxt::pumpIdle();
    // The page's own WM_ACTIVATE, not the dialog's from the desktop.
    const auto told = [&] {
        // The filter on hwnd is needed because the dialog receives WM_ACTIVATE messages of its
        // own, in the same log.
        std::vector<MsgRecord> out;
        for (const MsgRecord &r : pageLog.only({WM_ACTIVATE}))
            if (r.hwnd == b.page)
                out.push_back(r);
        return out;
    };
    EXPECT_EQ(told().size(), 0u) << "shown the first time: nothing to tell";

    // Dismissed: told once, even when hidden and destroyed after.
    WinDismissDlg(b.dlg, DID_OK);
    EXPECT_EQ(told(), std::vector<MsgRecord>{qxt::sent(b.page, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(b.page))});
    WinShowWindow(b.dlg, FALSE);
    // The log was not cleared after the dismissal, so a count that is still 1 means hiding the
    // dialog added no second message.
    EXPECT_EQ(told().size(), 1u);
    pageLog.clear();
    // Shown again: back; destroyed while shown: left, before the dialog's
    // WM_DESTROY and while the page is still there.
    WinShowWindow(b.dlg, TRUE);
    EXPECT_EQ(told(), std::vector<MsgRecord>{qxt::sent(b.page, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(b.page))});
    pageLog.clear();
    ASSERT_TRUE(WinDestroyWindow(b.dlg));
    std::vector<std::pair<HWND, ULONG>> seen;
    // Keeps WM_ACTIVATE for the page alone but WM_DESTROY for both windows, giving the three
    // events whose order is compared.
    for (const MsgRecord &r : pageLog.only({WM_ACTIVATE, WM_DESTROY}))
        if (r.hwnd == b.page || r.msg == WM_DESTROY)
            seen.emplace_back(r.hwnd, r.msg);
    EXPECT_EQ(seen,
              (std::vector<std::pair<HWND, ULONG>>{{b.page, WM_ACTIVATE}, {b.dlg, WM_DESTROY}, {b.page, WM_DESTROY}}));
    ASSERT_EQ(told().size(), 1u);
    EXPECT_EQ(told()[0].mp1, MPFROMSHORT(FALSE));

    // Dismissed, then destroyed, as WinDlgBox ends one: told once.
    pageLog.clear();
    // told() holds b by reference, so from here on it filters for the new dialog's page.
    b = buildBook();
    keep(b.dlg);
    qxt::recordWindow(b.page, pageLog);
    WinShowWindow(b.dlg, TRUE);
    qxt::pumpIdle();
    WinDismissDlg(b.dlg, DID_OK);
    ASSERT_TRUE(WinDestroyWindow(b.dlg));
    EXPECT_EQ(told(), std::vector<MsgRecord>{qxt::sent(b.page, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(b.page))});
}

// --- What screen readers read.

TEST_F(Form, ScreenReadersReadEveryControlsRoleNameAndState)
{
    const HWND dlg = loadForm();
    const HWND check = WinWindowFromID(dlg, ID_CHECK);
    send(check, BM_SETCHECK, MPFROMSHORT(1));
    const HWND spin = WinWindowFromID(dlg, ID_SPIN);
    send(spin, SPBM_SETLIMITS, MPFROMLONG(48000), MPFROMLONG(4000));
    send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(44100));
    const HWND combo = WinWindowFromID(dlg, ID_COMBO);
    send(combo, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("PulseAudio"));
    send(combo, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
    WinSetDlgItemText(dlg, ID_ENTRY, "/usr/bin/mixer");
    WinEnableWindow(WinWindowFromID(dlg, ID_RADIO2), FALSE);
    // The entry field, the spin button and the list have no text of their own and take the name of
    // the static before them. The entry's label ends in a space in the template, and the name is
    // expected without it.
    struct Case {
        ULONG id;
        QAccessible::Role role;
        const char *name;
        bool checked, disabled;
    } cases[] = {
        {ID_CHECK, QAccessible::CheckBox, "Auto Play", true, false},
        {ID_PLAIN_CHECK, QAccessible::CheckBox, "Manual", false, false},
        {ID_RADIO2, QAccessible::RadioButton, "Append", false, true},
        {ID_ENTRY, QAccessible::EditableText, "Mixer Executable", false, false},
        {ID_SPIN, QAccessible::SpinBox, "Frequency", false, false},
        {ID_COMBO, QAccessible::ComboBox, "Driver", false, false},
        {ID_OK, QAccessible::Button, "OK", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface *a = accessible(WinWindowFromID(dlg, c.id));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name), QString(c.name));
        EXPECT_EQ(bool(a->state().checked), c.checked);
        EXPECT_EQ(bool(a->state().disabled), c.disabled);
    }
    // Readers can take the value as text or as a number, so both ways are checked for the spin
    // button.
    EXPECT_EQ(accessible(spin)->text(QAccessible::Value), QString("44100"));
    ASSERT_TRUE(accessible(spin)->valueInterface());
    EXPECT_EQ(accessible(spin)->valueInterface()->currentValue().toInt(), 44100);
    EXPECT_EQ(accessible(combo)->text(QAccessible::Value), QString("PulseAudio"));
    QAccessibleInterface *entry = accessible(WinWindowFromID(dlg, ID_ENTRY));
    ASSERT_TRUE(entry->textInterface());
    EXPECT_EQ(entry->textInterface()->text(0, entry->textInterface()->characterCount()), QString("/usr/bin/mixer"));
    // The focus is part of the state.
    ASSERT_TRUE(focus(check));
    EXPECT_TRUE(accessible(check)->state().focused);
    // Checking through the reader's action clicks it.
    log.clear();
    // The action must go the way of a user's click: the checked box changes to 0 and the owner
    // gets one BN_CLICKED. A plain BM_SETCHECK would have told the owner nothing.
    accessible(check)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle(dlg);
    EXPECT_EQ(checkOf(check), 0);
    EXPECT_EQ(notes(log), (Notes{{ID_CHECK, BN_CLICKED}}));
}

// The program's own pages: each control without a text is named by the
// label before it, and what a group box or a drop-down list's template
// rectangle covers still takes its clicks.
TEST_F(Form, TheSettingsPagesNameTheirControlsAndLeaveClicksToThem)
{
    // The names are compared letter for letter with what the program's templates hold, so changing
    // a label there means changing it here.
    struct Named {
        ULONG dlg, id;
        const char *name;
    } named[] = {
        {IDD_GENSETUP, IDC_GEN_MIXER, "Mixer Executable"},
        {IDD_GENSETUP, IDC_GEN_TASK, "Mixer Window List Entry"},
        {IDD_PLAYERSETUP, IDC_PLAY_FREQ, "Ferquency"},
        {IDD_PLAYERSETUP, IDC_PLAY_PANSEP, "Panning Seperation *"},
        {IDD_PLAYERSETUP, IDC_PLAY_REVERB, "Reverb Effect *"},
        {IDD_PLAYERSETUP, IDC_PLAY_DRIVER, "Driver"},
        {IDD_PLAYERSETUP, IDC_PLAY_BUFFER, "Buffer Size"},
        {IDD_PLAYERSETUP, IDC_PLAY_DEVICE, "Audio Device"},
    };
    for (const Named &n : named) {
        SCOPED_TRACE(n.name);
        const HWND page = keep(WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, n.dlg, nullptr));
        ASSERT_TRUE(page);
        QAccessibleInterface *a = accessible(WinWindowFromID(page, n.id));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), QString(n.name));
    }
    struct Click {
        ULONG dlg, id;
    } clicks[] = {
        {IDD_PLAYERSETUP, IDC_PLAY_SHARE},  // inside the device group and list
        {IDD_PLAYERSETUP, IDC_PLAY_8BIT},  {IDD_PLAYERSETUP, IDC_PLAY_NOLOOPS}, {IDD_GENSETUP, IDC_GEN_AUTOPLAY},
        {IDD_GENSETUP, IDC_GEN_SCROLL},    {IDD_GENSETUP, IDC_GEN_INSERT},
    };
    qxt::Mouse mouse;
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.id);
        const HWND page = keep(WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, c.dlg, nullptr));
        // settle(page) below waits for its marker in this log, so the page has to be recorded
        // before the click.
        qxt::recordWindow(page, log);
        qxt::pumpIdle();
        log.clear();
        const HWND box = WinWindowFromID(page, c.id);
        ASSERT_TRUE(mouse.click(box, 5, 5));
        settle(page);
        // One click must leave the button checked, so each one listed has to be unchecked when its
        // page loads.
        EXPECT_EQ(checkOf(box), 1);
        // The focus the click moved: an entry field may say it lost it.
        Notes clicked;
        // Keeps the BN_CLICKED notes and drops the rest, so a focus notification from another
        // control does not fail the comparison, while a click taken by the wrong button still
        // does.
        for (const auto &n : notes(log))
            if (n.second == BN_CLICKED)
                clicked.push_back(n);
        EXPECT_EQ(clicked, (Notes{{static_cast<USHORT>(c.id), BN_CLICKED}}));
    }
}

}  // namespace
