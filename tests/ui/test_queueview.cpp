// The queue view on the real main window, engine and container: opening and
// placement, rows that follow the queue through every change, titles read in
// the background, the popup menu, Enter, and drops.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <filesystem>
#include <utility>

#include "gestures.h"
#include "mainwnd_fixture.h"
#include "mouse.h"
#include "titles.h"
#include "qt/wininternal.h"
#include "winloop.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;  // song name, file name

// Drives the view as a user would, by commands, clicks and keys, and reads it back two ways: the
// rows through accessibility, the cursor entry through QVM_QUERYCURSOR. The helpers that act pump
// the message queue until idle before returning, so a test can read the rows straight after them.
// What the player thread or the title reading does comes later and needs pumpUntil.
class QueueView : public mw::MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // With AutoPlay 0 the tests can fill the queue without a song starting; those about
        // playback set it to 1 or ask for a song. NewAction 1 lets dropped files join the queue,
        // where 0 would replace it.
        GenOptions.AutoPlay = 0;
        GenOptions.NewAction = 1;
        Open();
    }
    void TearDown() override
    {
        // The view goes before the main window is torn down. A test may have closed it already,
        // and then the handle is 0.
        if (hwndQueView)
            WinSendMsg(hwndQueView, WM_CLOSE, MPVOID, MPVOID);
        TitlesEnd();
        qxt::answerMessageBoxes(nullptr);
        MainWindow::TearDown();
    }

    void Command(HWND h, USHORT id)
    {
        WinSendMsg(h, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        qxt::pumpIdle();
    }
    HWND OpenView()
    {
        Command(hwnd, ID_QUEUEVIEW);
        return hwndQueView;
    }
    // hwndQueView is the client window inside a frame. The frame takes the menu commands and
    // carries title, position and minimized state; the client answers QVM_QUERYCURSOR and takes
    // the focus and the drops.
    HWND Frame() const { return WinQueryWindow(hwndQueView, QW_PARENT); }

    void Add(const std::string &path, ULONG code = QC_APPENDFILE)
    {
        std::string stored = StoredName(path);
        Cmd(code, MPFROMP(stored.c_str()));
        qxt::pumpIdle();
    }
    std::string Module(const std::string &file, const std::string &title = "")
    {
        return mw::MakeModule(file, title.empty() ? file + " title" : title, 30);
    }

    // The widget behind the window handle may be the item view itself or a wrapper around it, so
    // both are tried. Null when the handle has no widget, as when the view is closed.
    QAbstractItemView *View() const
    {
        QWidget *w = qxp::windowWidget(hwndQueView);
        if (!w)
            return nullptr;
        if (auto *v = qobject_cast<QAbstractItemView *>(w))
            return v;
        return w->findChild<QAbstractItemView *>();
    }
    // The rows as a screen reader reads them.
    Rows TableRows() const
    {
        Rows rows;
        QAbstractItemView *v = View();
        if (!v)
            return rows;
        // Without a screen reader attached the toolkit does not follow model
        // changes in its cached table: ask afresh, as a bridge would be told.
        if (QAccessibleInterface *old = QAccessible::queryAccessibleInterface(v))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(v);
        if (!acc || !acc->tableInterface())
            return rows;
        QAccessibleTableInterface *t = acc->tableInterface();
        for (int r = 0; r < t->rowCount(); r++) {
            QAccessibleInterface *song = t->cellAt(r, 0);
            QAccessibleInterface *file = t->cellAt(r, 1);
            // A missing cell reads "?", so that it can't pass for the empty string, which is the
            // expected title of a file that could not be read.
            rows.emplace_back(song ? song->text(QAccessible::Name).toStdString() : "?",
                              file ? file->text(QAccessible::Name).toStdString() : "?");
        }
        return rows;
    }
    std::vector<std::string> FileColumn() const
    {
        std::vector<std::string> files;
        for (const auto &r : TableRows())
            files.push_back(r.second);
        return files;
    }
    // The middle of row r (or, with r past the rows, of the empty space
    // below them) in the container's window coordinates.
    POINTL RowPoint(int r) const
    {
        QAbstractItemView *v = View();
        // A row past the end is measured from the last one. With 2 rows and r = 5 the rectangle of
        // row 1 moves down by 5 - 2 + 1 = 4 row heights, to where row 5 would be. With no rows the
        // index is invalid and its rectangle empty, so the point is the top left corner of the
        // viewport.
        QRect rc = v->visualRect(v->model()->index(std::min(r, v->model()->rowCount() - 1), 0));
        if (r >= v->model()->rowCount())
            rc.translate(0, rc.height() * (r - v->model()->rowCount() + 1));
        QWidget *w = qxp::windowWidget(hwndQueView);
        const QPoint p = v->viewport()->mapTo(w, rc.center());
        // Qt counts y down from the top, window coordinates count up from the bottom: in a widget
        // 100 high, Qt's y 0 becomes 99.
        return POINTL{p.x(), w->height() - 1 - p.y()};
    }
    void ClickRow(int r, int button = 1)
    {
        const POINTL p = RowPoint(r);
        mouse.click(hwndQueView, p.x, p.y, button);
        qxt::pumpIdle();
    }
    void Key(int key)
    {
        QAbstractItemView *v = View();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        // Sent straight to the view, so the key arrives whichever window has the focus.
        QApplication::sendEvent(v, &press);
        QApplication::sendEvent(v, &release);
        qxt::pumpIdle();
    }
    // The entry itself, not a copy, so tests can compare it with rootSong and its successors. Null
    // when no row is marked.
    PSONGNODE Cursor() const
    {
        return static_cast<PSONGNODE>(PVOIDFROMMR(WinSendMsg(hwndQueView, QVM_QUERYCURSOR, MPVOID, MPVOID)));
    }
    // The open popup menu, as the user sees it.
    static QMenu *ShownMenu()
    {
        // Menus are top-level widgets and may live on while hidden, hence the test for visibility.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                return m;
        return nullptr;
    }
    // Opens the popup over row r (past the rows: over empty space) and
    // reads which items it offers.
    std::map<std::string, bool> PopupOver(int r)
    {
        ClickRow(r, 2);
        std::map<std::string, bool> enabled;
        // The menu appears some time after the click. If it doesn't, the empty map differs from
        // every expected offer and the caller's comparison fails. The menu is left open: the
        // caller has to end it with CloseMenu or Choose.
        if (!qxt::pumpUntil([] { return ShownMenu() != nullptr; }))
            return enabled;
        for (QAction *a : ShownMenu()->actions())
            if (!a->isSeparator())
                enabled[a->text().toStdString()] = a->isEnabled();
        return enabled;
    }
    void Choose(const std::string &text)
    {
        QMenu *m = ShownMenu();
        // An ASSERT in a helper leaves only the helper; the test itself goes on, marked as failed.
        ASSERT_TRUE(m);
        for (QAction *a : m->actions()) {
            if (a->text().toStdString() != text)
                continue;
            // A real press and release in the middle of the item, so that the menu closes and
            // reports the choice as it does for a user. The release carries no held buttons, since
            // the left one is up by then.
            const QPoint at = m->actionGeometry(a).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, m->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(m, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, m->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(m, &release);
            qxt::pumpIdle();
            return;
        }
        ADD_FAILURE() << "no item " << text;
    }
    void CloseMenu()
    {
        // Hiding ends the menu without a choice; the pumping after it lets the view handle the end
        // of the menu.
        if (QMenu *m = ShownMenu())
            m->hide();
        qxt::pumpIdle();
    }

    qxt::Mouse mouse;
};

TEST_F(QueueView, OpensEmptyWithItsHeadingsAndShowsFilesAddedInQueueOrder)
{
    ASSERT_TRUE(OpenView());
    char title[64] = "";
    WinQueryWindowText(Frame(), sizeof title, title);
    EXPECT_STREQ(title, "Queue View");
    QAbstractItemView *v = View();
    ASSERT_TRUE(v);
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(v);
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->role(), QAccessible::Table);
    EXPECT_EQ(acc->text(QAccessible::Name).toStdString(), "Songs currently in the play Queue");
    ASSERT_TRUE(acc->tableInterface());
    EXPECT_EQ(acc->tableInterface()->columnCount() >= 2, true);
    EXPECT_EQ(acc->tableInterface()->columnDescription(0).toStdString(), "Song Name");
    EXPECT_EQ(acc->tableInterface()->columnDescription(1).toStdString(), "File Name");
    EXPECT_TRUE(TableRows().empty());

    // These arrive while the view is open, so each row comes from following the queue and not from
    // the first filling.
    Add(Module("one.xm"));
    Add(Module("two.xm"));
    Add(Module("three.xm"));
    EXPECT_EQ(FileColumn(), (std::vector<std::string>{"one.xm", "two.xm", "three.xm"}));
}

TEST_F(QueueView, FillsFromTheQueueAndReadsTitlesInTheBackground)
{
    Add(Module("first.xm", "First Light"));
    Add(mw::TestDir() + "/missing.xm");
    Add(std::string(QX_HOSTILE_DIR) + "/med-title-name-alloc.med");
    Add(Module("last.xm", "Last Orbit"));
    ASSERT_TRUE(OpenView());
    // The file names are there at once; the titles come as they are read.
    EXPECT_EQ(FileColumn(),
              (std::vector<std::string>{"first.xm", "missing.xm", "med-title-name-alloc.med", "last.xm"}));
    // An empty title looks the same whether the file is still unread or could not be read, so the
    // last entry serves as the marker. Its title also shows that reading went on past the two bad
    // files before it.
    ASSERT_TRUE(qxt::pumpUntil([&] { return TableRows().back().first == "Last Orbit"; }));
    const Rows rows = TableRows();
    EXPECT_EQ(rows[0].first, "First Light");
    // A missing file and one whose title read kills the reader (under the
    // host's address-space cap, which sanitizer builds leave out): empty titles.
    EXPECT_EQ(rows[1].first, "");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(rows[2].first, "");
#endif
    EXPECT_TRUE(boxes.empty());
    // A file added later gets its title too.
    Add(Module("later.xm", "Later On"));
    // The size is tested first, as row 4 doesn't exist until the new entry has its row.
    EXPECT_TRUE(qxt::pumpUntil([&] { return TableRows().size() == 5 && TableRows()[4].first == "Later On"; }));
    // Nothing has been played, and reading a title must not touch the player text of an entry.
    for (PSONGNODE p = rootSong; p; p = p->next)
        EXPECT_STREQ(p->pszPlayer, "**No Player**");
}

TEST_F(QueueView, InsertedEntriesAppearBelowTheCursorRow)
{
    Add(Module("a.xm"));
    Add(Module("b.xm"));
    Add(Module("c.xm"));
    ASSERT_TRUE(OpenView());
    ClickRow(0);
    ASSERT_EQ(Cursor(), rootSong);
    // QC_INSERTFILE takes the view's cursor as its reference, which is why a row is clicked first.
    // QC_APPENDFILE further down ignores the cursor and goes to the end.
    Add(Module("after-a.xm"), QC_INSERTFILE);
    EXPECT_EQ(FileColumn(), (std::vector<std::string>{"a.xm", "after-a.xm", "b.xm", "c.xm"}));
    // Compared with the queue itself as well, since the rows and the linked list are separate and
    // must keep the same order.
    EXPECT_EQ(FileColumn(), mw::QueueNames());
    Add(Module("end.xm"));
    EXPECT_EQ(FileColumn(), mw::QueueNames());
}

TEST_F(QueueView, EveryWayAnEntryLeavesTheQueueTakesItsRow)
{
    GenOptions.AutoPlay = 1;
    const std::string a = Module("a.xm"), b = Module("b.xm"), c = Module("c.xm"), d = Module("d.xm");
    Play(a);
    Add(b);
    Add(c);
    Add(d);
    ASSERT_TRUE(OpenView());
    ASSERT_EQ(FileColumn(), (std::vector<std::string>{"a.xm", "b.xm", "c.xm", "d.xm"}));

    // The view's own Remove on the playing row.
    ClickRow(0);
    Command(Frame(), ID_REMOVESONG);
    EXPECT_EQ(FileColumn(), mw::QueueNames());
    EXPECT_EQ(mw::QueueNames(), (std::vector<std::string>{"b.xm", "c.xm", "d.xm"}));

    // QC_REMOVE of an entry from elsewhere: the current one.
    HandleCmd(hwnd, MPFROMP(curSong), QC_REMOVE);
    qxt::pumpIdle();
    EXPECT_EQ(FileColumn(), mw::QueueNames());
    ASSERT_EQ(mw::QueueNames().size(), 2u);

    // The main window's delete command (the file goes too).
    GenOptions.ConfirmDel = 0;
    Command(hwnd, ID_DELETE);
    // The delete command works on the current entry. That d.xm alone is left shows that this step
    // and the one before took b.xm and c.xm.
    ASSERT_TRUE(qxt::pumpUntil([] { return mw::QueueNames() == std::vector<std::string>{"d.xm"}; }));
    qxt::pumpIdle();
    EXPECT_EQ(FileColumn(), mw::QueueNames());

    // Selecting a row still pairs it with its own entry.
    Add(Module("e.xm"));
    ClickRow(static_cast<int>(mw::QueueNames().size()) - 1);
    ASSERT_TRUE(Cursor());
    EXPECT_STREQ(FNOnly(Cursor()->pszFile), "e.xm");

    // A stop that clears the queue.
    Cmd(QC_STOP);
    // The first QC_STOP ends the song and keeps the queue; one sent while stopped empties it. The
    // player thread must be gone in between, which tid 0 tells, or the second would count as
    // another stop of a playing song.
    qxt::pumpUntil([] { return tid.load() == 0; });
    Cmd(QC_STOP);
    qxt::pumpIdle();
    EXPECT_TRUE(mw::QueueNames().empty());
    EXPECT_TRUE(TableRows().empty());
    EXPECT_EQ(Cursor(), nullptr);
}

TEST_F(QueueView, PlayNowAndEnterPlayTheCursorRowAndNothingWithoutOne)
{
    GenOptions.AutoPlay = 0;
    Add(Module("a.xm"));
    Add(Module("b.xm"));
    Add(Module("c.xm"));
    ASSERT_TRUE(OpenView());
    ClickRow(2);
    Command(Frame(), ID_PLAYNOW);
    ASSERT_TRUE(
        qxt::pumpUntil([] { return Player_Active() && curSong && std::string(FNOnly(curSong->pszFile)) == "c.xm"; }));

    ClickRow(1);
    // Return is the main key and Enter, used below, the one on the keypad; both have to play. The
    // previous song is still active at this point, so the waits also check which entry is current.
    Key(Qt::Key_Return);
    EXPECT_TRUE(
        qxt::pumpUntil([] { return Player_Active() && curSong && std::string(FNOnly(curSong->pszFile)) == "b.xm"; }));

    // The arrow keys move the cursor; Enter plays the row it is on.
    Key(Qt::Key_Up);
    EXPECT_EQ(Cursor(), rootSong);
    Key(Qt::Key_Enter);
    EXPECT_TRUE(qxt::pumpUntil([] { return Player_Active() && curSong == rootSong; }));
}

TEST_F(QueueView, PopupOffersWhatFitsWhereItOpens)
{
    using Offer = std::map<std::string, bool>;
    ASSERT_TRUE(OpenView());
    // The offer over an empty queue. Comparing whole maps also catches an item that is missing or
    // extra, though not a changed order, as the map sorts by text.
    const Offer none = {{"Play Now!", false},          {"Remove", false},
                        {"Append Song...", true},      {"Insert Song...", false},
                        {"Create SongList...", false}, {"Remove All", true}};
    EXPECT_EQ(PopupOver(0), none);
    CloseMenu();
    Add(Module("a.xm"));
    Add(Module("b.xm"));
    Offer space = none;
    // Songs in the queue make a list worth writing, so this one item changes although no row is
    // under the pointer.
    space["Create SongList..."] = true;
    // With two rows, row 5 lies four row heights below the last, in the empty space.
    EXPECT_EQ(PopupOver(5), space);
    CloseMenu();
    Offer row;
    for (const auto &item : none)
        row[item.first] = true;
    EXPECT_EQ(PopupOver(1), row);
    // The item chosen acts on the row the popup opened over.
    Choose("Play Now!");
    EXPECT_TRUE(qxt::pumpUntil([] { return Player_Active() && curSong == rootSong->next; }));
}

TEST_F(QueueView, AnyFrameMenuEndingWithoutARowLeavesNoCursor)
{
    Add(Module("a.xm"));
    Add(Module("b.xm"));
    ASSERT_TRUE(OpenView());
    ClickRow(1);
    EXPECT_EQ(Cursor(), rootSong->next);
    // A popup over a row makes it the cursor until the menu ends...
    PopupOver(0);
    EXPECT_EQ(Cursor(), rootSong);
    CloseMenu();
    EXPECT_EQ(Cursor(), rootSong);
    // ...and the next frame menu to end (the system menu's) finds no row
    // marked, so Enter plays nothing until a row is selected again.
    WinSendMsg(Frame(), WM_MENUEND, MPFROMLONG(0), MPVOID);
    EXPECT_EQ(Cursor(), nullptr);
    Key(Qt::Key_Return);
    // A song that must not start can't be waited for, so a wrong start is given 200 ms to show
    // itself. The state stays PS_STOPPED and not PS_EMPTY because both songs are still queued.
    qxt::pumpFor(200);
    EXPECT_FALSE(Player_Active());
    EXPECT_EQ(playState, ULONG(PS_STOPPED));
}

TEST_F(QueueView, RemoveAllStopsAndEmptiesWhetherPlayingOrStopped)
{
    GenOptions.AutoPlay = 1;
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "stopped");
        const std::string a = Module("a.xm");
        if (playing)
            Play(a);
        else
            Add(a);
        Add(Module("b.xm"));
        // The view opened in the first round stays open for the second, which therefore also
        // checks that an emptied view fills again.
        if (!hwndQueView) {
            ASSERT_TRUE(OpenView());
        }
        Command(Frame(), ID_REMOVEALL);
        qxt::pumpUntil([] { return tid.load() == 0; });
        qxt::pumpIdle();
        EXPECT_EQ(rootSong, nullptr);
        EXPECT_EQ(playState, ULONG(PS_EMPTY));
        EXPECT_TRUE(TableRows().empty());
    }
}

TEST_F(QueueView, DroppedFilesAreQueuedAsNewActionSays)
{
    const std::vector<std::string> files = {Module("d1.xm"), Module("d2.xm"), Module("d3.xm")};
    for (LONG action : {0, 1}) {
        SCOPED_TRACE("NewAction " + std::to_string(action));
        Cmd(QC_STOP);
        qxt::pumpUntil([] { return tid.load() == 0; });
        Cmd(QC_STOP);
        Add(Module("there.xm"));
        // Set only after there.xm is queued, so that the drop alone runs under the value being
        // tested.
        GenOptions.NewAction = action;
        if (!hwndQueView) {
            ASSERT_TRUE(OpenView());
        }
        // Onto the first row: the drop position plays no part.
        const POINTL p = RowPoint(0);
        ASSERT_TRUE(qxt::dropFiles(hwndQueView, p.x, p.y, files));
        qxt::pumpUntil([] { return tid.load() == 0 || Player_Active(); }, 2000);
        qxt::pumpIdle();
        // With 0 the first file replaces the queue and the other two are left out; with 1 all
        // three follow the entry already there, in the order dropped.
        if (action == 0)
            EXPECT_EQ(mw::QueueNames(), (std::vector<std::string>{"d1.xm"}));
        else
            EXPECT_EQ(mw::QueueNames(), (std::vector<std::string>{"there.xm", "d1.xm", "d2.xm", "d3.xm"}));
        EXPECT_EQ(FileColumn(), mw::QueueNames());
    }
}

TEST_F(QueueView, OpensAboveALowMainWindowAndBelowAHighOne)
{
    LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    struct Case {
        LONG y;
        LONG expect;
    };
    // The view is 270 high and y counts from the bottom of the screen. From y 270 up it fits
    // below: 270 - 270 = 0, and cyScreen - 300 gives cyScreen - 570. At 269 it would be one short,
    // so it goes above, 110 over the main window's own y: 269 + 110 = 379, and 100 gives 210.
    const Case cases[] = {{100, 210}, {269, 379}, {270, 0}, {cyScreen - 300, cyScreen - 570}};
    for (const Case &c : cases) {
        SCOPED_TRACE("main window at y " + std::to_string(c.y));
        WinSetWindowPos(hwnd, HWND_TOP, 50, c.y, 0, 0, SWP_MOVE);
        qxt::pumpIdle();
        ASSERT_TRUE(OpenView());
        const SWP swp = Pos(Frame());
        EXPECT_EQ(swp.x, 50);
        EXPECT_EQ(swp.y, c.expect);
        EXPECT_EQ(swp.cx, 326);
        EXPECT_EQ(swp.cy, 270);
        // The place is chosen on opening, so the view must be closed before the next case;
        // otherwise OpenView would only bring the old one forward.
        WinSendMsg(hwndQueView, WM_CLOSE, MPVOID, MPVOID);
        qxt::pumpIdle();
        EXPECT_EQ(hwndQueView, 0u);
    }
}

TEST_F(QueueView, OpeningAgainBringsTheSameViewBack)
{
    const HWND first = OpenView();
    ASSERT_TRUE(first);
    WinSetWindowPos(Frame(), HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    qxt::pumpIdle();
    // The same handle shows that the view was not built anew. It must also come back restored and
    // with the focus, or the command would seem to do nothing while the view is minimized.
    EXPECT_EQ(OpenView(), first);
    EXPECT_EQ(WinQueryWindowULong(Frame(), QWL_STYLE) & WS_MINIMIZED, 0u);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), first);
}

}  // namespace
