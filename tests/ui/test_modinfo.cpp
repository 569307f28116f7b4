// The module information window on the real main window and engine, with
// fixture modules of each format: what its three pages list, when they fill
// and empty, closing and reopening, and where the window opens.
#include <QWidget>

#include <string>
#include <vector>

#include "mainwnd_fixture.h"
#include "modgen.h"
#include "qt/wininternal.h"
#include "winloop.h"

namespace {

using Lines = std::vector<std::string>;

// Samples, instruments, message.
struct Pages {
    Lines samples, instruments, message;
};

class ModInfo : public mw::MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        GenOptions.AutoPlay = 1;
        GenOptions.NewAction = 1;
        Open();
    }
    void TearDown() override
    {
        if (hwndSamples)
            WinSendMsg(hwndSamples, WM_CLOSE, MPVOID, MPVOID);
        MainWindow::TearDown();
    }

    // As the main window's button sends it.
    HWND OpenInfo()
    {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(ID_MODINFO), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        qxt::pumpIdle();
        return hwndSamples;
    }
    static std::string Write(modgen::Format format, const std::string &name, const modgen::ModuleDesc &contents)
    {
        return modgen::writeFile(mw::TestDir(), name + "." + modgen::extension(format),
                                 modgen::build(format, contents));
    }
    static HWND Book() { return WinWindowFromID(hwndSamples, IDC_MODINFO_BOOK); }
    // The page windows in notebook order.
    static std::vector<HWND> PageWindows()
    {
        std::vector<HWND> pages;
        const HWND book = Book();
        for (ULONG id = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, MPVOID, MPFROMSHORT(BKA_FIRST))); id;
             id = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, MPFROMLONG(id), MPFROMSHORT(BKA_NEXT))))
            pages.push_back(
                static_cast<HWND>(LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(id), MPVOID))));
        return pages;
    }
    static Lines ListLines(HWND page)
    {
        Lines lines;
        const HWND lb = WinWindowFromID(page, IDC_MODINFO_LIST);
        const ULONG n = LONGFROMMR(WinSendMsg(lb, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
        for (ULONG i = 0; i < n; ++i) {
            char buf[512] = {};
            WinSendMsg(lb, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof buf), MPFROMP(buf));
            lines.emplace_back(buf);
        }
        return lines;
    }
    static Pages Shown()
    {
        Pages p;
        const std::vector<HWND> pages = PageWindows();
        if (pages.size() != 3) {
            ADD_FAILURE() << pages.size() << " pages";
            return p;
        }
        p.samples = ListLines(pages[0]);
        p.instruments = ListLines(pages[1]);
        p.message = ListLines(pages[2]);
        return p;
    }
    static bool Empty()
    {
        const Pages p = Shown();
        return p.samples.empty() && p.instruments.empty() && p.message.empty();
    }
    static std::string Line(const std::string &name, long hz, int vol, long len)
    {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%-25s%5ld %2d %6ld", name.c_str(), hz, vol, len);
        return buf;
    }
    // Waits until the song plays and the player thread is past its start.
    void Playing(const std::string &path)
    {
        Play(path);
        qxt::pumpIdle();
    }
    void StopAll()
    {
        Cmd(QC_STOP);
        ASSERT_TRUE(qxt::pumpUntil([] { return tid.load() == 0; }));
        qxt::pumpIdle();
    }

    // An IT module with two named samples, their instruments and a message.
    static modgen::ModuleDesc ItDesc(const std::string &tag, double seconds = 30)
    {
        modgen::ModuleDesc s;
        s.songName = tag + " song";
        s.samples = {{tag + " bass", 22050, 48, 3000}, {tag + " lead", 44100, 64, 5000}};
        s.instruments = {{tag + " Bass Guitar"}, {tag + " Lead Synth"}};
        s.message = tag + " line one\n" + tag + " line two";
        s.seconds = seconds;
        return s;
    }
    static Pages ItPages(const std::string &tag)
    {
        return Pages{{Line(tag + " bass", 22050, 48, 3000), Line(tag + " lead", 44100, 64, 5000)},
                     {tag + " Bass Guitar", tag + " Lead Synth"},
                     {tag + " line one", tag + " line two"}};
    }
    static void ExpectPages(const Pages &got, const Pages &want)
    {
        EXPECT_EQ(got.samples, want.samples);
        EXPECT_EQ(got.instruments, want.instruments);
        EXPECT_EQ(got.message, want.message);
    }
};

TEST_F(ModInfo, WindowIsTitledWithThreeTabbedPagesAndTheirStatusLines)
{
    ASSERT_TRUE(OpenInfo());
    char title[64] = {};
    WinQueryWindowText(hwndSamples, sizeof title, title);
    EXPECT_STREQ(title, "Module Infomation");
    QWidget *w = qxp::windowWidget(hwndSamples);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(WinIsWindowVisible(hwndSamples));

    const char *tabs[] = {"Samples", "Instruments", "Message"};
    const char *status[] = {"Hz  Vol     Len ", "", "The Authors Message"};
    const HWND book = Book();
    ULONG id = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, MPVOID, MPFROMSHORT(BKA_FIRST)));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, MPVOID, MPFROMSHORT(BKA_TOP))), id);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(id, 0u) << i;
        char buf[64] = {};
        BOOKTEXT bt{buf, sizeof buf};
        WinSendMsg(book, BKM_QUERYTABTEXT, MPFROMLONG(id), MPFROMP(&bt));
        EXPECT_STREQ(buf, tabs[i]);
        WinSendMsg(book, BKM_QUERYSTATUSLINETEXT, MPFROMLONG(id), MPFROMP(&bt));
        EXPECT_STREQ(buf, status[i]);
        EXPECT_EQ(LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEDATA, MPFROMLONG(id), MPVOID)), ULONG(i));
        id = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, MPFROMLONG(id), MPFROMSHORT(BKA_NEXT)));
    }
    // The message page reads proportionally, the others in the fixed pitch
    // that lines the sample columns up.
    const std::vector<HWND> pages = PageWindows();
    ASSERT_EQ(pages.size(), 3u);
    char font[32] = {};
    WinQueryPresParam(WinWindowFromID(pages[0], IDC_MODINFO_LIST), PP_FONTNAMESIZE, 0, nullptr, sizeof font, font,
                      QPF_NOINHERIT);
    EXPECT_STREQ(font, "10.System VIO");
    WinQueryPresParam(WinWindowFromID(pages[2], IDC_MODINFO_LIST), PP_FONTNAMESIZE, 0, nullptr, sizeof font, font,
                      QPF_NOINHERIT);
    EXPECT_STREQ(font, "8.Helv");
}

TEST_F(ModInfo, OpenedWhilePlayingShowsTheSongAtOnce)
{
    Playing(Write(modgen::Format::IT, "playing", ItDesc("P")));
    ASSERT_TRUE(OpenInfo());
    ExpectPages(Shown(), ItPages("P"));
    // Only the top page shows, and with it its list, although the pages
    // were loaded before the window was shown.
    const std::vector<HWND> pages = PageWindows();
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        QWidget *list = qxp::windowWidget(WinWindowFromID(pages[i], IDC_MODINFO_LIST));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->isVisible(), i == 0) << i;
    }
}

TEST_F(ModInfo, OpenedWhileStoppedIsEmptyAndFillsWhenTheNextSongStarts)
{
    ASSERT_TRUE(OpenInfo());
    EXPECT_TRUE(Empty());
    Playing(Write(modgen::Format::IT, "next", ItDesc("N")));
    ASSERT_TRUE(qxt::pumpUntil([] { return !Shown().samples.empty(); }));
    qxt::pumpIdle();
    ExpectPages(Shown(), ItPages("N"));
}

TEST_F(ModInfo, SongEndEmptiesThePagesAndTheNextSongFillsThemAfresh)
{
    ASSERT_TRUE(OpenInfo());
    // A short song alone: at its end all three pages are empty.
    Playing(Write(modgen::Format::IT, "alone", ItDesc("L", 1.0)));
    ASSERT_TRUE(qxt::pumpUntil([] { return !Shown().samples.empty(); }));
    ASSERT_TRUE(qxt::pumpUntil([] { return tid.load() == 0; }));
    qxt::pumpIdle();
    EXPECT_TRUE(Empty());
    StopAll();
    Cmd(QC_STOP);  // empties the queue

    // A short song that ends by itself, then a long one queued behind it.
    Playing(Write(modgen::Format::IT, "first", ItDesc("A", 1.0)));
    ASSERT_TRUE(qxt::pumpUntil([] { return !Shown().samples.empty(); }));
    ExpectPages(Shown(), ItPages("A"));
    const std::string second = Write(modgen::Format::IT, "second", ItDesc("B"));
    const std::string stored = StoredName(second);
    Cmd(QC_ADDFILE, MPFROMP(stored.c_str()));
    ASSERT_TRUE(qxt::pumpUntil([] { return Shown().samples == ItPages("B").samples; }, 15000));
    qxt::pumpIdle();
    ExpectPages(Shown(), ItPages("B"));

    // A stop empties them too, and stays empty.
    StopAll();
    EXPECT_TRUE(Empty());
}

TEST_F(ModInfo, ThePianoLineIsFortyCharactersInColumns)
{
    modgen::ModuleDesc s;
    s.samples = {{"Piano", 8363, 64, 12000}};
    s.seconds = 30;
    Playing(Write(modgen::Format::S3M, "piano", s));
    ASSERT_TRUE(OpenInfo());
    const Pages p = Shown();
    ASSERT_EQ(p.samples.size(), 1u);
    EXPECT_EQ(p.samples[0], "Piano" + std::string(20, ' ') + " 8363 64  12000");
    EXPECT_EQ(p.samples[0].size(), 40u);
    // S3M has no instruments: that page stays empty, as does the message.
    EXPECT_TRUE(p.instruments.empty());
    EXPECT_TRUE(p.message.empty());
}

TEST_F(ModInfo, NamesReadInTheirFormatsCodePageAndKeepTheColumns)
{
    struct Case {
        modgen::Format format;
        std::string raw;    // the bytes in the file
        std::string shown;  // what the list holds, UTF-8
        const char *numbers;
    };
    const Case cases[] = {
        {modgen::Format::S3M, "\xDA\xC4\xC4 Lead \xC4\xBF", "\u250C\u2500\u2500 Lead \u2500\u2510",
         " 8363 64  12000"},  // CP437 box drawing
        {modgen::Format::XM, "\xB3 Pad \xB3", "\u2502 Pad \u2502", " 8363 64  12000"},
        {modgen::Format::IT, "\xC9\xCD Keys", "\u2554\u2550 Keys", " 8362 64  12000"},  // the engine halves C-5 speeds
        {modgen::Format::MOD, "Caf\xE9 Bass", "Caf\u00E9 Bass", " 8363 64  12000"},     // ISO 8859-1
    };
    ASSERT_TRUE(OpenInfo());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        modgen::ModuleDesc contents;
        contents.samples = {{c.raw, 8363, 64, 12000}};
        contents.seconds = 30;
        Playing(Write(c.format, "names", contents));
        // The player thread fills the open window once the song has started.
        ASSERT_TRUE(qxt::pumpUntil([] { return !Shown().samples.empty(); }));
        qxt::pumpIdle();
        const Pages p = Shown();  // a MOD lists all of its 31 slots
        // Padded by characters: the numbers start in column 26 as for any name.
        const size_t cchPad = 25 - c.raw.size();
        EXPECT_EQ(p.samples[0], c.shown + std::string(cchPad, ' ') + c.numbers);
        StopAll();
        Cmd(QC_STOP);  // and empty the queue, so the next file plays at once
    }
}

TEST_F(ModInfo, CrLfMessageShowsItsNonEmptyLinesAgainAfterReopening)
{
    modgen::ModuleDesc s = ItDesc("M");
    s.message = "Greetings to\n\nall trackers\n\n\nout there";
    s.messageBreaks = modgen::LineBreak::CRLF;
    Playing(Write(modgen::Format::IT, "message", s));
    ASSERT_TRUE(OpenInfo());
    const Lines want = {"Greetings to", "all trackers", "out there"};
    EXPECT_EQ(Shown().message, want);

    // Closed: the handle is cleared and the window gone; the next opening
    // during the same song shows the same lines, not more.
    const HWND first = hwndSamples;
    WinSendMsg(hwndSamples, WM_CLOSE, MPVOID, MPVOID);
    qxt::pumpIdle();
    EXPECT_EQ(hwndSamples, 0u);
    EXPECT_FALSE(WinIsWindow(0, first));
    ASSERT_TRUE(OpenInfo());
    ExpectPages(Shown(), Pages{ItPages("M").samples, ItPages("M").instruments, want});
    // A second request only brings it forward.
    const HWND second = hwndSamples;
    ASSERT_TRUE(OpenInfo());
    EXPECT_EQ(hwndSamples, second);
    EXPECT_EQ(Shown().message, want);
}

TEST_F(ModInfo, ClosedWindowHearsNothingOfTheSongEnd)
{
    Playing(Write(modgen::Format::IT, "closed", ItDesc("C", 1.0)));
    ASSERT_TRUE(OpenInfo());
    WinSendMsg(hwndSamples, WM_CLOSE, MPVOID, MPVOID);
    ASSERT_TRUE(qxt::pumpUntil([] { return tid.load() == 0; }));
    qxt::pumpIdle();
    EXPECT_EQ(hwndSamples, 0u);
    // Opened afresh after the end: nothing plays, nothing is listed.
    ASSERT_TRUE(OpenInfo());
    EXPECT_TRUE(Empty());
}

// The Hz column shows the rate at middle C whatever the format keeps in
// SAMPLE::speed (a finetune for XM).
TEST_F(ModInfo, HzColumnIsTheRealRateInEveryFormat)
{
    struct Case {
        modgen::Format format;
        modgen::SampleDesc sample;
        long hz;
    };
    const Case cases[] = {
        {modgen::Format::MOD, {"mod sample", 8363, 40, 2000}, 8363},
        {modgen::Format::S3M, {"s3m sample", 22050, 40, 2000}, 22050},
        {modgen::Format::XM, {"xm sample", 8363, 40, 2000, true, modgen::Tune{12, 0}}, 16726},
        {modgen::Format::IT, {"it sample", 44100, 40, 2000}, 44100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(modgen::extension(c.format));
        StopAll();
        Cmd(QC_STOP);  // empties the queue
        modgen::ModuleDesc s;
        s.samples = {c.sample};
        s.seconds = 30;
        Playing(Write(c.format, std::string("hz_") + modgen::extension(c.format), s));
        ASSERT_TRUE(OpenInfo());
        const Lines lines = Shown().samples;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], Line(c.sample.name, c.hz, 40, 2000));
        WinSendMsg(hwndSamples, WM_CLOSE, MPVOID, MPVOID);
    }
}

TEST_F(ModInfo, OpensBesideTheMainWindow)
{
    ASSERT_TRUE(OpenInfo());
    const SWP info = Pos(hwndSamples);
    WinSendMsg(hwndSamples, WM_CLOSE, MPVOID, MPVOID);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    struct Case {
        const char *what;
        LONG mx, my;
        bool left, topsAligned;
    };
    const Case cases[] = {
        {"room on the left and below", info.cx + 10, cyScreen - 200, true, true},
        {"no room on the left", info.cx - 1, cyScreen - 200, false, true},
        {"no room below", info.cx + 10, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WinSetWindowPos(hwnd, HWND_TOP, c.mx, c.my, 0, 0, SWP_MOVE);
        qxt::pumpIdle();
        const SWP m = Pos(hwnd);
        ASSERT_TRUE(OpenInfo());
        const SWP i = Pos(hwndSamples);
        EXPECT_EQ(i.cx, info.cx);
        EXPECT_EQ(i.x, c.left ? m.x - i.cx : m.x + m.cx);
        EXPECT_EQ(i.y, c.topsAligned ? m.y - (i.cy - m.cy) : m.y);
        WinSendMsg(hwndSamples, WM_CLOSE, MPVOID, MPVOID);
        qxt::pumpIdle();
    }
}

}  // namespace
