// Texts given as bytes read the same everywhere the window system shows them:
// static texts and buttons as drawn and as a screen reader reads them, menu
// items, container cells and titles, message boxes; valid UTF-8 (a file name)
// as UTF-8, other bytes as ISO 8859-1, and module texts in their own code page
// once WinCpTranslateString has brought them to UTF-8.
#include "pm.h"
#include "qt/text.h"
#include "qt/wininternal.h"
#include "render.h"
#include "resources.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "resid.h"

// LeakSanitizer looks this hook up by its C name when the program runs, so it needs C linkage and
// has to stay outside the unnamed namespace below. The pattern drops leak reports whose call stack
// passes through fontconfig.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// One input and the text it must turn into. The parameterised tests below take these cases, so a
// new row in the table is tried on windows, menus, containers and message boxes alike.
struct TextCase {
    const char *name;
    std::string bytes;  // as the file system or the module has them
    ULONG codepage;     // CP_AUTO: given to the windows as they are
    QString shown;
};

// The accent in the first case is a separate combining character and is expected to stay so;
// composing it into one letter would fail the comparison. In the second, E9 opens a three-byte
// UTF-8 sequence but a space follows, so the string is not UTF-8 and is read as ISO 8859-1.
const TextCase kCases[] = {
    {"utf8_file_name", "Mu\xCC\x81sica \xC3\xA9t\xC3\xA9 \xE2\x99\xAA.xm", CP_AUTO,
     QStringLiteral(u"Mu\u0301sica \u00E9t\u00E9 \u266A.xm")},
    {"latin1_bytes", "Caf\xE9 cr\xE8me", CP_AUTO, QStringLiteral(u"Caf\u00E9 cr\u00E8me")},
    {"mod_title", "Caf\xE9 \xE9t\xE9", CP_ISO8859_1, QStringLiteral(u"Caf\u00E9 \u00E9t\u00E9")},
    {"s3m_box_title", "\xDA\xC4\xC4\xBF Box \xB3\xC0\xD9 \x7F", CP_437,
     QStringLiteral(u"\u250C\u2500\u2500\u2510 Box \u2502\u2514\u2518 \u2302")},
    // Valid UTF-8 ("ĳ") by chance: the code page decides.
    {"cp437_like_utf8", "\xC4\xB3\xDA", CP_437, QStringLiteral(u"\u2500\u2502\u250C")},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// TextCase. Failures then name the case.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

// The bytes a window gets: module texts translated, the others as they are.
std::string Given(const TextCase &c)
{
    if (c.codepage == CP_AUTO)
        return c.bytes;
    char out[256];
    // The ASSERT macros return without a value, which a function returning a string cannot do,
    // hence EXPECT here.
    EXPECT_TRUE(WinCpTranslateString(qxt::testHab(), c.codepage, c.bytes.c_str(), CP_UTF8, sizeof out, out));
    return out;
}

QString AccessibleName(HWND hwnd)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(qxp::windowWidget(hwnd));
    // Without an interface the name is empty, which no case expects, so the comparison fails
    // rather than the test crashing.
    return a ? a->text(QAccessible::Name) : QString();
}

// Each test gets a fresh visible top-level window to hold its children. PM windows need a message
// queue on their thread, so the queue is checked before the window is made.
class Texts : public testing::TestWithParam<TextCase> {
protected:
    void SetUp() override
    {
        qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        top = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", WS_VISIBLE, 40, 40, 420, 120, 0, HWND_TOP, 1, nullptr,
                              nullptr);
        ASSERT_NE(top, NULLHANDLE);
    }
    void TearDown() override
    {
        WinDestroyWindow(top);
        qxt::pumpIdle();
    }
    // The window is both parent and owner. Callers use y of 10, 50 and 90 with a height of 24, so
    // the children do not overlap and the last ends at 114, inside the 120 of the parent.
    HWND Child(PCSZ cls, ULONG style, PCSZ text, LONG y)
    {
        return WinCreateWindow(top, cls, text, WS_VISIBLE | style, 5, y, 400, 24, top, HWND_TOP, 0, nullptr, nullptr);
    }

    // TearDown runs even when an assertion in SetUp fails, so the handle needs a defined value
    // from the start.
    HWND top = 0;
};

// The same text given as the bytes of the case and as UTF-8 draws the same,
// reads the same to a screen reader, and the window keeps the bytes given.
TEST_P(Texts, StaticsAndButtonsShowTheText)
{
    const TextCase &c = GetParam();
    const std::string given = Given(c);
    const QByteArray utf8 = c.shown.toUtf8();
    struct Kind {
        PCSZ cls;
        ULONG style;
    };
    for (const Kind k : {Kind{WC_STATIC, SS_TEXT}, Kind{WC_BUTTON, BS_PUSHBUTTON}}) {
        SCOPED_TRACE(k.cls);
        const HWND a = Child(k.cls, k.style, given.c_str(), 10);
        const HWND b = Child(k.cls, k.style, utf8.constData(), 50);
        // This is the control for the image comparison: if text were not drawn at all, a and b
        // would still match each other, but they would match this one too.
        const HWND dots = Child(k.cls, k.style, "Caf. ....", 90);
        ASSERT_TRUE(a && b && dots);
        qxt::pumpIdle();
        EXPECT_EQ(AccessibleName(a), c.shown);
        char back[256] = "";
        WinQueryWindowText(a, sizeof back, back);
        // Reading the text back must not show the conversion made for drawing: the Latin-1 case
        // returns the single byte E9, not C3 A9.
        EXPECT_EQ(std::string(back), given);
        const QImage drawnA = qxt::renderWindow(a), drawnB = qxt::renderWindow(b);
        EXPECT_EQ(drawnA, drawnB);
        EXPECT_NE(drawnA, qxt::renderWindow(dots));
        WinSetAccessibleText(a, given.c_str());
        qxt::pumpIdle();
        // The accessible text arrives as the widget's description, apart from the name checked
        // above, and its bytes are decoded by the same rule.
        EXPECT_EQ(qxp::windowWidget(a)->accessibleDescription(), c.shown);
        for (HWND h : {a, b, dots})
            WinDestroyWindow(h);
    }
}

TEST_P(Texts, MenuItemsShowTheText)
{
    const TextCase &c = GetParam();
    const std::string given = Given(c);
    // The menu template is looked up among the registered resources, so this has to come before
    // WinLoadMenu.
    RegisterResources();
    const HWND menu = WinLoadMenu(HWND_OBJECT, NULLHANDLE, IDM_MAINPOPUP);
    ASSERT_NE(menu, NULLHANDLE);
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(ID_OPEN), MPFROMP(given.c_str()))));
    auto *qmenu = qobject_cast<QMenu *>(qxp::windowWidget(menu));
    ASSERT_NE(qmenu, nullptr);
    bool found = false;
    for (QAction *a : qmenu->actions())
        found = found || a->text() == c.shown;
    EXPECT_TRUE(found);
    char back[256] = "";
    // The first parameter packs the item's id in the low half and the buffer size, 256, in the
    // high half.
    WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(ID_OPEN, sizeof back), MPFROMP(back));
    EXPECT_EQ(std::string(back), given);
    WinDestroyWindow(menu);
}

TEST_P(Texts, ContainerCellsAndTitleShowTheText)
{
    const TextCase &c = GetParam();
    const std::string given = Given(c);
    const HWND cnr =
        WinCreateWindow(top, WC_CONTAINER, "", WS_VISIBLE, 5, 5, 400, 110, top, HWND_TOP, 7, nullptr, nullptr);
    ASSERT_NE(cnr, NULLHANDLE);
    auto *fi = static_cast<PFIELDINFO>(WinSendMsg(cnr, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(1), nullptr));
    ASSERT_NE(fi, nullptr);
    fi->flData = CFA_STRING | CFA_LEFT;
    fi->flTitle = CFA_LEFT;
    fi->pTitleData = const_cast<char *>("Song Name");
    // A string column holds no text itself: it reads a string pointer at this offset in each
    // record. The cell therefore shows whatever pszIcon points to.
    fi->offStruct = offsetof(MINIRECORDCORE, pszIcon);
    FIELDINFOINSERT fii{sizeof fii, CMA_END, TRUE, 1};
    ASSERT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_INSERTDETAILFIELDINFO, MPFROMP(fi), MPFROMP(&fii))), 1);
    CNRINFO ci{};
    ci.cb = sizeof ci;
    ci.pszCnrTitle = const_cast<char *>(given.c_str());
    ci.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES;
    // The second parameter names the CNRINFO fields to take over; the others, zeroed above, are
    // not applied.
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&ci), MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR))));
    auto *rec = static_cast<PMINIRECORDCORE>(WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMLONG(1)));
    ASSERT_NE(rec, nullptr);
    // The record gets a pointer into this copy, so the string must outlive the container, which is
    // destroyed at the end of the test.
    std::string cell = given;
    rec->pszIcon = cell.data();
    RECORDINSERT ri{sizeof ri, CMA_END, nullptr, TRUE, CMA_TOP, 1};
    ASSERT_GT(LONGFROMMR(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(rec), MPFROMP(&ri))), 0);
    qxt::pumpIdle();

    QWidget *w = qxp::windowWidget(cnr);
    // Qt caches one accessible interface for each object. Dropping one made earlier forces a new
    // one, built while the container is already in details view and can offer a table.
    if (QAccessibleInterface *old = QAccessible::queryAccessibleInterface(w))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), c.shown);
    QAccessibleTableInterface *t = a->tableInterface();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(t->cellAt(0, 0)->text(QAccessible::Name), c.shown);
    WinDestroyWindow(cnr);
}

TEST_P(Texts, MessageBoxesShowTheText)
{
    const TextCase &c = GetParam();
    const std::string given = Given(c);
    QString text, title;
    QTimer timer;
    // WinMessageBox does not return until the box is dismissed, so the timer works from inside its
    // event loop. A tick that finds no visible box with buttons does nothing, and the next one, 10
    // ms later, tries again.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || box->buttons().isEmpty())
                continue;
            text = box->text();
            title = box->windowTitle();
            // The click ends the box, so text and title are copied out first.
            box->buttons().front()->click();
        }
    });
    timer.start(10);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, top, given.c_str(), given.c_str(), 0, MB_OK), ULONG(MBID_OK));
    EXPECT_EQ(text, c.shown);
    EXPECT_EQ(title, c.shown);
}

// The case name becomes the end of the test name, as in
// Bytes/Texts.MenuItemsShowTheText/mod_title, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Bytes, Texts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TextCase> &i) { return std::string(i.param.name); });

// Translation cuts between characters and is refused for a code page it
// cannot write.
TEST(CpTranslate, CutsBetweenCharactersAndKnowsItsCodePages)
{
    char out[8];
    // Each line-drawing character takes three bytes in UTF-8: two and the terminator need 7 of the
    // 8 bytes, three would need 10.
    ASSERT_TRUE(WinCpTranslateString(qxt::testHab(), CP_437, "\xC4\xC4\xC4", CP_UTF8, sizeof out, out));
    EXPECT_STREQ(out, "\xE2\x94\x80\xE2\x94\x80");  // two of three: the third would not fit
    // With a size of 4, the first letter takes two bytes, t one and the terminator one. The last
    // letter is dropped whole, and the call still succeeds.
    ASSERT_TRUE(WinCpTranslateString(qxt::testHab(), CP_AUTO, "\xE9t\xE9", CP_UTF8, 4, out));
    EXPECT_STREQ(out, "\xC3\xA9t");
    // One byte holds just the terminator, so the result is an empty string and still a success.
    ASSERT_TRUE(WinCpTranslateString(qxt::testHab(), CP_UTF8, "\xC3\xA9", CP_UTF8, 1, out));
    EXPECT_STREQ(out, "");
    // Refused are a target code page of 437, a null source, and a buffer of size zero, which could
    // not even hold the terminator.
    EXPECT_FALSE(WinCpTranslateString(qxt::testHab(), CP_UTF8, "x", CP_437, sizeof out, out));
    EXPECT_FALSE(WinCpTranslateString(qxt::testHab(), CP_437, nullptr, CP_UTF8, sizeof out, out));
    EXPECT_FALSE(WinCpTranslateString(qxt::testHab(), CP_437, "x", CP_UTF8, 0, out));
}

}  // namespace
