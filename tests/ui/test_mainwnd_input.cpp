// Pointer input on the real main window: clicks and holds of the seek buttons,
// clicks and drags on the volume control, and the bubble help over the buttons.
#include "mainwnd_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mouse.h"
#include "msglog.h"
#include "render.h"
#include "templates.h"
#include "testpulse.h"
#include "winloop.h"

namespace {

// Orders of 64 rows at about 0.12 s a row: natural play stays on one song
// position for over seven seconds, so within a test every change of it is a seek.
std::string LongModule(const std::string &name) { return mw::MakeModule(name + ".xm", name, 600); }

int SongPos()
{
    MODULE *m = Player_GetModule();
    return m ? m->sngpos : -1;
}

std::string CurrentName() { return curSong ? FNOnly(curSong->pszFile) : ""; }

class Input : public mw::MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        md_volume = 128;
    }

    POINTL Centre(ULONG id) const
    {
        const SWP swp = Pos(Item(id));
        return POINTL{swp.cx / 2, swp.cy / 2};
    }
    void Click(ULONG id)
    {
        const POINTL c = Centre(id);
        ASSERT_TRUE(mouse.click(Item(id), c.x, c.y));
        qxt::pumpIdle();
    }
    void Hold(ULONG id, int ms)
    {
        const POINTL c = Centre(id);
        ASSERT_TRUE(mouse.press(Item(id), c.x, c.y));
        qxt::pumpFor(ms);
        ASSERT_TRUE(mouse.release(Item(id), c.x, c.y));
        qxt::pumpIdle();
    }
    void Queue(const std::string &path)
    {
        const std::string stored = StoredName(path);
        Cmd(QC_ADDFILE, MPFROMP(stored.c_str()));
    }
    // Plays the first of the modules and queues the others behind it.
    void PlayQueue(const std::vector<std::string> &names)
    {
        Play(LongModule(names[0]));
        for (size_t i = 1; i < names.size(); i++)
            Queue(LongModule(names[i]));
        ASSERT_EQ(usSongCount, names.size());
    }
    void StopPlaying()
    {
        Cmd(QC_STOP);
        ASSERT_TRUE(qxt::pumpUntil([] { return tid.load() == 0; }));
        qxt::pumpIdle();
    }
    void Command(ULONG id, USHORT usSource)
    {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(usSource, TRUE));
    }

    void Open()
    {
        MainWindow::Open();
        bubble = WinWindowFromID(HWND_DESKTOP, IDD_BUBBLE);
        text = WinWindowFromID(bubble, IDC_BUBBLETEXT);
    }
    // One tick of the hover timer; every timer message counts alike.
    void Tick() { WinSendMsg(hwnd, WM_TIMER, MPFROMSHORT(TID_BUBBLE), MPVOID); }
    // The pointer at (x, y) of window w, resting there for two ticks.
    void RestAt(HWND w, LONG x, LONG y)
    {
        ASSERT_TRUE(mouse.move(w, x, y));
        qxt::pumpIdle();
        Tick();
        Tick();
    }
    bool Shown() const { return WinIsWindowVisible(bubble) != FALSE; }
    std::string Text() const
    {
        char sz[100] = {};
        WinQueryWindowText(text, sizeof(sz), sz);
        return sz;
    }
    POINTL Pointer() const
    {
        POINTL ptl{-1, -1};
        WinQueryPointerPos(HWND_DESKTOP, &ptl);
        return ptl;
    }

    qxt::Mouse mouse;
    HWND bubble = 0;  // the bubble help box and its text control
    HWND text = 0;
};

// ---- Seek buttons ----

TEST_F(Input, AClickOnASeekButtonChangesTheSongOnceAndDoesNotSeek)
{
    Open();
    // Three songs, so that a command run twice would show.
    PlayQueue({"first", "second", "third"});
    struct Case {
        ULONG id;
        USHORT num;
        const char *name;
    } cases[] = {
        {ID_NEXT, 2, "second.xm"},
        {ID_NEXT, 3, "third.xm"},
        {ID_PREV, 2, "second.xm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id == ID_NEXT ? "next" : "previous") + " to " + c.name);
        const PSONGNODE before = curSong;
        Click(c.id);
        ASSERT_TRUE(qxt::pumpUntil([&] { return curSong != before && playState == PS_PLAYING && Player_Active(); }))
            << "the song did not change";
        EXPECT_EQ(usSongNum, c.num);
        EXPECT_EQ(CurrentName(), c.name);
        EXPECT_EQ(sCtrlButtonClk, 1);
        // No seek timer left running into the new song.
        qxt::pumpFor(400);
        EXPECT_EQ(SongPos(), 0);
        EXPECT_EQ(usSongNum, c.num);
    }
}

TEST_F(Input, HoldingASeekButtonStepsThroughTheSongAndStopsAtRelease)
{
    Open();
    PlayQueue({"first", "second"});
    qxt::MsgLog log;
    qxt::recordWindow(hwnd, log);
    struct Case {
        const char *what;
        ULONG id;
        int start;  // song position the hold starts from
        int sign;   // direction of the steps
        int ms;     // how long the button is held
        int minSteps, maxSteps;
        bool slideOff;  // released away from the button
    } cases[] = {
        {"fast forward", ID_NEXT, 0, +1, 1000, 3, 7, false},
        // Far enough in that stepping back never wraps to the end.
        {"fast rewind", ID_PREV, 20, -1, 1000, 3, 7, false},
        // Without a click report, the release alone must stop the steps.
        {"fast forward, released off the button", ID_NEXT, 10, +1, 600, 1, 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MODULE *module = Player_GetModule();
        ASSERT_TRUE(module);
        if (SongPos() != c.start) {
            Player_SetPosition(static_cast<UWORD>(c.start));
            ASSERT_TRUE(qxt::pumpUntil([&] { return SongPos() == c.start; }));
        }
        log.clear();
        const POINTL centre = Centre(c.id);
        ASSERT_TRUE(mouse.press(Item(c.id), centre.x, centre.y));
        qxt::pumpFor(c.ms);
        const LONG yUp = c.slideOff ? Pos(Item(c.id)).cy + 12 : centre.y;
        if (c.slideOff) {
            ASSERT_TRUE(mouse.move(Item(c.id), centre.x, yUp));
        }
        ASSERT_TRUE(mouse.release(Item(c.id), centre.x, yUp));
        qxt::pumpIdle();
        // The engine takes the last step at its next tick.
        qxt::pumpFor(100);
        const int pos = SongPos();
        const int steps = (pos - c.start) * c.sign;
        EXPECT_GE(steps, c.minSteps) << "at " << pos;
        EXPECT_LE(steps, c.maxSteps) << "at " << pos;
        qxt::pumpFor(600);
        EXPECT_EQ(SongPos(), pos) << "still stepping after the release";
        // Released on it, the button did report its command; the hold kept
        // that from changing the song.
        const auto commands = log.only({WM_COMMAND});
        ASSERT_EQ(commands.size(), c.slideOff ? 0u : 1u);
        if (!c.slideOff) {
            EXPECT_EQ(SHORT1FROMMP(commands[0].mp1), c.id);
            EXPECT_EQ(SHORT1FROMMP(commands[0].mp2), CMDSRC_PUSHBUTTON);
        }
        EXPECT_EQ(sCtrlButtonClk, 0);
        EXPECT_EQ(Player_GetModule(), module);
        EXPECT_EQ(usSongNum, 1);
        EXPECT_EQ(CurrentName(), "first.xm");
        EXPECT_EQ(playState, static_cast<ULONG>(PS_PLAYING));
    }
    qxt::stopRecording(hwnd);
}

TEST_F(Input, AHoldWhileNothingPlaysChangesNothingButAClickStillChangesTheSong)
{
    struct Case {
        const char *what;
        bool songs;
        USHORT numAfterClick;
    } cases[] = {
        {"empty queue", false, 0},
        {"stopped queue", true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        if (c.songs) {
            PlayQueue({"first", "second"});
            StopPlaying();
        }
        const ULONG state = playState;
        const PSONGNODE current = curSong;
        const USHORT num = usSongNum, count = usSongCount;
        ASSERT_EQ(Player_GetModule(), nullptr);
        for (ULONG id : {ID_NEXT, ID_PREV}) {
            Hold(id, 400);
            EXPECT_EQ(sCtrlButtonClk, 0);
            EXPECT_EQ(playState, state);
            EXPECT_EQ(curSong, current);
            EXPECT_EQ(usSongNum, num);
            EXPECT_EQ(usSongCount, count);
            EXPECT_EQ(Player_GetModule(), nullptr);
            EXPECT_FALSE(Player_Active());
        }
        Click(ID_NEXT);
        EXPECT_EQ(sCtrlButtonClk, 1);
        EXPECT_EQ(usSongNum, c.numAfterClick);
        EXPECT_EQ(Player_GetModule(), nullptr);
        Close();
    }
}

TEST_F(Input, AfterAHoldOnlyTheMenuCommandsChangeTheSong)
{
    Open();
    PlayQueue({"first", "second", "third"});
    StopPlaying();
    ASSERT_EQ(usSongNum, 1);
    Hold(ID_NEXT, 500);
    ASSERT_EQ(sCtrlButtonClk, 0);
    struct Case {
        ULONG id;
        USHORT source;
        USHORT num;
    } cases[] = {
        {ID_NEXT, CMDSRC_PUSHBUTTON, 1},
        {ID_NEXT, CMDSRC_MENU, 2},
        // The menu's command leaves the flag as the hold left it.
        {ID_NEXT, CMDSRC_PUSHBUTTON, 2},
        {ID_PREV, CMDSRC_PUSHBUTTON, 2},
        {ID_PREV, CMDSRC_MENU, 1},
        {ID_NEXT, CMDSRC_ACCELERATOR, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " from source " + std::to_string(c.source));
        Command(c.id, c.source);
        EXPECT_EQ(usSongNum, c.num);
        EXPECT_EQ(sCtrlButtonClk, 0);
    }
}

// ---- Volume control ----

// Lit bars of the control as it shows now.
int LitBars(HWND vol)
{
    const QImage img = qxt::windowPixels(vol);
    int lit = 0;
    for (int i = 0; i < 50; i++) {
        const QRgb c = qxt::pixelAt(img, 5 + 3 * i, 15);
        lit += c == 0x00FF00u || c == 0xFFFF00u || c == 0xFF0000u;
    }
    return lit;
}

TEST_F(Input, AClickWithEitherButtonSetsTheVolumeFromItsPosition)
{
    Open();
    const HWND vol = Item(ID_VOLUME);
    qxt::MsgLog log;
    qxt::recordWindow(hwnd, log);
    struct Case {
        int button;
        LONG x;
        UBYTE start, want;
    } cases[] = {
        {1, 76, 100, 64}, {2, 76, 100, 64}, {1, 2, 100, 100},  {2, 2, 100, 100},
        {1, 0, 77, 77},   {1, 3, 100, 2},   {2, 152, 10, 128}, {1, 120, 128, 101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.button) + " at x " + std::to_string(c.x));
        md_volume = c.start;
        WinInvalidateRect(vol, nullptr, FALSE);
        qxt::pumpIdle();
        ASSERT_TRUE(mouse.click(vol, c.x, 13, c.button));
        qxt::pumpIdle();
        EXPECT_EQ(md_volume, c.want);
        // The bars follow at once, without waiting for a repaint.
        EXPECT_EQ(LitBars(vol), c.want * 50 / 128);
    }
    // The right button's release asks for a context menu: the control keeps
    // it from the main window, so no popup menu covers the control.
    EXPECT_EQ(log.count(WM_CONTEXTMENU), 0u);
    qxt::stopRecording(hwnd);
}

TEST_F(Input, ADragKeepsSettingTheVolumeWhereverThePointerGoes)
{
    Open();
    const HWND vol = Item(ID_VOLUME);
    const SWP where = Pos(hwnd);
    struct Case {
        const char *what;
        int button;
        std::vector<LONG> xs;
        std::vector<int> want;
    } cases[] = {
        {"past the left edge", 1, {90, 40, 2, -50, -400}, {75, 33, 33, 33, 33}},
        {"far right", 2, {90, 200, 400, 1000}, {75, 128, 128, 128}},
        {"far right and back", 1, {400, 1000, 120}, {128, 128, 101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        md_volume = 128;
        ASSERT_TRUE(mouse.press(vol, 76, 13, c.button));
        qxt::pumpIdle();
        EXPECT_EQ(md_volume, 64);
        for (size_t i = 0; i < c.xs.size(); i++) {
            ASSERT_TRUE(mouse.move(vol, c.xs[i], 13));
            qxt::pumpIdle();
            EXPECT_EQ(md_volume, c.want[i]) << "at x " << c.xs[i];
            EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), vol);
        }
        ASSERT_TRUE(mouse.release(vol, c.xs.back(), 13, c.button));
        qxt::pumpIdle();
        EXPECT_EQ(md_volume, c.want.back());
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
        // The drag set the volume; it did not move the window.
        EXPECT_EQ(Pos(hwnd).x, where.x);
        EXPECT_EQ(Pos(hwnd).y, where.y);
        // Tracking ended with the drag: a bare move sets nothing.
        ASSERT_TRUE(mouse.move(vol, 30, 13));
        qxt::pumpIdle();
        EXPECT_EQ(md_volume, c.want.back());
    }
}

TEST_F(Input, AVolumeChangeIsHeardAtOnce)
{
    Open();
    md_volume = 10;
    Play(LongModule("loud"));
    const HWND vol = Item(ID_VOLUME);
    // Level over one stretch of playing, after the change has had time to
    // pass the sound server's buffers.
    auto levelAfterClickAt = [&](LONG x) {
        EXPECT_TRUE(mouse.click(vol, x, 13));
        qxt::pumpFor(300);
        std::string error;
        auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
        EXPECT_TRUE(rec) << error;
        if (!rec)
            return 0.0;
        qxt::pumpFor(700);
        return testpulse::rms(rec->stop());
    };
    const double loud = levelAfterClickAt(152);
    EXPECT_EQ(md_volume, 128);
    const double quiet = levelAfterClickAt(38);
    EXPECT_EQ(md_volume, 32);
    EXPECT_GT(loud, 0.01) << "nothing was heard";
    // A quarter of the volume: clearly lower, yet not silent.
    EXPECT_LT(quiet, 0.5 * loud) << "loud " << loud << ", quiet " << quiet;
    EXPECT_GT(quiet, 0.1 * loud) << "loud " << loud << ", quiet " << quiet;
}

// ---- Bubble help ----

// Width and height of a text in the presentation space of a window.
SIZEL TextSize(HWND w, const char *psz)
{
    POINTL aptl[TXTBOX_COUNT] = {};
    const HPS hps = WinGetPS(w);
    GpiQueryTextBox(hps, static_cast<LONG>(strlen(psz)), psz, TXTBOX_COUNT, aptl);
    WinReleasePS(hps);
    return SIZEL{aptl[TXTBOX_TOPRIGHT].x - aptl[TXTBOX_TOPLEFT].x, aptl[TXTBOX_TOPLEFT].y - aptl[TXTBOX_BOTTOMLEFT].y};
}

TEST_F(Input, APointerRestingOnAButtonShowsItsTextInABoxFittedToIt)
{
    Open();
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(text);
    EXPECT_EQ(WinQueryWindow(bubble, QW_OWNER), hwnd);
    EXPECT_FALSE(Shown());
    // A first tick finds the pointer elsewhere.
    RestAt(hwnd, 250, 20);
    EXPECT_FALSE(Shown());

    qxt::MsgLog log;
    qxt::recordWindow(hwnd, log);
    const POINTL c = Centre(ID_PLAY);
    ASSERT_TRUE(mouse.move(Item(ID_PLAY), c.x, c.y));
    POINTL want = c;
    WinMapWindowPoints(Item(ID_PLAY), HWND_DESKTOP, &want, 1);
    const POINTL ptl = Pointer();
    ASSERT_EQ(ptl.x, want.x) << "the pointer position does not follow the pointer";
    ASSERT_EQ(ptl.y, want.y) << "the pointer position does not follow the pointer";
    ASSERT_TRUE(qxt::pumpUntil([&] { return Shown(); }, 4000));
    // One tick to see the pointer arrive, one to see it rest.
    EXPECT_EQ(log.count(WM_TIMER), 2u);
    qxt::stopRecording(hwnd);
    EXPECT_EQ(Text(), "Play / Pause");

    const SIZEL size = TextSize(text, "Play / Pause");
    EXPECT_GT(size.cx, 30);
    EXPECT_GT(size.cy, 6);
    // The box's text control measures in its own font, which is the template's.
    char szFont[32] = {};
    WinQueryPresParam(text, PP_FONTNAMESIZE, 0, nullptr, sizeof(szFont), szFont, 0);
    EXPECT_STREQ(szFont, "8.Helv");
    const HWND probe = WinCreateWindow(hwnd, WC_STATIC, "", SS_TEXT, 0, 0, 10, 10, hwnd, HWND_TOP, 1, nullptr, nullptr);
    WinSetPresParam(probe, PP_FONTNAMESIZE, sizeof("8.Helv"), const_cast<char *>("8.Helv"));
    const SIZEL helv = TextSize(probe, "Play / Pause");
    WinDestroyWindow(probe);
    EXPECT_EQ(size.cx, helv.cx);
    EXPECT_EQ(size.cy, helv.cy);

    const SWP box = Pos(bubble), inner = Pos(text);
    EXPECT_EQ(box.cx, size.cx + 4);
    EXPECT_EQ(box.cy, size.cy + 4);
    EXPECT_EQ(inner.x, 1);
    EXPECT_EQ(inner.y, 1);
    EXPECT_EQ(inner.cx, size.cx + 2);
    EXPECT_EQ(inner.cy, size.cy + 2);
    // 20 pixels left of and 32 below the pointer.
    EXPECT_EQ(box.x, ptl.x - 20);
    EXPECT_EQ(box.y, ptl.y - 32);

    // Resting on, it stays where it is.
    qxt::pumpFor(200);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Pos(bubble).x, box.x);
    EXPECT_EQ(Pos(bubble).y, box.y);
}

TEST_F(Input, OnlyTheButtonsHaveABubble)
{
    Open();
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    struct Case {
        const char *what;
        ULONG id;  // 0: the main window itself
        LONG x, y;
        bool desktop;
    } cases[] = {
        {"the info zone", ID_INFOZONE, 250, 40, false},  {"the volume control", ID_VOLUME, 70, 13, false},
        {"the background", 0, 250, 20, false},           {"the border", 0, 1, 50, false},
        {"beside the window", 0, cxScreen - 5, 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const POINTL play = Centre(ID_PLAY);
        RestAt(Item(ID_PLAY), play.x, play.y);
        ASSERT_TRUE(Shown());
        const HWND w = c.id ? Item(c.id) : hwnd;
        if (c.desktop) {
            ASSERT_TRUE(mouse.moveOnDesktop(hwnd, c.x, c.y));
            qxt::pumpIdle();
            Tick();
            Tick();
        } else {
            RestAt(w, c.x, c.y);
        }
        EXPECT_FALSE(Shown());
        Tick();
        EXPECT_FALSE(Shown());
        // Hidden, it has forgotten the button: the same one shows it again.
        RestAt(Item(ID_PLAY), play.x, play.y);
        EXPECT_TRUE(Shown());
        EXPECT_EQ(Text(), "Play / Pause");
    }
    // From one button to another, the bubble follows with the other's text.
    const POINTL stop = Centre(ID_STOP);
    RestAt(Item(ID_STOP), stop.x, stop.y);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Text(), "Stop / Clear List");
    EXPECT_EQ(Pos(bubble).x, Pointer().x - 20);
}

TEST_F(Input, NearTheScreenEdgesTheBubbleStaysOnTheScreen)
{
    Open();
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    ASSERT_GT(cxScreen, 400);
    ASSERT_GT(cyScreen, 200);
    enum Fit { kLeft, kRight, kAbove };
    struct Case {
        const char *what;
        bool right;  // the button's right end at the screen's, else the window at winX
        LONG winX, winY;
        ULONG id;
        std::vector<Fit> fits;
    } cases[] = {
        {"right edge", true, 0, 300, ID_CLOSE, {kRight}},
        {"left edge", false, 0, 300, ID_PREV, {kLeft}},
        {"bottom edge", false, 100, 0, ID_PLAY, {kAbove}},
        {"lower left corner", false, 0, 0, ID_PREV, {kLeft, kAbove}},
        {"lower right corner", true, 0, 0, ID_CLOSE, {kRight, kAbove}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RestAt(hwnd, 250, 20);
        ASSERT_FALSE(Shown());
        const SWP btn = Pos(Item(c.id));
        const LONG winX = c.right ? cxScreen - btn.x - btn.cx : c.winX;
        WinSetWindowPos(hwnd, HWND_TOP, winX, c.winY, 0, 0, SWP_MOVE);
        qxt::pumpIdle();
        ASSERT_EQ(Pos(hwnd).x, winX);
        RestAt(Item(c.id), c.right ? btn.cx - 2 : 1, 1);
        const POINTL ptl = Pointer();
        ASSERT_EQ(WinWindowFromPoint(HWND_DESKTOP, &ptl, TRUE), Item(c.id));
        ASSERT_TRUE(Shown());
        const SWP box = Pos(bubble);
        const auto has = [&](Fit f) { return std::find(c.fits.begin(), c.fits.end(), f) != c.fits.end(); };
        if (has(kRight)) {
            ASSERT_GT(ptl.x - 20 + box.cx, cxScreen) << "the case does not reach the edge";
            EXPECT_EQ(box.x + box.cx, cxScreen);
        } else if (has(kLeft)) {
            ASSERT_LT(ptl.x - 20, 0) << "the case does not reach the edge";
            EXPECT_EQ(box.x, 0);
        } else {
            EXPECT_EQ(box.x, ptl.x - 20);
        }
        if (has(kAbove)) {
            ASSERT_LT(ptl.y - 32, 0) << "the case does not reach the edge";
            EXPECT_EQ(box.y, 37);
        } else {
            EXPECT_EQ(box.y, ptl.y - 32);
        }
    }
}

TEST_F(Input, TheBoxMovesItselfBackOntoTheScreen)
{
    Open();
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    WinSetWindowText(text, "Module Information");
    WinSetWindowPos(bubble, HWND_TOP, 10, 10, 0, 0, SWP_MOVE);
    const SWP fitted = Pos(bubble);
    const SIZEL size = TextSize(text, "Module Information");
    ASSERT_EQ(fitted.cx, size.cx + 4);
    ASSERT_EQ(fitted.cy, size.cy + 4);
    struct Case {
        LONG x, y, wantX, wantY;
    } cases[] = {
        {10, 10, 10, 10},
        {cxScreen - 5, 100, cxScreen - fitted.cx, 100},
        {-30, 100, 0, 100},
        {100, cyScreen - 3, 100, cyScreen - fitted.cy},
        {100, -1, 100, 37},
        {-500, -500, 0, 37},
        {cxScreen + 100, cyScreen + 100, cxScreen - fitted.cx, cyScreen - fitted.cy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        WinSetWindowPos(bubble, HWND_TOP, c.x, c.y, 0, 0, SWP_MOVE);
        const SWP swp = Pos(bubble);
        EXPECT_EQ(swp.x, c.wantX);
        EXPECT_EQ(swp.y, c.wantY);
        EXPECT_EQ(swp.cx, fitted.cx);
        EXPECT_EQ(swp.cy, fitted.cy);
    }
}

}  // namespace
