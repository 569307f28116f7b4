// Figures of the container with a long queue, set up as the queue view sets
// it up: filling it with 10 000 records at once, adding one record to
// 10 000 (at the end and behind a middle record, with and without the
// toolkit's deferred work), walking the records, drawing, removing them all.
#include "pm.h"
#include "qt/wininternal.h"
#include "render.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr ULONG kRows = 10000;

// The container's own record with the program's columns behind it. The core must stay the first
// member: alloc casts the container's record pointers, which point at the core, straight to
// SongRecord.
struct SongRecord {
    MINIRECORDCORE core;
    PSZ pszFileName;
    PSZ pszDash;
    PSZ pszPlayer;
};
// CM_ALLOCRECORD wants only the bytes needed beyond each MINIRECORDCORE, not the size of the whole
// record.
constexpr ULONG kExtra = sizeof(SongRecord) - sizeof(MINIRECORDCORE);

// The records keep bare pointers into these strings. Both vectors are therefore filled before the
// first alloc and must not grow or change while records exist, since a reallocation would move the
// text of short strings. Nor may they be empty, as alloc takes its index modulo their size.
std::vector<std::string> gTitles, gFiles;

MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
double usSince(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// Takes its own copy, so sorting leaves the caller's samples in their order. With an even count it
// gives the upper of the two middle values: 500 samples yield v[250], five yield v[2].
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double worst(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// One message brings a linked chain of n records, which the loop follows through preccNextRecord
// up to its null end. Texts are dealt out in turn beginning at index from: with 97 titles, record
// 97 shows title 0 again. The records belong to the container and are not in its list until insert
// is called.
SongRecord *alloc(HWND cnr, ULONG n, std::size_t from)
{
    auto *first = static_cast<SongRecord *>(WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(kExtra), MPFROMLONG(n)));
    std::size_t i = from;
    for (auto *r = first; r; r = reinterpret_cast<SongRecord *>(r->core.preccNextRecord), ++i) {
        r->core.flRecordAttr = CRA_RECORDREADONLY;
        r->core.pszIcon = gTitles[i % gTitles.size()].data();
        r->pszFileName = gFiles[i % gFiles.size()].data();
    }
    return first;
}

// Puts a chain of exactly n records in after the place that order names: CMA_END for the end, or a
// pointer to the record they are to follow. TRUE has the container redraw by itself.
ULONG insert(HWND cnr, SongRecord *first, ULONG n, PVOID order)
{
    RECORDINSERT ri{sizeof ri, order, nullptr, TRUE, CMA_TOP, n};
    return LONGFROMMR(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(first), MPFROMP(&ri)));
}

// A count of 0 means all records. CMA_FREE also releases their memory, so no record pointer from
// before this call may be used afterwards.
void removeAll(HWND cnr) { WinSendMsg(cnr, CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE)); }

void columns(HWND cnr)
{
    auto *fi = static_cast<PFIELDINFO>(WinSendMsg(cnr, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(4), nullptr));
    PFIELDINFO song = fi, file = fi->pNextFieldInfo;
    song->flData = file->flData = CFA_STRING | CFA_HORZSEPARATOR;
    song->flTitle = file->flTitle = CFA_FITITLEREADONLY | CFA_TOP | CFA_LEFT;
    song->pTitleData = const_cast<char *>("Song Name");
    // The column finds its text through a pointer at this offset within each record. The titles
    // sit in pszIcon, which alloc fills, so the offset is one into the core.
    song->offStruct = offsetof(MINIRECORDCORE, pszIcon);
    file->pTitleData = const_cast<char *>("File Name");
    file->offStruct = offsetof(SongRecord, pszFileName);
    CNRINFO ci{};
    ci.cb = sizeof ci;
    ci.pszCnrTitle = const_cast<char *>("Songs currently in the play Queue");
    ci.flWindowAttr = CV_DETAIL | CA_TITLESEPARATOR | CA_DETAILSVIEWTITLES;
    // The song column is the last one to the left of the split bar; the columns after it go to the
    // right.
    ci.pFieldInfoLast = song;
    ci.xVertSplitbar = 180;
    ci.cyLineSpacing = -1;
    // The container reads only those members of ci that a flag here names; setting another member
    // needs its flag as well.
    WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&ci),
               MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR | CMA_PFIELDINFOLAST | CMA_XVERTSPLITBAR | CMA_LINESPACING));
    // The count must match the number of field infos allocated at the top.
    FIELDINFOINSERT fii{sizeof fii, CMA_END, TRUE, 4};
    WinSendMsg(cnr, CM_INSERTDETAILFIELDINFO, MPFROMP(fi), MPFROMP(&fii));
}

}  // namespace

int main()
{
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BenchFrame", frameProc, 0, 0);
    const HWND frame = WinCreateWindow(HWND_DESKTOP, "BenchFrame", "", WS_VISIBLE, 100, 100, 326, 270, NULLHANDLE,
                                       HWND_TOP, 1, nullptr, nullptr);
    const HWND cnr = WinCreateWindow(frame, WC_CONTAINER, "", WS_VISIBLE | CCS_SINGLESEL | CCS_READONLY | 0x48u, 0, 0,
                                     326, 270, frame, HWND_BOTTOM, 0x8008, nullptr, nullptr);
    if (!cnr) {
        std::fprintf(stderr, "bench_cnr: no container\n");
        return 1;
    }
    // The length counts the terminating null, as sizeof of a literal does.
    WinSetPresParam(cnr, PP_FONTNAMESIZE, sizeof "8.Helv", const_cast<char *>("8.Helv"));
    columns(cnr);
    for (int i = 0; i < 97; ++i) {
        gTitles.push_back("Song title number " + std::to_string(i));
        gFiles.push_back("/home/u/mods/song-" + std::to_string(i * 7919) + ".xm");
    }
    // Work left over from creating the window is done here, so that the first round does not pay
    // for it.
    QCoreApplication::processEvents();

    // Filling: one CM_ALLOCRECORD and one CM_INSERTRECORD for 10 000 records.
    std::vector<double> fillMs, insertMs, paintMs, removeMs;
    for (int round = 0; round < 5; ++round) {
        // Two clocks overlap: t0 covers allocating and inserting, t1 the insertion alone. No
        // events are processed in between, so work the toolkit defers is in neither figure.
        const auto t0 = Clock::now();
        SongRecord *first = alloc(cnr, kRows, 0);
        const auto t1 = Clock::now();
        insert(cnr, first, kRows, CMA_END);
        insertMs.push_back(msSince(t1));
        fillMs.push_back(msSince(t0));
        const auto t2 = Clock::now();
        qxt::renderWindow(cnr);
        paintMs.push_back(msSince(t2));
        const auto t3 = Clock::now();
        removeAll(cnr);
        removeMs.push_back(msSince(t3));
        // What the removal left pending runs outside the timed stretches, and the next round
        // starts with an empty, settled container.
        QCoreApplication::processEvents();
    }
    std::printf("cnr.fill_10k_alloc_and_insert: %.2f ms\n", median(fillMs));
    std::printf("cnr.fill_10k_insert_only: %.2f ms\n", median(insertMs));
    std::printf("cnr.first_draw_after_10k: %.2f ms\n", median(paintMs));
    std::printf("cnr.remove_all_10k_free: %.2f ms\n", median(removeMs));

    // One record more, as each added queue entry brings it.
    insert(cnr, alloc(cnr, kRows, 0), kRows, CMA_END);
    QCoreApplication::processEvents();
    std::vector<double> atEnd, behind, withEvents;
    // Steps 5000 records on from the first, ahead of the timings. The pointer stays good for all
    // the insertions below because nothing is removed any more.
    auto *middle = static_cast<PMINIRECORDCORE>(WinSendMsg(cnr, CM_QUERYRECORD, nullptr, MPFROMP(CMA_FIRST)));
    for (ULONG i = 0; i < kRows / 2; ++i)
        middle = static_cast<PMINIRECORDCORE>(WinSendMsg(cnr, CM_QUERYRECORD, MPFROMP(middle), MPFROMP(CMA_NEXT)));
    // Each pass adds three records, so the list grows from 10 000 to 11 500 while it is measured.
    for (int i = 0; i < 500; ++i) {
        // The record is allocated before the clock starts: the figures below are for insertion
        // only.
        SongRecord *one = alloc(cnr, 1, static_cast<std::size_t>(i));
        const auto t0 = Clock::now();
        insert(cnr, one, 1, CMA_END);
        atEnd.push_back(usSince(t0));
        one = alloc(cnr, 1, static_cast<std::size_t>(i) + 1);
        const auto t1 = Clock::now();
        insert(cnr, one, 1, middle);
        behind.push_back(usSince(t1));
        // With what the toolkit does for it before the next message: layout, drawing.
        one = alloc(cnr, 1, static_cast<std::size_t>(i) + 2);
        const auto t2 = Clock::now();
        insert(cnr, one, 1, middle);
        // This also handles whatever the two insertions above left pending, so the sample holds
        // the deferred work of the whole pass and not of one record alone.
        QCoreApplication::processEvents();
        withEvents.push_back(usSince(t2));
    }
    std::printf("cnr.insert_one_at_end_of_10k_median: %.1f us\n", median(atEnd));
    std::printf("cnr.insert_one_at_end_of_10k_worst: %.1f us\n", worst(atEnd));
    std::printf("cnr.insert_one_behind_middle_of_10k_median: %.1f us\n", median(behind));
    std::printf("cnr.insert_one_behind_middle_of_10k_worst: %.1f us\n", worst(behind));
    std::printf("cnr.insert_one_and_toolkit_work_median: %.1f us\n", median(withEvents));

    // The queue view's lookups walk the records from the first.
    const auto t0 = Clock::now();
    // The count becomes part of the figure's name: 10 000 records and 500 passes of three make it
    // walk_11500_records.
    ULONG n = 0;
    for (auto *r = static_cast<PMINIRECORDCORE>(WinSendMsg(cnr, CM_QUERYRECORD, nullptr, MPFROMP(CMA_FIRST))); r;
         r = static_cast<PMINIRECORDCORE>(WinSendMsg(cnr, CM_QUERYRECORD, MPFROMP(r), MPFROMP(CMA_NEXT))))
        ++n;
    std::printf("cnr.walk_%u_records: %.2f ms\n", n, msSince(t0));

    // The container is a child of the frame and goes with it. The queue and the window system must
    // outlast both.
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
