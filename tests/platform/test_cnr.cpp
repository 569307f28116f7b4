// The container in details view, set up as the queue view sets it up and
// subclassed as it is: records in the container's own order whatever the
// program does with preccNextRecord afterwards, removal and freeing, texts
// that change, shown and hidden columns, emphasis set by the program and
// by the user, Enter and double clicks, context menu requests, file drops
// over rows, the title line, headings and split bar as drawn, presentation
// parameters, focus, and what a screen reader reads.
#include "pm.h"
#include "mouse.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "render.h"
#include "testdir.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// The toolkit's entry for simulated window-system key input (delivered at once).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString &text, bool autorep, ushort count);

// Laying out text makes Qt ask fontconfig for fallback fonts, and fontconfig
// keeps a pattern of that answer for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Tells this container's notifications from those of another child of the same owner:
// fromContainer compares it with the low word of mp1 and leaves other ids unrecorded.
// FocusIsNotified relies on that when it puts a second container with id 99 beside this one.
constexpr USHORT kId = 0x8008;

// The queue view's record: the title in pszIcon, then its own texts.
struct SongRecord {
    // Has to stay the first member. core(), make() and emphasis() treat a pointer to the record
    // and a pointer to its core as the same address, and the column offsets are counted from
    // there.
    MINIRECORDCORE core;
    PSZ pszFileName;
    PSZ pszDash;
    PSZ pszPlayer;
};
// The bytes a record needs beyond the core. CM_ALLOCRECORD is asked for this surplus, not for the
// whole size, so fields added to SongRecord are covered without further changes.
constexpr ULONG kExtra = sizeof(SongRecord) - sizeof(MINIRECORDCORE);

// A notification the owner got, copied while it was handled.
struct Note {
    // Decides which of the other fields mean something; those that a code does not fill keep their
    // defaults. The record is kept as a bare address, so once it may have been freed it can be
    // compared but not read.
    USHORT code = 0;
    HWND hwnd = 0;  // hwndCnr, or mp2 of the focus notifications
    PMINIRECORDCORE rec = nullptr;
    ULONG mask = 0;  // CN_EMPHASIS
    ULONG key = 0;   // CN_ENTER
    std::vector<std::string> files;
};

// Turns the drag items into plain paths while the notification is being handled. Directory and
// name are joined with nothing between them, so the container name has to end in a slash:
// "/home/u/mods/" and "one.xm" give "/home/u/mods/one.xm". Each part has 256 bytes, the
// terminating zero included.
std::vector<std::string> filesOf(PDRAGINFO info)
{
    std::vector<std::string> out;
    for (ULONG i = 0, n = DrgQueryDragitemCount(info); i < n; ++i) {
        PDRAGITEM item = DrgQueryDragitemPtr(info, i);
        char dir[256], name[256];
        DrgQueryStrName(item->hstrContainerName, sizeof dir, dir);
        DrgQueryStrName(item->hstrSourceName, sizeof name, name);
        out.push_back(std::string(dir) + name);
    }
    return out;
}

std::string str(const QString &s) { return s.toStdString(); }

// Gives each test its own owner window and container. Tests act on the container by message or
// through mouse, key() and drag(), and fromContainer collects what it reports into notes. Results
// are read back in three independent ways: by message (order, withEmphasis), as a screen reader
// would (shownColumn, headings), and as pixels. Checking more than one of them shows that the
// record list and the view agree.
class Cnr : public ::testing::Test {
protected:
    // The owner comes first because it is the container's parent and receives its notifications
    // from the start. An ASSERT that fails here keeps the test body from running, so tests may use
    // cnr and the columns without checking them.
    void SetUp() override
    {
        qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        owner = qxt::createRecorder(
            log, HWND_DESKTOP, 60, 60, 340, 280, WS_VISIBLE, 0, 0,
            [this](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *r) { return fromContainer(msg, mp1, mp2, r); });
        ASSERT_NE(owner, NULLHANDLE);
        // The size matters to the tests: 270 is where the first row's top must be once title and
        // headings are gone, and pixels are read at x 320, close to the right edge of a window 326
        // wide.
        cnr = WinCreateWindow(owner, WC_CONTAINER, "", WS_VISIBLE | 0x6Cu, 7, 5, 326, 270, owner, HWND_TOP, kId,
                              nullptr, nullptr);
        ASSERT_NE(cnr, NULLHANDLE);
        // As the queue view does: a subclass that hands everything on.
        qxt::recordWindow(cnr, cnrLog);
        // sizeof of the literal counts the terminating zero, which has to be part of the value
        // handed over.
        WinSetPresParam(cnr, PP_FONTNAMESIZE, sizeof "8.Helv", const_cast<char *>("8.Helv"));
        ULONG grey = 0x00CCCCCC;
        WinSetPresParam(cnr, PP_BACKGROUNDCOLOR, sizeof grey, &grey);
        ASSERT_TRUE(setUpColumns());
        // Lets what creation and focusing have queued arrive first, so that the clear below
        // removes it and a test sees just the notifications it causes itself.
        qxt::pumpIdle();
        notes.clear();
    }
    // The recording on the container ends while its window still exists. Destroying the owner
    // takes the container, its child, along with it, and the last pump runs what that has queued
    // while the fixture's members are still alive.
    void TearDown() override
    {
        qxt::stopRecording(cnr);
        WinDestroyWindow(owner);
        qxt::pumpIdle();
    }

    // Copies a notification out of the structures behind mp2 while they are valid, since a test
    // looks at it after the call has returned. What mp2 is depends on the code: a structure, the
    // record itself, or a window. True is returned for CN_DRAGOVER alone, the one notification
    // that gets an answer through *r.
    bool fromContainer(ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *r)
    {
        if (msg != WM_CONTROL || SHORT1FROMMP(mp1) != kId)
            return false;
        Note n;
        n.code = SHORT2FROMMP(mp1);
        switch (n.code) {
        case CN_EMPHASIS: {
            auto *e = static_cast<PNOTIFYRECORDEMPHASIS>(mp2);
            n.hwnd = e->hwndCnr;
            n.rec = e->pRecord;
            n.mask = e->fEmphasisMask;
            break;
        }
        case CN_ENTER: {
            auto *e = static_cast<PNOTIFYRECORDENTER>(mp2);
            n.hwnd = e->hwndCnr;
            n.rec = e->pRecord;
            n.key = e->fKey;
            break;
        }
        case CN_CONTEXTMENU: n.rec = static_cast<PMINIRECORDCORE>(mp2); break;
        case CN_DRAGOVER:
        case CN_DRAGLEAVE:
        case CN_DROP: {
            auto *d = static_cast<PCNRDRAGINFO>(mp2);
            n.rec = d->pRecord;
            n.files = filesOf(d->pDragInfo);
            // The answer is read at the time of the call, so a test changes how the owner replies
            // by setting dragAnswer before it calls drag().
            if (n.code == CN_DRAGOVER)
                *r = MRFROMLONG(dragAnswer);
            break;
        }
        case CN_SETFOCUS:
        case CN_KILLFOCUS: n.hwnd = HWNDFROMMP(mp2); break;
        // Codes without a case are still recorded, with nothing but the code filled in.
        default: break;
        }
        notes.push_back(n);
        return n.code == CN_DRAGOVER;
    }

    // The queue view's four columns, two of them filled, and its settings.
    bool setUpColumns()
    {
        // Four columns are allocated in one chain but just the first two get a title and data. The
        // other two stay blank: they count as fields, so cFields is 4, yet the view shows 2
        // columns.
        auto *fi = static_cast<PFIELDINFO>(WinSendMsg(cnr, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(4), nullptr));
        if (!fi)
            return false;
        songCol = fi;
        fileCol = fi->pNextFieldInfo;
        songCol->flData = fileCol->flData = 0xC00;
        songCol->flTitle = fileCol->flTitle = 0x10009;
        songCol->pTitleData = const_cast<char *>("Song Name");
        // Where in a record the container finds the pointer to the cell's text. It is an offset
        // from the start of the record, so a column can reach into the core as well as into the
        // fields SongRecord adds.
        songCol->offStruct = offsetof(MINIRECORDCORE, pszIcon);
        fileCol->pTitleData = const_cast<char *>("File Name");
        fileCol->offStruct = offsetof(SongRecord, pszFileName);
        CNRINFO ci{};
        ci.cb = sizeof ci;
        ci.pszCnrTitle = const_cast<char *>("Songs currently in the play Queue");
        ci.flWindowAttr = 0x8408;
        // Names a column that is allocated but not inserted until further down, so the container
        // has to accept it at this point. An address that is no column of its own is refused, as
        // InfoTakesWhatTheMaskSays checks.
        ci.pFieldInfoLast = songCol;
        ci.xVertSplitbar = 180;
        ci.cyLineSpacing = -1;
        // Set although the mask sent below does not include it; InfoTakesWhatTheMaskSays expects
        // it to read back as 0.
        ci.cxTreeLine = 2;
        if (!LONGFROMMR(WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&ci), MPFROMLONG(0x11D))))
            return false;
        // The count of 4 takes in the whole chain that starts at fi. The reply is the number of
        // columns in the container afterwards, so anything but 4 means the setup failed.
        FIELDINFOINSERT fii{sizeof(FIELDINFOINSERT), CMA_END, TRUE, 4};
        return LONGFROMMR(WinSendMsg(cnr, CM_INSERTDETAILFIELDINFO, MPFROMP(fi), MPFROMP(&fii))) == 4;
    }

    // Keeps a writable copy for as long as the fixture lives and returns its characters. It has to
    // be a deque: adding at the end leaves the existing strings where they are, while a growing
    // vector would move them and could leave records pointing at freed text.
    PSZ text(const std::string &s) { return texts.emplace_back(s).data(); }

    // Allocates records for the titles (a file name "<title>.mod" each),
    // linked as CM_ALLOCRECORD links them.
    std::vector<SongRecord *> make(const std::vector<std::string> &titles)
    {
        // Follows the chain the container made, but never past the number asked for; a chain that
        // is too short shows up in the check at the end. The records are not inserted yet and
        // their memory belongs to the container. The title "A" gives a record with the texts "A"
        // and "A.mod".
        auto *first = static_cast<SongRecord *>(
            WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(kExtra), MPFROMLONG(static_cast<ULONG>(titles.size()))));
        std::vector<SongRecord *> out;
        for (auto *r = first; r && out.size() < titles.size();
             r = reinterpret_cast<SongRecord *>(r->core.preccNextRecord)) {
            r->core.flRecordAttr = CRA_RECORDREADONLY;
            // The record is appended last in the loop, so until then out.size() is the index of
            // the title that belongs to it.
            r->core.pszIcon = text(titles[out.size()]);
            r->pszFileName = text(titles[out.size()] + ".mod");
            out.push_back(r);
        }
        EXPECT_EQ(out.size(), titles.size());
        return out;
    }
    // Inserts count records, starting at first and following their chain. order is CMA_FIRST,
    // CMA_END or a record already in, behind which they go. The result is the number of records in
    // the container afterwards, or 0 when the insert was refused: one record added to three gives
    // 4.
    ULONG insert(SongRecord *first, ULONG count, PVOID order = CMA_END)
    {
        RECORDINSERT ri{sizeof(RECORDINSERT), order, nullptr, TRUE, CMA_TOP, count};
        return LONGFROMMR(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(first), MPFROMP(&ri)));
    }
    // Makes and inserts in one step, at the end of the container. titles must not be empty,
    // because the first record is used without a check.
    std::vector<SongRecord *> add(const std::vector<std::string> &titles)
    {
        std::vector<SongRecord *> recs = make(titles);
        EXPECT_GT(insert(recs[0], static_cast<ULONG>(recs.size())), 0u);
        return recs;
    }
    // The message wants an array of record pointers, which the vector's storage supplies. The
    // result is the number of records left, or -1 when nothing was removed; the cast to LONG lets
    // tests compare with -1 directly. Without CMA_FREE in flags the records stay allocated and can
    // be inserted again.
    LONG remove(std::vector<SongRecord *> recs, USHORT flags)
    {
        return static_cast<LONG>(LONGFROMMR(WinSendMsg(cnr, CM_REMOVERECORD, MPFROMP(recs.data()),
                                                       MPFROM2SHORT(static_cast<USHORT>(recs.size()), flags))));
    }
    // Turns the given bits on or off for one record. A null rec means the container as a whole,
    // for which CRA_SOURCE is accepted and CRA_SELECTED is not.
    BOOL emphasis(void *rec, bool on, ULONG bits)
    {
        return LONGFROMMR(
            WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(rec), MPFROM2SHORT(on, static_cast<USHORT>(bits))));
    }
    // Finds the next record behind after that has all the given bits; CMA_FIRST starts at the top.
    // With A and E marked, CMA_FIRST gives A, A gives E, and E gives null. Null also comes back
    // when the start is not in the container.
    PMINIRECORDCORE withEmphasis(void *after, ULONG bits)
    {
        return static_cast<PMINIRECORDCORE>(
            WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, MPFROMP(after), MPFROMSHORT(static_cast<USHORT>(bits))));
    }
    // The titles in the container's order, walked with CM_QUERYRECORD.
    std::vector<std::string> order()
    {
        std::vector<std::string> out;
        // Asks the container for every step instead of reading preccNextRecord, which the program
        // may have changed. A null title is written as "(null)", since a std::string cannot be
        // built from a null pointer.
        for (auto *r = static_cast<PMINIRECORDCORE>(WinSendMsg(cnr, CM_QUERYRECORD, nullptr, MPFROMP(CMA_FIRST))); r;
             r = static_cast<PMINIRECORDCORE>(WinSendMsg(cnr, CM_QUERYRECORD, MPFROMP(r), MPFROMP(CMA_NEXT))))
            out.push_back(r->pszIcon ? r->pszIcon : "(null)");
        return out;
    }
    ULONG recordCount()
    {
        CNRINFO ci{};
        WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof ci));
        return ci.cRecords;
    }

    // What a screen reader reads. The offscreen platform has no bridge to
    // keep a reader's copy current, so each read starts afresh.
    QAccessibleInterface *table()
    {
        // The query creates the interface if there is none yet, and an existing one is deleted so
        // that the next query builds it from the current rows. Whatever came from an earlier call
        // of table() or cells() is therefore stale after the next call and must not be kept across
        // it.
        QWidget *w = qxp::windowWidget(cnr);
        if (QAccessibleInterface *old = QAccessible::queryAccessibleInterface(w))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        return QAccessible::queryAccessibleInterface(w);
    }
    QAccessibleTableInterface *cells()
    {
        QAccessibleInterface *t = table();
        return t ? t->tableInterface() : nullptr;
    }
    std::vector<std::string> shownColumn(int column)
    {
        // Reads the column as it is shown, so index 0 is the leftmost visible column and hidden or
        // blank ones do not count. Without rows the result is empty.
        std::vector<std::string> out;
        QAccessibleTableInterface *t = cells();
        for (int row = 0; t && row < t->rowCount(); ++row)
            out.push_back(str(t->cellAt(row, column)->text(QAccessible::Name)));
        return out;
    }
    std::vector<std::string> headings()
    {
        // Gets each heading by way of the cell in row 0, so it finds none while the container is
        // empty. A test has to add a record first.
        std::vector<std::string> out;
        QAccessibleTableInterface *t = cells();
        for (int c = 0; t && t->rowCount() > 0 && c < t->columnCount(); ++c)
            for (QAccessibleInterface *h : t->cellAt(0, c)->tableCellInterface()->columnHeaderCells()) {
                out.push_back(str(h->text(QAccessible::Name)));
                QAccessible::uniqueId(h);  // handed to the cache, as a bridge does
            }
        return out;
    }
    // A cell's rectangle in the container's window coordinates (lower-left origin).
    RECTL cellRect(int row, int column)
    {
        // Qt counts y downwards from the top and the container counts upwards from the bottom, so
        // the edges are flipped. In a window 270 high, a row 18 high that begins 40 below the top
        // gets yBottom 270 - 40 - 18 = 212 and yTop 230. Right and top lie just outside the cell.
        // The row and column must exist.
        QWidget *w = qxp::windowWidget(cnr);
        const QRect g = cells()->cellAt(row, column)->rect();
        const QPoint tl = w->mapFromGlobal(g.topLeft());
        return RECTL{tl.x(), w->height() - tl.y() - g.height(), tl.x() + g.width(), w->height() - tl.y()};
    }
    // Aims at the middle of the first column, well away from the split bar: with the bar at 180
    // the x is 90.
    POINTL rowPoint(int row)
    {
        const RECTL r = cellRect(row, 0);
        return POINTL{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
    }
    // A point 20 above the bottom edge, which is free of rows while a test has just a few records.
    // The tests that use it insert three.
    POINTL emptySpace() { return POINTL{60, 20}; }

    // The event goes to the top-level window, which passes it to the widget that has the focus, so
    // a test calls focus() first. Press and release are both sent, and the pump lets the
    // notifications arrive before the caller looks at notes.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWindow *window = qxp::windowWidget(cnr)->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        qt_handleKeyEvent(window, QEvent::KeyPress, k, mods, QString(), false, 1);
        qt_handleKeyEvent(window, QEvent::KeyRelease, k, mods, QString(), false, 1);
        qxt::pumpIdle();
    }
    // Waits until the widget really has the focus instead of trusting the call's return, then
    // pumps once more so that the focus notifications are in notes and can be cleared before the
    // step under test.
    void focus()
    {
        WinSetFocus(HWND_DESKTOP, cnr);
        ASSERT_TRUE(qxt::pumpUntil([&] { return qxp::windowWidget(cnr)->hasFocus(); }));
        qxt::pumpIdle();
    }

    // Drags files from outside over the points of the container, through
    // its top-level window as the desktop's drags come, then drops them at
    // the last or leaves; whether the last event was taken.
    bool drag(std::vector<POINTL> pts, const std::vector<std::string> &paths, bool drop)
    {
        QWidget *w = qxp::windowWidget(cnr);
        QWindow *target = w->window()->windowHandle();
        // Turns a container point into a position in the top-level window. The 1 is taken off
        // because a point names a pixel, not an edge: in a window 270 high, y 20 becomes 249, the
        // row of pixels 20 above the bottom one.
        const auto at = [&](POINTL pt) { return w->mapTo(w->window(), QPoint(pt.x, w->height() - 1 - pt.y)); };
        QPoint local = at(pts[0]);
        // Must outlive all the events below, which carry just a pointer to it.
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string &p : paths)
            urls.append(QUrl::fromLocalFile(QString::fromStdString(p)));
        mime.setUrls(urls);
        const Qt::DropActions ops = Qt::CopyAction | Qt::MoveAction;
        // Opens the drag at the first point, as Qt expects an enter before moves or a drop. pts
        // must therefore hold at least one point.
        QDragEnterEvent enter(local, ops, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        bool taken = false;
        for (POINTL pt : pts) {
            local = at(pt);
            QDragMoveEvent move(local, ops, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
            // Overwritten at each point, so when the drag leaves without a drop the result is the
            // answer to the last move.
            taken = move.isAccepted();
        }
        if (drop) {
            // Sent even if the last move was refused, so a test can check that a refusal also
            // keeps the drop from reaching the owner.
            QDropEvent d(QPointF(local), ops, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &d);
            taken = d.isAccepted();
        } else {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
        }
        qxt::pumpIdle();
        return taken;
    }

    // Runs the toolkit until a round draws nothing more: the view's own
    // delayed layouts are done, and the screen shows what it will show.
    void settle()
    {
        // Counts paint events and passes them on: returning false lets the viewport handle them as
        // usual.
        struct Count : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } count;
        // The name Qt gives the viewport inside a scroll area. The rows are painted on that widget
        // and not on the container's own, so the filter has to sit there.
        QWidget *viewport = qxp::windowWidget(cnr)->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport"));
        ASSERT_NE(viewport, nullptr);
        viewport->installEventFilter(&count);
        // Starts below any possible count so that at least one round runs. If the first round
        // paints 3 times, the counts seen are 0 and then 3; the second round adds none, both
        // values are 3, and the loop ends.
        int seen = -1;
        while (seen != count.paints) {
            seen = count.paints;
            qxt::pumpIdle();
            QCoreApplication::processEvents();
        }
        viewport->removeEventFilter(&count);
    }

    // Keeps the order of arrival, which UserEmphasisIsNotified depends on. The result is a copy
    // and stays usable after notes is cleared.
    std::vector<Note> only(USHORT code) const
    {
        std::vector<Note> out;
        for (const Note &n : notes)
            if (n.code == code)
                out.push_back(n);
        return out;
    }

    // log holds the messages that reached the owner, cnrLog those that reached the container's
    // procedure through the subclass.
    qxt::MsgLog log, cnrLog;
    qxt::Mouse mouse;
    HWND owner = 0, cnr = 0;
    // The memory belongs to the container. A test that removes a column with CMA_FREE may
    // afterwards use the pointer as a value to compare or hand over, but may not read through it.
    PFIELDINFO songCol = nullptr, fileCol = nullptr;
    // Owns the texts the records point at. As a member it is destroyed after TearDown has
    // destroyed the container, so no record is left with a dead text while it can still be drawn.
    std::deque<std::string> texts;
    std::vector<Note> notes;
    // The reply to CN_DRAGOVER: whether a drop is allowed in the low word, the default operation
    // in the high word.
    ULONG dragAnswer = DOR_DROP | (DO_UNKNOWN << 16);
};

PMINIRECORDCORE core(SongRecord *r) { return &r->core; }

TEST_F(Cnr, RecordsComeZeroedAndLinked)
{
    auto *first = static_cast<SongRecord *>(WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(kExtra), MPFROMLONG(3)));
    ASSERT_NE(first, nullptr);
    SongRecord *r = first;
    // Follows the chain for exactly three steps; the check after the loop then proves that it ends
    // there. cb is the size of the core alone, although the record is longer by kExtra bytes.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->core.cb, sizeof(MINIRECORDCORE));
        EXPECT_EQ(r->core.flRecordAttr, 0u);
        EXPECT_EQ(r->core.pszIcon, nullptr);
        EXPECT_EQ(r->pszFileName, nullptr);
        EXPECT_EQ(r->pszDash, nullptr);
        EXPECT_EQ(r->pszPlayer, nullptr);
        r = reinterpret_cast<SongRecord *>(r->core.preccNextRecord);
    }
    EXPECT_EQ(r, nullptr);
    // Asking for no records gives a null pointer, not an empty allocation.
    EXPECT_EQ(WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(kExtra), MPFROMLONG(0)), nullptr);
    auto *cols = static_cast<PFIELDINFO>(WinSendMsg(cnr, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(2), nullptr));
    ASSERT_NE(cols, nullptr);
    EXPECT_EQ(cols->cb, sizeof(FIELDINFO));
    ASSERT_NE(cols->pNextFieldInfo, nullptr);
    EXPECT_EQ(cols->pNextFieldInfo->pNextFieldInfo, nullptr);
    // Nothing inserted: the container frees them with itself.
    EXPECT_EQ(recordCount(), 0u);
}

TEST_F(Cnr, RecordsKeepTheContainersOrder)
{
    // The order builds up step by step: A B C, then D behind A gives A D B C, E at the front gives
    // E A D B C, and F behind B gives E A D B F C. The reply grows with it from 4 to 6.
    std::vector<SongRecord *> abc = add({"A", "B", "C"});
    SongRecord *d = make({"D"})[0];
    EXPECT_EQ(insert(d, 1, core(abc[0])), 4u);
    SongRecord *e = make({"E"})[0];
    EXPECT_EQ(insert(e, 1, CMA_FIRST), 5u);
    // The queue view's way: the new record takes over the chain link of the
    // one it goes behind, which the container must not follow.
    SongRecord *f = make({"F"})[0];
    // The new record's link now leads to C, which is already in. That is accepted because the
    // count is 1, so the link is not part of the insert; FailedInsertsChangeNothing has the
    // counterpart, where a count of 2 does reach a record already in.
    f->core.preccNextRecord = abc[1]->core.preccNextRecord;
    EXPECT_EQ(insert(f, 1, core(abc[1])), 6u);
    const std::vector<std::string> want{"E", "A", "D", "B", "F", "C"};
    EXPECT_EQ(order(), want);
    EXPECT_EQ(shownColumn(0), want);
    EXPECT_EQ(shownColumn(1), (std::vector<std::string>{"E.mod", "A.mod", "D.mod", "B.mod", "F.mod", "C.mod"}));

    // The program relinks the records its own way: nothing moves.
    abc[0]->core.preccNextRecord = core(abc[2]);
    // After these changes, following the links from E would show E alone, and from D would never
    // end. The order below can come out right only if the container keeps its own list.
    abc[2]->core.preccNextRecord = core(e);
    e->core.preccNextRecord = nullptr;
    d->core.preccNextRecord = core(d);
    EXPECT_EQ(order(), want);
    EXPECT_EQ(shownColumn(0), want);
    // Checks the ends as well: C is last, F comes before it, and nothing comes after it.
    auto *last = static_cast<PMINIRECORDCORE>(WinSendMsg(cnr, CM_QUERYRECORD, nullptr, MPFROMP(CMA_LAST)));
    EXPECT_EQ(last, core(abc[2]));
    EXPECT_EQ(WinSendMsg(cnr, CM_QUERYRECORD, MPFROMP(last), MPFROMP(CMA_PREV)), core(f));
    EXPECT_EQ(WinSendMsg(cnr, CM_QUERYRECORD, MPFROMP(last), MPFROMP(CMA_NEXT)), nullptr);
}

TEST_F(Cnr, FailedInsertsChangeNothing)
{
    std::vector<SongRecord *> abc = add({"A", "B", "C"});
    // Taken once, because every case below has to leave the container exactly like this; a case
    // that slipped a record in would also make the following ones fail.
    const std::vector<std::string> before = order();
    struct Case {
        const char *what;
        std::function<ULONG()> insert;
    };
    // Lies on the stack and was never allocated by the container, so it has to be recognised as
    // foreign by its address.
    MINIRECORDCORE foreign{};
    // Some cases fail at the first record, others further along the chain. In the ring L, M, L the
    // third step comes back to a record of the same insert; in N, A the first record is fine and
    // the second is already in. The good part must not be inserted on its own.
    const Case cases[] = {
        {"a record already in", [&] { return insert(abc[1], 1); }},
        {"a chain shorter than the count",
         [&] {
             return insert(make({"X", "Y"})[0], 3);
         }},
        {"behind a record that is not in", [&] { return insert(make({"P"})[0], 1, core(make({"Q"})[0])); }},
        {"a record of no container", [&] { return insert(reinterpret_cast<SongRecord *>(&foreign), 1); }},
        {"a chain that comes back on itself",
         [&] {
             std::vector<SongRecord *> two = make({"L", "M"});
             two[1]->core.preccNextRecord = core(two[0]);
             return insert(two[0], 3);
         }},
        {"a new record and one already in",
         [&] {
             SongRecord *n = make({"N"})[0];
             n->core.preccNextRecord = core(abc[0]);
             return insert(n, 2);
         }},
        {"no RECORDINSERT",
         [&] { return LONGFROMMR(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(make({"R"})[0]), nullptr)); }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.insert(), 0u) << c.what;
        EXPECT_EQ(order(), before) << c.what;
        EXPECT_EQ(shownColumn(0), before) << c.what;
    }
    // Records a failed insert refused can go in afterwards.
    std::vector<SongRecord *> xy = make({"X2", "Y2"});
    // The chain has two records but three are asked for. If the refusal left X2 or Y2 marked as
    // inserted, the next insert would fail too; instead it succeeds and 3 + 2 gives 5.
    EXPECT_EQ(insert(xy[0], 3), 0u);
    EXPECT_EQ(insert(xy[0], 2), 5u);
}

TEST_F(Cnr, RemovingAndFreeing)
{
    std::vector<SongRecord *> r = add({"A", "B", "C", "D", "E"});
    EXPECT_EQ(remove({r[1], r[3]}, CMA_INVALIDATE), 3);
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(shownColumn(0), (std::vector<std::string>{"A", "C", "E"}));
    // Removed, not freed: it can go in again, and be freed once out.
    EXPECT_EQ(insert(r[1], 1, CMA_FIRST), 4u);
    EXPECT_EQ(remove({r[1]}, 0), 3);
    // Keeps the two addresses after the records are freed. They are handed back to the container
    // to see them refused, but the test must not read through them.
    std::vector<SongRecord *> gone{r[1], r[3]};
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_FREERECORD, MPFROMP(gone.data()), MPFROMSHORT(2))));
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(cnr, CM_FREERECORD, MPFROMP(gone.data()), MPFROMSHORT(1)))) << "freed twice";
    EXPECT_FALSE(emphasis(r[1], true, CRA_SELECTED)) << "a freed record";

    // What cannot be done changes nothing.
    std::vector<SongRecord *> in{r[2]};
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(cnr, CM_FREERECORD, MPFROMP(in.data()), MPFROMSHORT(1)))) << "inserted";
    SongRecord *out = make({"Z"})[0];
    // All or nothing: A could have been removed, but because Z was never inserted the call gives
    // -1 and A stays in, which the order below confirms.
    EXPECT_EQ(remove({r[0], out}, CMA_FREE), -1) << "one of them not inserted";
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "C", "E"}));

    // All at once, freed.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE))), 0u);
    // A count of 0 with no array means every inserted record. Z was allocated but is not in, so it
    // survives the freeing and still takes emphasis below.
    EXPECT_EQ(order(), std::vector<std::string>{});
    EXPECT_EQ(cells()->rowCount(), 0);
    EXPECT_FALSE(emphasis(r[0], true, CRA_SELECTED)) << "freed with the rest";
    EXPECT_TRUE(emphasis(out, true, CRA_SOURCE)) << "never inserted, so not freed";
    add({"New"});
    EXPECT_EQ(shownColumn(0), std::vector<std::string>{"New"});
}

TEST_F(Cnr, ColumnsWithoutTitleOrDataAndInvisibleOnesAreNotShown)
{
    add({"A"});
    auto *hidden = static_cast<PFIELDINFO>(WinSendMsg(cnr, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(1), nullptr));
    // The column has a title and readable data, so being invisible is the one reason left for it
    // not to appear.
    hidden->flData = CFA_STRING | CFA_INVISIBLE;
    hidden->pTitleData = const_cast<char *>("Hidden");
    hidden->offStruct = offsetof(SongRecord, pszFileName);
    FIELDINFOINSERT fii{sizeof fii, CMA_FIRST, TRUE, 1};
    // The reply counts all columns, shown or not: the four from the setup and this one make 5,
    // while the view still shows 2.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_INSERTDETAILFIELDINFO, MPFROMP(hidden), MPFROMP(&fii))), 5u);
    EXPECT_EQ(cells()->columnCount(), 2);
    EXPECT_EQ(headings(), (std::vector<std::string>{"Song Name", "File Name"}));

    std::vector<PFIELDINFO> song{songCol};
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(
                  WinSendMsg(cnr, CM_REMOVEDETAILFIELDINFO, MPFROMP(song.data()), MPFROM2SHORT(1, CMA_FREE)))),
              4);
    // With the song column gone, the file names move up to become the first visible column, index
    // 0.
    EXPECT_EQ(headings(), std::vector<std::string>{"File Name"});
    EXPECT_EQ(shownColumn(0), std::vector<std::string>{"A.mod"});
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(
                  WinSendMsg(cnr, CM_REMOVEDETAILFIELDINFO, MPFROMP(song.data()), MPFROM2SHORT(1, CMA_FREE)))),
              -1)
        << "no longer there";
    CNRINFO ci{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof ci));
    EXPECT_EQ(ci.pFieldInfoLast, nullptr) << "the split column went";
    // Five columns less the removed one: the hidden one, the file names and the two blank ones.
    EXPECT_EQ(ci.cFields, 4u);
}

TEST_F(Cnr, ChangedTextsShowOnceInvalidated)
{
    std::vector<SongRecord *> r = add({"First", "Second", "Third"});
    r[2]->core.pszIcon = nullptr;  // a title that cannot be read: an empty cell
    // No array and a count of 0 invalidate all records at once.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, CMA_TEXTCHANGED))), TRUE);
    EXPECT_EQ(shownColumn(0), (std::vector<std::string>{"First", "Second", ""}));
    // There is nothing to compare until the window has been painted. The settling after it keeps a
    // late layout from being mistaken for a change of text.
    ASSERT_TRUE(qxt::pumpUntil([&] { return !qxt::screenPixels(cnr).isNull(); }));
    settle();
    const RECTL row0 = cellRect(0, 1), row1 = cellRect(1, 1);
    // True when no pixel in the rectangle differs from the same place in the earlier picture.
    const auto same = [&](const RECTL &rc, const QImage &was) {
        return qxt::compareRect(qxt::screenPixels(cnr), rc, was, POINTL{rc.xLeft, rc.yBottom}).count == 0;
    };
    const QImage before = qxt::screenPixels(cnr);

    // Texts change (no longer ones, so no column widens); until the
    // container is told, the screen stays as it was.
    r[0]->pszFileName = text("1.mod");
    r[1]->pszFileName = text("2.mod");
    settle();
    EXPECT_TRUE(same(row0, before));
    EXPECT_TRUE(same(row1, before));

    // Both texts have changed by now but just the first record is invalidated. Row 0 must be
    // redrawn, while row 1 must keep showing its old pixels.
    std::vector<PMINIRECORDCORE> first{core(r[0])};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_INVALIDATERECORD, MPFROMP(first.data()), MPFROM2SHORT(1, CMA_TEXTCHANGED))),
              TRUE);
    ASSERT_TRUE(qxt::pumpUntil([&] { return !same(row0, before); }));
    settle();
    EXPECT_TRUE(same(row1, before)) << "not invalidated, not redrawn";
    EXPECT_EQ(shownColumn(1)[0], "1.mod");

    // A longer text widens its column.
    r[0]->pszFileName = text("a rather longer file name than before.mod");
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_INVALIDATERECORD, MPFROMP(first.data()), MPFROM2SHORT(1, CMA_TEXTCHANGED))),
              TRUE);
    // Measured afresh, because the rectangles taken earlier no longer fit once the column has
    // grown.
    const RECTL wider = cellRect(0, 1);
    EXPECT_GT(wider.xRight - wider.xLeft, row0.xRight - row0.xLeft);
    EXPECT_EQ(shownColumn(1)[0], "a rather longer file name than before.mod");
}

TEST_F(Cnr, EmphasisTheProgramSets)
{
    std::vector<SongRecord *> r = add({"A", "B", "C", "D", "E"});
    // Selection is exclusive: selecting C takes the bit away from B, and the attribute field in
    // the record itself follows, so a program can read the state there too.
    EXPECT_TRUE(emphasis(r[1], true, CRA_SELECTED));
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED), core(r[1]));
    EXPECT_TRUE(emphasis(r[2], true, CRA_SELECTED));
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED), core(r[2])) << "one selected record at a time";
    EXPECT_FALSE(r[1]->core.flRecordAttr & CRA_SELECTED);
    EXPECT_TRUE(r[2]->core.flRecordAttr & CRA_RECORDREADONLY) << "other attributes stay";
    QList<QAccessibleInterface *> selected = cells()->selectedCells();
    ASSERT_FALSE(selected.isEmpty());
    for (QAccessibleInterface *cell : selected)
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 2);

    // The cursor goes to D while C stays selected, so each bit is found on its own but a search
    // for both together finds nothing.
    EXPECT_TRUE(emphasis(r[3], true, CRA_CURSORED));
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_CURSORED), core(r[3]));
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED | CRA_CURSORED), nullptr) << "all the bits asked for";

    // Source emphasis, unlike selection, may be on several records at once, which makes it
    // possible to walk from one to the next.
    EXPECT_TRUE(emphasis(r[0], true, CRA_SOURCE));
    EXPECT_TRUE(emphasis(r[4], true, CRA_SOURCE));
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SOURCE), core(r[0]));
    EXPECT_EQ(withEmphasis(r[0], CRA_SOURCE), core(r[4]));
    EXPECT_EQ(withEmphasis(r[4], CRA_SOURCE), nullptr);
    EXPECT_TRUE(emphasis(r[0], false, CRA_SOURCE));
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SOURCE), core(r[4]));

    // The container as a whole: source emphasis only, and no record has it.
    EXPECT_TRUE(emphasis(nullptr, true, CRA_SOURCE));
    // Selection is refused for the container as a whole. The source emphasis set just before
    // belongs to the container itself, so once E loses its own the search over the records finds
    // none.
    EXPECT_FALSE(emphasis(nullptr, true, CRA_SELECTED));
    EXPECT_TRUE(emphasis(r[4], false, CRA_SOURCE));
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SOURCE), nullptr);
    EXPECT_EQ(withEmphasis(make({"X"})[0], CRA_SOURCE), nullptr) << "a start that is not in";

    // Removing records above the selected one leaves it selected; removing
    // it leaves none.
    EXPECT_EQ(remove({r[0], r[1]}, 0), 3);
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED), core(r[2]));
    EXPECT_EQ(remove({r[2]}, 0), 2);
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED), nullptr);
    EXPECT_FALSE(r[2]->core.flRecordAttr & CRA_SELECTED);
    // A record that comes in selected is the selected one.
    r[1]->core.flRecordAttr |= CRA_SELECTED;
    // D and E are left, so B makes three. It was given the bit before the insert, and the
    // container takes that over as its selection.
    EXPECT_EQ(insert(r[1], 1, CMA_FIRST), 3u);
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED), core(r[1]));
    EXPECT_TRUE(cells()->isRowSelected(0));

    // The program's own changes are not reported back to it.
    qxt::pumpIdle();
    EXPECT_TRUE(only(CN_EMPHASIS).empty());
}

TEST_F(Cnr, SourceEmphasisIsDrawn)
{
    std::vector<SongRecord *> r = add({"A", "B", "C"});
    // Measured once, before any emphasis, and used throughout, since marking a record does not
    // move the rows.
    const RECTL a = cellRect(0, 0), b = cellRect(1, 0);
    // Dots along the left end of a row, and round the container's empty part.
    auto dots = [&](const RECTL &row) {
        const QImage img = qxt::renderWindow(cnr);
        int black = 0;
        // Looks at the leftmost column of pixels alone. Nothing else is black there, as the zero
        // counts before the marking show, so a count above zero means that dots were drawn.
        for (LONG y = row.yBottom; y < row.yTop; ++y)
            black += qxt::pixelAt(img, 0, y) == 0x000000;
        return black;
    };
    EXPECT_EQ(dots(a), 0);
    emphasis(r[0], true, CRA_SOURCE);
    EXPECT_GT(dots(a), 0);
    EXPECT_EQ(dots(b), 0);
    // A strip near the bottom edge, below the three rows, where dots can come just from the
    // emphasis of the whole container.
    const RECTL bottom{0, 2, 1, 30};
    EXPECT_EQ(dots(bottom), 0);
    emphasis(nullptr, true, CRA_SOURCE);
    EXPECT_GT(dots(bottom), 0);
    emphasis(nullptr, false, CRA_SOURCE);
    emphasis(r[0], false, CRA_SOURCE);
    EXPECT_EQ(dots(a), 0);
    EXPECT_EQ(dots(bottom), 0);
}

TEST_F(Cnr, UserEmphasisIsNotified)
{
    std::vector<SongRecord *> r = add({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"});
    ASSERT_TRUE(mouse.click(cnr, rowPoint(1).x, rowPoint(1).y));
    qxt::pumpIdle();
    ASSERT_EQ(only(CN_EMPHASIS).size(), 1u);
    // Read from notes directly and not through only(), so the emphasis change also has to be the
    // first notification the click brings.
    EXPECT_EQ(notes[0].hwnd, cnr);
    EXPECT_EQ(notes[0].rec, core(r[1]));
    EXPECT_EQ(notes[0].mask, CRA_SELECTED | CRA_CURSORED);
    // The read-only attribute set in make() has to survive next to the two new bits.
    EXPECT_EQ(r[1]->core.flRecordAttr, CRA_RECORDREADONLY | CRA_SELECTED | CRA_CURSORED);

    focus();
    notes.clear();
    key(Qt::Key_Down);
    // The record that lost the selection first, then the one that got it.
    std::vector<Note> e = only(CN_EMPHASIS);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].rec, core(r[1]));
    EXPECT_EQ(e[0].mask, CRA_SELECTED | CRA_CURSORED);
    EXPECT_EQ(e[1].rec, core(r[2]));
    EXPECT_EQ(e[1].mask, CRA_SELECTED | CRA_CURSORED);
    EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED | CRA_CURSORED), core(r[2]));

    struct Step {
        int key;
        int row;
    };
    // The order of the steps matters: End goes from row 2 to row 14, Home back to 0, and Up is
    // tried there, where it can move nothing and must report nothing.
    for (const Step &s : {Step{Qt::Key_End, 14}, Step{Qt::Key_Home, 0}, Step{Qt::Key_Up, 0}}) {
        notes.clear();
        key(s.key);
        EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED | CRA_CURSORED), core(r[static_cast<std::size_t>(s.row)]))
            << s.key;
        if (s.key != Qt::Key_Up)
            EXPECT_EQ(only(CN_EMPHASIS).back().rec, core(r[static_cast<std::size_t>(s.row)])) << s.key;
        else
            EXPECT_TRUE(only(CN_EMPHASIS).empty()) << "nothing above the first";
    }
    // How far a page goes depends on the row height, so the check asks just that it moves on by
    // more than one row from the top.
    key(Qt::Key_PageDown);
    PMINIRECORDCORE paged = withEmphasis(CMA_FIRST, CRA_SELECTED);
    ASSERT_NE(paged, nullptr);
    EXPECT_NE(paged, core(r[0]));
    EXPECT_NE(paged, core(r[1]));
}

TEST_F(Cnr, EnterAndDoubleClick)
{
    std::vector<SongRecord *> r = add({"A", "B", "C"});
    // Enter acts on this record. The keyboard cases come first in the table, because the double
    // click on C that follows takes the selection with it.
    emphasis(r[1], true, CRA_SELECTED | CRA_CURSORED);
    focus();
    struct Case {
        const char *what;
        std::function<void()> act;
        ULONG key;
        PMINIRECORDCORE rec;
    };
    const Case cases[] = {
        {"Enter", [&] { key(Qt::Key_Return); }, TRUE, core(r[1])},
        {"keypad Enter", [&] { key(Qt::Key_Enter, Qt::KeypadModifier); }, TRUE, core(r[1])},
        {"double click on a row", [&] { mouse.doubleClick(cnr, rowPoint(2).x, rowPoint(2).y); }, FALSE, core(r[2])},
        {"double click on empty space", [&] { mouse.doubleClick(cnr, emptySpace().x, emptySpace().y); }, FALSE,
         nullptr},
    };
    for (const Case &c : cases) {
        notes.clear();
        c.act();
        qxt::pumpIdle();
        std::vector<Note> enter = only(CN_ENTER);
        // Exactly one per action: the two clicks of a double click must not be reported
        // separately. The key flag tells the keyboard from the mouse, and empty space is reported
        // with no record.
        ASSERT_EQ(enter.size(), 1u) << c.what;
        EXPECT_EQ(enter[0].hwnd, cnr) << c.what;
        EXPECT_EQ(enter[0].key, c.key) << c.what;
        EXPECT_EQ(enter[0].rec, c.rec) << c.what;
    }
}

TEST_F(Cnr, ContextMenuRequests)
{
    std::vector<SongRecord *> r = add({"A", "B", "C"});
    // C is selected while the mouse case clicks on A. The record reported therefore shows its
    // source: the row under the pointer for the mouse, the cursored record for the keyboard.
    emphasis(r[2], true, CRA_SELECTED | CRA_CURSORED);
    focus();
    struct Case {
        const char *what;
        std::function<void()> act;
        PMINIRECORDCORE rec;
    };
    const Case cases[] = {
        {"button 2 on a row", [&] { mouse.click(cnr, rowPoint(0).x, rowPoint(0).y, 2); }, core(r[0])},
        {"button 2 on empty space", [&] { mouse.click(cnr, emptySpace().x, emptySpace().y, 2); }, nullptr},
        {"button 2 on the headings", [&] { mouse.click(cnr, 40, cellRect(0, 0).yTop + 6, 2); }, nullptr},
        {"the Menu key", [&] { key(Qt::Key_Menu); }, core(r[2])},
        {"Shift+F10", [&] { key(Qt::Key_F10, Qt::ShiftModifier); }, core(r[2])},
    };
    for (const Case &c : cases) {
        notes.clear();
        c.act();
        qxt::pumpIdle();
        std::vector<Note> menu = only(CN_CONTEXTMENU);
        ASSERT_EQ(menu.size(), 1u) << c.what;
        EXPECT_EQ(menu[0].rec, c.rec) << c.what;
        EXPECT_TRUE(only(CN_EMPHASIS).empty()) << c.what << ": the selection stays";
        EXPECT_EQ(withEmphasis(CMA_FIRST, CRA_SELECTED), core(r[2])) << c.what;
    }
    // The log is not cleared between the five cases, so the total is one message per case.
    EXPECT_EQ(cnrLog.count(WM_CONTEXTMENU), 5u) << "each came to the container's procedure first";
}

TEST_F(Cnr, KeysTheContainerUsesStayWithIt)
{
    struct Case {
        USHORT fs;
        USHORT vkey;
        BOOL handled;
    };
    // The reply says whether the container used the key, and it does so even here, without any
    // records. F10, written as nine after VK_F1, belongs to it with Shift, where it asks for the
    // context menu, and not without.
    const Case cases[] = {
        {KC_VIRTUALKEY, VK_DOWN, TRUE},
        {KC_VIRTUALKEY, VK_PAGEUP, TRUE},
        {KC_VIRTUALKEY, VK_NEWLINE, TRUE},
        {KC_VIRTUALKEY, VK_ENTER, TRUE},
        {KC_VIRTUALKEY | KC_SHIFT, VK_F1 + 9, TRUE},
        {KC_VIRTUALKEY, VK_F1 + 9, FALSE},
        {KC_VIRTUALKEY, VK_ESC, FALSE},
        {KC_VIRTUALKEY, VK_TAB, FALSE},
        {KC_CHAR, 0, FALSE},
    };
    // Low word of mp1: the flags; above it a repeat count of 1. The character is the same in all
    // cases, so the flags and the virtual key alone decide.
    for (const Case &c : cases)
        EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, WM_CHAR, MPFROMLONG(c.fs | (1u << 16)), MPFROM2SHORT('a', c.vkey))),
                  static_cast<ULONG>(c.handled))
            << c.fs << " " << c.vkey;
}

TEST_F(Cnr, TheSplitBarMovesWithItsBorder)
{
    add({"A", "B"});
    const LONG y = cellRect(0, 0).yTop + 6;  // on the headings
    // One pixel left of the bar at 180, which still has to catch it. The new position is checked
    // as a range around 140, because where exactly the bar is held is not part of the test.
    ASSERT_TRUE(mouse.press(cnr, 179, y));
    mouse.move(cnr, 170, y);
    mouse.move(cnr, 140, y);
    mouse.release(cnr, 140, y);
    qxt::pumpIdle();
    CNRINFO ci{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof ci));
    EXPECT_GT(ci.xVertSplitbar, 130);
    EXPECT_LT(ci.xVertSplitbar, 150);
    EXPECT_EQ(cellRect(0, 1).xLeft, ci.xVertSplitbar) << "the columns right of it follow";
    // A press on the title line moves nothing.
    ASSERT_TRUE(mouse.press(cnr, 140, y + 20));
    // y lies 6 above the first row, in the headings; 20 higher is the title line. The x is that of
    // the bar's new place, so the height alone makes this press miss it.
    mouse.move(cnr, 100, y + 20);
    mouse.release(cnr, 100, y + 20);
    qxt::pumpIdle();
    CNRINFO after{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&after), MPFROMSHORT(sizeof after));
    EXPECT_EQ(after.xVertSplitbar, ci.xVertSplitbar);
}

TEST_F(Cnr, FilesDraggedOverRows)
{
    std::vector<SongRecord *> r = add({"A", "B", "C"});
    // Two files from different directories, so both parts of each path have to arrive, and in the
    // given order.
    const std::vector<std::string> files{"/home/u/mods/one.xm", "/tmp/two.mod"};
    EXPECT_TRUE(drag({rowPoint(1)}, files, true));
    std::vector<Note> over = only(CN_DRAGOVER), drop = only(CN_DROP);
    ASSERT_FALSE(over.empty());
    ASSERT_EQ(drop.size(), 1u);
    EXPECT_EQ(over.back().rec, core(r[1]));
    EXPECT_EQ(over.back().files, files);
    EXPECT_EQ(drop[0].rec, core(r[1]));
    EXPECT_EQ(drop[0].files, files);
    // A drag that ends in a drop must not be reported as leaving as well.
    EXPECT_TRUE(only(CN_DRAGLEAVE).empty());

    notes.clear();
    EXPECT_TRUE(drag({emptySpace()}, files, true));
    ASSERT_EQ(only(CN_DROP).size(), 1u);
    EXPECT_EQ(only(CN_DROP)[0].rec, nullptr);

    // The owner refuses: no drop reaches it, and it is asked again as the
    // pointer moves on; leaving is reported.
    dragAnswer = DOR_NODROP;
    notes.clear();
    EXPECT_FALSE(drag({rowPoint(2)}, files, true));
    EXPECT_EQ(only(CN_DRAGOVER).back().rec, core(r[2]));
    EXPECT_TRUE(only(CN_DROP).empty());
    notes.clear();
    // Two points in one drag: the last question has to name the row of the second point, which
    // shows that a refusal at the first does not stop the asking.
    EXPECT_FALSE(drag({rowPoint(2), rowPoint(0)}, files, false));
    EXPECT_EQ(only(CN_DRAGOVER).back().rec, core(r[0]));
    ASSERT_EQ(only(CN_DRAGLEAVE).size(), 1u);
    EXPECT_EQ(only(CN_DRAGLEAVE)[0].files, files);
    EXPECT_TRUE(only(CN_DROP).empty());
    EXPECT_EQ(log.count(DM_DRAGOVER), 0u) << "the owner's window itself is not asked";
}

TEST_F(Cnr, InfoTakesWhatTheMaskSays)
{
    add({"A", "B"});
    CNRINFO ci{};
    ASSERT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof ci))), sizeof ci);
    EXPECT_STREQ(ci.pszCnrTitle, "Songs currently in the play Queue");
    EXPECT_EQ(ci.flWindowAttr, 0x8408u);
    EXPECT_EQ(ci.pFieldInfoLast, songCol);
    EXPECT_EQ(ci.xVertSplitbar, 180);
    EXPECT_EQ(ci.cyLineSpacing, -1);
    EXPECT_EQ(ci.cxTreeLine, 0) << "not in the mask";
    EXPECT_EQ(ci.cRecords, 2u);
    EXPECT_EQ(ci.cFields, 4u);

    CNRINFO change{};
    // Title and attributes are filled in but not named in the mask, so they must be ignored and
    // the old values read back.
    change.pszCnrTitle = const_cast<char *>("other");
    change.flWindowAttr = 0;
    change.xVertSplitbar = 120;
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&change), MPFROMLONG(CMA_XVERTSPLITBAR))));
    WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof ci));
    EXPECT_EQ(ci.xVertSplitbar, 120);
    EXPECT_STREQ(ci.pszCnrTitle, "Songs currently in the play Queue");
    EXPECT_EQ(ci.flWindowAttr, 0x8408u);
    EXPECT_EQ(cellRect(0, 0).xRight - cellRect(0, 0).xLeft, 120) << "the split bar ends the left columns";

    // Points at something that is not a column. This mask also took the title in the setup, yet
    // the title "other" must not get in: one bad field makes the whole message fail.
    change.pFieldInfoLast = reinterpret_cast<PFIELDINFO>(&change);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&change), MPFROMLONG(0x11D))))
        << "a column of no container";
    WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof ci));
    EXPECT_STREQ(ci.pszCnrTitle, "Songs currently in the play Queue");
    // Without headings the rows start below the title; without a title too, at the top.
    const LONG withHeadings = cellRect(0, 0).yTop;
    CNRINFO plain{};
    plain.flWindowAttr = CV_DETAIL;
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&plain), MPFROMLONG(CMA_FLWINDOWATTR))));
    const LONG withTitle = cellRect(0, 0).yTop;
    EXPECT_GT(withTitle, withHeadings);
    // The title pointer in plain is null, which removes the title. Rows then begin at the window's
    // top edge, 270 from the bottom; with the title they lie below that, and with headings lower
    // still.
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&plain), MPFROMLONG(CMA_CNRTITLE))));
    EXPECT_EQ(cellRect(0, 0).yTop, 270);
    WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof ci));
    EXPECT_EQ(ci.pszCnrTitle, nullptr);

    // A short buffer gets the start of the record.
    CNRINFO part{};
    // The reply is the number of bytes filled. The split column is still set in the container, so
    // a null pFieldInfoLast shows that nothing was written past the 8 bytes.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&part), MPFROMSHORT(8))), 8u);
    EXPECT_EQ(part.cb, sizeof(CNRINFO));
    EXPECT_EQ(part.pFieldInfoLast, nullptr);
}

TEST_F(Cnr, TitleHeadingsAndSplitBarAsDrawn)
{
    add({"Space Debris", "Enigma", "Unreal II"});
    const std::string png = qxtest::TempDir() + "/cnr-queue-view.png";
    ASSERT_TRUE(qxt::renderWindowToPng(cnr, png));
    const QImage img = qxt::renderWindow(cnr);
    const QRgb grey = 0xCCCCCC, line = 0x606060;
    const RECTL song = cellRect(0, 0), file = cellRect(0, 1);
    EXPECT_EQ(song.xRight, 180) << "the split bar at 180";
    EXPECT_EQ(file.xLeft, 180);
    // Column headings above the first row, the title line above them.
    auto inked = [&](LONG x0, LONG x1, LONG y0, LONG y1) {
        int n = 0;
        for (LONG y = y0; y < y1; ++y)
            for (LONG x = x0; x < x1; ++x)
                n += qGray(qxt::pixelAt(img, x, y)) < 100;
        return n;
    };
    const LONG cy = img.height();
    EXPECT_GT(inked(4, 80, song.yTop, song.yTop + 18), 0) << "\"Song Name\"";
    EXPECT_GT(inked(184, 260, song.yTop, song.yTop + 18), 0) << "\"File Name\"";
    EXPECT_GT(inked(40, 290, song.yTop + 18, cy), 0) << "the title";
    // The title separator: a line across the whole width.
    LONG sepY = -1;
    // Searches upwards from the first row and stops at the first height where both ends of the
    // window have the line colour. Letters do not reach both places, so this finds a full line;
    // without one sepY stays -1 and the next check fails.
    for (LONG y = song.yTop; y < cy && sepY < 0; ++y)
        if (qxt::pixelAt(img, 2, y) == line && qxt::pixelAt(img, 320, y) == line)
            sepY = y;
    EXPECT_GT(sepY, song.yTop + 10);
    // The split bar, down through the rows to the bottom.
    for (LONG y : {LONG(2), (song.yBottom + song.yTop) / 2})
        EXPECT_EQ(qxt::pixelAt(img, 178, y), line) << y;
    // The background the presentation parameter gives.
    EXPECT_EQ(qxt::pixelAt(img, 100, 3), grey);
    // Just below the separator near the right edge, so the area of the headings must have the same
    // background as the rows' part.
    EXPECT_EQ(qxt::pixelAt(img, 320, sepY - 3), grey);
}

TEST_F(Cnr, PresentationParametersAfterCreation)
{
    add({"A", "B"});
    // Measured with the 8 point font from the setup, to compare with after the change. Both
    // parameters are set when rows already exist, so the container has to apply them to what it
    // shows.
    const RECTL small = cellRect(0, 0);
    ULONG blue = 0x002040A0;
    ASSERT_TRUE(WinSetPresParam(cnr, PP_BACKGROUNDCOLOR, sizeof blue, &blue));
    ASSERT_TRUE(WinSetPresParam(cnr, PP_FONTNAMESIZE, sizeof "14.Helv", const_cast<char *>("14.Helv")));
    const QImage img = qxt::renderWindow(cnr);
    EXPECT_EQ(qxt::pixelAt(img, 100, 3), 0x2040A0u);
    const RECTL big = cellRect(0, 0);
    EXPECT_GT(big.yTop - big.yBottom, small.yTop - small.yBottom) << "taller rows for the bigger font";
}

TEST_F(Cnr, ReadsAsATable)
{
    std::vector<SongRecord *> r = add({"Space Debris", "Enigma"});
    // Changed after the insert and without telling the container. Reading the table still gives an
    // empty cell, and the file name beside it is unaffected.
    r[1]->core.pszIcon = nullptr;
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->role(), QAccessible::Table);
    EXPECT_EQ(str(table()->text(QAccessible::Name)), "Songs currently in the play Queue");
    ASSERT_NE(cells(), nullptr);
    EXPECT_EQ(cells()->rowCount(), 2);
    EXPECT_EQ(cells()->columnCount(), 2);
    EXPECT_EQ(shownColumn(0), (std::vector<std::string>{"Space Debris", ""}));
    EXPECT_EQ(shownColumn(1), (std::vector<std::string>{"Space Debris.mod", "Enigma.mod"}));
    EXPECT_EQ(headings(), (std::vector<std::string>{"Song Name", "File Name"}));
    EXPECT_TRUE(cells()->selectedCells().isEmpty());
    emphasis(r[1], true, CRA_SELECTED);
    EXPECT_TRUE(cells()->isRowSelected(1));
    EXPECT_FALSE(cells()->isRowSelected(0));

    // A name of its own wins over the title, until it is taken back.
    CNRINFO ci{};
    ci.pszCnrTitle = const_cast<char *>("Renamed");
    ASSERT_TRUE(WinSetAccessibleName(cnr, "Play queue"));
    // The title changes while the window has a name of its own, so it must not be read yet. It
    // still has to be kept, because "Renamed" is what is read once the name is taken back.
    WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&ci), MPFROMLONG(CMA_CNRTITLE));
    EXPECT_EQ(str(table()->text(QAccessible::Name)), "Play queue");
    ASSERT_TRUE(WinSetAccessibleName(cnr, nullptr));
    EXPECT_EQ(str(table()->text(QAccessible::Name)), "Renamed");
}

TEST_F(Cnr, FocusIsNotified)
{
    // Somewhere else for the focus to go. Its own notifications carry id 99 and so never get into
    // notes.
    const HWND other =
        WinCreateWindow(owner, WC_CONTAINER, "", WS_VISIBLE, 0, 0, 5, 5, owner, HWND_TOP, 99, nullptr, nullptr);
    ASSERT_NE(other, NULLHANDLE);
    // The container took the focus when its window became active.
    WinSetFocus(HWND_DESKTOP, other);
    ASSERT_TRUE(qxt::pumpUntil([&] { return qxp::windowWidget(other)->hasFocus(); }));
    qxt::pumpIdle();
    notes.clear();
    focus();
    ASSERT_FALSE(only(CN_SETFOCUS).empty());
    EXPECT_EQ(only(CN_SETFOCUS).back().hwnd, cnr);
    EXPECT_TRUE(only(CN_KILLFOCUS).empty());
    notes.clear();
    // The loss of focus is waited for as a notification, not as a widget state, since its arrival
    // at the owner is what is being tested.
    WinSetFocus(HWND_DESKTOP, other);
    ASSERT_TRUE(qxt::pumpUntil([&] { return !only(CN_KILLFOCUS).empty(); }));
    EXPECT_EQ(only(CN_KILLFOCUS)[0].hwnd, cnr);
    EXPECT_TRUE(only(CN_SETFOCUS).empty()) << "the other container has another id";
}

}  // namespace
