// The notebook and list box controls on real windows: their messages, what
// their widgets show, what a screen reader reads, and decorated dialog
// frames from templates.
#include "pm.h"

#include "msglog.h"
#include "winloop.h"
#include "winsetup.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each test builds controls under the fixture's owner window, drives them with WinSendMsg, and
// then checks the same state through the Qt widget behind the handle and through QAccessible. Both
// dialog templates share one item list, so what differs between them comes from the frame. The
// owner and the page windows are of one recorder class, so a single log shows the order of
// messages across windows. Widget work left to the event loop is let through with pumpIdle or
// pumpUntil before it is checked. The hook here makes LeakSanitizer leave out leaks whose stack
// goes through libfontconfig.so.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

const ULONG kDecorated = 61000, kPlain = 61001;
// kList names the list box both in the templates and when a test creates it directly. kBook comes
// back in the low half of mp1 when the notebook notifies its owner.
const ULONG kList = 5, kBook = 6;

MRESULT send(HWND h, ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) { return WinSendMsg(h, msg, mp1, mp2); }
// The position travels as 16 bits, so a negative one such as -1 goes over as 0xFFFF. The reply is
// read as signed, to compare with an index or with LIT_ERROR.
LONG insert(HWND lb, LONG where, const char *text)
{
    return static_cast<LONG>(
        LONGFROMMR(send(lb, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(where)), MPFROMP(text))));
}
std::string item(HWND lb, int i, USHORT cch = 256)
{
    // Filled with 'x' so that bytes the control did not write stand out, and never empty, so
    // data() can be passed even when cch is 0.
    std::vector<char> buf(cch ? cch : 1, 'x');
    const ULONG n = LONGFROMMR(send(lb, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), cch), buf.data()));
    // Built from the reported length and not up to the zero, so a wrong count makes the comparison
    // fail.
    return std::string(buf.data(), n);
}

// Records what the page windows and the notebook's owner receive.
qxt::MsgLog *gLog = nullptr;
MRESULT fnRecorder(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Only these two messages are kept: the tests compare whole logs, and sizing or painting
    // traffic would make those depend on the window system.
    if (gLog && (msg == WM_ACTIVATE || msg == WM_CONTROL))
        gLog->add(hwnd, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// gtest makes a new Book for each test, so owner and log start fresh, while the window class and
// the templates are registered once for the suite.
class Book : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qxt::testQueue();
        WinRegisterClass(qxt::testHab(), "BookRecorder", fnRecorder, 0, 0);
        // Static, like the templates that point to it, so the data outlives this function: the
        // tests load the dialogs long after it has returned. The colour 0xCCCCCC is the 204, 204,
        // 204 looked for later.
        static const DLGTITEM items[] = {
            {WC_LISTBOX, kList, nullptr, 2, 2, 60, 30, WS_VISIBLE | LS_HORZSCROLL, "10.System VIO", 0xCCCCCC},
        };
        static const DLGTEMPLATE decorated{kDecorated,
                                           10,
                                           10,
                                           80,
                                           40,
                                           WS_VISIBLE | FS_DLGBORDER,
                                           FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON,
                                           "Decorated",
                                           nullptr,
                                           850,
                                           1,
                                           items};
        // This one has a creation flag too, but FCF_TASKLIST asks for no title bar or button, so
        // the frame must stay bare.
        static const DLGTEMPLATE plain{kPlain,       10,      10,      80,  40, WS_VISIBLE | FS_DLGBORDER,
                                       FCF_TASKLIST, "Plain", nullptr, 850, 1,  items};
        ASSERT_TRUE(WinRegisterDlgTemplate(kDecorated, &decorated));
        ASSERT_TRUE(WinRegisterDlgTemplate(kPlain, &plain));
    }
    void SetUp() override
    {
        owner = WinCreateWindow(HWND_DESKTOP, "BookRecorder", "owner", WS_VISIBLE, 100, 100, 400, 300, 0, HWND_TOP, 1,
                                nullptr, nullptr);
        ASSERT_TRUE(owner);
        // Set only once the owner exists, so messages from its creation are not in the log.
        gLog = &log;
    }
    void TearDown() override
    {
        // Cleared before the windows go: destroying them can still call fnRecorder, and the log it
        // points to dies with this fixture object.
        gLog = nullptr;
        // The notebook and pages are below the owner and are destroyed with it, so the tests need
        // not do it themselves.
        WinDestroyWindow(owner);
        qxt::pumpIdle();
    }
    HWND makeBook()
    {
        return WinCreateWindow(owner, WC_NOTEBOOK, nullptr, WS_VISIBLE, 0, 0, 400, 300, owner, HWND_TOP, kBook, nullptr,
                               nullptr);
    }
    // Pages start as visible 10 by 10 children of the owner, so a later change of parent, size or
    // visibility must be the notebook's doing.
    HWND makePage(const char *name)
    {
        return WinCreateWindow(owner, "BookRecorder", name, WS_VISIBLE, 0, 0, 10, 10, owner, HWND_TOP, 0, nullptr,
                               nullptr);
    }
    // Pages are appended with BKA_LAST, so the order of calls is the order of the tabs. The id
    // from the insertion is the key for every later message about the page.
    ULONG addPage(HWND book, const char *tab, const char *status, HWND page)
    {
        const ULONG id = LONGFROMMR(send(book, BKM_INSERTPAGE, MPVOID,
                                         MPFROM2SHORT(BKA_MAJOR | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON, BKA_LAST)));
        send(book, BKM_SETTABTEXT, MPFROMLONG(id), MPFROMP(tab));
        send(book, BKM_SETSTATUSLINETEXT, MPFROMLONG(id), MPFROMP(status));
        send(book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(id), MPFROMHWND(page));
        return id;
    }
    // Reads the window's own style bit only; a hidden parent does not change the answer.
    static bool visible(HWND h) { return (WinQueryWindowULong(h, QWL_STYLE) & WS_VISIBLE) != 0; }
    static QTabBar *tabs(HWND book) { return qxp::windowWidget(book)->findChild<QTabBar *>(); }
    // Takes the first QLabel found below the notebook as its status line. There must be one, as
    // the result is used unchecked.
    static QString status(HWND book) { return qxp::windowWidget(book)->findChild<QLabel *>()->text(); }

    HWND owner = 0;
    qxt::MsgLog log;
};

TEST_F(Book, ListBoxKeepsItsItemsInOrderAsBytes)
{
    const HWND lb = WinCreateWindow(owner, WC_LISTBOX, nullptr, WS_VISIBLE, 0, 0, 200, 100, owner, HWND_TOP, kList,
                                    nullptr, nullptr);
    ASSERT_TRUE(lb);
    EXPECT_EQ(insert(lb, LIT_END, "beta"), 0);
    EXPECT_EQ(insert(lb, LIT_END, "delta"), 1);
    EXPECT_EQ(insert(lb, 0, "alpha"), 0);
    // With alpha, beta and delta in the list, charlie sorts in before delta, at index 2.
    EXPECT_EQ(insert(lb, LIT_SORTASCENDING, "charlie"), 2);
    // Four items are there, so 9 is refused rather than moved to the end; the next insertion
    // getting index 4 shows that nothing was added.
    EXPECT_EQ(insert(lb, 9, "far past the end"), LIT_ERROR);
    // A lone 0xE9 byte is not valid UTF-8. The list box must hand back this very byte, while the
    // widget shows it as the letter U+00E9.
    const char latin1[] = "caf\xe9";
    EXPECT_EQ(insert(lb, LIT_END, latin1), 4);
    EXPECT_EQ(LONGFROMMR(send(lb, LM_QUERYITEMCOUNT)), 5u);
    const std::vector<std::string> want = {"alpha", "beta", "charlie", "delta", latin1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(item(lb, i), want[static_cast<size_t>(i)]) << i;
    // A short buffer gets what fits and a zero; a wrong index nothing.
    EXPECT_EQ(item(lb, 2, 4), "cha");
    EXPECT_EQ(item(lb, 7), "");
    // The length of "delta", without the closing zero.
    EXPECT_EQ(LONGFROMMR(send(lb, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(3))), 5u);

    auto *w = qobject_cast<QListWidget *>(qxp::windowWidget(lb));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->count(), 5);
    EXPECT_EQ(w->item(1)->text(), QString("beta"));
    EXPECT_EQ(w->item(4)->text(), QString::fromUtf8("caf\u00e9"));
    // Without LS_HORZSCROLL long items get no horizontal scroll bar.
    EXPECT_EQ(w->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The reply is the number of items left, 5 - 1 = 4, and the later items move down by one.
    EXPECT_EQ(LONGFROMMR(send(lb, LM_DELETEITEM, MPFROMSHORT(0))), 4u);
    EXPECT_EQ(item(lb, 0), "beta");
    EXPECT_TRUE(LONGFROMMR(send(lb, LM_DELETEALL)));
    EXPECT_EQ(LONGFROMMR(send(lb, LM_QUERYITEMCOUNT)), 0u);
    EXPECT_EQ(w->count(), 0);
    EXPECT_EQ(insert(lb, LIT_END, "again"), 0);
    EXPECT_EQ(item(lb, 0), "again");
}

TEST_F(Book, ListBoxFromTemplateTakesFontBackgroundAndScrollBar)
{
    const HWND dlg = WinLoadDlg(HWND_DESKTOP, owner, nullptr, 0, kPlain, nullptr);
    ASSERT_TRUE(dlg);
    const HWND lb = WinWindowFromID(dlg, kList);
    auto *w = qobject_cast<QListWidget *>(qxp::windowWidget(lb));
    ASSERT_NE(w, nullptr);
    insert(lb, LIT_END, "Piano                     8363 64  12000 and then some more text");
    qxt::pumpIdle();
    // QFontInfo tells of the font really in use, not the one asked for, so a proportional
    // substitute would fail here.
    EXPECT_TRUE(QFontInfo(w->font()).fixedPitch());
    EXPECT_EQ(w->palette().color(QPalette::Base), QColor(204, 204, 204));
    EXPECT_EQ(w->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(w->textElideMode(), Qt::ElideNone);

    // A screen reader reads a list with its items.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::List);
    // The list is searched by role and name, since its accessible children need not all be items.
    bool found = false;
    for (int i = 0; i < a->childCount(); ++i)
        if (QAccessibleInterface *c = a->child(i))
            if (c->role() == QAccessible::ListItem && c->text(QAccessible::Name).startsWith("Piano"))
                found = true;
    EXPECT_TRUE(found);
    WinDestroyWindow(dlg);
}

TEST_F(Book, TemplateFramesWithCreationFlagsAreDecoratedOthersAreNot)
{
    const HWND deco = WinLoadDlg(HWND_DESKTOP, owner, nullptr, 0, kDecorated, nullptr);
    const HWND plain = WinLoadDlg(HWND_DESKTOP, owner, nullptr, 0, kPlain, nullptr);
    ASSERT_TRUE(deco && plain);
    qxt::pumpIdle();
    const Qt::WindowFlags fd = qxp::windowWidget(deco)->windowFlags();
    EXPECT_TRUE(fd & Qt::WindowTitleHint);
    EXPECT_TRUE(fd & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(fd & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(fd & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(fd & Qt::FramelessWindowHint);
    EXPECT_EQ(qxp::windowWidget(deco)->windowTitle(), QString("Decorated"));
    const Qt::WindowFlags fp = qxp::windowWidget(plain)->windowFlags();
    EXPECT_TRUE(fp & Qt::FramelessWindowHint);
    EXPECT_FALSE(fp & Qt::WindowTitleHint);
    // The decorated one's template size is its inside: the same items sit
    // inside it where they sit in the plain one.
    RECTL inside{};
    WinQueryWindowRect(deco, &inside);
    // TRUE turns the frame's rectangle into that of its client area, in place, so it has to be
    // filled in first.
    WinCalcFrameRect(deco, &inside, TRUE);
    RECTL plainRect{};
    WinQueryWindowRect(plain, &plainRect);
    // A window's own rectangle starts at 0, 0, so the plain frame's right and top edges are its
    // width and height.
    EXPECT_EQ(inside.xRight - inside.xLeft, plainRect.xRight);
    EXPECT_EQ(inside.yTop - inside.yBottom, plainRect.yTop);
    SWP a{}, b{};
    WinQueryWindowPos(WinWindowFromID(deco, kList), &a);
    WinQueryWindowPos(WinWindowFromID(plain, kList), &b);
    // Positions count from the frame's lower left corner, border included. If the inside began at
    // x = 4, the decorated dialog's list would be at b.x + 4, and taking off the 4 gives b.x.
    EXPECT_EQ(a.x - inside.xLeft, b.x);
    EXPECT_EQ(a.y - inside.yBottom, b.y);
    WinDestroyWindow(deco);
    WinDestroyWindow(plain);
}

TEST_F(Book, PagesShowTheirWindowTabAndStatusLine)
{
    const HWND book = makeBook();
    ASSERT_TRUE(book);
    const HWND p1 = makePage("one"), p2 = makePage("two"), p3 = makePage("three");
    const ULONG id1 = addPage(book, "Samples", "Hz  Vol     Len ", p1);
    const ULONG id2 = addPage(book, "Instruments", "", p2);
    const ULONG id3 = addPage(book, "Message", "The Authors Message", p3);
    ASSERT_TRUE(id1 && id2 && id3);
    EXPECT_NE(id1, id2);
    EXPECT_NE(id2, id3);
    // Sent after the pages are in, so it has to resize tabs that already exist.
    send(book, BKM_SETDIMENSIONS, MPFROM2SHORT(110, 30), MPFROMLONG(BKA_MAJORTAB));
    qxt::pumpIdle();

    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYPAGECOUNT)), 3u);
    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYPAGEID, MPVOID, MPFROMSHORT(BKA_FIRST))), id1);
    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYPAGEID, MPVOID, MPFROMSHORT(BKA_LAST))), id3);
    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYPAGEID, MPFROMLONG(id1), MPFROMSHORT(BKA_NEXT))), id2);
    // The first page stays on top although two more were inserted after it.
    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYPAGEID, MPVOID, MPFROMSHORT(BKA_TOP))), id1);
    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(id2))), p2);
    send(book, BKM_SETPAGEDATA, MPFROMLONG(id3), MPFROMLONG(2));
    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYPAGEDATA, MPFROMLONG(id3))), 2u);
    char buf[32] = {};
    BOOKTEXT bt{buf, sizeof buf};
    // The reply is the text's length without the zero: 3 + 1 + 7 + 1 + 7 = 19.
    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYSTATUSLINETEXT, MPFROMLONG(id3), MPFROMP(&bt))), 19u);
    EXPECT_STREQ(buf, "The Authors Message");

    // The page windows are the notebook's, the first one alone shown, and
    // sized to the page between the tabs and the status line.
    for (HWND p : {p1, p2, p3})
        EXPECT_EQ(WinQueryWindow(p, QW_PARENT), book);
    EXPECT_TRUE(visible(p1));
    EXPECT_FALSE(visible(p2));
    EXPECT_FALSE(visible(p3));
    SWP sp{};
    WinQueryWindowPos(p1, &sp);
    EXPECT_GT(sp.cx, 300);
    // y counts upwards from the notebook's lower edge, so a page above the status line starts
    // higher than 0.
    EXPECT_GT(sp.y, 0);                 // the status line is below it
    EXPECT_LE(sp.y + sp.cy, 300 - 30);  // the tabs, at least as high as asked, above it

    QTabBar *t = tabs(book);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count(), 3);
    EXPECT_EQ(t->tabText(0), QString("Samples"));
    EXPECT_EQ(t->tabText(2), QString("Message"));
    EXPECT_EQ(t->currentIndex(), 0);
    EXPECT_GE(t->tabRect(0).width(), 110);
    EXPECT_EQ(status(book), QString("Hz  Vol     Len "));
    QAccessibleInterface *line = QAccessible::queryAccessibleInterface(qxp::windowWidget(book)->findChild<QLabel *>());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(QAccessible::Name), QString("Hz  Vol     Len "));

    // A screen reader reads page tabs named after them.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(t);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::PageTabList);
    // Only children with the tab role are gathered, as a tab bar also exposes its scroll buttons.
    // Comparing the whole list checks the order as well.
    QStringList names;
    for (int i = 0; i < a->childCount(); ++i)
        if (QAccessibleInterface *c = a->child(i))
            if (c->role() == QAccessible::PageTab)
                names << c->text(QAccessible::Name);
    EXPECT_EQ(names, (QStringList{"Samples", "Instruments", "Message"}));
}

TEST_F(Book, TurningPagesActivatesThemAndTheUsersChoiceIsReported)
{
    const HWND book = makeBook();
    const HWND p1 = makePage("one"), p2 = makePage("two"), p3 = makePage("three");
    const ULONG id1 = addPage(book, "A", "first", p1);
    addPage(book, "B", "second", p2);
    const ULONG id3 = addPage(book, "C", "third", p3);
    qxt::pumpIdle();
    // Drops whatever the pages received while they were being added, so that the next comparison
    // sees the turn alone.
    log.clear();

    // The program turns: the pages hear of it, the owner does not.
    EXPECT_TRUE(LONGFROMMR(send(book, BKM_TURNTOPAGE, MPFROMLONG(id3))));
    // The whole log is compared: the old page is deactivated before the new one is activated, and
    // a WM_CONTROL to the owner would be one record too many.
    EXPECT_EQ(log.all(), (std::vector<qxt::MsgRecord>{
                             qxt::sent(p1, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(p1)),
                             qxt::sent(p3, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(p3)),
                         }));
    EXPECT_FALSE(visible(p1));
    EXPECT_TRUE(visible(p3));
    EXPECT_EQ(tabs(book)->currentIndex(), 2);
    EXPECT_EQ(status(book), QString("third"));
    // A screen reader finds the page on top only, not the hidden ones.
    QAccessibleInterface *nb = QAccessible::queryAccessibleInterface(qxp::windowWidget(book));
    ASSERT_NE(nb, nullptr);
    // indexOfChild gives -1 for an interface that is not among the notebook's children, which is
    // how a hidden page must look.
    auto found = [&](HWND p) {
        return nb->indexOfChild(QAccessible::queryAccessibleInterface(qxp::windowWidget(p))) >= 0;
    };
    EXPECT_FALSE(found(p1));
    EXPECT_FALSE(found(p2));
    EXPECT_TRUE(found(p3));

    // The user picks the second tab.
    log.clear();
    // Changing the tab bar's index emits the same currentChanged signal as a click, so the
    // notebook takes it as the user's choice.
    tabs(book)->setCurrentIndex(1);
    // The owner's notification is the last of the three messages expected, so once it is logged
    // the two activations must be there too.
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_CONTROL) > 0; }));
    const std::vector<qxt::MsgRecord> seen = log.all();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].hwnd, p3);
    EXPECT_EQ(seen[0].mp1, MPFROMSHORT(FALSE));
    EXPECT_EQ(seen[1].hwnd, p2);
    EXPECT_EQ(seen[1].mp1, MPFROMSHORT(TRUE));
    EXPECT_EQ(seen[2].hwnd, owner);
    // The low half carries the notebook's window id, the high half the notification code.
    EXPECT_EQ(seen[2].mp1, MPFROM2SHORT(kBook, BKN_PAGESELECTED));
    EXPECT_TRUE(visible(p2));
    EXPECT_FALSE(visible(p3));
    EXPECT_EQ(status(book), QString("second"));

    // Turning to the page on top, or to no page, changes nothing.
    log.clear();
    // 4242 stands for an id that no page has: the turn is refused and no page is activated or
    // deactivated.
    EXPECT_FALSE(LONGFROMMR(send(book, BKM_TURNTOPAGE, MPFROMLONG(4242))));
    EXPECT_EQ(log.all().size(), 0u);
    // The deleted page is not the one on top. Its tab goes with it, so B moves from index 1 to 0.
    EXPECT_TRUE(LONGFROMMR(send(book, BKM_DELETEPAGE, MPFROMLONG(id1))));
    EXPECT_EQ(LONGFROMMR(send(book, BKM_QUERYPAGECOUNT)), 2u);
    EXPECT_EQ(tabs(book)->count(), 2);
    EXPECT_EQ(tabs(book)->tabText(0), QString("B"));
}

}  // namespace
