// The container control in details view: records with text columns, a title
// line, column headings, selection, source emphasis, and the notifications
// it sends its owner. Its font and background colour are its presentation
// parameters (PP_FONTNAMESIZE, PP_BACKGROUNDCOLOR; white without one), taken
// up when it is next drawn or sent a CM_ message.
#pragma once

#define WC_CONTAINER "#37"

// Container styles.
#define CCS_SINGLESEL 0x0004u
#define CCS_AUTOPOSITION 0x0008u
#define CCS_READONLY 0x0020u
#define CCS_MINIRECORDCORE 0x0040u

// Record attributes (flRecordAttr) and emphasis.
#define CRA_SELECTED 0x0001u
#define CRA_CURSORED 0x0004u
#define CRA_INUSE 0x0008u
#define CRA_RECORDREADONLY 0x0040u
#define CRA_SOURCE 0x4000u

// The record a container holds; programs put their own fields behind it
// (CM_ALLOCRECORD's extra bytes) and show them through FIELDINFO offsets.
struct MINIRECORDCORE {
    ULONG cb;
    ULONG flRecordAttr;
    POINTL ptlIcon;
    // Links the records CM_ALLOCRECORD returns and those handed to
    // CM_INSERTRECORD; the container reads it only while inserting and keeps
    // its own order, so the program may use it for its own chain after that.
    MINIRECORDCORE *preccNextRecord;
    PSZ pszIcon;
    HPOINTER hptrIcon;
};
typedef MINIRECORDCORE *PMINIRECORDCORE;

// Column data and title flags.
#define CFA_LEFT 0x0001u
#define CFA_RIGHT 0x0002u
#define CFA_CENTER 0x0004u
#define CFA_TOP 0x0008u
#define CFA_VCENTER 0x0010u
#define CFA_BOTTOM 0x0020u
#define CFA_INVISIBLE 0x0040u
#define CFA_SEPARATOR 0x0200u  // a vertical line right of the column
#define CFA_STRING 0x0400u     // the record holds a PSZ at offStruct
#define CFA_HORZSEPARATOR 0x0800u
#define CFA_FITITLEREADONLY 0x10000u

// One column of the details view. A column with neither a title nor a data
// type, and one with CFA_INVISIBLE, is not shown.
struct FIELDINFO {
    ULONG cb;
    ULONG flData;      // CFA_: what the records hold there and how it is drawn
    ULONG flTitle;     // CFA_: how the heading is drawn
    PVOID pTitleData;  // the heading text
    ULONG offStruct;   // offset of the column's data in the record
    PVOID pUserData;
    FIELDINFO *pNextFieldInfo;  // links columns handed to CM_INSERTDETAILFIELDINFO, read only then
    ULONG cxWidth;              // 0: as wide as its contents
};
typedef FIELDINFO *PFIELDINFO;

// Container window attributes (CNRINFO's flWindowAttr).
#define CV_DETAIL 0x0008u
#define CA_DETAILSVIEWTITLES 0x0400u
#define CA_TITLESEPARATOR 0x8000u

struct CNRINFO {
    ULONG cb;
    PVOID pSortRecord;
    PFIELDINFO pFieldInfoLast;  // the last column left of the split bar
    PFIELDINFO pFieldInfoObject;
    PSZ pszCnrTitle;  // the title line, copied; it is also the container's window text and so its accessible name
    ULONG flWindowAttr;
    POINTL ptlOrigin;
    ULONG cDelta;
    ULONG cRecords;
    SIZEL slBitmapOrIcon;
    SIZEL slTreeBitmapOrIcon;
    HBITMAP hbmExpanded;
    HBITMAP hbmCollapsed;
    HPOINTER hptrExpanded;
    HPOINTER hptrCollapsed;
    LONG cyLineSpacing;
    LONG cxTreeIndent;
    LONG cxTreeLine;
    ULONG cFields;
    LONG xVertSplitbar;  // pixels from the left; negative: no split bar
};
typedef CNRINFO *PCNRINFO;

// CM_SETCNRINFO's change mask: which CNRINFO fields are taken.
#define CMA_PSORTRECORD 0x0002u
#define CMA_CNRTITLE 0x0001u
#define CMA_FLWINDOWATTR 0x0004u
#define CMA_PFIELDINFOLAST 0x0008u
#define CMA_XVERTSPLITBAR 0x0010u
#define CMA_LINESPACING 0x0100u
#define CMA_CXTREELINE 0x0200u

// RECORDINSERT's zOrder.
#define CMA_TOP 0x0001u
#define CMA_BOTTOM 0x0002u

// Record and column placement (RECORDINSERT, FIELDINFOINSERT): a record or
// column pointer, or one of these; CM_QUERYRECORD and CM_QUERYRECORDEMPHASIS
// take them too.
#define CMA_FIRST ((PVOID)(uintptr_t)0x0010u)
#define CMA_LAST ((PVOID)(uintptr_t)0x0020u)
#define CMA_END ((PVOID)(uintptr_t)0x0040u)
#define CMA_NEXT ((PVOID)(uintptr_t)0x0080u)
#define CMA_PREV ((PVOID)(uintptr_t)0x0100u)

struct RECORDINSERT {
    ULONG cb;
    PVOID pRecordOrder;   // CMA_END, CMA_FIRST or the record to insert behind
    PVOID pRecordParent;  // null: top level
    ULONG fInvalidateRecord;
    ULONG zOrder;  // CMA_TOP
    ULONG cRecordsInsert;
};
typedef RECORDINSERT *PRECORDINSERT;

struct FIELDINFOINSERT {
    ULONG cb;
    PVOID pFieldInfoOrder;  // CMA_END, CMA_FIRST or the column to insert behind
    ULONG fInvalidateFieldInfo;
    ULONG cFieldInfoInsert;
};
typedef FIELDINFOINSERT *PFIELDINFOINSERT;

// CM_REMOVERECORD, CM_INVALIDATERECORD flags (high half of mp2).
#define CMA_FREE 0x0001u
#define CMA_INVALIDATE 0x0002u
#define CMA_TEXTCHANGED 0x0004u

// Messages to a container. Records and columns are allocated by the
// container (zeroed, cb set) and owned by it until freed; the container
// frees what is left when it is destroyed. Records show the PSZ at each
// CFA_STRING column's offStruct, read whenever a row is drawn; a null PSZ
// is an empty cell. A failing message changes nothing.
#define CM_ALLOCRECORD 0x0330u  // mp1 extra bytes per record, mp2 count; returns the first, linked by preccNextRecord
#define CM_FREERECORD 0x0331u   // mp1 array of records not inserted, mp2 count; TRUE or FALSE
#define CM_INSERTRECORD                                                                                                \
    0x0332u  // mp1 first record (cRecordsInsert linked ones), mp2 PRECORDINSERT; returns the count held, 0 on failure
#define CM_REMOVERECORD                                                                                                \
    0x0333u  // mp1 array of records, mp2 (count or 0 for all, CMA_ flags); returns the count left, -1 on failure
#define CM_QUERYRECORD                                                                                                 \
    0x0334u  // mp1 record, mp2 MPFROMP(CMA_FIRST, CMA_LAST, CMA_NEXT or CMA_PREV); returns a record or null
#define CM_SETRECORDEMPHASIS                                                                                           \
    0x0335u  // mp1 record (null: the container, CRA_SOURCE only), mp2 (fOn, CRA_ bits); TRUE or FALSE
#define CM_QUERYRECORDEMPHASIS                                                                                         \
    0x0336u  // mp1 record to start after or CMA_FIRST, mp2 CRA_ bits (all of them); returns a record or null
#define CM_INVALIDATERECORD 0x0337u  // mp1 array of records (null: all), mp2 (count, CMA_ flags): their texts changed
#define CM_SETCNRINFO 0x0338u        // mp1 PCNRINFO, mp2 change mask; TRUE or FALSE
#define CM_QUERYCNRINFO 0x0339u      // mp1 PCNRINFO, mp2 its size; returns the bytes copied
#define CM_ALLOCDETAILFIELDINFO 0x033Au  // mp1 count; returns the first, linked by pNextFieldInfo
#define CM_INSERTDETAILFIELDINFO                                                                                       \
    0x033Bu  // mp1 first column, mp2 PFIELDINFOINSERT; returns the count held, 0 on failure
#define CM_REMOVEDETAILFIELDINFO                                                                                       \
    0x033Cu  // mp1 array of columns, mp2 (count or 0 for all, CMA_ flags); returns the count left, -1 on failure

// Notifications, sent in WM_CONTROL to the owner (the parent when there is
// none): mp1 (id, CN_ code), mp2 below. They come from the container's
// window procedure: DM_ drag messages, WM_CONTEXTMENU and WM_SETFOCUS
// become CN_ ones there, so a subclass that passes those on keeps them.
#define CN_DRAGLEAVE 0x0051u    // mp2 PCNRDRAGINFO
#define CN_DRAGOVER 0x0052u     // mp2 PCNRDRAGINFO; the answer as DM_DRAGOVER's
#define CN_DROP 0x0053u         // mp2 PCNRDRAGINFO
#define CN_EMPHASIS 0x0054u     // mp2 PNOTIFYRECORDEMPHASIS: the user changed a record's selection or cursor
#define CN_ENTER 0x0055u        // mp2 PNOTIFYRECORDENTER: Enter, or a double click
#define CN_CONTEXTMENU 0x0056u  // mp2 the record under the pointer (or the cursor's, from the keyboard), or null
#define CN_SETFOCUS 0x0057u     // mp2 the container
#define CN_KILLFOCUS 0x0058u    // mp2 the container

struct NOTIFYRECORDEMPHASIS {
    HWND hwndCnr;
    PMINIRECORDCORE pRecord;
    ULONG fEmphasisMask;  // the CRA_ bits that changed
};
typedef NOTIFYRECORDEMPHASIS *PNOTIFYRECORDEMPHASIS;

struct NOTIFYRECORDENTER {
    HWND hwndCnr;
    ULONG fKey;               // TRUE for Enter, FALSE for a double click
    PMINIRECORDCORE pRecord;  // null over empty space
};
typedef NOTIFYRECORDENTER *PNOTIFYRECORDENTER;

struct DRAGINFO;
struct CNRDRAGINFO {
    DRAGINFO *pDragInfo;
    PMINIRECORDCORE pRecord;  // the record under the pointer, or null
};
typedef CNRDRAGINFO *PCNRDRAGINFO;
