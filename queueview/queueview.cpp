// The queue view: a frame with a container in details view that mirrors the
// play queue, one row per entry.
//
// Each row knows its entry, and every way an entry leaves the queue tells the
// view first (QVM_REMOVESONG, QVM_REMOVEALL), so a row is never paired with
// another entry. Titles are read in the background: a row shows its file
// name at once and its song name when the engine has read it.
#include "queueview.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "player.h"
#include "resid.h"
#include "songlist.h"
#include "titles.h"

// Mirrors the play queue as container rows and turns actions on a row into queue commands.
// OpenQueueView creates a frame and a container, subclasses both and sends each QVM_REFRESH; the
// container's makes Fill build the rows. The container's procedure takes the queue's changes and
// the titles read, the frame's takes notifications and menu commands, which act on the row in
// rcCursor. mapRows leads from an entry to its row, mapKeys from a title's key to its row. Rows
// borrow texts from their entries, so a row must go before its entry does.
struct SONGRECORD {
    MINIRECORDCORE rc;  // rc.pszIcon: the song title, null until read or when unreadable
    PSZ pszFileName;    // points into the entry's name
    PSZ pszDash;
    PSZ pszPlayer;
    PSONGNODE pEntry;  // the entry this row shows
    ULONG ulKey;       // names the row to the title reader
};
typedef SONGRECORD *PSONGRECORD;

// The first row, null for an empty view; it decides whether the popup offers to save a list.
static PSONGRECORD rcDataRoot = nullptr;
// The row that commands act on. Selection, a drag and the popup set it; DropRow and ForgetRows
// clear it so that it does not outlive its record.
static PSONGRECORD rcCursor = nullptr;
static HWND hwndQuePopup = 0;
static HPOINTER hptrSong = 0;
static ULONG usRecCount = 0;  // 32 bits, as the queue's count
static PFIELDINFO pfiColumns = nullptr;
static PFNWP SysFrameWndProc = nullptr;
static PFNWP SysCntWndProc = nullptr;

static std::unordered_map<PSONGNODE, PSONGRECORD> mapRows;
static std::unordered_map<ULONG, PSONGRECORD> mapKeys;
// Goes on counting when the view is closed and opened again, so a late title for an old row does
// not land on a new one.
static ULONG ulNextKey = 1;

static const char szDash[] = "---";

static HWND Frame(void) { return WinQueryWindow(hwndQueView, QW_PARENT); }

static void FirstRecord(void)
{
    rcDataRoot =
        static_cast<PSONGRECORD>(PVOIDFROMMR(WinSendMsg(hwndQueView, CM_QUERYRECORD, MPVOID, MPFROMP(CMA_FIRST))));
}

// Expects a record from AllocRecords. The row is entered in both maps before its title is
// requested, so TakeTitles can find it whenever the answer comes.
static void FillRecord(PSONGRECORD pRec, PSONGNODE pEntry)
{
    pRec->rc.cb = sizeof(MINIRECORDCORE);
    pRec->rc.flRecordAttr = CRA_RECORDREADONLY;
    pRec->rc.hptrIcon = hptrSong;
    pRec->rc.pszIcon = nullptr;
    pRec->pszFileName = const_cast<PSZ>(FNOnly(pEntry->pszFile));
    pRec->pszDash = const_cast<PSZ>(szDash);
    pRec->pszPlayer = const_cast<PSZ>(pEntry->pszPlayer);
    pRec->pEntry = pEntry;
    pRec->ulKey = ulNextKey++;
    mapRows[pEntry] = pRec;
    mapKeys[pRec->ulKey] = pRec;
    TitlesRequest(hwndQueView, pRec->ulKey, pEntry->pszFile + 1);
}

static PSONGRECORD AllocRecords(ULONG cRecords)
{
    // The container wants only the bytes beyond its own MINIRECORDCORE. Several records come
    // linked through preccNextRecord, the chain Fill walks.
    return static_cast<PSONGRECORD>(PVOIDFROMMR(WinSendMsg(
        hwndQueView, CM_ALLOCRECORD, MPFROMLONG(sizeof(SONGRECORD) - sizeof(MINIRECORDCORE)), MPFROMLONG(cRecords))));
}

// pFirst heads a chain of cRecords records; pOrder is CMA_END or the record they are to follow.
static void InsertRecords(PSONGRECORD pFirst, PVOID pOrder, ULONG cRecords)
{
    RECORDINSERT ri = {};
    ri.cb = sizeof ri;
    ri.pRecordOrder = pOrder;
    ri.pRecordParent = nullptr;
    ri.fInvalidateRecord = TRUE;
    ri.zOrder = CMA_TOP;
    ri.cRecordsInsert = cRecords;
    WinSendMsg(hwndQueView, CM_INSERTRECORD, MPFROMP(pFirst), MPFROMP(&ri));
}

static void Fill(HWND hwnd)
{
    hptrSong = WinQuerySysPointer(HWND_DESKTOP, SPTR_FILE, FALSE);
    ULONG cEntries = 0;
    for (PSONGNODE p = rootSong; p; p = p->next)
        cEntries++;
    usRecCount = cEntries;
    // Must precede FillRecord, which copies each entry's pszPlayer pointer into the row.
    RefreshList(rootSong);

    static const char szFont[] = "8.Helv";
    WinSetPresParam(hwnd, PP_FONTNAMESIZE, sizeof szFont, const_cast<char *>(szFont));
    ULONG ulGrey = 0xCCCCCC;
    WinSetPresParam(hwnd, PP_BACKGROUNDCOLOR, sizeof ulGrey, &ulGrey);

    // Two visible columns and two hidden ones. Without them the view stays open but empty.
    pfiColumns = static_cast<PFIELDINFO>(PVOIDFROMMR(WinSendMsg(hwnd, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(4), MPVOID)));
    if (!pfiColumns)
        return;
    PFIELDINFO pfi = pfiColumns;
    pfi->flData = CFA_STRING | CFA_HORZSEPARATOR;
    pfi->flTitle = CFA_FITITLEREADONLY | CFA_TOP | CFA_LEFT;
    pfi->pTitleData = const_cast<char *>("Song Name");
    // A string column reads a text pointer at this offset in the record. The title uses the core's
    // icon text, so a new title needs only a new pointer there and a repaint.
    pfi->offStruct = offsetof(SONGRECORD, rc.pszIcon);
    PFIELDINFO pfiSongName = pfi;
    pfi = pfi->pNextFieldInfo;
    pfi->flData = CFA_STRING | CFA_HORZSEPARATOR;
    pfi->flTitle = CFA_FITITLEREADONLY | CFA_TOP | CFA_LEFT;
    pfi->pTitleData = const_cast<char *>("File Name");
    pfi->offStruct = offsetof(SONGRECORD, pszFileName);
    // The records' dash and player texts say nothing to the user: their
    // columns stay hidden.
    for (pfi = pfi->pNextFieldInfo; pfi; pfi = pfi->pNextFieldInfo)
        pfi->flData = CFA_INVISIBLE;

    CNRINFO ci = {};
    ci.cb = sizeof ci;
    ci.pszCnrTitle = const_cast<PSZ>("Songs currently in the play Queue");
    ci.flWindowAttr = CV_DETAIL | CA_TITLESEPARATOR | CA_DETAILSVIEWTITLES;
    // The last column left of the split bar: song names stand left of it, file names right.
    ci.pFieldInfoLast = pfiSongName;
    ci.xVertSplitbar = 180;
    ci.cyLineSpacing = -1;
    ci.cxTreeLine = 2;
    WinSendMsg(hwnd, CM_SETCNRINFO, MPFROMP(&ci), MPFROMLONG(0x11D));

    PSONGRECORD pFirst = cEntries ? AllocRecords(cEntries) : nullptr;
    PSONGRECORD pRec = pFirst;
    // Stops at the end of the shorter chain, so neither a missing record nor a missing entry is
    // touched.
    for (PSONGNODE p = rootSong; p && pRec; p = p->next) {
        FillRecord(pRec, p);
        pRec = reinterpret_cast<PSONGRECORD>(pRec->rc.preccNextRecord);
    }

    FIELDINFOINSERT fii = {};
    fii.cb = sizeof fii;
    fii.pFieldInfoOrder = CMA_END;
    fii.fInvalidateFieldInfo = TRUE;
    fii.cFieldInfoInsert = 4;
    WinSendMsg(hwnd, CM_INSERTDETAILFIELDINFO, MPFROMP(pfiColumns), MPFROMP(&fii));

    if (pFirst)
        InsertRecords(pFirst, CMA_END, cEntries);
    rcDataRoot = pFirst;
}

// Puts a row for pEntry below the one for pAfter, or at the end when pAfter is null or has no row.
// If no record can be had the entry simply has no row, and a later QVM_REMOVESONG for it does
// nothing.
static void AddSong(PSONGNODE pEntry, PSONGNODE pAfter)
{
    RefreshSong(pEntry);
    PSONGRECORD pRec = AllocRecords(1);
    if (!pRec)
        return;
    FillRecord(pRec, pEntry);
    PVOID pOrder = CMA_END;
    if (pAfter) {
        auto it = mapRows.find(pAfter);
        if (it != mapRows.end())
            pOrder = it->second;
    }
    pRec->rc.preccNextRecord = nullptr;
    InsertRecords(pRec, pOrder, 1);
    // The new row is the first one if the view was empty.
    FirstRecord();
}

// Takes a row out of the view; its entry stays in the queue.
static void DropRow(PSONGRECORD pRec)
{
    // The maps are cleared while the record still exists, since both keys are read from it.
    mapRows.erase(pRec->pEntry);
    mapKeys.erase(pRec->ulKey);
    if (rcCursor == pRec)
        rcCursor = nullptr;
    // The title belongs to the row, not to the container, so it is freed here before CMA_FREE
    // releases the record that points to it.
    MikMod_free(pRec->rc.pszIcon);
    // The message takes an array of record pointers; the address of pRec serves as an array of
    // one.
    WinSendMsg(hwndQueView, CM_REMOVERECORD, MPFROMP(&pRec), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
    FirstRecord();
}

// Forgets every row and the titles still to come; the records stay with the
// container.
static void ForgetRows(void)
{
    // Cancelled first, so that no title is awaited for rows about to be forgotten.
    TitlesCancel();
    for (auto &row : mapRows)
        MikMod_free(row.second->rc.pszIcon);
    mapRows.clear();
    mapKeys.clear();
    rcDataRoot = nullptr;
    rcCursor = nullptr;
}

static void RemoveAll(void)
{
    // Has to come before the removal, because it reads the title pointers out of the records that
    // the removal frees.
    ForgetRows();
    // A count of 0 stands for all records.
    WinSendMsg(hwndQueView, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
}

// Moves the finished titles into their rows and repaints those rows with one message. Each text
// taken is owned here until a row receives it or it is freed.
static void TakeTitles(void)
{
    std::vector<PSONGRECORD> changed;
    ULONG ulKey = 0;
    PSZ pszTitle = nullptr;
    while (TitlesTake(&ulKey, &pszTitle)) {
        auto it = mapKeys.find(ulKey);
        // The row may have been removed since the request, or the title could not be read; the row
        // then keeps the text it has.
        if (it == mapKeys.end() || !pszTitle) {
            MikMod_free(pszTitle);
            continue;
        }
        MikMod_free(it->second->rc.pszIcon);
        it->second->rc.pszIcon = pszTitle;
        changed.push_back(it->second);
    }
    // The count travels in 16 bits. Above 65535 it is sent as 0, which refreshes all records;
    // 70000 cut to 16 bits would refresh only 4464.
    if (!changed.empty())
        WinSendMsg(hwndQueView, CM_INVALIDATERECORD, MPFROMP(changed.data()),
                   MPFROM2SHORT(static_cast<USHORT>(changed.size() > 0xFFFF ? 0 : changed.size()), CMA_TEXTCHANGED));
}

// The cursor row's entry, or null when there is none.
static PSONGNODE CursorEntry(void) { return rcCursor ? rcCursor->pEntry : nullptr; }

// QC_PLAYINDEX wants a position, not an entry, so the queue is walked to count it: the third entry
// gives n = 2. An entry no longer in the queue starts nothing.
static void PlayCursor(void)
{
    PSONGNODE pEntry = CursorEntry();
    if (!pEntry)
        return;
    ULONG n = 0;
    for (PSONGNODE p = rootSong; p; p = p->next, n++) {
        if (p == pEntry) {
            HandleCmd(MainWindowHandle(), MPFROMLONG(n), QC_PLAYINDEX);
            return;
        }
    }
}

static void RemoveCursor(void)
{
    PSONGRECORD pRec = rcCursor;
    if (!pRec)
        return;
    // Fetched before DropRow, which frees the record. The row goes first, while its entry still
    // exists; a QVM_REMOVESONG for the same entry then finds no row.
    PSONGNODE pEntry = pRec->pEntry;
    DropRow(pRec);
    HandleCmd(MainWindowHandle(), MPFROMP(pEntry), QC_REMOVE);
}

static void EnableItem(ULONG id, BOOL fEnable)
{
    // The first MIA_DISABLED is the mask of bits to change, the second the new value, so 0 enables
    // the item.
    WinSendMsg(hwndQuePopup, MM_SETITEMATTR, MPFROM2SHORT(static_cast<USHORT>(id), TRUE),
               MPFROM2SHORT(MIA_DISABLED, fEnable ? 0 : MIA_DISABLED));
}

// pRec is null when the click hit empty space; the items that need a row are then disabled.
static void Popup(HWND hwndFrame, PSONGRECORD pRec)
{
    EnableItem(ID_PLAYNOW, pRec != nullptr);
    EnableItem(ID_REMOVESONG, pRec != nullptr);
    EnableItem(ID_INSERTSONG, pRec != nullptr);
    EnableItem(ID_CREATELIST, rcDataRoot != nullptr);
    POINTL ptl = {0, 0};
    WinQueryPointerPos(HWND_DESKTOP, &ptl);
    WinSendMsg(hwndQueView, CM_SETRECORDEMPHASIS, MPFROMP(pRec), MPFROM2SHORT(TRUE, CRA_SOURCE));
    // Commands chosen from the menu go to the row clicked, even if another one is selected.
    rcCursor = pRec;
    WinPopupMenu(HWND_DESKTOP, hwndFrame, hwndQuePopup, ptl.x, ptl.y, 0,
                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2);
}

static void MenuEnded(void)
{
    // Read before the mark is cleared below, since the mark is what tells which row the popup was
    // opened on. A command that arrives after the menu has closed thus still finds its row.
    rcCursor = static_cast<PSONGRECORD>(
        PVOIDFROMMR(WinSendMsg(hwndQueView, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST), MPFROMSHORT(CRA_SOURCE))));
    if (rcCursor)
        WinSendMsg(hwndQueView, CM_SETRECORDEMPHASIS, MPFROMP(rcCursor), MPFROM2SHORT(FALSE, CRA_SOURCE));
    // A popup over empty space marks the container as a whole.
    WinSendMsg(hwndQueView, CM_SETRECORDEMPHASIS, MPVOID, MPFROM2SHORT(FALSE, CRA_SOURCE));
}

// FALSE for a notification the view leaves to the frame.
static BOOL Control(HWND hwnd, USHORT usCode, MPARAM mp2, MRESULT *pmr)
{
    *pmr = 0;
    switch (usCode) {
    case CN_DRAGOVER: {
        PCNRDRAGINFO pcdi = static_cast<PCNRDRAGINFO>(PVOIDFROMMP(mp2));
        // The row under the pointer becomes the cursor, so QVM_QUERYCURSOR can tell where a drop
        // landed; null over empty space.
        rcCursor = pcdi ? reinterpret_cast<PSONGRECORD>(pcdi->pRecord) : nullptr;
        *pmr = MRFROM2SHORT(DOR_DROP, DO_UNKNOWN);
        return TRUE;
    }
    case CN_DROP: {
        PCNRDRAGINFO pcdi = static_cast<PCNRDRAGINFO>(PVOIDFROMMP(mp2));
        if (pcdi && pcdi->pDragInfo)
            QueueDroppedFiles(MainWindowHandle(), pcdi->pDragInfo);
        return TRUE;
    }
    case CN_ENTER: PlayCursor(); return TRUE;
    case CN_EMPHASIS: {
        PNOTIFYRECORDEMPHASIS pnre = static_cast<PNOTIFYRECORDEMPHASIS>(PVOIDFROMMP(mp2));
        // Only changes of selection move the cursor; the source mark that Popup and MenuEnded set
        // and clear is ignored.
        if (pnre && (pnre->fEmphasisMask & CRA_SELECTED))
            rcCursor = reinterpret_cast<PSONGRECORD>(pnre->pRecord);
        return TRUE;
    }
    case CN_CONTEXTMENU: Popup(hwnd, static_cast<PSONGRECORD>(PVOIDFROMMP(mp2))); return TRUE;
    }
    return FALSE;
}

// FALSE lets the frame's own procedure have the command.
static BOOL Command(HWND hwnd, USHORT usCmd)
{
    switch (usCmd) {
    case ID_PLAYNOW: PlayCursor(); return TRUE;
    case ID_REMOVESONG: RemoveCursor(); return TRUE;
    case ID_APPENDSONG: OpenFile(hwnd, QC_APPENDFILE); return TRUE;
    case ID_INSERTSONG: OpenFile(hwnd, QC_INSERTFILE); return TRUE;
    case ID_CREATELIST: SaveLST(hwnd, rootSong); return TRUE;
    case ID_REMOVEALL: {
        // The Stop button twice: the first stops playback, the second
        // empties the queue.
        const HWND hwndMain = MainWindowHandle();
        WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(ID_STOP), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(ID_STOP), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return TRUE;
    }
    }
    return FALSE;
}

// Reached before the container exists and again while the frame is being destroyed; the tests of
// hwndQueView keep row handling out of both phases.
MRESULT fnQueViewFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case QVM_REFRESH: hwndQuePopup = WinLoadMenu(HWND_OBJECT, 0, IDM_QUEUEPOPUP); break;
    case QVM_QUERYCURSOR: return MRFROMP(CursorEntry());
    case WM_CONTROL: {
        MRESULT mr = 0;
        if (hwndQueView && SHORT1FROMMP(mp1) == FID_CLIENT && Control(hwnd, SHORT2FROMMP(mp1), mp2, &mr))
            return mr;
        break;
    }
    case WM_COMMAND:
        if (hwndQueView && Command(hwnd, SHORT1FROMMP(mp1)))
            return 0;
        break;
    case WM_MENUEND:
        if (hwndQueView)
            MenuEnded();
        break;
    }
    return SysFrameWndProc(hwnd, msg, mp1, mp2);
}

static void Close(HWND hwnd)
{
    const HWND hwndFrame = WinQueryWindow(hwnd, QW_PARENT);
    // Frees the titles while the container still holds the records that point to them.
    ForgetRows();
    // Cleared before the frame is destroyed, so messages sent during destruction go to the system
    // procedure without touching rows.
    hwndQueView = 0;
    pfiColumns = nullptr;
    WinDestroyWindow(hwndFrame);
    // The menu was loaded under HWND_OBJECT, not under the frame, so it has to be destroyed
    // separately.
    WinDestroyWindow(hwndQuePopup);
    hwndQuePopup = 0;
}

MRESULT fnQueView(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case QVM_REFRESH: Fill(hwnd); return 0;
    case QVM_ADDSONG:
        AddSong(static_cast<PSONGNODE>(PVOIDFROMMP(mp1)), static_cast<PSONGNODE>(PVOIDFROMMP(mp2)));
        return 0;
    case QVM_REMOVESONG: {
        auto it = mapRows.find(static_cast<PSONGNODE>(PVOIDFROMMP(mp1)));
        // An entry may have no row, as after RemoveCursor has already dropped it.
        if (it != mapRows.end())
            DropRow(it->second);
        return 0;
    }
    case QVM_REMOVEALL: RemoveAll(); return 0;
    // The frame's procedure answers, so a caller needs only hwndQueView to learn the cursor's
    // entry.
    case QVM_QUERYCURSOR: return WinSendMsg(WinQueryWindow(hwnd, QW_PARENT), QVM_QUERYCURSOR, MPVOID, MPVOID);
    case QVM_TITLES: TakeTitles(); return 0;
    // Not passed on to the container's procedure: its window is already destroyed when Close
    // returns.
    case WM_CLOSE: Close(hwnd); return 0;
    }
    return SysCntWndProc(hwnd, msg, mp1, mp2);
}

void OpenQueueView(HWND hwndMain)
{
    // There is one view at most, as its state is kept in statics; a second request brings the open
    // one to the front.
    if (hwndQueView) {
        WinSetWindowPos(Frame(), HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
        WinSetFocus(HWND_DESKTOP, hwndQueView);
        return;
    }
    FRAMECDATA fcd = {};
    fcd.cb = sizeof fcd;
    fcd.flCreateFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST;
    const HWND hwndFrame =
        WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Queue View", 0, 0, 0, 0, 0, hwndMain, HWND_TOP, 0, &fcd, nullptr);
    if (!hwndFrame)
        return;
    SysFrameWndProc = WinSubclassWindow(hwndFrame, fnQueViewFrame);
    // Loads the popup menu, so it is there before the container can report a context menu.
    WinSendMsg(hwndFrame, QVM_REFRESH, MPVOID, MPVOID);
    const HWND hwndCnr = WinCreateWindow(hwndFrame, WC_CONTAINER, nullptr,
                                         CCS_MINIRECORDCORE | CCS_READONLY | CCS_AUTOPOSITION | CCS_SINGLESEL, 0, 0, 0,
                                         0, hwndFrame, HWND_BOTTOM, FID_CLIENT, nullptr, nullptr);
    if (!hwndCnr) {
        WinDestroyWindow(hwndFrame);
        WinDestroyWindow(hwndQuePopup);
        hwndQuePopup = 0;
        return;
    }
    // Must be set before QVM_REFRESH: Fill's helpers address the container through hwndQueView,
    // not through the handle passed to Fill.
    hwndQueView = hwndCnr;
    SysCntWndProc = WinSubclassWindow(hwndCnr, fnQueView);
    WinSendMsg(hwndCnr, QVM_REFRESH, MPVOID, MPVOID);

    SWP swp = {};
    WinQueryWindowPos(hwndMain, &swp);
    // Below the main window, or above it when there is too little room beneath. With the main
    // window at y = 400 the view gets y = 130 and, being 270 high, ends at 400. At y = 200 on a
    // screen 768 high it gets y = 310 instead.
    const LONG y =
        swp.y <= 269 && swp.y + 380 < WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) ? swp.y + 110 : swp.y - 270;
    WinSetWindowPos(hwndFrame, HWND_TOP, swp.x, y, 326, 270, SWP_MOVE | SWP_SIZE);
    WinShowWindow(hwndFrame, TRUE);
    WinSetFocus(HWND_DESKTOP, hwndFrame);
}

// The text is a literal, so rows can share the pointer and nobody may free it.
void RefreshSong(PSONGNODE pEntry) { pEntry->pszPlayer = "**No Player**"; }

void RefreshList(PSONGNODE pEntry)
{
    for (; pEntry; pEntry = pEntry->next)
        RefreshSong(pEntry);
}
