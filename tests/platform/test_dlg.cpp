// Dialogs from templates, push buttons and static texts on real windows.
#include "pm.h"

#include "mouse.h"
#include "msglog.h"
#include "render.h"
#include "resources.h"
#include "templates.h"
#include "winloop.h"
#include "winsetup.h"
#include "testdir.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Drawing texts makes Qt ask fontconfig for fallback fonts, and fontconfig
// keeps a pattern of that answer for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// The number is repeated as decimal text in the template below, where the button text "#60001"
// names this bitmap, so the two must change together.
const ULONG kRed = 60001, kBlue = 60002;
const ULONG kTestDlg = 60100;
// Must stay apart from WM_USER + 1, which the modal probe further down uses for its own step.
const ULONG WMU_SENTINEL = WM_USER + 77;

// The size of 20 x 20 is relied on later, where the grey margin around the face is worked out as
// (cx - 20) / 2.
QImage solid(QRgb c)
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Registers the resources and the test template once for the suite. Each test loads its own
// dialogs through load(), which notes them so that TearDown can destroy them even after a failed
// assertion.
class Dlg : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qxt::testQueue();
        RegisterResources();
        qxt::registerBitmap(kRed, solid(qRgb(255, 0, 0)));
        qxt::registerBitmap(kBlue, solid(qRgb(0, 0, 255)));
        // Tests address these items by id: 11 is the bitmap button, 12 the text button and 13 the
        // label. Positions are dialog units counted from the lower left, so the label at y 24 sits
        // above the buttons at y 4. The array is static and so stays valid for every later load.
        static const DLGTITEM items[] = {
            {WC_BUTTON, 11, "#60001", 4, 4, 20, 16, WS_VISIBLE | BS_BITMAP | BS_NOPOINTERFOCUS, nullptr},
            {WC_BUTTON, 12, "Text", 30, 4, 20, 16, WS_VISIBLE | BS_PUSHBUTTON, nullptr},
            {WC_STATIC, 13, "label", 4, 24, 60, 8, WS_VISIBLE | SS_TEXT, "12.Helv"},
        };
        // The item count of 3 has to match the array above. FCF_TASKLIST is what makes the frame
        // an ordinary window rather than a tool window.
        static const DLGTEMPLATE t{kTestDlg,      10,      10,  80, 40,   WS_VISIBLE | FS_DLGBORDER, FCF_TASKLIST,
                                   "Test dialog", nullptr, 850, 3,  items};
        ASSERT_TRUE(WinRegisterDlgTemplate(kTestDlg, &t));
    }
    void TearDown() override
    {
        for (HWND h : windows_)
            WinDestroyWindow(h);
        // Runs what the destruction left in the queue, so that it does not spill into the next
        // test.
        qxt::pumpIdle();
    }
    // Returns 0 when the template cannot be loaded, and the caller has to check. The queue is run
    // before returning, so tests start from a settled dialog and not from one with its first
    // messages still pending.
    HWND load(ULONG id, PFNWP proc = nullptr, PVOID params = nullptr)
    {
        const HWND h = WinLoadDlg(HWND_DESKTOP, 0, proc, 0, id, params);
        if (h)
            windows_.push_back(h);
        qxt::pumpIdle();
        return h;
    }
    // Child positions come back relative to the parent's lower left corner, y growing upwards. The
    // structure is zeroed first, so a failed query does not yield random numbers.
    static SWP pos(HWND h)
    {
        SWP swp{};
        WinQueryWindowPos(h, &swp);
        return swp;
    }
    // Posts a marker and runs the queue until it arrives: everything queued
    // before it has been handled.
    void drain(qxt::MsgLog &log, HWND dlg)
    {
        WinPostMsg(dlg, WMU_SENTINEL, nullptr, nullptr);
        // The dialog must already be recorded into this log. A marker left from an earlier drain
        // satisfies the condition at once, so clear the log before draining it a second time.
        ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WMU_SENTINEL) > 0; }));
    }
    std::vector<HWND> windows_;
};

// What the init procedure saw.
struct InitSeen {
    int count = 0;
    bool itemsThere = false;
    // Starts as true, the opposite of what the test expects, so a procedure that was not called
    // cannot pass for a dialog that was hidden.
    bool visibleDuring = true;
    PVOID params = nullptr;
} gInit;

// Takes its notes during WM_INITDLG and then passes the message on like all others, so the dialog
// behaves as it would without the probe.
MRESULT fnInitProbe(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        ++gInit.count;
        gInit.itemsThere = WinWindowFromID(hwnd, 11) && WinWindowFromID(hwnd, 12) && WinWindowFromID(hwnd, 13);
        gInit.visibleDuring = WinIsWindowVisible(hwnd);
        gInit.params = PVOIDFROMMP(mp2);
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(Dlg, InitDialogOnceWithItemsThenShown)
{
    // The record is global and has to be reset before the load, since WM_INITDLG arrives inside
    // it.
    gInit = InitSeen{};
    int token = 0;
    const HWND dlg = load(kTestDlg, fnInitProbe, &token);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(gInit.count, 1);
    EXPECT_TRUE(gInit.itemsThere);
    EXPECT_FALSE(gInit.visibleDuring);
    EXPECT_EQ(gInit.params, &token);
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    EXPECT_EQ(WinQueryWindowUShort(dlg, QWS_ID), kTestDlg);
    // The owner matters because a button sends its WM_COMMAND there.
    EXPECT_EQ(WinQueryWindow(WinWindowFromID(dlg, 11), QW_OWNER), dlg);

    char buf[16];
    EXPECT_EQ(WinQueryDlgItemText(dlg, 13, sizeof buf, buf), 5u);
    EXPECT_STREQ(buf, "label");
    EXPECT_TRUE(WinSetDlgItemText(dlg, 13, "a much longer label"));
    // The size counts the terminating zero: 7 bytes hold the six characters "a much" and the
    // terminator, and the return value counts the characters alone.
    EXPECT_EQ(WinQueryDlgItemText(dlg, 13, 7, buf), 6u);
    EXPECT_STREQ(buf, "a much");
    // Unknown items and templates fail softly.
    EXPECT_EQ(WinQueryDlgItemText(dlg, 999, sizeof buf, buf), 0u);
    // The buffer held "a much" before the failed query, so this shows that failure empties it
    // instead of leaving old text behind.
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(WinSetDlgItemText(dlg, 999, "x"));
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, 424242, nullptr), 0u);
    EXPECT_FALSE(WinRegisterDlgTemplate(1, nullptr));
    // Claims three items but has no item array, which registration has to refuse before a load
    // would walk it.
    const DLGTEMPLATE bad{1, 0, 0, 1, 1, 0, 0, nullptr, nullptr, 0, 3, nullptr};
    EXPECT_FALSE(WinRegisterDlgTemplate(1, &bad));
}

TEST_F(Dlg, FrameIsTitlelessWindowAndOnlyTaskListFramesAreOrdinary)
{
    const HWND dlg = load(kTestDlg);
    const HWND bubble = load(IDD_BUBBLE);
    ASSERT_TRUE(dlg && bubble);
    QWidget *w = qxp::windowWidget(dlg);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->windowType(), Qt::Window);
    EXPECT_EQ(w->windowTitle(), QString("Test dialog"));
    WinSetWindowText(dlg, "Renamed 1.0");
    EXPECT_EQ(w->windowTitle(), QString("Renamed 1.0"));
    // The bubble has no task-list entry and is not shown by its template.
    EXPECT_EQ(qxp::windowWidget(bubble)->windowType(), Qt::Tool);
    EXPECT_FALSE(WinIsWindowVisible(bubble));
}

// Both main-window templates: ten buttons in one row inside the 326-pixel
// window, overlapping a neighbour by at most the one dialog unit the
// templates give the first four (plus a pixel of rounding); the larger
// template is tall enough for the 20 x 20 face and one bevel line.
TEST_F(Dlg, MainTemplatesLayButtonsInOneRowInside326Pixels)
{
    // Listed from right to left as they appear in the window; the row is reversed below before
    // neighbours are compared.
    const ULONG ids[] = {ID_CLOSE, ID_OPEN, ID_SETTINGS, ID_QUEUEVIEW, ID_MODINFO,
                         ID_MIXER, ID_NEXT, ID_STOP,     ID_PLAY,      ID_PREV};
    for (ULONG tpl : {ULONG(IDD_MAINWND), ULONG(IDD_MAINWND_SMALL)}) {
        SCOPED_TRACE(tpl);
        const HWND dlg = load(tpl);
        ASSERT_TRUE(dlg);
        LONG oneUnit = 1;
        // Converts in place, in the units of this template, so the permitted overlap follows each
        // template's own font. The height is not needed and may be null.
        ASSERT_TRUE(WinDlgUnitsToPixels(tpl, &oneUnit, nullptr));
        std::vector<SWP> row;
        for (ULONG id : ids) {
            const HWND b = WinWindowFromID(dlg, id);
            ASSERT_TRUE(b) << id;
            row.push_back(pos(b));
        }
        std::reverse(row.begin(), row.end());  // left to right
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(row[i].y, row[0].y);
            EXPECT_EQ(row[i].cy, row[0].cy);
            // 20 pixels of face and one bevel line.
            EXPECT_GE(row[i].cx, 21);
            // Going by the measurements, the template with SMALL in its name is the larger one, so
            // the height is demanded of it alone.
            if (tpl == IDD_MAINWND_SMALL) {
                EXPECT_GE(row[i].cy, 21);
            }
            EXPECT_GE(row[i].x, 3);  // clear of the 3-pixel border
            EXPECT_GE(row[i].y, 1);
            if (i > 0) {
                EXPECT_GT(row[i].x, row[i - 1].x);
                // The right edge of the left button minus the left edge of this one. With a unit
                // of 2 pixels, a button at x 3 that is 24 wide ends at 27, so its neighbour may
                // start at 24 or later. A gap gives a negative number and passes.
                EXPECT_LE(row[i - 1].x + row[i - 1].cx - row[i].x, oneUnit + 1);
            }
        }
        // 326 pixels less the 3-pixel border on the right.
        EXPECT_LE(row.back().x + row.back().cx, 323);
        EXPECT_LE(row[0].y + row[0].cy, 36);  // below the info zone at y 42
    }
    // The larger template has the larger buttons.
    LONG cx100 = 14, cx108 = 18;
    WinDlgUnitsToPixels(IDD_MAINWND, &cx100, nullptr);
    WinDlgUnitsToPixels(IDD_MAINWND_SMALL, &cx108, nullptr);
    EXPECT_LT(cx100, cx108);
}

TEST_F(Dlg, ClickReachesOwnerAsCommandAfterDownUpClick)
{
    qxt::MsgLog log;
    const HWND dlg = load(kTestDlg);
    ASSERT_TRUE(dlg);
    // Both windows write into one log, which gives a single order across the button and its owner.
    qxt::recordWindow(dlg, log);
    const HWND btn = WinWindowFromID(dlg, 11);
    qxt::recordWindow(btn, log);
    qxt::Mouse mouse;
    ASSERT_TRUE(mouse.click(btn, 10, 10));
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) > 0; }));
    // Draining after the command has arrived gives a second, unwanted command or click the chance
    // to show up in the log.
    drain(log, dlg);
    std::vector<std::pair<HWND, ULONG>> seen;
    for (const auto &r : log.only({WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1CLICK, WM_COMMAND}))
        seen.emplace_back(r.hwnd, r.msg);
    const std::vector<std::pair<HWND, ULONG>> want = {
        {btn, WM_BUTTON1DOWN}, {btn, WM_BUTTON1UP}, {btn, WM_BUTTON1CLICK}, {dlg, WM_COMMAND}};
    EXPECT_EQ(seen, want);
    const auto cmd = log.only({WM_COMMAND}).at(0);
    const COMMANDMSG c = COMMANDMSGFROMMP(cmd.mp1, cmd.mp2);
    EXPECT_EQ(c.cmd, 11);
    EXPECT_EQ(c.source, CMDSRC_PUSHBUTTON);
    EXPECT_TRUE(c.fPointer);
    // The clicks stay with the button, not handed to the dialog.
    EXPECT_EQ(log.count(WM_BUTTON1CLICK), 1u);
    // The log is local to the test, while the windows live until TearDown, so recording ends here.
    qxt::stopRecording(btn);
    qxt::stopRecording(dlg);
}

TEST_F(Dlg, NoCommandWhenReleasedOutsideOrDisabled)
{
    qxt::MsgLog log;
    const HWND dlg = load(kTestDlg);
    qxt::recordWindow(dlg, log);
    const HWND btn = WinWindowFromID(dlg, 12);
    qxt::Mouse mouse;
    ASSERT_TRUE(mouse.press(btn, 5, 5));
    ASSERT_TRUE(mouse.move(btn, 200, 5));
    ASSERT_TRUE(mouse.release(btn, 200, 5));
    drain(log, dlg);
    EXPECT_EQ(log.count(WM_COMMAND), 0u);
    WinEnableWindow(btn, FALSE);
    ASSERT_TRUE(mouse.click(btn, 5, 5));
    // Removes the first marker, without which the next drain would return at once.
    log.clear();
    drain(log, dlg);
    EXPECT_EQ(log.count(WM_COMMAND), 0u);
    // The same click now has to produce a command, which shows that the silence before came from
    // the disabled state and not from a click that missed.
    WinEnableWindow(btn, TRUE);
    ASSERT_TRUE(mouse.click(btn, 5, 5));
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) == 1; }));
    qxt::stopRecording(dlg);
}

// A seek-button style subclass: passes everything to WinDefDlgProc and runs
// a timer while held.
struct SeekSeen {
    std::vector<ULONG> msgs;
    int timers = 0;
} gSeek;

// Starts timer 1 at 20 ms on the press and stops it on release. Up and click both arrive for one
// press, so the second stop finds no timer, which does no harm. Every message still goes on, or
// the button would not press or report.
MRESULT fnSeekProbe(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_BUTTON1DOWN:
        gSeek.msgs.push_back(msg);
        WinStartTimer(qxt::testHab(), hwnd, 1, 20);
        break;
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
        gSeek.msgs.push_back(msg);
        WinStopTimer(qxt::testHab(), hwnd, 1);
        break;
    case WM_TIMER: ++gSeek.timers; break;
    default: break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(Dlg, SubclassedButtonPassingToDefDlgProcStillWorks)
{
    gSeek = SeekSeen{};
    qxt::MsgLog log;
    const HWND dlg = load(kTestDlg);
    qxt::recordWindow(dlg, log);
    const HWND btn = WinWindowFromID(dlg, 11);
    // The previous procedure is only checked here and not kept, so the probe depends on
    // WinDefDlgProc finding the way back to the button's own behaviour.
    ASSERT_TRUE(WinSubclassWindow(btn, fnSeekProbe));
    qxt::Mouse mouse;
    ASSERT_TRUE(mouse.press(btn, 10, 10));
    // Two ticks must arrive while the button is held, so timer messages have to get through during
    // a press.
    ASSERT_TRUE(qxt::pumpUntil([&] { return gSeek.timers >= 2; }));
    ASSERT_TRUE(mouse.release(btn, 10, 10));
    ASSERT_TRUE(qxt::pumpUntil([&] { return log.count(WM_COMMAND) == 1; }));
    drain(log, dlg);
    EXPECT_EQ(gSeek.msgs, (std::vector<ULONG>{WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1CLICK}));
    EXPECT_FALSE(WinStopTimer(qxt::testHab(), btn, 1));  // already stopped on release
    EXPECT_EQ(SHORT1FROMMP(log.only({WM_COMMAND}).at(0).mp1), 11);
    // The subclass's WinDefDlgProc still answers the control messages.
    BTNCDATA bd{};
    WNDPARAMS wp{WPM_CTLDATA, 0, nullptr, 0, nullptr, sizeof bd, &bd};
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(btn, WM_QUERYWINDOWPARAMS, MPFROMP(&wp), nullptr)));
    EXPECT_NE(LHANDLE{bd.hImage}, 0u);
    qxt::stopRecording(dlg);
}

// Pixel (x, y) of a rendered button, counted from the lower left.
QRgb at(HWND h, LONG x, LONG y) { return qxt::pixelAt(qxt::renderWindow(h), x, y); }

TEST_F(Dlg, FaceSwapThroughWindowParamsRepaintsTheButton)
{
    const HWND dlg = load(kTestDlg);
    const HWND btn = WinWindowFromID(dlg, 11);
    const SWP b = pos(btn);
    // The face is centred, so the middle pixel belongs to it whatever size the dialog units give
    // the button.
    const LONG cx = b.cx / 2, cy = b.cy / 2;
    // qRgb sets the alpha byte and pixelAt leaves it out: 0xFFFF0000 has to become 0x00FF0000
    // before the two compare equal.
    EXPECT_EQ(at(btn, cx, cy), qRgb(255, 0, 0) & 0xFFFFFF);
    // Raised: light top-left edge, dark bottom-right, grey face around the bitmap.
    EXPECT_EQ(at(btn, 0, b.cy - 1), qRgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_EQ(at(btn, b.cx - 1, 0), qRgb(128, 128, 128) & 0xFFFFFF);
    // Column 0 is bevel, so column 1 is grey only with a margin of at least 2. A width of 24 gives
    // (24 - 20) / 2 = 2, while 23 gives 1 and column 1 already shows the bitmap.
    if ((b.cx - 20) / 2 >= 2) {
        EXPECT_EQ(at(btn, 1, cy), qRgb(204, 204, 204) & 0xFFFFFF);
    }

    BTNCDATA bd{};
    // The second flag asks for the size of the control data as well, returned in cbCtlData.
    WNDPARAMS q{WPM_CTLDATA | WPM_CBCTLDATA, 0, nullptr, 0, nullptr, sizeof bd, &bd};
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(btn, WM_QUERYWINDOWPARAMS, MPFROMP(&q), nullptr)));
    EXPECT_EQ(q.cbCtlData, 10u);
    // Three two-byte fields and a four-byte handle without padding. The braces copy the field,
    // because the check macros take references, which cannot bind to a packed member.
    EXPECT_EQ(LHANDLE{bd.cb}, 10u);
    const HBITMAP first = bd.hImage;
    ASSERT_NE(first, 0u);

    const HPS hps = WinGetPS(dlg);
    const HBITMAP blue = GpiLoadBitmap(hps, 0, kBlue, 0, 0);
    WinReleasePS(hps);
    ASSERT_TRUE(blue);
    BTNCDATA nb{10, 0, 0, blue};
    WNDPARAMS s{WPM_CTLDATA, 0, nullptr, 0, nullptr, sizeof nb, &nb};
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(btn, WM_SETWINDOWPARAMS, MPFROMP(&s), nullptr)));
    qxt::pumpIdle();
    EXPECT_EQ(at(btn, cx, cy), qRgb(0, 0, 255) & 0xFFFFFF);
    bd = BTNCDATA{};
    WinSendMsg(btn, WM_QUERYWINDOWPARAMS, MPFROMP(&q), nullptr);
    EXPECT_EQ(LHANDLE{bd.hImage}, blue);

    // Bad parameters change nothing.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(btn, WM_SETWINDOWPARAMS, nullptr, nullptr)));
    // Four bytes end before the image handle, so the whole request must be refused.
    WNDPARAMS shortData{WPM_CTLDATA, 0, nullptr, 0, nullptr, 4, &nb};
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(btn, WM_SETWINDOWPARAMS, MPFROMP(&shortData), nullptr)));
    EXPECT_EQ(at(btn, cx, cy), qRgb(0, 0, 255) & 0xFFFFFF);

    // Pressed, the bevel turns round.
    qxt::Mouse mouse;
    ASSERT_TRUE(mouse.press(btn, cx, cy));
    EXPECT_EQ(at(btn, 0, b.cy - 1), qRgb(128, 128, 128) & 0xFFFFFF);
    ASSERT_TRUE(mouse.release(btn, cx, cy));
    EXPECT_EQ(at(btn, 0, b.cy - 1), qRgb(255, 255, 255) & 0xFFFFFF);
    WinDestroyWindow(btn);  // the face given by the caller stays the caller's
    // Deleting works while the handle is still valid, so success after the button is gone shows
    // that the button did not free it.
    EXPECT_TRUE(GpiDeleteBitmap(blue));
}

TEST_F(Dlg, ButtonsWithoutUsableFaceAndAccessibleNames)
{
    const HWND dlg = load(kTestDlg);
    // In turn: a number with no bitmap registered, no number, a bare sign, an empty text and
    // digits followed by a letter. Each must still give a button that can be drawn, just without
    // an image.
    for (PCSZ text : {"#99999", "#abc", "#", "", "#12x"}) {
        const HWND b = WinCreateWindow(dlg, WC_BUTTON, text, WS_VISIBLE | BS_BITMAP, 60, 4, 20, 16, dlg, HWND_TOP, 77,
                                       nullptr, nullptr);
        ASSERT_TRUE(b) << text;
        BTNCDATA bd{};
        WNDPARAMS q{WPM_CTLDATA, 0, nullptr, 0, nullptr, sizeof bd, &bd};
        WinSendMsg(b, WM_QUERYWINDOWPARAMS, MPFROMP(&q), nullptr);
        EXPECT_EQ(LHANDLE{bd.hImage}, 0u) << text;
        EXPECT_FALSE(qxt::renderWindow(b).isNull());
        // Destroyed within the loop because each round reuses the id 77 and the same place.
        WinDestroyWindow(b);
    }
    const HWND btn = WinWindowFromID(dlg, 11);
    EXPECT_TRUE(WinSetAccessibleName(btn, "Play / Pause"));
    EXPECT_EQ(qxp::windowWidget(btn)->accessibleName(), QString("Play / Pause"));
}

// The bubble's text is drawn in the font it is measured in.
TEST_F(Dlg, BubbleTextIsDrawnWithinItsMeasuredBox)
{
    const HWND bubble = load(IDD_BUBBLE);
    ASSERT_TRUE(bubble);
    const HWND text = WinWindowFromID(bubble, IDC_BUBBLETEXT);
    ASSERT_TRUE(text);
    const char s[] = "Play / Pause";
    ASSERT_TRUE(WinSetWindowText(text, s));
    char back[99];
    EXPECT_EQ(WinQueryDlgItemText(bubble, IDC_BUBBLETEXT, sizeof back, back), 12u);
    EXPECT_STREQ(back, s);
    // Taken from the text window itself, so that the measurement uses that window's font.
    const HPS hps = WinGetPS(text);
    POINTL box[5];
    ASSERT_TRUE(GpiQueryTextBox(hps, 12, s, 5, box));
    WinReleasePS(hps);
    const LONG width = box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x;
    const LONG height = box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
    ASSERT_GT(width, 30);
    ASSERT_GT(height, 8);
    // Leaves one pixel free on every side for the bubble's border: with a width of 70 the text
    // window covers columns 1 to 72 of a bubble 74 wide.
    WinSetWindowPos(text, HWND_TOP, 1, 1, width + 2, height + 2, SWP_MOVE | SWP_SIZE);
    WinSetWindowPos(bubble, HWND_TOP, 100, 100, width + 4, height + 4, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    qxt::pumpIdle();
    const QImage img = qxt::renderWindow(text);
    ASSERT_EQ(img.width(), width + 2);
    // The start values are the reverse of a real range, so maxX stays at -1 when no dark pixel is
    // found, and the assertion below catches that.
    LONG minX = img.width(), maxX = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100) {
                minX = std::min<LONG>(minX, x);
                maxX = std::max<LONG>(maxX, x);
            }
    ASSERT_GE(maxX, 0) << "no text drawn";
    EXPECT_LE(minX, 2);
    EXPECT_GE(maxX, width - 4);  // the text fills the box it was measured in
    EXPECT_LT(maxX, width + 2);
    // The frame draws its one-pixel black border.
    EXPECT_EQ(qxt::pixelAt(qxt::renderWindow(bubble), 0, 0), 0u);
}

struct Modal {
    int mode = 0;  // 0: dismiss with 42; 1: click button 12
    bool ownerDisabled = false;
    HWND dlg = 0;
} gModal;

// WinDlgBox does not return until the dialog ends, so the dialog has to drive itself. WM_INITDLG
// posts a message instead of acting at once, which delays the dismissal until the dialog is
// running and its owner has been disabled.
MRESULT fnModalProbe(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        gModal.dlg = hwnd;
        WinPostMsg(hwnd, WM_USER + 1, nullptr, nullptr);
    } else if (msg == WM_USER + 1) {
        const HWND owner = WinQueryWindow(hwnd, QW_OWNER);
        gModal.ownerDisabled = owner && !WinIsWindowEnabled(owner);
        if (gModal.mode == 0) {
            WinDismissDlg(hwnd, 42);
        } else {
            qxt::Mouse mouse;
            mouse.click(WinWindowFromID(hwnd, 12), 5, 5);
        }
        // The posted step is private to the probe and ends here.
        return nullptr;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(Dlg, DlgBoxReturnsTheDismissValue)
{
    qxt::MsgLog log;
    const HWND owner = qxt::createRecorder(log, HWND_DESKTOP, 0, 0, 50, 50);
    windows_.push_back(owner);
    gModal = Modal{};
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, owner, fnModalProbe, 0, kTestDlg, nullptr), 42u);
    EXPECT_TRUE(gModal.ownerDisabled);
    EXPECT_TRUE(WinIsWindowEnabled(owner));
    // The dialog is already destroyed when WinDlgBox returns, so it does not go into windows_.
    EXPECT_FALSE(WinIsWindow(0, gModal.dlg));
    // A push button's command ends it through WinDefDlgProc with its id.
    gModal = Modal{1, false, 0};
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, owner, fnModalProbe, 0, kTestDlg, nullptr), 12u);
    EXPECT_EQ(WinProcessDlg(owner), DID_ERROR);  // no dialog
    // A missing template has to return an error at once instead of waiting for a dialog that does
    // not exist.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, owner, nullptr, 0, 424242, nullptr), DID_ERROR);
    EXPECT_FALSE(WinDismissDlg(owner, 1));
}

// The main window's template with the program's own images, saved for a look.
TEST_F(Dlg, MainTemplateWithRealFaces)
{
    const HWND dlg = load(IDD_MAINWND);
    ASSERT_TRUE(dlg);
    WinSetWindowPos(dlg, HWND_TOP, 100, 100, 326, 110, SWP_SIZE | SWP_MOVE);
    WinInvalidateRect(dlg, nullptr, TRUE);
    qxt::pumpIdle();
    const HWND play = WinWindowFromID(dlg, ID_PLAY);
    BTNCDATA bd{};
    WNDPARAMS q{WPM_CTLDATA, 0, nullptr, 0, nullptr, sizeof bd, &bd};
    WinSendMsg(play, WM_QUERYWINDOWPARAMS, MPFROMP(&q), nullptr);
    ASSERT_TRUE(LHANDLE{bd.hImage});
    const QImage face = qxt::bitmapPixels(bd.hImage);
    ASSERT_EQ(face.size(), QSize(20, 20));
    const QImage img = qxt::renderWindow(play);
    const SWP b = pos(play);
    // The face is centred and clipped to the inside of the bevel.
    const LONG ox = (b.cx - 20) / 2, oy = (b.cy - 20) / 2;
    // In order left, bottom, right, top, with oy counted from the top edge. A button of 24 x 23
    // gives ox 2 and oy 1, so the face covers x 2 to 22 and y 2 to 22. At a width of 21, ox is 0
    // and the bevel cuts the range to 1 to 20.
    const RECTL rc{std::max<LONG>(1, ox), std::max<LONG>(1, b.cy - 20 - oy), std::min<LONG>(b.cx - 1, ox + 20),
                   std::min<LONG>(b.cy - 1, b.cy - oy)};
    // The last argument is where to start in the face, skipping what the bevel hides: at a width
    // of 21 that is column 1 - 0 = 1.
    const qxt::Mismatch m = qxt::compareRect(img, rc, face, POINTL{rc.xLeft - ox, rc.yBottom - (b.cy - 20 - oy)});
    EXPECT_EQ(m.count, 0) << m.describe();
    EXPECT_TRUE(qxt::renderWindowToPng(dlg, qxtest::TempDir() + "/template100.png"));
}

}  // namespace
