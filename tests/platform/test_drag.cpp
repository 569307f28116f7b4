// File drops: DM_DRAGOVER decides acceptance, DM_DROP carries each dropped
// file as folder and name, decoded; other URLs are left out; a child that
// passes the drop to its parent; the drag information's life and bad input.
#include "pm.h"
#include "msglog.h"
#include "qt/wininternal.h"
#include "winloop.h"
#include "winsetup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

using qxt::MsgLog;

namespace {

using Names = std::vector<std::pair<std::string, std::string>>;

// Reads a name through a buffer of cb bytes plus one spare, filled with 'x' so that a missing
// terminator shows up. The returned count must equal the string's length without the terminator;
// for a handle that names nothing, both are zero.
std::string str(HSTR h, ULONG cb = 300)
{
    std::vector<char> buf(cb + 1, 'x');
    const ULONG n = DrgQueryStrName(h, cb, buf.data());
    EXPECT_EQ(n, std::string(buf.data()).size());
    return buf.data();
}

// What a window saw of one drop, read while the message was handled.
Names namesOf(PDRAGINFO info)
{
    Names out;
    // Access comes before any query. If it is refused the list stays empty, which the comparison
    // in the calling test then reports.
    if (!DrgAccessDraginfo(info))
        return out;
    const ULONG n = DrgQueryDragitemCount(info);
    for (ULONG i = 0; i < n; ++i) {
        PDRAGITEM item = DrgQueryDragitemPtr(info, i);
        out.emplace_back(str(item->hstrContainerName), str(item->hstrSourceName));
    }
    // An index equal to the count is the first one out of range and yields null.
    EXPECT_EQ(DrgQueryDragitemPtr(info, n), nullptr);
    // Ends the use of the information, so the names have been copied into out before this.
    DrgFreeDraginfo(info);
    return out;
}

// The caller owns the result and must keep it until the last event that refers to it has been
// handled.
QMimeData *files(const std::vector<QUrl> &urls)
{
    auto *mime = new QMimeData;
    mime->setUrls(QList<QUrl>(urls.begin(), urls.end()));
    return mime;
}

// Four URLs, of which three are local files; the web address sits in the middle to show that
// skipping it does not disturb the order. The third is percent-encoded UTF-8.
const std::vector<QUrl> kThree{
    QUrl::fromLocalFile(QStringLiteral("/home/u/my mods/space tune.xm")),
    QUrl(QStringLiteral("https://example.org/remote.mod")),
    QUrl(QStringLiteral("file:///home/u/M%C3%BCnchen/%C3%A9t%C3%A9%20%C3%A0%20deux.s3m")),
    QUrl::fromLocalFile(QStringLiteral("/tmp/a.it")),
};
// The folder keeps its trailing slash, so folder and name joined give the full path.
const Names kThreeNames{{"/home/u/my mods/", "space tune.xm"},
                        {"/home/u/M\xc3\xbcnchen/", "\xc3\xa9t\xc3\xa9 \xc3\xa0 deux.s3m"},
                        {"/tmp/", "a.it"}};

// Two recorder windows, a child inside top, receive Qt drag events sent straight to their widgets,
// with no real pointer involved. The events turn into DM_DRAGOVER and DM_DROP; top replies with
// answer, and its drop handler fills dropped and drops, which the tests compare after drag()
// returns.
class Drops : public ::testing::Test {
protected:
    void SetUp() override
    {
        qxt::testHab();
        ASSERT_NE(qxt::testQueue(), NULLHANDLE);
        top = qxt::createRecorder(log, HWND_DESKTOP, 50, 50, 300, 200, WS_VISIBLE, 0, 0,
                                  [this](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT *r) {
                                      // The answer is read anew for each message, so a test can
                                      // change it between drags. A handler that returns true has
                                      // put its reply in *r.
                                      if (msg == DM_DRAGOVER) {
                                          *r = MRFROMLONG(answer);
                                          return true;
                                      }
                                      if (msg == DM_DROP) {
                                          // The names are copied here because the drag information
                                          // does not outlive the message.
                                          dropped = namesOf(static_cast<PDRAGINFO>(PVOIDFROMMP(mp1)));
                                          ++drops;
                                      }
                                      return false;
                                  });
        ASSERT_NE(top, NULLHANDLE);
        // Like the info zone: accepts every drag and passes the drop on.
        child = qxt::createRecorder(log, top, 10, 10, 100, 60, WS_VISIBLE, 5, top,
                                    [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *r) {
                                        if (msg == DM_DRAGOVER) {
                                            *r = MRFROMLONG(DOR_DROP | (DO_UNKNOWN << 16));
                                            return true;
                                        }
                                        if (msg == DM_DROP) {
                                            // Sending, unlike posting, runs the parent's handler
                                            // before it returns, so mp1 still refers to live
                                            // information when top reads it.
                                            WinSendMsg(WinQueryWindow(hwnd, QW_PARENT), msg, mp1, mp2);
                                            *r = WinDefWindowProc(hwnd, msg, mp1, mp2);
                                            return true;
                                        }
                                        return false;
                                    });
        qxt::pumpIdle();
        // Forgets what creating the windows logged, so the counts below cover the drag alone.
        log.clear();
    }
    void TearDown() override
    {
        // Destroying top takes its child along.
        WinDestroyWindow(top);
        qxt::pumpIdle();
    }
    // Enter, move and drop over the widget of hwnd; whether the drop was taken.
    bool drag(HWND hwnd, const std::vector<QUrl> &urls)
    {
        QWidget *w = qxp::windowWidget(hwnd);
        EXPECT_NE(w, nullptr);
        // EXPECT_NE does not stop the function, so a null widget needs its own way out.
        if (!w)
            return false;
        // The events only hold a pointer to this data, so it is deleted after the third one.
        QMimeData *mime = files(urls);
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        enterAccepted = enter.isAccepted();
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        moveAccepted = move.isAccepted();
        // Sent even when entering or moving was refused, so the refusal tests also prove that a
        // drop nobody agreed to produces no DM_DROP.
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &drop);
        delete mime;
        // Handles whatever the drop left in the queue before the caller looks at the log.
        qxt::pumpIdle();
        return drop.isAccepted();
    }
    MsgLog log;
    HWND top = 0, child = 0;
    ULONG answer = DOR_DROP | (DO_UNKNOWN << 16);
    Names dropped;
    int drops = 0;
    bool enterAccepted = false;
    bool moveAccepted = false;
};

TEST_F(Drops, DroppedFilesArriveAsFolderAndNameInDragOrder)
{
    EXPECT_TRUE(drag(top, kThree));
    EXPECT_TRUE(enterAccepted);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropped, kThreeNames);
    // Asked on entering and on moving, then the drop.
    const auto seq = log.only({DM_DRAGOVER, DM_DROP});
    ASSERT_EQ(seq.size(), 3u);
    EXPECT_EQ(seq[0].msg, DM_DRAGOVER);
    EXPECT_EQ(seq[1].msg, DM_DRAGOVER);
    EXPECT_EQ(seq[2].msg, DM_DROP);
}

// A name that is not UTF-8 arrives as the bytes that name the file.
TEST_F(Drops, NamesThatAreNotUtf8KeepTheirBytes)
{
    // %E9, %E8 and %B3 are single bytes that do not form valid UTF-8. Decoding them to text would
    // replace them and the file could no longer be found, so the expected names hold the raw bytes
    // E9, E8 and B3; %20 still becomes a space.
    EXPECT_TRUE(drag(top, {QUrl::fromEncoded("file:///home/u/caf%E9/cr%E8me%20%B3.mod")}));
    EXPECT_EQ(dropped, (Names{{"/home/u/caf\xE9/", "cr\xE8me \xB3.mod"}}));
}

TEST_F(Drops, AChildThatPassesTheDropOnActsAsItsParent)
{
    EXPECT_TRUE(drag(child, kThree));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropped, kThreeNames);
    // The child itself is asked first, although the names counted above were collected by top's
    // handler.
    EXPECT_EQ(log.only({DM_DRAGOVER}).at(0).hwnd, child);
}

TEST_F(Drops, TheDragOverAnswerDecides)
{
    // A refusing window keeps the drag (the windows below it are not
    // asked) and is asked again as the pointer moves, unless it said never.
    for (ULONG refusal : {DOR_NODROP, DOR_NEVERDROP, DOR_NODROPOP}) {
        answer = refusal;
        drops = 0;
        log.clear();
        EXPECT_FALSE(drag(top, kThree)) << refusal;
        EXPECT_TRUE(enterAccepted) << refusal;
        EXPECT_FALSE(moveAccepted) << refusal;
        EXPECT_EQ(drops, 0) << refusal;
        // One question on entering and one on moving make 2. After DOR_NEVERDROP the move is
        // refused without asking, which leaves 1.
        EXPECT_EQ(log.count(DM_DRAGOVER), refusal == DOR_NEVERDROP ? 1u : 2u) << refusal;
    }
    // The operation in the high half picks the toolkit's action.
    answer = DOR_DROP | (DO_MOVE << 16);
    QWidget *w = qxp::windowWidget(top);
    QMimeData *mime = files(kThree);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    QDragLeaveEvent leave;  // every drag ends, here without a drop
    QCoreApplication::sendEvent(w, &leave);
    delete mime;
}

// More files than 16 bits count: each one arrives, in its place.
TEST_F(Drops, EveryFileOfAHugeDropArrives)
{
    // Beyond 65535: cut to 16 bits, this count would become 34464.
    constexpr int kFiles = 100000;
    std::vector<QUrl> urls;
    urls.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i)
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/mods/%1.xm").arg(i)));
    ASSERT_TRUE(drag(top, urls));
    ASSERT_EQ(dropped.size(), size_t(kFiles));
    // The two ends and both sides of the 16-bit edge; an index cut to 16 bits would turn 65536
    // into 0 and return the first file again.
    for (int i : {0, 65535, 65536, kFiles - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dropped[size_t(i)], std::make_pair(std::string("/mods/"), std::to_string(i) + ".xm"));
    }
}

TEST_F(Drops, DragsWithoutLocalFilesAreNotOffered)
{
    // None of the three gives a usable file: one is remote, one ends in a slash and so has no name
    // part, and one holds a zero byte that would cut a C string short after "a".
    EXPECT_FALSE(drag(top, {QUrl(QStringLiteral("https://example.org/a.xm")),
                            QUrl::fromLocalFile(QStringLiteral("/home/u/folder/")),
                            QUrl::fromEncoded("file:///home/u/a%00b.mod")}));
    EXPECT_FALSE(drag(top, {}));
    // The window is not even asked when there is nothing to offer.
    EXPECT_EQ(log.count(DM_DRAGOVER), 0u);
    EXPECT_EQ(drops, 0);
}

TEST_F(Drops, TheDragInformationIsGoneAfterTheMessage)
{
    PDRAGINFO kept = nullptr;
    HSTR keptName = 0;
    // Both start at the failing value, so the checks after the drag cannot pass unless the handler
    // has set them.
    bool secondFree = true, accessAfterFree = true;
    // The handler refers to locals of this test, while top lives on until TearDown; it must
    // therefore touch them only for the two drag messages.
    qxt::setHandler(top, [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT *r) {
        if (msg == DM_DRAGOVER) {
            *r = MRFROMLONG(DOR_DROP);
            return true;
        }
        if (msg == DM_DROP) {
            kept = static_cast<PDRAGINFO>(PVOIDFROMMP(mp1));
            EXPECT_TRUE(DrgAccessDraginfo(kept));
            // Counts the local files, not the four URLs of the drag.
            EXPECT_EQ(kept->cditem, 3u);
            EXPECT_EQ(kept->cbDragitem, sizeof(DRAGITEM));
            keptName = DrgQueryDragitemPtr(kept, 0)->hstrSourceName;
            EXPECT_TRUE(DrgFreeDraginfo(kept));
            // The first free ends access, so a second one reports failure, and the queries that
            // follow must give false, 0 and null instead of old contents.
            secondFree = DrgFreeDraginfo(kept);
            accessAfterFree =
                DrgAccessDraginfo(kept) || DrgQueryDragitemCount(kept) != 0 || DrgQueryDragitemPtr(kept, 0) != nullptr;
        }
        return false;
    });
    EXPECT_TRUE(drag(top, kThree));
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(secondFree);
    EXPECT_FALSE(accessAfterFree);
    EXPECT_FALSE(DrgAccessDraginfo(kept));
    // The name handle ends with the information it came from and reads as an empty string.
    EXPECT_EQ(str(keptName), "");
    EXPECT_FALSE(DrgFreeDraginfo(nullptr));
    EXPECT_EQ(DrgQueryDragitemCount(nullptr), 0u);
}

TEST_F(Drops, NameQueriesAreCutToTheBufferOnWholeCharacters)
{
    struct Case {
        // The size includes the terminator, and a character that does not fit whole is dropped.
        // With 5, four bytes remain: "ét" takes three and the next é needs two, so the result
        // stays "ét"; with 6 it fits. With 2, the single byte left cannot hold the first é.
        ULONG cb;
        std::string want;
    };
    // "été à deux.s3m": é is two bytes.
    const std::vector<Case> cases{{1, ""},
                                  {2, ""},
                                  {3, "\xc3\xa9"},
                                  {4, "\xc3\xa9t"},
                                  {5, "\xc3\xa9t"},
                                  {6, "\xc3\xa9t\xc3\xa9"},
                                  {300, "\xc3\xa9t\xc3\xa9 \xc3\xa0 deux.s3m"}};
    std::vector<std::string> got;
    qxt::setHandler(top, [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT *r) {
        if (msg == DM_DRAGOVER) {
            *r = MRFROMLONG(DOR_DROP);
            return true;
        }
        if (msg == DM_DROP) {
            // Item 1 is the third URL, since the web address before it has no item.
            const HSTR h = DrgQueryDragitemPtr(static_cast<PDRAGINFO>(PVOIDFROMMP(mp1)), 1)->hstrSourceName;
            for (const Case &c : cases)
                got.push_back(str(h, c.cb));
            // With size 0 there is no room even for a terminator, so the buffer must stay as it
            // was.
            char untouched = 'x';
            EXPECT_EQ(DrgQueryStrName(h, 0, &untouched), 0u);
            EXPECT_EQ(untouched, 'x');
            EXPECT_EQ(DrgQueryStrName(h, 10, nullptr), 0u);
        }
        return false;
    });
    EXPECT_TRUE(drag(top, kThree));
    // Stops before the loop could index past the end, and also fails if the drop came twice or not
    // at all.
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].want) << "cb " << cases[i].cb;
    EXPECT_EQ(str(0), "");
}

TEST_F(Drops, ShownWindowsTakeDropsFromTheDesktop)
{
    // Qt offers drags only to widgets that have this set. Nothing in the fixture sets it, so it
    // must come from creating and showing the window.
    EXPECT_TRUE(qxp::windowWidget(top)->acceptDrops());
    EXPECT_TRUE(qxp::windowWidget(child)->acceptDrops());
}

}  // namespace
