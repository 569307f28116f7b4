// The container control in details view: records with text columns, a title
// line, column headings, selection, source emphasis, and the notifications
// it sends its owner.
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
    MINIRECORDCORE *preccNextRecord;  // links records handed to CM_INSERTRECORD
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

// One column of the details view.
struct FIELDINFO {
    ULONG cb;
    ULONG flData;      // CFA_: what the records hold there and how it is drawn
    ULONG flTitle;     // CFA_: how the heading is drawn
    PVOID pTitleData;  // the heading text
    ULONG offStruct;   // offset of the column's data in the record
    PVOID pUserData;
    FIELDINFO *pNextFieldInfo;  // links columns handed to CM_INSERTDETAILFIELDINFO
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
    PSZ pszCnrTitle;  // the title line; also the container's accessible name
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

// Record and column placement (RECORDINSERT, FIELDINFOINSERT): a record or
// column pointer, or one of these.
#define CMA_TOP ((PVOID)(uintptr_t)0x0001u)
#define CMA_BOTTOM ((PVOID)(uintptr_t)0x0002u)
#define CMA_FIRST ((PVOID)(uintptr_t)0x0010u)
#define CMA_LAST ((PVOID)(uintptr_t)0x0020u)
#define CMA_END ((PVOID)(uintptr_t)0x0040u)
#define CMA_NEXT ((PVOID)(uintptr_t)0x0080u)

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
// container and owned by it until freed.
#define CM_ALLOCRECORD 0x0330u  // mp1 extra bytes per record, mp2 count; returns the first, linked by preccNextRecord
#define CM_FREERECORD 0x0331u   // mp1 array of records, mp2 count
#define CM_INSERTRECORD                                                                                                \
    0x0332u  // mp1 first record (cRecordsInsert linked ones), mp2 PRECORDINSERT; returns the count held
#define CM_REMOVERECORD 0x0333u  // mp1 array of records, mp2 (count or 0 for all, CMA_ flags); returns the count left
#define CM_QUERYRECORD 0x0334u   // mp1 record, mp2 (CMA_FIRST, CMA_NEXT, ...); returns a record or null
#define CM_SETRECORDEMPHASIS 0x0335u  // mp1 record (null: the container), mp2 (fOn, CRA_ bits)
#define CM_QUERYRECORDEMPHASIS                                                                                         \
    0x0336u                          // mp1 record to start after or CMA_FIRST, mp2 CRA_ bits; returns a record or null
#define CM_INVALIDATERECORD 0x0337u  // mp1 array of records (null: all), mp2 (count, CMA_ flags)
#define CM_SETCNRINFO 0x0338u        // mp1 PCNRINFO, mp2 change mask
#define CM_QUERYCNRINFO 0x0339u      // mp1 PCNRINFO, mp2 its size; returns the bytes copied
#define CM_ALLOCDETAILFIELDINFO 0x033Au   // mp1 count; returns the first, linked by pNextFieldInfo
#define CM_INSERTDETAILFIELDINFO 0x033Bu  // mp1 first column, mp2 PFIELDINFOINSERT; returns the count held
#define CM_REMOVEDETAILFIELDINFO 0x033Cu  // mp1 array of columns, mp2 (count or 0 for all, CMA_ flags)

// Notifications, in WM_CONTROL to the owner: mp1 (id, CN_ code), mp2 below.
#define CN_DRAGLEAVE 0x0051u    // mp2 PCNRDRAGINFO
#define CN_DRAGOVER 0x0052u     // mp2 PCNRDRAGINFO; the answer as DM_DRAGOVER's
#define CN_DROP 0x0053u         // mp2 PCNRDRAGINFO
#define CN_EMPHASIS 0x0054u     // mp2 PNOTIFYRECORDEMPHASIS
#define CN_ENTER 0x0055u        // mp2 PNOTIFYRECORDENTER: Enter, or a double click
#define CN_CONTEXTMENU 0x0056u  // mp2 the record under the pointer (or the cursor's, from the keyboard), or null
#define CN_SETFOCUS 0x0057u
#define CN_KILLFOCUS 0x0058u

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
