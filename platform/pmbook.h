// The notebook and list box controls.
#pragma once

// --- Notebook: pages behind tabs, each page showing a window of the
// program's (usually a dialog loaded for it), with a status line below.
#define WC_NOTEBOOK "#40"

// Page styles (BKM_INSERTPAGE) and what other messages pick.
#define BKA_MAJOR 0x0040u
#define BKA_MINOR 0x0080u
#define BKA_AUTOPAGESIZE 0x0100u  // the page window is sized to the page
#define BKA_STATUSTEXTON 0x0001u  // the page has a status line
// Where BKM_INSERTPAGE puts the page, and which page BKM_QUERYPAGEID finds.
#define BKA_FIRST 0x0004u
#define BKA_LAST 0x0002u
#define BKA_NEXT 0x0008u
#define BKA_PREV 0x0010u
#define BKA_TOP 0x0020u
// BKM_SETDIMENSIONS: which part is sized.
#define BKA_MAJORTAB 0x0001u
#define BKA_MINORTAB 0x0002u
#define BKA_PAGEBUTTON 0x0100u
// BKM_SETNOTEBOOKCOLORS: which colour is set (mp1 a 0x00RRGGBB value).
#define BKA_BACKGROUNDPAGECOLOR 0x0001u
#define BKA_BACKGROUNDMAJORCOLOR 0x0002u
#define BKA_FOREGROUNDMAJORCOLOR 0x0004u

// Notebook styles (the class's low 16 bits): they settle the look only.
#define BKS_BACKPAGESBR 0x0001u
#define BKS_BACKPAGESTR 0x0004u
#define BKS_MAJORTABBOTTOM 0x0040u
#define BKS_SPIRALBIND 0x0100u
#define BKS_TABTEXTCENTER 0x0800u
#define BKS_TABBEDDIALOG 0x1000u

// Messages; page ids are ULONGs the notebook gives out, never 0.
// mp1 the page the order refers to (BKA_NEXT, BKA_PREV), mp2 (style, order);
// returns the new page's id, 0 on failure. A new notebook shows its first page.
#define BKM_INSERTPAGE 0x0350u
// mp1 the page id: the page goes (its window is left alone); TRUE when it was there.
#define BKM_DELETEPAGE 0x0351u
// mp1 the page id; the page comes to the top.
#define BKM_TURNTOPAGE 0x0352u
// mp1 the page id the order refers to, mp2 (BKA_FIRST/LAST/NEXT/PREV/TOP, 0);
// returns a page id, 0 when there is none.
#define BKM_QUERYPAGEID 0x0353u
#define BKM_QUERYPAGECOUNT 0x0354u  // returns the number of pages
// mp1 the page id, mp2 the window (0: none); the notebook becomes its parent
// and shows it while the page is on top.
#define BKM_SETPAGEWINDOWHWND 0x0355u
#define BKM_QUERYPAGEWINDOWHWND 0x0356u  // mp1 the page id
#define BKM_SETPAGEDATA 0x0357u          // mp1 the page id, mp2 a ULONG of the program's
#define BKM_QUERYPAGEDATA 0x0358u        // mp1 the page id
// mp1 the page id, mp2 a text (copied; null clears).
#define BKM_SETTABTEXT 0x0359u
#define BKM_SETSTATUSLINETEXT 0x035Au
// mp1 the page id, mp2 a BOOKTEXT to fill; returns the text's length.
#define BKM_QUERYTABTEXT 0x035Bu
#define BKM_QUERYSTATUSLINETEXT 0x035Cu
// mp1 (cx, cy) in pixels, mp2 BKA_MAJORTAB, BKA_MINORTAB or BKA_PAGEBUTTON.
#define BKM_SETDIMENSIONS 0x035Du
// mp1 a colour 0x00RRGGBB, mp2 one of the BKA_ colour parts.
#define BKM_SETNOTEBOOKCOLORS 0x035Eu

struct BOOKTEXT {
    PSZ pString;
    ULONG textLen;  // the buffer's size, terminator included
};
typedef BOOKTEXT *PBOOKTEXT;

// WM_CONTROL from the notebook to its owner, mp1 (id, BKN_PAGESELECTED),
// mp2 a PAGESELECTNOTIFY: the user brought another page to the top. The page
// leaving gets WM_ACTIVATE (FALSE, its window), the one coming WM_ACTIVATE
// (TRUE, its window), whoever turned the page.
#define BKN_PAGESELECTED 130u
struct PAGESELECTNOTIFY {
    HWND hwndBook;
    ULONG ulPageIdCur;
    ULONG ulPageIdNew;
};

// --- List box: a column of text items.
#define WC_LISTBOX "#7"
#define LS_MULTIPLESEL 0x0001u
#define LS_NOADJUSTPOS 0x0004u
#define LS_HORZSCROLL 0x0010u  // a horizontal scroll bar for items wider than the box

// LM_INSERTITEM's place: an index, or one of these.
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_SORTDESCENDING (-3)
// What LM_INSERTITEM returns on failure.
#define LIT_ERROR (-3)
#define LIT_MEMERROR (-2)
#define LIT_NONE (-1)

#define LM_QUERYITEMCOUNT 0x0160u  // returns the number of items
// mp1 the place (an index or LIT_), mp2 the text (copied); returns the new
// item's index or LIT_ERROR.
#define LM_INSERTITEM 0x0161u
#define LM_DELETEITEM 0x0163u  // mp1 the index; returns the items left
#define LM_SELECTITEM 0x0164u  // mp1 the index, mp2 TRUE or FALSE
// mp1 the item to start after (LIT_FIRST -3 for the start); returns the first
// selected index after it, or LIT_NONE.
#define LM_QUERYSELECTION 0x0165u
#define LIT_FIRST (-3)
// mp1 (index, buffer size), mp2 the buffer; copies at most size - 1 bytes and
// a zero; returns the bytes copied.
#define LM_QUERYITEMTEXT 0x0167u
#define LM_QUERYITEMTEXTLENGTH 0x0168u  // mp1 the index; LIT_ERROR for none
#define LM_DELETEALL 0x016Eu            // returns TRUE
